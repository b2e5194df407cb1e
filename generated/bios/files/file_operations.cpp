// The file layer's descriptor operations: the abort routine and its message,
// the free block search, the path splitter (device name, unit digits, colon,
// remainder), the pass that sends control command 0x6602 before every read
// and write, the console query, open, seek, read and write, close and the
// control call. Each checks its descriptor, fills the block and calls a
// handler of the device's record; failures leave a code in the file error
// word, which a success never clears.
//
// Guest quirks kept: a mode of 0 opens a block that still counts as free;
// seek's origin 2 keeps the position; a block device with a block size of 0
// reaches the divisions' break instruction (code 7).
//
// Mended: the splitter copied the device part of a path into its 32-byte
// stack buffer without a bound, so a longer part overwrote its saved
// registers and its caller's words; it now keeps the first 31 bytes (the
// name then matches no device) and still finds the colon and the remainder.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the resume points (est:, the blocks' lengths
// follow from the resume points' addresses), loads timed by their helpers;
// the divisions through their helpers.
#include "generated/bios/files/device_table_layout.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_files_file_operations)

namespace {
constexpr uint32_t kBlocksEnd = kFileControlBlocks + file_block::kBlocks * file_block::kSize;
constexpr uint32_t kAbortFormat = 0xBFC0973Cu;
constexpr uint32_t kAbortA0 = 0xBFC09754u;      // set, then replaced by the callee
constexpr uint32_t kNoBlockText = 0xBFC09D04u;  // the abort message's argument
constexpr uint32_t kSeekMessage = 0xBFC0976Cu;
constexpr uint32_t kAlignMessage = 0xBFC09780u;
constexpr uint32_t kSpace = 0x20u, kColon = 0x3Au, kZeroDigit = 0x30u;
constexpr uint32_t kDivideByZero = 7;  // the break code after an unsigned division

constexpr hw::Frame kRaFrame{24, {{ra, 20}}};
// The splitter: the name buffer at sp+16 (32 bytes), the caller's a1 and a2
// in their home slots.
constexpr hw::Frame kSplitFrame{56, {{s0, 48}, {ra, 52}}};
constexpr uint32_t kNameBuffer = 16, kDeviceHome = 60, kUnitHome = 64;
constexpr uint32_t kNameRoom = 31;  // bytes of the name the buffer keeps before its zero
// The pass: the descriptor at sp+16 across each call.
constexpr hw::Frame kPassFrame{40, {{s0, 32}, {ra, 36}}};
constexpr uint32_t kPassIndex = 16;
// Open: the splitter's two result words at sp+32 and sp+36.
constexpr hw::Frame kOpenFrame{48, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};
constexpr uint32_t kOpenDevice = 32, kOpenUnit = 36;
constexpr hw::Frame kOperationFrame{32, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};
}  // namespace

// Abort: a0 the value; a long jump through the boot sequence's buffer, whose
// save returns a second time with that value.
HW_BIOS_ROM(1FC04330, kFileAbortMessage, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC04330) {
  HW_BEGIN(VedoDAZU_func_1FC04330);
  r[a1] = r[a0];
  r[a0] = kBootJumpBuffer;
  hw_cycles(ctx, 4);  // est: the value, the buffer, the jump and its slot
  HW_EXIT_TO(kRestoreJumpBuffer);
  HW_END();
}

// Abort message: a1 the text; the format at 0xBFC0973C with it, then A0 call
// 0xB2 with a0 = 1, which returns (if at all) to this routine's caller.
HW_BIOS_ROM(1FC04348, kFreeFileBlock, HW_NO_FLAGS, hw_call(kA0Call3FForwarder).returns_to(0xBFC0435Cu))
HW_BODY(VedoDAZU_func_1FC04348) {
  HW_BEGIN(VedoDAZU_func_1FC04348);
  hw_frame_open(ctx, kRaFrame);
  r[a0] = kAbortFormat;
  hw_cycles(ctx, 3);  // lui / jal / addiu (delay slot)
  HW_CALL(0, kA0Call3FForwarder);
  r[t1] = 0xB2u;
  r[a0] = 1;
  r[t9] = kA0CallVector;
  hw_frame_close(ctx, kRaFrame);
  hw_cycles(ctx, 4);  // addiu t1 / addiu a0 / addiu t9 / jr
  HW_EXIT_TO(r[t9]);
  HW_END();
}

// Free block: the first block whose mode is 0 (not marked); none: the abort
// message, then 0 should it come back.
HW_BIOS_ROM(1FC04374, kSplitPath, HW_NO_FLAGS,
            hw_label(0xBFC04384u), hw_label(0xBFC04394u), hw_label(0xBFC043A0u),
            hw_call(kFileAbortMessage).returns_to(0xBFC043B8u), hw_label(0xBFC043C8u))
HW_BODY(VedoDAZU_func_1FC04374) {
  HW_BEGIN(VedoDAZU_func_1FC04374);
  r[v0] = kFileControlBlocks;
  r[v1] = kBlocksEnd;
  hw_cycles(ctx, 4);  // est: the two bounds, two no-ops
  HW_LABEL_AT(0xBFC04384u);
  r[t0] = hw_lw(ctx, r[v0] + file_block::kMode, t0);
  hw_cycles(ctx, 3);  // nop / beq / nop
  if (r[t0] == 0) HW_GOTO_AT(0xBFC043C8u);
  HW_LABEL_AT(0xBFC04394u);
  r[v0] += file_block::kSize;
  hw_cycles(ctx, 3);  // addiu / bne / nop
  if (r[v0] != r[v1]) HW_GOTO_AT(0xBFC04384u);
  HW_LABEL_AT(0xBFC043A0u);  // all sixteen in use
  hw_frame_open(ctx, kRaFrame);
  r[a0] = kAbortA0;
  r[a1] = kNoBlockText;
  hw_cycles(ctx, 4);  // lui / addiu / jal / addiu (delay slot)
  HW_CALL(3, kFileAbortMessage);
  r[v0] = 0;
  hw_frame_close(ctx, kRaFrame);
  hw_cycles(ctx, 2);  // move / jr
  HW_RETURN();
  HW_LABEL_AT(0xBFC043C8u);  // v0 is the free block
  hw_cycles(ctx, 2);  // jr / nop
  HW_RETURN();
  HW_END();
}

// Path splitting: a0 path, a1 where the device slot goes, a2 where the unit
// goes; the remainder, or -1 when no device has the name (the finder has
// printed its messages and the device list then). The unit is always stored.
HW_BIOS_ROM(1FC043D0, kDrainBeforeTransfer, HW_NO_FLAGS,
            hw_label(0xBFC043E4u), hw_label(0xBFC043F4u), hw_label(0xBFC043FCu), hw_label(0xBFC0440Cu),
            hw_label(0xBFC04414u), hw_label(0xBFC04418u), hw_label(0xBFC04424u), hw_label(0xBFC0442Cu),
            hw_label(0xBFC0443Cu), hw_label(0xBFC0444Cu), hw_label(0xBFC0445Cu), hw_label(0xBFC04460u),
            hw_call(kFindDevice).returns_to(0xBFC04470u).with_args(1), hw_label(0xBFC0447Cu),
            hw_label(0xBFC04480u), hw_label(0xBFC04494u), hw_label(0xBFC0449Cu), hw_label(0xBFC044A8u),
            hw_label(0xBFC044B0u), hw_label(0xBFC044BCu), hw_label(0xBFC044C0u))
HW_BODY(VedoDAZU_func_1FC043D0) {
  HW_BEGIN(VedoDAZU_func_1FC043D0);
  hw_frame_open(ctx, kSplitFrame);
  hw_sw(ctx, r[sp] + kDeviceHome, r[a1]);
  hw_sw(ctx, r[sp] + kUnitHome, r[a2]);
  hw_cycles(ctx, 2);  // est: the two home stores
  HW_LABEL_AT(0xBFC043E4u);  // leading spaces (tabs are part of the name)
  r[v0] = hw_lb(ctx, r[a0], v0);
  r[v1] = kSpace;
  hw_cycles(ctx, 3);  // addiu / bne / nop
  if (r[v0] != r[v1]) HW_GOTO_AT(0xBFC043FCu);
  HW_LABEL_AT(0xBFC043F4u);
  r[a0] += 1;
  hw_cycles(ctx, 2);  // b / addiu (delay slot)
  HW_GOTO_AT(0xBFC043E4u);
  HW_LABEL_AT(0xBFC043FCu);  // the name up to the colon or the end
  r[t0] = r[sp] + kNameBuffer;
  r[t1] = kColon;
  hw_cycles(ctx, 4);  // est: the buffer, the colon, two no-ops
  HW_LABEL_AT(0xBFC0440Cu);
  r[v0] = hw_lb(ctx, r[a0], v0);
  hw_cycles(ctx, 1);  // beq (the load's slot is the compare's)
  if (r[v0] == r[t1]) HW_GOTO_AT(0xBFC04424u);
  HW_LABEL_AT(0xBFC04414u);
  hw_cycles(ctx, 1);  // beq
  if (r[v0] == 0) HW_GOTO_AT(0xBFC04424u);
  HW_LABEL_AT(0xBFC04418u);
  hw_cycles(ctx, 2);  // est: the buffer's bound and its test
  if (r[t0] != r[sp] + kNameBuffer + kNameRoom) {  // past the bound the bytes are passed over
    hw_sb(ctx, r[t0], r[v0]);
    r[t0] += 1;
  }
  r[a0] += 1;
  hw_cycles(ctx, 4);  // sb / addiu / b / addiu (delay slot)
  HW_GOTO_AT(0xBFC0440Cu);
  HW_LABEL_AT(0xBFC04424u);
  hw_sb(ctx, r[t0], 0);
  hw_cycles(ctx, 2);  // sb / nop
  HW_LABEL_AT(0xBFC0442Cu);
  hw_cycles(ctx, 3);  // bne / nop / nop
  if (r[v0] != r[t1]) HW_GOTO_AT(0xBFC0444Cu);
  HW_LABEL_AT(0xBFC0443Cu);  // a colon: the remainder follows it; find the first digit
  r[s0] = r[a0] + 1;
  r[t0] = r[sp] + kNameBuffer;
  hw_cycles(ctx, 4);  // addiu / addiu / b / nop
  HW_GOTO_AT(0xBFC0447Cu);
  HW_LABEL_AT(0xBFC0444Cu);  // no colon: unit 0, the whole text names the device
  r[s0] = r[a0];
  r[v1] = 0;
  hw_cycles(ctx, 4);  // move / move / two no-ops
  HW_LABEL_AT(0xBFC0445Cu);
  r[a2] = hw_lw(ctx, r[sp] + kUnitHome, a2);
  hw_cycles(ctx, 1);  // nop
  HW_LABEL_AT(0xBFC04460u);
  hw_sw(ctx, r[a2], r[v1]);
  r[a0] = r[sp] + kNameBuffer;
  hw_cycles(ctx, 4);  // sw / addiu / jal / nop
  HW_CALL(12, kFindDevice);
  r[a1] = hw_lw(ctx, r[sp] + kDeviceHome, a1);
  hw_sw(ctx, r[a1], r[v0]);
  hw_cycles(ctx, 2);  // b / sw (delay slot)
  HW_GOTO_AT(0xBFC044BCu);
  HW_LABEL_AT(0xBFC0447Cu);  // digit scan: bytes are signed, 0x80 and up are no digits
  r[v0] = hw_lb(ctx, r[t0], v0);
  hw_cycles(ctx, 1);  // addiu
  HW_LABEL_AT(0xBFC04480u);
  r[at] = r[v0] - kZeroDigit < 10u ? 1u : 0u;
  hw_cycles(ctx, 5);  // sltiu / bne / nop / beq / addiu (delay slot)
  if (r[at] == 0 && r[v0] != 0) {
    r[t0] += 1;
    HW_GOTO_AT(0xBFC0447Cu);
  }
  HW_LABEL_AT(0xBFC04494u);  // from the first digit to the end: one hexadecimal place each
  r[t1] = r[t0];
  r[v1] = 0;
  hw_cycles(ctx, 2);  // move / move
  HW_LABEL_AT(0xBFC0449Cu);
  r[v0] = hw_lb(ctx, r[t1], v0);
  hw_cycles(ctx, 2);  // nop / beq
  if (r[v0] == 0) HW_GOTO_AT(0xBFC044B0u);
  HW_LABEL_AT(0xBFC044A8u);
  r[v1] = (r[v1] << 4) + (r[v0] - kZeroDigit < 10u ? r[v0] - kZeroDigit : 0u);
  r[t1] += 1;
  hw_cycles(ctx, 7);  // est: the shift, the digit test and its value, the add, the step, the branch
  HW_GOTO_AT(0xBFC0449Cu);
  HW_LABEL_AT(0xBFC044B0u);  // the name ends before its first digit
  hw_sb(ctx, r[t0], 0);
  hw_cycles(ctx, 3);  // sb / b / nop
  HW_GOTO_AT(0xBFC0445Cu);
  HW_LABEL_AT(0xBFC044BCu);
  hw_cycles(ctx, 1);  // beq (the -1 in its slot)
  if (r[v0] == 0) {
    r[v0] = 0xFFFFFFFFu;
  } else {
    r[v0] = r[s0];
  }
  HW_LABEL_AT(0xBFC044C0u);
  hw_frame_close(ctx, kSplitFrame);
  hw_cycles(ctx, 2);  // move / jr
  HW_RETURN();
  HW_END();
}

// The pass before every read and write: control command 0x6602 (argument 0)
// to each descriptor whose block's mode has bit 0x1000, in descriptor order.
HW_BIOS_ROM(1FC044D0, kFileProgramEnd, HW_NO_FLAGS,
            hw_label(0xBFC044F0u), hw_label(0xBFC04504u), hw_call(kControlFile).returns_to(0xBFC04510u),
            hw_label(0xBFC04518u), hw_label(0xBFC04524u))
HW_BODY(VedoDAZU_func_1FC044D0) {
  HW_BEGIN(VedoDAZU_func_1FC044D0);
  hw_frame_open(ctx, kPassFrame);
  r[s0] = kFileControlBlocks;
  r[a0] = 0;
  hw_cycles(ctx, 3);  // est: the table, the first descriptor, a no-op
  HW_LABEL_AT(0xBFC044F0u);
  r[v0] = hw_lw(ctx, r[s0] + file_block::kMode, v0);
  r[a2] = 0;
  r[v0] &= file_block::kDrainFirst;
  hw_cycles(ctx, 4);  // move / andi / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC04518u);
  HW_LABEL_AT(0xBFC04504u);
  r[a1] = file_block::kDrain;
  hw_sw(ctx, r[sp] + kPassIndex, r[a0]);
  hw_cycles(ctx, 3);  // addiu / jal / sw (delay slot)
  HW_CALL(2, kControlFile);
  r[a0] = hw_lw(ctx, r[sp] + kPassIndex, a0);
  hw_cycles(ctx, 1);  // nop
  HW_LABEL_AT(0xBFC04518u);
  r[a0] += 1;
  r[s0] += file_block::kSize;
  r[at] = r[a0] < file_block::kBlocks ? 1u : 0u;
  hw_cycles(ctx, 3);  // slti / bne / addiu (delay slot)
  if (r[at] != 0) HW_GOTO_AT(0xBFC044F0u);
  HW_LABEL_AT(0xBFC04524u);
  hw_frame_close(ctx, kPassFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();
  HW_END();
}

// Console query: a0 descriptor; bit 1 of its device's flags, 0 or 1, read
// from the block's device word whatever the block's mode (0 for 16 and up).
HW_BIOS_ROM(1FC0459C, kAddDevice, HW_NO_FLAGS,
            hw_call(kFileBlockOf).returns_to(0xBFC045ACu).with_args(1), hw_label(0xBFC045B8u),
            hw_label(0xBFC045D0u))
HW_BODY(VedoDAZU_func_1FC0459C) {
  HW_BEGIN(VedoDAZU_func_1FC0459C);
  hw_frame_open(ctx, kRaFrame);
  hw_cycles(ctx, 2);  // jal / nop
  HW_CALL(0, kFileBlockOf);
  r[v1] = r[v0];
  r[v0] = 0;
  hw_cycles(ctx, 3);  // move / beq / move (delay slot)
  if (r[v1] == 0) HW_GOTO_AT(0xBFC045D0u);
  HW_LABEL_AT(0xBFC045B8u);
  r[v1] = hw_lw(ctx, r[v1] + file_block::kDevice, v1);
  r[v1] = hw_lw(ctx, r[v1] + device_record::kFlags, v1);
  r[v0] = (r[v1] >> 1) & 1u;
  hw_cycles(ctx, 4);  // nop / nop / srl / andi
  HW_LABEL_AT(0xBFC045D0u);
  hw_frame_close(ctx, kRaFrame);
  hw_cycles(ctx, 2);  // nop / jr
  HW_RETURN();
  HW_END();
}

// Open: a0 path, a1 mode; the descriptor, or -1 (24 no free block, 19 no
// such device, else the handler's error). The mode is written before the
// handler runs; position is cleared after it.
HW_BIOS_ROM(1FC046C0, kSeekFile, HW_NO_FLAGS,
            hw_call(kFreeFileBlock).returns_to(0xBFC046DCu).with_args(0), hw_label(0xBFC046E8u),
            hw_label(0xBFC046F4u), hw_label(0xBFC046F8u), hw_label(0xBFC0470Cu),
            hw_call(kSplitPath).returns_to(0xBFC04718u).with_args(3), hw_label(0xBFC04724u),
            hw_label(0xBFC04730u), hw_label(0xBFC04738u), hw_call_reg().returns_to(0xBFC04770u),
            hw_label(0xBFC04778u), hw_label(0xBFC04784u))
HW_BODY(VedoDAZU_func_1FC046C0) {
  HW_BEGIN(VedoDAZU_func_1FC046C0);
  hw_frame_open(ctx, kOpenFrame);
  r[s1] = r[a0];
  r[s2] = r[a1];
  hw_cycles(ctx, 3);  // est: path and mode kept, the call's slot
  HW_CALL(0, kFreeFileBlock);
  r[s0] = r[v0];
  hw_cycles(ctx, 3);  // move / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC046F8u);
  HW_LABEL_AT(0xBFC046E8u);  // no free block
  hw_sw(ctx, kFileError, file_block::kNoFreeBlock);
  hw_cycles(ctx, 3);  // addiu / b / sw (delay slot)
  HW_LABEL_AT(0xBFC046F4u);
  r[v0] = 0xFFFFFFFFu;
  hw_frame_close(ctx, kOpenFrame);
  hw_cycles(ctx, 2);  // addiu / jr
  HW_RETURN();
  HW_LABEL_AT(0xBFC046F8u);  // split the path into the two words on the stack
  r[a0] = r[s1];
  r[a1] = r[sp] + kOpenDevice;
  hw_cycles(ctx, 3);  // est: the path, the device word's address, a no-op
  HW_LABEL_AT(0xBFC0470Cu);
  r[a2] = r[sp] + kOpenUnit;
  hw_cycles(ctx, 3);  // addiu / jal / nop
  HW_CALL(5, kSplitPath);
  r[at] = 0xFFFFFFFFu;
  hw_cycles(ctx, 3);  // addiu / bne / nop
  if (r[v0] != r[at]) HW_GOTO_AT(0xBFC04730u);
  HW_LABEL_AT(0xBFC04724u);  // no such device: the block stays free
  hw_sw(ctx, kFileError, file_block::kNoDevice);
  hw_sw(ctx, r[s0] + file_block::kMode, 0);
  hw_cycles(ctx, 3);  // addiu / sw / b
  HW_GOTO_AT(0xBFC046F4u);
  HW_LABEL_AT(0xBFC04730u);
  hw_sw(ctx, r[s0] + file_block::kMode, r[s2]);
  hw_cycles(ctx, 2);  // sw / nop
  HW_LABEL_AT(0xBFC04738u);
  r[v1] = hw_lw(ctx, r[sp] + kOpenUnit, v1);
  r[t0] = hw_lw(ctx, r[sp] + kOpenDevice, t0);
  hw_sw(ctx, r[s0] + file_block::kUnit, r[v1]);
  hw_sw(ctx, r[s0] + file_block::kDevice, r[t0]);
  r[v1] = hw_lw(ctx, r[t0] + device_record::kFlags, v1);
  r[t9] = hw_lw(ctx, r[t0] + device_record::kOpen, t9);
  hw_sw(ctx, r[s0] + file_block::kDeviceFlags, r[v1]);
  r[a0] = r[s0];
  r[a1] = r[v0];
  r[a2] = r[s2];
  hw_cycles(ctx, 7);  // sw / sw / sw / move / move / jalr / move (delay slot)
  HW_CALL_REG(9, r[t9]);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC04784u);
  HW_LABEL_AT(0xBFC04778u);  // the handler failed: its error, the block freed
  r[v0] = hw_lw(ctx, r[s0] + file_block::kError, v0);
  hw_sw(ctx, kFileError, r[v0]);
  hw_sw(ctx, r[s0] + file_block::kMode, 0);
  hw_cycles(ctx, 3);  // sw / b / sw (delay slot)
  HW_GOTO_AT(0xBFC046F4u);
  HW_LABEL_AT(0xBFC04784u);
  hw_sw(ctx, r[s0] + file_block::kPosition, 0);
  r[v0] = hw_lw(ctx, r[s0] + file_block::kDescriptor, v0);
  hw_frame_close(ctx, kOpenFrame);
  hw_cycles(ctx, 2);  // sw / jr
  HW_RETURN();
  HW_END();
}

// The descriptor's block (kept in s0) and the test that it is open; a bad
// descriptor or a free block goes on at `bad`, an open one at `open`.
namespace {
struct Mapped {
  uint32_t mode, bad, open;
};
}  // namespace

#define BIOS_FILE_MAPPED(M)                                                    \
  HW_CALL(0, kFileBlockOf);                                                    \
  r[s0] = r[v0];                                                               \
  hw_cycles(ctx, 2); /* beq / move (delay slot) */                             \
  if (r[v0] == 0) HW_GOTO_AT(M.bad);                                           \
  HW_LABEL_AT(M.mode);                                                         \
  r[v1] = hw_lw(ctx, r[s0] + file_block::kMode, v1);                           \
  hw_cycles(ctx, 4); /* nop / nop / bne / nop */                               \
  if (r[v1] != 0) HW_GOTO_AT(M.open);                                          \
  HW_LABEL_AT(M.bad);

// Seek: a0 descriptor, a1 offset, a2 origin (0 from the start, 1 from the
// position, 2 the position as it is); the new position, or -1 (9 bad
// descriptor; 22 in the error word and the block for any other origin).
HW_BIOS_ROM(1FC04790, kReadFile, HW_NO_FLAGS,
            hw_call(kFileBlockOf).returns_to(0xBFC047A8u).with_args(1), hw_label(0xBFC047B0u),
            hw_label(0xBFC047C8u), hw_label(0xBFC047D4u), hw_label(0xBFC047D8u), hw_label(0xBFC047E8u),
            hw_label(0xBFC047F0u), hw_label(0xBFC047F8u), hw_label(0xBFC04800u), hw_label(0xBFC04804u),
            hw_label(0xBFC04810u), hw_label(0xBFC04824u), hw_call(kA0Call3FForwarder).returns_to(0xBFC0482Cu))
HW_BODY(VedoDAZU_func_1FC04790) {
  HW_BEGIN(VedoDAZU_func_1FC04790);
  hw_frame_open(ctx, kOperationFrame);
  r[s1] = r[a1];
  r[s2] = r[a2];
  hw_cycles(ctx, 3);  // est: offset and origin kept, the call's slot
  BIOS_FILE_MAPPED((Mapped{0xBFC047B0u, 0xBFC047C8u, 0xBFC047D4u}))
  hw_sw(ctx, kFileError, file_block::kBadDescriptor);
  r[v0] = 0xFFFFFFFFu;
  hw_frame_close(ctx, kOperationFrame);
  hw_cycles(ctx, 3);  // addiu / sw / addiu
  HW_RETURN();
  HW_LABEL_AT(0xBFC047D4u);
  r[v0] = 1;
  hw_cycles(ctx, 1);  // addiu
  HW_LABEL_AT(0xBFC047D8u);
  hw_cycles(ctx, 4);  // beq / nop / bne / nop
  if (r[s2] == r[v0]) HW_GOTO_AT(0xBFC047F0u);
  if (r[s2] != 0) HW_GOTO_AT(0xBFC047F8u);
  HW_LABEL_AT(0xBFC047E8u);  // from the start
  hw_sw(ctx, r[s0] + file_block::kPosition, r[s1]);
  hw_cycles(ctx, 2);  // b / sw (delay slot)
  HW_GOTO_AT(0xBFC04804u);
  HW_LABEL_AT(0xBFC047F0u);  // from the position, wrapping
  r[v0] = hw_lw(ctx, r[s0] + file_block::kPosition, v0);
  r[v0] += r[s1];
  hw_sw(ctx, r[s0] + file_block::kPosition, r[v0]);
  hw_cycles(ctx, 3);  // addu / b / sw (delay slot)
  HW_GOTO_AT(0xBFC04804u);
  HW_LABEL_AT(0xBFC047F8u);
  r[v0] = 2;
  hw_cycles(ctx, 2);  // addiu / bne
  if (r[s2] != r[v0]) HW_GOTO_AT(0xBFC04810u);
  HW_LABEL_AT(0xBFC04800u);  // origin 2: the position as it is
  hw_cycles(ctx, 1);  // nop
  HW_LABEL_AT(0xBFC04804u);
  r[v0] = hw_lw(ctx, r[s0] + file_block::kPosition, v0);
  hw_frame_close(ctx, kOperationFrame);
  hw_cycles(ctx, 2);  // b / nop
  HW_RETURN();
  HW_LABEL_AT(0xBFC04810u);  // any other origin: the message with the offset and the origin
  r[a0] = kSeekMessage;
  r[a1] = r[s1];
  hw_cycles(ctx, 3);  // lui / addiu / move
  HW_LABEL_AT(0xBFC04824u);
  r[a2] = r[s2];
  hw_cycles(ctx, 2);  // jal / move (delay slot)
  HW_CALL(12, kA0Call3FForwarder);
  hw_sw(ctx, kFileError, file_block::kInvalid);
  hw_sw(ctx, r[s0] + file_block::kError, file_block::kInvalid);
  r[v0] = 0xFFFFFFFFu;
  hw_frame_close(ctx, kOperationFrame);
  hw_cycles(ctx, 4);  // addiu / sw / sw / addiu
  HW_RETURN();
  HW_END();
}

// Read and write differ only in the handler slot, the direction and their
// places: a0 descriptor, a1 buffer, a2 count; the handler's result, or -1.
// A byte-stream device gets the buffer and count in its read or write slot;
// any other its transfer slot with both stored in the block (a block device:
// the position must be a multiple of the block size, the count is divided).
namespace {
struct Transfer {
  uint32_t slot, direction;
  uint32_t mapped, mode, bad, leave, pass, passed, stream, streamed, blocks, block_test, divide, break1, aligned,
      message, messaged, count, break2, divided, transfer, transferred, tail;
};
constexpr Transfer kRead{device_record::kRead, 1,
                         0xBFC04860u, 0xBFC04868u, 0xBFC0487Cu, 0xBFC0488Cu, 0xBFC048A4u, 0xBFC048ACu,
                         0xBFC048C0u, 0xBFC048D0u, 0xBFC048D8u, 0xBFC048E4u, 0xBFC04900u, 0xBFC04914u,
                         0xBFC04918u, 0xBFC04924u, 0xBFC0492Cu, 0xBFC04934u, 0xBFC0493Cu, 0xBFC04940u,
                         0xBFC04948u, 0xBFC04958u, 0xBFC04960u};
constexpr Transfer kWrite{device_record::kWrite, 2,
                          0xBFC04994u, 0xBFC0499Cu, 0xBFC049B0u, 0xBFC049C0u, 0xBFC049D8u, 0xBFC049E0u,
                          0xBFC049F4u, 0xBFC04A04u, 0xBFC04A0Cu, 0xBFC04A18u, 0xBFC04A34u, 0xBFC04A48u,
                          0xBFC04A4Cu, 0xBFC04A58u, 0xBFC04A60u, 0xBFC04A68u, 0xBFC04A70u, 0xBFC04A74u,
                          0xBFC04A7Cu, 0xBFC04A8Cu, 0xBFC04A94u};
}  // namespace

#define BIOS_FILE_TRANSFER_POINTS(P)                                                                        \
  hw_call(kFileBlockOf).returns_to(P.mapped).with_args(1), hw_label(P.mode), hw_label(P.bad),              \
      hw_label(P.leave), hw_label(P.pass), hw_call(kDrainBeforeTransfer).returns_to(P.passed).with_args(0), \
      hw_label(P.stream), hw_call_reg().returns_to(P.streamed), hw_label(P.blocks), hw_label(P.block_test), \
      hw_label(P.divide), hw_label(P.break1), hw_label(P.aligned), hw_label(P.message),                     \
      hw_call(kA0Call3FForwarder).returns_to(P.messaged), hw_label(P.count), hw_label(P.break2),            \
      hw_label(P.divided), hw_label(P.transfer), hw_call_reg().returns_to(P.transferred), hw_label(P.tail)

#define BIOS_FILE_TRANSFER(P)                                                                  \
  hw_frame_open(ctx, kOperationFrame);                                                         \
  r[s1] = r[a1];                                                                               \
  r[s2] = r[a2];                                                                               \
  hw_cycles(ctx, 3); /* est: buffer and count kept, the call's slot */                         \
  BIOS_FILE_MAPPED((Mapped{P.mode, P.bad, P.pass}))                                            \
  hw_sw(ctx, kFileError, file_block::kBadDescriptor);                                          \
  r[v0] = 0xFFFFFFFFu;                                                                         \
  hw_cycles(ctx, 4); /* addiu / sw / b / addiu (delay slot) */                                 \
  HW_LABEL_AT(P.leave);                                                                        \
  hw_frame_close(ctx, kOperationFrame);                                                        \
  hw_cycles(ctx, 1); /* jr */                                                                  \
  HW_RETURN();                                                                                 \
  HW_LABEL_AT(P.pass);                                                                         \
  hw_cycles(ctx, 2); /* jal / nop */                                                           \
  HW_CALL(5, kDrainBeforeTransfer);                                                            \
  r[v0] = hw_lw(ctx, r[s0] + file_block::kDeviceFlags, v0);                                    \
  r[v0] &= device_record::kByteStream;                                                         \
  hw_cycles(ctx, 4); /* nop / andi / beq / nop */                                              \
  if (r[v0] == 0) HW_GOTO_AT(P.blocks);                                                        \
  HW_LABEL_AT(P.stream); /* a byte-stream device moves the position itself */                  \
  r[v0] = hw_lw(ctx, r[s0] + file_block::kDevice, v0);                                         \
  r[t9] = hw_lw(ctx, r[v0] + P.slot, t9);                                                      \
  r[a0] = r[s0];                                                                               \
  r[a1] = r[s1];                                                                               \
  r[a2] = r[s2];                                                                               \
  hw_cycles(ctx, 3); /* move / move / jalr (the count in its slot) */                          \
  HW_CALL_REG(7, r[t9]);                                                                       \
  hw_cycles(ctx, 2); /* b / nop */                                                             \
  HW_GOTO_AT(P.tail);                                                                          \
  HW_LABEL_AT(P.blocks);                                                                       \
  hw_sw(ctx, r[s0] + file_block::kBuffer, r[s1]);                                              \
  hw_sw(ctx, r[s0] + file_block::kCount, r[s2]);                                               \
  hw_cycles(ctx, 1); /* lw (the device's address) */                                           \
  HW_LABEL_AT(P.block_test); /* the record's own flags, not the block's copy */                \
  r[v0] = hw_lw(ctx, r[s0] + file_block::kDevice, v0);                                         \
  r[v1] = hw_lw(ctx, r[v0] + device_record::kFlags, v1);                                       \
  r[v1] &= device_record::kBlockDevice;                                                        \
  hw_cycles(ctx, 4); /* nop / andi / beq / nop */                                              \
  if (r[v1] == 0) HW_GOTO_AT(P.transfer);                                                      \
  HW_LABEL_AT(P.divide);                                                                       \
  r[t0] = hw_lw(ctx, r[v0] + device_record::kBlockSize, t0);                                   \
  r[v1] = hw_lw(ctx, r[s0] + file_block::kPosition, v1);                                       \
  hw_divu(ctx, r[v1], r[t0]);                                                                  \
  hw_cycles(ctx, 3); /* divu / bne / nop */                                                    \
  if (r[t0] != 0) HW_GOTO_AT(P.aligned);                                                       \
  HW_LABEL_AT(P.break1);                                                                       \
  psx_break(ctx, kDivideByZero, P.break1);                                                     \
  HW_LABEL_AT(P.aligned);                                                                      \
  r[v1] = hw_mfhi(ctx);                                                                        \
  hw_cycles(ctx, 3); /* mfhi / beq / nop */                                                    \
  if (r[v1] == 0) HW_GOTO_AT(P.count);                                                         \
  HW_LABEL_AT(P.message); /* not at a block boundary: the message, -1, no error code */        \
  r[a0] = kAlignMessage;                                                                       \
  hw_cycles(ctx, 3); /* lui / jal / addiu (delay slot) */                                      \
  HW_CALL(14, kA0Call3FForwarder);                                                             \
  r[v0] = 0xFFFFFFFFu;                                                                         \
  hw_cycles(ctx, 2); /* b / addiu (delay slot) */                                              \
  HW_GOTO_AT(P.leave);                                                                         \
  HW_LABEL_AT(P.count); /* the count in blocks, a remainder dropped */                         \
  hw_divu(ctx, r[s2], r[t0]);                                                                  \
  hw_cycles(ctx, 3); /* divu / bne / nop */                                                    \
  if (r[t0] != 0) HW_GOTO_AT(P.divided);                                                       \
  HW_LABEL_AT(P.break2);                                                                       \
  psx_break(ctx, kDivideByZero, P.break2);                                                     \
  HW_LABEL_AT(P.divided);                                                                      \
  r[v1] = hw_mflo(ctx);                                                                        \
  hw_sw(ctx, r[s0] + file_block::kCount, r[v1]);                                               \
  hw_cycles(ctx, 2); /* mflo / sw */                                                           \
  HW_LABEL_AT(P.transfer);                                                                     \
  r[v0] = hw_lw(ctx, r[s0] + file_block::kDevice, v0);                                        \
  r[t9] = hw_lw(ctx, r[v0] + device_record::kTransfer, t9);                                    \
  r[a0] = r[s0];                                                                               \
  r[a1] = P.direction;                                                                         \
  hw_cycles(ctx, 3); /* move / jalr / addiu (delay slot) */                                    \
  HW_CALL_REG(19, r[t9]);                                                                      \
  hw_cycles(ctx, 2); /* blez / nop */                                                          \
  if (static_cast<int32_t>(r[v0]) > 0) {                                                       \
    r[v1] = hw_lw(ctx, r[s0] + file_block::kPosition, v1);                                     \
    hw_sw(ctx, r[s0] + file_block::kPosition, r[v1] + r[v0]);                                  \
    hw_cycles(ctx, 2); /* addu / sw */                                                         \
  }                                                                                            \
  HW_LABEL_AT(P.tail); /* a failure leaves the block's error */                                \
  hw_cycles(ctx, 2); /* bgez / nop */                                                          \
  if (static_cast<int32_t>(r[v0]) < 0) {                                                       \
    r[v1] = hw_lw(ctx, r[s0] + file_block::kError, v1);                                        \
    hw_sw(ctx, kFileError, r[v1]);                                                             \
    hw_cycles(ctx, 1); /* sw */                                                                \
  }                                                                                            \
  hw_cycles(ctx, 2); /* b / nop */                                                             \
  HW_GOTO_AT(P.leave);

HW_BIOS_ROM(1FC04840, kWriteFile, HW_NO_FLAGS, BIOS_FILE_TRANSFER_POINTS(kRead))
HW_BODY(VedoDAZU_func_1FC04840) {
  HW_BEGIN(VedoDAZU_func_1FC04840);
  BIOS_FILE_TRANSFER(kRead)
  HW_END();
}

HW_BIOS_ROM(1FC04974, kCloseFile, HW_NO_FLAGS, BIOS_FILE_TRANSFER_POINTS(kWrite))
HW_BODY(VedoDAZU_func_1FC04974) {
  HW_BEGIN(VedoDAZU_func_1FC04974);
  BIOS_FILE_TRANSFER(kWrite)
  HW_END();
}

// Close: a0 descriptor; the close handler, then the block is free whatever
// it returned; the descriptor, or -1 (9 bad descriptor, else the handler's).
HW_BIOS_ROM(1FC04AA8, kReopenStdStreams, HW_NO_FLAGS,
            hw_call(kFileBlockOf).returns_to(0xBFC04ABCu).with_args(1), hw_label(0xBFC04AC4u),
            hw_label(0xBFC04AD8u), hw_label(0xBFC04AE0u), hw_label(0xBFC04AE8u), hw_label(0xBFC04AFCu),
            hw_call_reg().returns_to(0xBFC04B14u), hw_label(0xBFC04B20u))
HW_BODY(VedoDAZU_func_1FC04AA8) {
  HW_BEGIN(VedoDAZU_func_1FC04AA8);
  hw_frame_open(ctx, kOperationFrame);
  r[s1] = r[a0];
  hw_cycles(ctx, 2);  // jal / move (delay slot)
  BIOS_FILE_MAPPED((Mapped{0xBFC04AC4u, 0xBFC04AD8u, 0xBFC04AFCu}))
  r[v0] = file_block::kBadDescriptor;
  hw_cycles(ctx, 1);  // addiu
  HW_LABEL_AT(0xBFC04AE0u);  // v0 is the error code
  hw_sw(ctx, kFileError, r[v0]);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // sw / addiu
  HW_LABEL_AT(0xBFC04AE8u);
  hw_frame_close(ctx, kOperationFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();
  HW_LABEL_AT(0xBFC04AFCu);
  r[v0] = hw_lw(ctx, r[s0] + file_block::kDevice, v0);
  r[t9] = hw_lw(ctx, r[v0] + device_record::kClose, t9);
  r[a0] = r[s0];
  hw_cycles(ctx, 3);  // nop / jalr / move (delay slot)
  HW_CALL_REG(6, r[t9]);
  hw_sw(ctx, r[s0] + file_block::kMode, 0);
  hw_cycles(ctx, 2);  // sw / bne
  if (r[v0] != 0) HW_GOTO_AT(0xBFC04B20u);
  r[v0] = r[s1];
  hw_cycles(ctx, 2);  // b / move (delay slot)
  HW_GOTO_AT(0xBFC04AE8u);
  HW_LABEL_AT(0xBFC04B20u);  // the handler failed
  r[v0] = hw_lw(ctx, r[s0] + file_block::kError, v0);
  hw_cycles(ctx, 2);  // b / nop
  HW_GOTO_AT(0xBFC04AE0u);
  HW_END();
}

// Control call: a0 descriptor, a1 command, a2 argument. Command 0x6601 sets
// or clears mode bit 4 by the argument without telling the device; any
// other goes to the control handler. 1 success, 0 when the handler failed
// (its error copied), -1 for a bad descriptor (error 9).
HW_BIOS_ROM(1FC04C0C, kReadByte, HW_NO_FLAGS,
            hw_call(kFileBlockOf).returns_to(0xBFC04C20u).with_args(1), hw_label(0xBFC04C28u),
            hw_label(0xBFC04C3Cu), hw_label(0xBFC04C4Cu), hw_label(0xBFC04C5Cu), hw_label(0xBFC04C68u),
            hw_label(0xBFC04C70u), hw_label(0xBFC04C78u), hw_label(0xBFC04C7Cu), hw_label(0xBFC04C84u),
            hw_call_reg().returns_to(0xBFC04C9Cu), hw_label(0xBFC04CA8u))
HW_BODY(VedoDAZU_func_1FC04C0C) {
  HW_BEGIN(VedoDAZU_func_1FC04C0C);
  hw_frame_open(ctx, kOperationFrame);
  r[s1] = r[a1];
  r[s2] = r[a2];
  hw_cycles(ctx, 2);  // jal / move (delay slot)
  BIOS_FILE_MAPPED((Mapped{0xBFC04C28u, 0xBFC04C3Cu, 0xBFC04C4Cu}))
  hw_sw(ctx, kFileError, file_block::kBadDescriptor);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 4);  // addiu / sw / b / addiu (delay slot)
  HW_GOTO_AT(0xBFC04CA8u);
  HW_LABEL_AT(0xBFC04C4Cu);
  r[v0] = file_block::kSetNoWait;
  hw_cycles(ctx, 4);  // est: the command's constant, the test, its slot
  if (r[s1] != r[v0]) HW_GOTO_AT(0xBFC04C84u);
  HW_LABEL_AT(0xBFC04C5Cu);  // the layer's own command: mode bit 4
  r[v1] = hw_lw(ctx, r[s0] + file_block::kMode, v1);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[s2] == 0) HW_GOTO_AT(0xBFC04C70u);
  HW_LABEL_AT(0xBFC04C68u);
  r[v1] |= file_block::kNoWait;
  hw_cycles(ctx, 2);  // b / ori (delay slot)
  HW_GOTO_AT(0xBFC04C78u);
  HW_LABEL_AT(0xBFC04C70u);
  r[v1] &= ~file_block::kNoWait;
  hw_cycles(ctx, 2);  // addiu / and
  HW_LABEL_AT(0xBFC04C78u);
  hw_sw(ctx, r[s0] + file_block::kMode, r[v1]);
  hw_cycles(ctx, 1);  // sw
  HW_LABEL_AT(0xBFC04C7Cu);
  r[v0] = 1;
  hw_cycles(ctx, 2);  // b / addiu (delay slot)
  HW_GOTO_AT(0xBFC04CA8u);
  HW_LABEL_AT(0xBFC04C84u);  // the device's control handler
  r[v0] = hw_lw(ctx, r[s0] + file_block::kDevice, v0);
  r[t9] = hw_lw(ctx, r[v0] + device_record::kControl, t9);
  r[a0] = r[s0];
  r[a1] = r[s1];
  r[a2] = r[s2];
  hw_cycles(ctx, 4);  // move / move / jalr / move (delay slot)
  HW_CALL_REG(10, r[t9]);
  hw_cycles(ctx, 2);  // bgez / addiu (delay slot)
  if (static_cast<int32_t>(r[v0]) >= 0) HW_GOTO_AT(0xBFC04C7Cu);
  r[v0] = hw_lw(ctx, r[s0] + file_block::kError, v0);
  hw_sw(ctx, kFileError, r[v0]);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // sw / move
  HW_LABEL_AT(0xBFC04CA8u);
  hw_frame_close(ctx, kOperationFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_files_file_operations)
