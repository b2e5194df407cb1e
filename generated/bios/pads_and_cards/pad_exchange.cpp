// The pad exchange: one complete exchange with the pad on a port, run from
// the vertical-blank service with interrupts off, polling SIO0's status and
// the SIO0 line of I_STAT instead of taking interrupts. It marks the port's
// receive buffer 0xFF, selects the port, sends 0x01, 0x42 (the answer is the
// ID byte: N data halfwords in its low nibble, 0 meaning 16) and 0x00 (the
// answer must be 0x5A), then exchanges the 2N data bytes in pairs, sending
// the send buffer's bytes (raw, or 1 for a nonzero byte, while the send
// buffer is enabled; zeros otherwise), and marks the buffer 0x00. Before
// every byte after the first it waits for the pad's acknowledge, at most 82
// reads of I_STAT; a missing acknowledge, a third answer other than 0x5A or
// an early acknowledge during a pair's first byte leaves through the failure
// routine, which marks the buffer 0xFF again, optionally pulses the select
// line and deselects the port.
//
// The exchange's code is cut into consecutive pieces (0x3A4C to 0x3E4C), each
// running on into the next or jumping to another; those that begin at a
// branch delay slot first do that one instruction. Registers across the
// pieces: s0 = N, then 2N, then the end of the data; s1 = the receive buffer;
// s2 = the port's control bit; s3 = the port; s4 = the send buffer; s5 = the
// enable mask; s6 = the acknowledge countdown; s7 = the pair pointer; fp =
// 0x1F800000 in the data phase.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers; each acknowledge-wait pass charges
// its read of I_STAT, the countdown, the test and the branches.
#include "generated/bios/pads_and_cards/sio0_registers.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_pads_and_cards_pad_exchange)

namespace {
constexpr uint32_t kAckReads = 82;
constexpr uint32_t kPadCommand = 0x42u, kPadFirstByte = 0x01u, kPadReady = 0x5Au;
constexpr uint32_t kStatusEmpty = 0xFFu, kStatusDone = 0x00u;
constexpr hw::Frame kExchangeFrame{64, {{s0, 24}, {s1, 28}, {s2, 32}, {s3, 36}, {s4, 40}, {s5, 44}, {s6, 48},
                                        {s7, 52}, {fp, 56}, {ra, 60}}};
constexpr hw::Frame kPulseFrame{24, {{ra, 16}}};

// I_STAT read and the countdown of one acknowledge-wait pass: 1 when the
// pad's acknowledge is there.
bool acknowledge_seen(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[v0] = hw_lw(ctx, sio0::kIStat, v0) & sio0::kLineSio;
  r[s6] -= 1;
  hw_cycles(ctx, 4);  // est: lui / addiu s6 / andi / bne (its slot's nop below)
  return r[v0] != 0;
}

// The control register with the acknowledge bit, then the SIO0 line alone
// cleared in I_STAT.
void acknowledge_byte(CPUState* ctx, uint32_t base) {
  uint32_t* const r = ctx->gpr;
  r[v0] = hw_lhu(ctx, base + sio0::kCtrlOffset, v0) | sio0::kAcknowledge;
  hw_sh(ctx, base + sio0::kCtrlOffset, r[v0]);
  r[v1] = sio0::kAckSio;
  hw_sw(ctx, sio0::kIStat, r[v1]);
  hw_cycles(ctx, 6);  // est: nop / ori / sh / addiu / lui / sw
}

// The zero mode's send value for data position j: 0 with the send buffer
// off, else 1 for a nonzero send byte.
void zero_mode_value(CPUState* ctx, uint32_t j) {
  uint32_t* const r = ctx->gpr;
  r[a0] = 0;
  if (r[s5] != 0) {
    r[v0] = hw_lbu(ctx, r[s4] + 1 + j, v0);
    r[a0] = r[v0] != 0 ? 1u : 0u;
    hw_cycles(ctx, 4);  // est: addu / nop / sltu / j
  }
  hw_cycles(ctx, 3);  // est: move / beq / nop
}
}  // namespace

// Steps 1 to 11 and the third byte's sending: the frame, the buffer marked,
// the port selected, the enable mask, bytes 0x01 and 0x42 with the ID byte
// stored, each with its acknowledge wait.
HW_BIOS_KERNEL(00003A4C, 0x3C00u, HW_NO_RESULT, hw_label(0x3AC4u), hw_call(kSioDelay).returns_to(0x3AD4u).with_args(1),
               hw_label(0x3AE8u), hw_label(0x3AF0u), hw_call(kSioDelay).returns_to(0x3B04u).with_args(1),
               hw_label(0x3B1Cu), hw_label(0x3B38u), hw_call(kSioDelay).returns_to(0x3B4Cu).with_args(1),
               hw_entry(0x3B5Cu), hw_entry(0x3B60u), hw_label(0x3B74u),
               hw_call(kSioDelay).returns_to(0x3B8Cu).with_args(1), hw_label(0x3BA4u), hw_label(0x3BB8u),
               hw_label(0x3BD0u), hw_label(0x3BD4u), hw_entry(0x3BD8u), hw_label(0x3BECu),
               hw_call(kSioDelay).returns_to(0x3C00u).with_args(1).returns_elsewhere())
HW_BODY(VedoDAZU_func_00003A4C) {
  HW_BEGIN(VedoDAZU_func_00003A4C);
  hw_frame_open(ctx, kExchangeFrame);
  r[s3] = r[a0];
  r[s2] = (r[s3] << 13) & 0xFFFFu;
  r[s1] = hw_lw(ctx, kPadBufferPtrs + (r[s3] << 2), s1);
  r[v0] = kStatusEmpty;
  hw_sb(ctx, r[s1], r[v0]);
  r[v0] = r[s2] | sio0::kSelect;
  hw_sh(ctx, sio0::kCtrl, r[v0]);
  r[s4] = hw_lw(ctx, kPadSendPtrs + (r[s3] << 2), s4);
  r[s5] = 0;
  hw_cycles(ctx, 14);  // est: move / sll / andi / sll / lui / addu / addiu / sb / ori / lui / sh / lui / beq / move
  if (r[s4] != 0) {
    r[v0] = hw_lbu(ctx, r[s4], v0);
    hw_cycles(ctx, 3);  // est: nop / beq / nop
    if (r[v0] != 0) {
      r[s5] = 0xFFFFFFFFu;
      hw_cycles(ctx, 1);  // est: addiu
    }
  }
  HW_LABEL_AT(0x3AC4u);
  r[v0] = hw_lbu(ctx, sio0::kData, v0);  // dropped
  r[a0] = 40;
  hw_cycles(ctx, 3);  // est: lui / jal / addiu a0 (delay slot)
  HW_CALL(1, kSioDelay);
  r[v0] = r[s2] | sio0::kAckInterrupt | sio0::kSelect | sio0::kTxEnable;
  hw_sh(ctx, sio0::kCtrl, r[v0]);
  hw_cycles(ctx, 3);  // est: ori / lui / sh
  HW_LABEL_AT(0x3AE8u);  // the transmitter, no limit
  r[v0] = hw_lhu(ctx, sio0::kStat, v0) & sio0::kStatTxReady;
  hw_cycles(ctx, 3);  // est: andi / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0x3AE8u);
  HW_LABEL_AT(0x3AF0u);  // byte 1
  hw_sw(ctx, kSioPortSelect, r[s2]);
  r[v0] = kPadFirstByte;
  hw_sb(ctx, sio0::kData, r[v0]);
  r[a0] = 20;
  hw_cycles(ctx, 6);  // est: sw / addiu / lui / sb / jal / addiu a0 (delay slot)
  HW_CALL(4, kSioDelay);
  acknowledge_byte(ctx, sio0::kIo);
  HW_LABEL_AT(0x3B1Cu);  // its answer, no limit
  r[v0] = hw_lhu(ctx, sio0::kStat, v0) & sio0::kStatReceived;
  hw_cycles(ctx, 3);  // est: andi / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0x3B1Cu);
  HW_LABEL_AT(0x3B38u);
  r[v0] = hw_lbu(ctx, sio0::kData, v0);  // dropped
  r[a0] = 40;
  hw_cycles(ctx, 3);  // est: lui / jal / addiu a0 (delay slot)
  HW_CALL(7, kSioDelay);
  hw_cycles(ctx, 1);  // est: lui
  HW_ENTRY_AT(0x3B5Cu);
  r[s6] = kAckReads;
  hw_cycles(ctx, 1);  // est: addiu s6
  HW_ENTRY_AT(0x3B60u);  // acknowledge wait before byte 2; its tail is 0x3D9C
  if (!acknowledge_seen(ctx)) {
    hw_cycles(ctx, 2);  // est: j / nop
    HW_EXIT_TO(0x3D9Cu);
  }
  HW_LABEL_AT(0x3B74u);  // byte 2, the ID byte
  r[v0] = kPadCommand;
  hw_sb(ctx, sio0::kData, r[v0]);
  r[a0] = 25;
  hw_cycles(ctx, 5);  // est: addiu / lui / sb / jal / addiu a0 (delay slot)
  HW_CALL(11, kSioDelay);
  acknowledge_byte(ctx, sio0::kIo);
  HW_LABEL_AT(0x3BA4u);
  r[v0] = hw_lhu(ctx, sio0::kStat, v0) & sio0::kStatReceived;
  hw_cycles(ctx, 3);  // est: andi / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0x3BA4u);
  HW_LABEL_AT(0x3BB8u);
  r[v0] = hw_lbu(ctx, sio0::kData, v0);
  hw_sb(ctx, r[s1] + 1, r[v0]);
  r[s0] = r[v0] & 0x0Fu;
  hw_cycles(ctx, 5);  // est: lui / nop / sb / andi / bne
  if (r[s0] != 0) HW_GOTO_AT(0x3BD4u);
  HW_LABEL_AT(0x3BD0u);
  r[s0] = 16;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0x3BD4u);
  r[s6] = kAckReads;
  hw_cycles(ctx, 1);  // est: addiu s6
  HW_ENTRY_AT(0x3BD8u);  // acknowledge wait before byte 3; its tail is 0x3DD8
  if (!acknowledge_seen(ctx)) {
    hw_cycles(ctx, 2);  // est: j / nop
    HW_EXIT_TO(0x3DD8u);
  }
  HW_LABEL_AT(0x3BECu);  // byte 3
  hw_sb(ctx, sio0::kData, 0);
  r[a0] = 20;
  hw_cycles(ctx, 4);  // est: lui / sb / jal / addiu a0 (delay slot)
  HW_CALL_OUT(18, kSioDelay);
  HW_END();
}

// Byte 3's acknowledge, in three pieces.
HW_BIOS_KERNEL(00003C00, 0x3C08u, HW_LEAF | HW_NO_RESULT | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00003C00) {
  HW_BEGIN(VedoDAZU_func_00003C00);
  r[v1] = sio0::kIo;
  r[v0] = hw_lhu(ctx, r[v1] + sio0::kCtrlOffset, v0);
  HW_FALL_INTO(0x3C08u);
  HW_END();
}

HW_BIOS_KERNEL(00003C08, 0x3C10u, HW_LEAF | HW_NO_RESULT | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00003C08) {
  HW_BEGIN(VedoDAZU_func_00003C08);
  r[v0] |= sio0::kAcknowledge;
  hw_sh(ctx, sio0::kCtrl, r[v0]);
  hw_cycles(ctx, 2);  // est: ori / sh
  HW_FALL_INTO(0x3C10u);
  HW_END();
}

HW_BIOS_KERNEL(00003C10, 0x3C18u, HW_LEAF | HW_NO_RESULT | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00003C10) {
  HW_BEGIN(VedoDAZU_func_00003C10);
  r[v1] = sio0::kAckSio;
  hw_sw(ctx, sio0::kIStat, r[v1]);
  hw_cycles(ctx, 2);  // est: addiu / sw
  HW_FALL_INTO(0x3C18u);
  HW_END();
}

// Its answer: the poll loops on its own entry (the branch's delay slot, the
// base into v0, is the next piece's first word).
HW_BIOS_KERNEL(00003C18, 0x3C28u, HW_LEAF | HW_NO_RESULT | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00003C18) {
  HW_BEGIN(VedoDAZU_func_00003C18);
  for (;;) {
    r[v0] = hw_lhu(ctx, sio0::kStat, v0) & sio0::kStatReceived;
    hw_cycles(ctx, 4);  // est: lui / nop / andi / beq
    if (r[v0] != 0) break;
    r[v0] = sio0::kIo;
    hw_cycles(ctx, 1);  // est: lui v0 (delay slot)
    HW_LOOP_SAFE_POINT();
  }
  HW_FALL_INTO(0x3C28u);
  HW_END();
}

HW_BIOS_KERNEL(00003C28, 0x3C30u, HW_LEAF | HW_NO_RESULT | HW_PIECE | HW_FALLS_INTO_NEXT, hw_entry(0x3C2Cu))
HW_BODY(VedoDAZU_func_00003C28) {
  HW_BEGIN(VedoDAZU_func_00003C28);
  r[v0] = sio0::kIo;
  hw_cycles(ctx, 1);  // est: lui v0
  HW_ENTRY_AT(0x3C2Cu);
  r[v0] = hw_lbu(ctx, r[v0] + sio0::kDataOffset, v0);
  HW_FALL_INTO(0x3C30u);
  HW_END();
}

// Byte 3's answer must be 0x5A; the delay slot doubles N either way.
HW_BIOS_KERNEL(00003C30, 0x3C38u, HW_LEAF | HW_NO_RESULT | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00003C30) {
  HW_BEGIN(VedoDAZU_func_00003C30);
  r[v1] = kPadReady;
  hw_cycles(ctx, 2);  // est: addiu / bne
  if (r[v0] != r[v1]) {
    r[s0] <<= 1;
    hw_cycles(ctx, 1);  // est: sll s0 (delay slot)
    HW_EXIT_TO(0x3DA4u);
  }
  HW_FALL_INTO(0x3C38u);
  HW_END();
}

HW_BIOS_KERNEL(00003C38, 0x3C40u, HW_LEAF | HW_NO_RESULT | HW_PIECE | HW_FALLS_INTO_NEXT, hw_entry(0x3C3Cu))
HW_BODY(VedoDAZU_func_00003C38) {
  HW_BEGIN(VedoDAZU_func_00003C38);
  r[s0] <<= 1;
  hw_cycles(ctx, 1);  // est: sll s0
  HW_ENTRY_AT(0x3C3Cu);
  r[s0] = r[s1] + r[s0];  // the end of the data
  hw_cycles(ctx, 1);  // est: addu
  HW_FALL_INTO(0x3C40u);
  HW_END();
}

// The data phase: the first pair's acknowledge wait (its head 0x3C48, its
// tail in 0x3DE8).
HW_BIOS_KERNEL(00003C40, 0x3C48u, HW_LEAF | HW_NO_RESULT | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00003C40) {
  HW_BEGIN(VedoDAZU_func_00003C40);
  r[s7] = r[s1];
  r[s6] = kAckReads;
  hw_cycles(ctx, 2);  // est: move / addiu
  HW_FALL_INTO(0x3C48u);
  HW_END();
}

HW_BIOS_KERNEL(00003C48, 0x3C4Cu, HW_LEAF | HW_NO_RESULT | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00003C48) {
  HW_BEGIN(VedoDAZU_func_00003C48);
  r[v0] = hw_lw(ctx, sio0::kIStat, v0);
  HW_FALL_INTO(0x3C4Cu);
  HW_END();
}

HW_BIOS_KERNEL(00003C4C, 0x3C60u, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_entry(0x3C5Cu))
HW_BODY(VedoDAZU_func_00003C4C) {
  HW_BEGIN(VedoDAZU_func_00003C4C);
  r[s6] -= 1;
  r[v0] &= sio0::kLineSio;
  hw_cycles(ctx, 5);  // est: nop / addiu s6 / andi / bne / nop
  if (r[v0] != 0) HW_EXIT_TO(0x3C60u);
  HW_ENTRY_AT(0x3C5Cu);
  hw_cycles(ctx, 1);  // est: j (its slot is the next piece's first word)
  HW_EXIT_TO(0x3DE8u);
  HW_END();
}

// A pair's first send value: raw (on at 0x3C74) or the zero mode (0x3E00);
// the branch's delay slot, fp = 0x1F800000, is the next piece's first word.
HW_BIOS_KERNEL(00003C60, 0x3C70u, HW_LEAF | HW_NO_RESULT | HW_PIECE | HW_FALLS_INTO_NEXT)
HW_BODY(VedoDAZU_func_00003C60) {
  HW_BEGIN(VedoDAZU_func_00003C60);
  r[v0] = hw_lw(ctx, kCardSettingAltPath, v0);
  hw_cycles(ctx, 3);  // est: lui / nop / beq
  if (r[v0] == 0) {
    r[fp] = sio0::kIo;
    hw_cycles(ctx, 1);  // est: lui fp (delay slot)
    HW_EXIT_TO(0x3E00u);
  }
  HW_FALL_INTO(0x3C70u);
  HW_END();
}

// Steps 14.2 to 15: a pair's two bytes, each with its wait, the early
// acknowledge check of the first (in 0x3DE8) and the acknowledge wait before
// the second (its tail in 0x3DE8); then the next pair (0x3DF8) or the end.
HW_BIOS_KERNEL(00003C70, 0x3D9Cu, HW_NO_RESULT | HW_PIECE, hw_entry(0x3C74u), hw_entry(0x3C80u),
               hw_call(kSioDelay).returns_to(0x3C94u).with_args(1), hw_entry(0x3CB4u), hw_label(0x3CC8u),
               hw_entry(0x3CD8u), hw_label(0x3CECu), hw_label(0x3D00u), hw_entry(0x3D10u),
               hw_call(kSioDelay).returns_to(0x3D1Cu).with_args(1), hw_label(0x3D34u), hw_label(0x3D48u),
               hw_label(0x3D58u))
HW_BODY(VedoDAZU_func_00003C70) {
  HW_BEGIN(VedoDAZU_func_00003C70);
  r[fp] = sio0::kIo;
  hw_cycles(ctx, 1);  // est: lui fp
  HW_ENTRY_AT(0x3C74u);  // raw: the send byte AND the mask, read even with the mask 0
  r[v0] = r[s7] - r[s1];
  r[v0] = hw_lbu(ctx, r[s4] + r[v0] + 1, v0);
  r[a0] = r[v0] & r[s5];
  hw_cycles(ctx, 4);  // est: subu / addu / nop / and
  HW_ENTRY_AT(0x3C80u);  // the first byte
  hw_sb(ctx, r[fp] + sio0::kDataOffset, r[a0]);
  r[a0] = 10;
  hw_cycles(ctx, 3);  // est: sb / jal / addiu a0 (delay slot)
  HW_CALL(2, kSioDelay);
  acknowledge_byte(ctx, r[fp]);
  HW_ENTRY_AT(0x3CB4u);  // its answer; an acknowledge before it fails (0x3E40)
  r[v0] = hw_lhu(ctx, r[fp] + sio0::kStatOffset, v0) & sio0::kStatReceived;
  hw_cycles(ctx, 3);  // est: andi / beq / nop
  if (r[v0] == 0) HW_EXIT_TO(0x3E40u);
  HW_LABEL_AT(0x3CC8u);
  r[v0] = hw_lbu(ctx, r[fp] + sio0::kDataOffset, v0);
  hw_sb(ctx, r[s7] + 2, r[v0]);
  r[s6] = kAckReads;
  hw_cycles(ctx, 3);  // est: nop / sb / addiu s6
  HW_ENTRY_AT(0x3CD8u);  // acknowledge wait before the second byte
  if (!acknowledge_seen(ctx)) {
    hw_cycles(ctx, 2);  // est: j / nop
    HW_EXIT_TO(0x3E28u);
  }
  HW_LABEL_AT(0x3CECu);  // the second send value
  r[v0] = hw_lw(ctx, kCardSettingAltPath, v0);
  hw_cycles(ctx, 3);  // est: lui / nop / beq
  if (r[v0] == 0) HW_EXIT_TO(0x3E4Cu);
  HW_LABEL_AT(0x3D00u);
  r[v0] = r[s7] - r[s1];
  r[v0] = hw_lbu(ctx, r[s4] + r[v0] + 2, v0);
  r[a0] = r[v0] & r[s5];
  hw_cycles(ctx, 4);  // est: subu / addu / nop / and
  HW_ENTRY_AT(0x3D10u);  // the second byte
  hw_sb(ctx, r[fp] + sio0::kDataOffset, r[a0]);
  r[a0] = 10;
  hw_cycles(ctx, 3);  // est: sb / jal / addiu a0 (delay slot)
  HW_CALL(9, kSioDelay);
  acknowledge_byte(ctx, r[fp]);
  HW_LABEL_AT(0x3D34u);  // its answer, no I_STAT check
  r[v0] = hw_lhu(ctx, r[fp] + sio0::kStatOffset, v0) & sio0::kStatReceived;
  hw_cycles(ctx, 3);  // est: andi / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0x3D34u);
  HW_LABEL_AT(0x3D48u);
  r[s7] += 2;
  r[v0] = hw_lbu(ctx, r[fp] + sio0::kDataOffset, v0);
  hw_sb(ctx, r[s7] + 1, r[v0]);
  hw_cycles(ctx, 4);  // est: addiu / sb / bne / nop
  if (r[s7] != r[s0]) HW_EXIT_TO(0x3DF8u);
  HW_LABEL_AT(0x3D58u);  // complete: the buffer marked, the port deselected
  hw_sb(ctx, r[s1], kStatusDone);
  hw_sh(ctx, r[fp] + sio0::kCtrlOffset, 0);
  hw_cycles(ctx, 2);  // est: sb / sh
  hw_frame_close(ctx, kExchangeFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

// The first acknowledge wait's tail, and the failure exit: every saved
// register back, then 0x3748 with a0 = the port.
HW_BIOS_KERNEL(00003D9C, 0x3DD8u, HW_NO_RESULT | HW_PIECE, hw_entry(0x3DA4u))
HW_BODY(VedoDAZU_func_00003D9C) {
  HW_BEGIN(VedoDAZU_func_00003D9C);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[s6] != 0) HW_EXIT_TO(0x3B60u);
  HW_ENTRY_AT(0x3DA4u);
  r[a0] = r[s3];
  hw_cycles(ctx, 1);  // est: move a0
  hw_frame_close(ctx, kExchangeFrame);
  hw_cycles(ctx, 1);  // est: j
  HW_EXIT_TO(kPadExchangeFailure);
  HW_END();
}

HW_BIOS_KERNEL(00003DD8, 0x3DE8u, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_entry(0x3DE0u))
HW_BODY(VedoDAZU_func_00003DD8) {
  HW_BEGIN(VedoDAZU_func_00003DD8);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[s6] != 0) HW_EXIT_TO(0x3BD8u);
  HW_ENTRY_AT(0x3DE0u);
  hw_cycles(ctx, 2);  // est: j / nop
  HW_EXIT_TO(0x3DA4u);
  HW_END();
}

// The data phase's out-of-line ends: the first acknowledge wait's tail, the
// next pair, the zero-mode first send value, the second acknowledge wait's
// tail, and the early acknowledge: with the SIO0 line up before the answer,
// the answer is waited for, not read, and the exchange fails.
HW_BIOS_KERNEL(00003DE8, 0x3E4Cu, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_entry(0x3DF0u), hw_entry(0x3DF8u),
               hw_entry(0x3E00u), hw_entry(0x3E08u), hw_entry(0x3E14u), hw_entry(0x3E28u), hw_entry(0x3E2Cu),
               hw_entry(0x3E40u), hw_label(0x3E48u))
HW_BODY(VedoDAZU_func_00003DE8) {
  HW_BEGIN(VedoDAZU_func_00003DE8);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[s6] != 0) HW_EXIT_TO(0x3C48u);
  HW_ENTRY_AT(0x3DF0u);
  hw_cycles(ctx, 2);  // est: j / nop
  HW_EXIT_TO(0x3DA4u);
  HW_ENTRY_AT(0x3DF8u);  // the next pair
  r[s6] = kAckReads;
  hw_cycles(ctx, 2);  // est: j / addiu s6 (delay slot)
  HW_EXIT_TO(0x3C48u);
  HW_ENTRY_AT(0x3E00u);
  HW_ENTRY_AT(0x3E08u);
  HW_ENTRY_AT(0x3E14u);
  zero_mode_value(ctx, r[s7] - r[s1]);
  HW_EXIT_TO(0x3C80u);
  HW_ENTRY_AT(0x3E28u);
  hw_cycles(ctx, 1);  // est: bne
  if (r[s6] != 0) HW_EXIT_TO(0x3CD8u);
  HW_ENTRY_AT(0x3E2Cu);
  hw_cycles(ctx, 2);  // est: j / nop
  HW_EXIT_TO(0x3DA4u);
  HW_ENTRY_AT(0x3E40u);
  r[v0] = hw_lw(ctx, sio0::kIStat, v0) & sio0::kLineSio;
  hw_cycles(ctx, 4);  // est: lui / andi / beq / nop
  if (r[v0] == 0) HW_EXIT_TO(0x3CB4u);
  HW_LABEL_AT(0x3E48u);
  r[v0] = hw_lhu(ctx, r[fp] + sio0::kStatOffset, v0) & sio0::kStatReceived;
  hw_cycles(ctx, 3);  // est: andi / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0x3E48u);
  hw_cycles(ctx, 2);  // est: j / nop
  HW_EXIT_TO(0x3DA4u);
  HW_END();
}

// The zero-mode second send value.
HW_BIOS_KERNEL(00003E4C, kPadCardVblankService, HW_LEAF | HW_NO_RESULT | HW_PIECE, hw_entry(0x3E50u),
               hw_entry(0x3E58u), hw_entry(0x3E60u))
HW_BODY(VedoDAZU_func_00003E4C) {
  HW_BEGIN(VedoDAZU_func_00003E4C);
  HW_ENTRY_AT(0x3E50u);
  HW_ENTRY_AT(0x3E58u);
  HW_ENTRY_AT(0x3E60u);
  zero_mode_value(ctx, r[s7] - r[s1] + 1);
  HW_EXIT_TO(0x3D10u);
  HW_END();
}

// The failure routine (a0 = port): the buffer marked empty; with the pulse
// word set the port is selected for one wait of 10; the port deselected.
HW_BIOS_KERNEL(00003748, kSioReset, HW_NO_RESULT, hw_label(0x3778u), hw_entry(0x3784u), hw_label(0x3788u),
               hw_call(kSioDelay).returns_to(0x3798u).with_args(1), hw_entry(0x37B0u))
HW_BODY(VedoDAZU_func_00003748) {
  HW_BEGIN(VedoDAZU_func_00003748);
  r[v0] = hw_lw(ctx, kPadBufferPtrs + (r[a0] << 2), v0);
  r[v1] = kStatusEmpty;
  hw_sb(ctx, r[v0], r[v1]);
  r[v1] = hw_lw(ctx, kCardSettingPortKept, v1);
  hw_cycles(ctx, 8);  // est: sll / lui / addu / addiu / sb / lui / bne / nop
  if (r[v1] != 0) HW_GOTO_AT(0x3788u);
  HW_LABEL_AT(0x3778u);
  hw_sh(ctx, sio0::kCtrl, 0);
  hw_cycles(ctx, 2);  // est: lui / sh
  HW_ENTRY_AT(0x3784u);
  hw_cycles(ctx, 2);  // est: jr ra / nop
  HW_RETURN();
  HW_LABEL_AT(0x3788u);
  hw_frame_open(ctx, kPulseFrame);
  r[v0] = r[a0] != 0 ? sio0::kPort1 | sio0::kSelect : sio0::kSelect;
  hw_sh(ctx, sio0::kCtrl, r[v0]);
  r[a0] = 10;
  hw_cycles(ctx, 6);  // est: the port's bit and the select / lui / sh / jal / addiu a0 (delay slot)
  HW_CALL(3, kSioDelay);
  hw_sh(ctx, sio0::kCtrl, 0);
  r[ra] = hw_lw(ctx, r[sp] + 16, ra);
  hw_cycles(ctx, 2);  // est: lui / sh
  HW_ENTRY_AT(0x37B0u);
  r[sp] += 24;
  hw_cycles(ctx, 2);  // est: jr ra / addiu sp (delay slot)
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_pads_and_cards_pad_exchange)
