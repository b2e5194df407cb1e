// The pad button-word service: the set-up (type 0x20000000 or 0x20000001)
// fills two kernel receive buffers with 0xFF, initialises the pad service
// with them (which clears them again), records the caller's word and starts
// the service; from then on the vertical-blank service calls the fill, which
// builds the word from both buffers: halfword 0 from port 0, halfword 2 from
// port 1, each 0xFFFF unless the port's buffer holds a complete answer of a
// known kind (0x41: the first two data bytes swapped; 0x23: the same with the
// bits 0 to 2 and 6 to 10 released, bits 6 and 7 then pressed for data bytes
// 3 and 4 above 16). Type 0x10000001 and unknown types print a message and
// return 0.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_pads_and_cards_pad_button_word)

namespace {
constexpr uint32_t kMessageAccepted = 0xBFC09C88u;  // the image's format texts
constexpr uint32_t kMessageOldType = 0xBFC09CB0u;
constexpr uint32_t kMessageUnknown = 0xBFC09CDCu;
constexpr uint32_t kOldType = 0x10000001u, kTypeBase = 0x20000000u;
constexpr uint32_t kBufferBytes = 34;
constexpr uint32_t kDigitalPad = 0x41u, kAnalogKind = 0x23u;
constexpr uint32_t kReleasedBits = 0x07C7u, kPressed6 = 0x0787u, kClear7 = 0xFF7Fu;
constexpr uint32_t kPressedAbove = 17;  // a data byte of 17 or more counts as pressed
constexpr hw::Frame kSetUpFrame{32, {{ra, 28}, {s2, 24}, {s1, 20}, {s0, 16}}};
constexpr hw::Frame kFillFrame{24, {{ra, 20}}};
}  // namespace

// Convert one buffer (a0 = halfword, a1 = buffer): only a0 to a2, v0 and v1.
HW_BIOS_KERNEL(00004428, 0x4438u, HW_LEAF | HW_NO_RESULT | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00004428) {
  HW_BEGIN(VedoDAZU_func_00004428);
  r[v0] = hw_lbu(ctx, r[a1], v0);
  hw_cycles(ctx, 3);  // est: nop / bne / nop
  if (r[v0] != 0) HW_EXIT_TO(0x44BCu);  // no complete answer
  HW_FALL_INTO(0x4438u);
  HW_END();
}

HW_BIOS_KERNEL(00004438, 0x4440u, HW_LEAF | HW_NO_RESULT | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00004438) {
  HW_BEGIN(VedoDAZU_func_00004438);
  r[a2] = hw_lbu(ctx, r[a1] + 1, a2);
  hw_cycles(ctx, 1);  // est: nop
  HW_FALL_INTO(0x4440u);
  HW_END();
}

HW_BIOS_KERNEL(00004440, kPadButtonWordSetUp, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_label(0x444Cu), hw_entry(0x4454u),
               hw_entry(0x4478u), hw_entry(0x447Cu), hw_entry(0x4484u), hw_entry(0x449Cu), hw_entry(0x44A8u),
               hw_entry(0x44BCu))
HW_BODY(VedoDAZU_func_00004440) {
  HW_BEGIN(VedoDAZU_func_00004440);
  r[v0] = kDigitalPad;
  {
    const bool digital = r[a2] == r[v0];
    r[v0] = kAnalogKind;
    hw_cycles(ctx, 3);  // est: addiu / beq / addiu (delay slot)
    if (digital) goto halfword;
  }
  HW_LABEL_AT(0x444Cu);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[a2] != r[v0]) goto done;
  HW_ENTRY_AT(0x4454u);
halfword:  // W: the first data byte in the high byte
  r[v1] = hw_lhu(ctx, r[a1] + 2, v1);
  r[v0] = ((r[v1] & 0xFFu) << 8) | (r[v1] >> 8);
  hw_cycles(ctx, 6);  // est: nop / andi / sll / srl / or / the kind's test
  if (r[a2] != kDigitalPad) goto analog;
  HW_ENTRY_AT(0x4478u);
  hw_sh(ctx, r[a0], r[v0]);
  hw_cycles(ctx, 2);  // est: j / sh (delay slot)
  goto done;
  HW_ENTRY_AT(0x447Cu);
analog:
  hw_sh(ctx, r[a0], r[v0] | kReleasedBits);
  r[v1] = hw_lbu(ctx, r[a1] + 5, v1);
  hw_cycles(ctx, 4);  // est: ori / sh / sltiu / bne
  if (r[v1] < kPressedAbove) goto byte6;
  HW_ENTRY_AT(0x4484u);
  r[v0] = (r[v0] & ~0x0040u) | kPressed6;
  hw_sh(ctx, r[a0], r[v0]);
  hw_cycles(ctx, 3);  // est: andi / ori / sh
  HW_ENTRY_AT(0x449Cu);
byte6:
  r[v1] = hw_lbu(ctx, r[a1] + 6, v1);
  hw_cycles(ctx, 3);  // est: nop / sltiu / bne
  if (r[v1] < kPressedAbove) goto done;
  HW_ENTRY_AT(0x44A8u);
  r[v0] = hw_lhu(ctx, r[a0], v0) & kClear7;
  hw_sh(ctx, r[a0], r[v0]);
  hw_cycles(ctx, 3);  // est: nop / andi / sh
  HW_ENTRY_AT(0x44BCu);
done:
  hw_cycles(ctx, 2);  // est: jr ra / nop
  HW_RETURN();
  HW_END();
}

// The set-up: a0 = type, a1 = the word's address; 2 when accepted.
HW_BIOS_KERNEL(000044C8, kPadButtonWordFill, HW_NO_FLAGS,
               hw_call(kKernelA0Call3FForwarder).returns_to(0x44F8u).with_args(2), hw_label(0x4508u),
               hw_label(0x451Cu), hw_call(kKernelA0Call3FForwarder).returns_to(0x452Cu).with_args(2),
               hw_label(0x453Cu), hw_call(kKernelA0Call3FForwarder).returns_to(0x4550u).with_args(2),
               hw_entry(0x455Cu), hw_call(kKernelMemoryFill).returns_to(0x4560u).with_args(3),
               hw_call(kKernelMemoryFill).returns_to(0x4578u).with_args(3), hw_entry(0x4584u),
               hw_call(kPadInit).returns_to(0x458Cu), hw_call(kPadStart).returns_to(0x459Cu).with_args(0))
HW_BODY(VedoDAZU_func_000044C8) {
  HW_BEGIN(VedoDAZU_func_000044C8);
  hw_frame_open(ctx, kSetUpFrame);
  r[v0] = kOldType;
  hw_cycles(ctx, 4);  // est: lui / ori / bne / nop
  if (r[a0] != r[v0]) HW_GOTO_AT(0x4508u);
  r[a0] = kMessageOldType;
  hw_cycles(ctx, 3);  // est: lui / jal / addiu a0 (delay slot)
  HW_CALL(0, kKernelA0Call3FForwarder);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: j / move (delay slot)
  goto epilogue;
  HW_LABEL_AT(0x4508u);
  r[v0] = r[a0] - kTypeBase;
  r[v0] = r[v0] < 2 ? 1u : 0u;
  hw_cycles(ctx, 5);  // est: lui / addu / sltiu / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0x453Cu);
  HW_LABEL_AT(0x451Cu);
  r[a1] = r[a0];
  r[a0] = kMessageUnknown;
  hw_cycles(ctx, 4);  // est: move / lui / jal / addiu a0 (delay slot)
  HW_CALL(3, kKernelA0Call3FForwarder);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: j / move (delay slot)
  goto epilogue;
  HW_LABEL_AT(0x453Cu);  // accepted, both types alike
  r[s0] = r[a1];
  r[a0] = kMessageAccepted;
  hw_cycles(ctx, 4);  // est: move / lui / jal / addiu a0 (delay slot)
  HW_CALL(5, kKernelA0Call3FForwarder);
  r[a0] = kPadWordBuffer0;
  hw_cycles(ctx, 1);  // est: ori a0
  HW_ENTRY_AT(0x455Cu);
  r[a1] = 0xFFu;
  r[a2] = kBufferBytes;
  hw_cycles(ctx, 3);  // est: addiu a1 / jal / addiu a2 (delay slot)
  HW_CALL(7, kKernelMemoryFill);
  r[a0] = kPadWordBuffer1;
  r[a1] = 0xFFu;
  r[a2] = kBufferBytes;
  hw_cycles(ctx, 4);  // est: ori a0 / addiu a1 / jal / addiu a2 (delay slot)
  HW_CALL(8, kKernelMemoryFill);
  r[a0] = kPadWordBuffer0;
  r[a1] = kBufferBytes;
  hw_cycles(ctx, 2);  // est: ori a0 / addiu a1
  HW_ENTRY_AT(0x4584u);
  r[a2] = kPadWordBuffer1;
  r[a3] = kBufferBytes;
  hw_cycles(ctx, 3);  // est: ori a2 / jal / addiu a3 (delay slot)
  HW_CALL(10, kPadInit);
  hw_sw(ctx, kPadWordPtr, r[s0]);
  hw_cycles(ctx, 3);  // est: sw / jal / nop
  HW_CALL(11, kPadStart);
  r[v0] = 2;
  hw_cycles(ctx, 1);  // est: addiu v0
epilogue:
  hw_frame_close(ctx, kSetUpFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

// The fill: the word 0xFFFFFFFF, then each port's halfword converted; v0 =
// the word. a3 (the word's address) survives the conversions.
// Its code ends where the kernel's data begins (the root counters' first chain node).
HW_BIOS_KERNEL(000045A4, 0x45ECu, HW_NO_FLAGS, hw_call(kPadConvert).returns_to(0x45CCu).with_args(2),
               hw_call(kPadConvert).returns_to(0x45DCu).with_args(2))
HW_BODY(VedoDAZU_func_000045A4) {
  HW_BEGIN(VedoDAZU_func_000045A4);
  r[a3] = hw_lw(ctx, kPadWordPtr, a3);
  hw_frame_open(ctx, kFillFrame);
  r[v0] = 0xFFFFFFFFu;
  hw_sw(ctx, r[a3], r[v0]);
  r[a0] = r[a3];
  r[a1] = kPadWordBuffer0;
  hw_cycles(ctx, 5);  // est: addiu v0 / sw / move a0 / jal / ori a1 (delay slot)
  HW_CALL(0, kPadConvert);
  r[a0] = r[a3] + 2;
  r[a1] = kPadWordBuffer1;
  hw_cycles(ctx, 3);  // est: addiu a0 / jal / ori a1 (delay slot)
  HW_CALL(1, kPadConvert);
  r[v0] = hw_lw(ctx, r[a3], v0);
  hw_frame_close(ctx, kFillFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_pads_and_cards_pad_button_word)
