// The serial console device: a console on byte registers of expansion
// region 2 (status and data at 0x1F802000, command and control at
// 0x1F802030, reached through the kernel words 0xB050 and 0xB04C that init
// fills) with received characters kept in a ring at 0xAF40 whose contents
// the kernel's C0 calls 0x15 (put), 0x16 (a waiting step) and 0x17 (take)
// handle. Its handlers (init, open, transfer, control), the receive poll
// they share, and the two routines that hand the image's device records to
// B0 call 0x47.
//
// Guest quirks kept: a write of N bytes transmits N + 1 (the count is tested
// before each decrement); command 0x6602's drain passes each byte
// sign-extended and stops at a received 0, which it loses; nothing times
// out: a blocking read waits while the ring is empty, a write while the
// ring's bit 1 is set or the transmitter is busy.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the resume points (est:, the blocks' lengths
// follow from the resume points' addresses), loads timed by their helpers.
#include "generated/bios/files/device_table_layout.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_files_serial_console)

namespace {
constexpr uint32_t kStatusBase = 0x1F802000u;   // +0 status, +2 data
constexpr uint32_t kCommandBase = 0x1F802030u;  // +0 command, +2 control
constexpr uint32_t kStatusBaseWord = 0xB050u, kCommandBaseWord = 0xB04Cu;
constexpr uint32_t kData = 2, kControl = 2;
constexpr uint32_t kReceived = 0x10u, kTransmitReady = 0x08u;
constexpr uint32_t kAcknowledge = 0x20u, kEnable = 0x10u;
constexpr uint32_t kRomByte = 0xBFC00000u;  // loaded and discarded after each register exchange
// BiosSerialRing.
constexpr uint32_t kRing = 0xAF40u, kRingFlags = 0xAF40u, kFirstPointer = 0xAF44u, kSecondPointer = 0xAF48u,
                   kRingStorage = 0xAF4Cu;
constexpr uint32_t kRingWait = 0x2u, kRingFlag = 0x1u;
constexpr uint32_t kOpenProgress = 0x0Cu;
constexpr uint32_t kBadUnit = 6;
constexpr uint32_t kRefusalText = 0xBFC09D08u;
constexpr uint32_t kResetRing = 0x7402u, kSetRingFlag = 0x7401u, kReopen = 0x7403u;
constexpr uint32_t kPutRing = 0x15u, kWaitStep = 0x16u, kTakeRing = 0x17u, kRefuse = 0x19u;
constexpr uint32_t kFirstRecord = 0xBFC0A3D0u, kSecondRecord = 0xBFC0A380u;

constexpr hw::Frame kTransferFrame{48, {{s1, 24}, {ra, 44}, {s5, 40}, {s4, 36}, {s3, 32}, {s2, 28}, {s0, 20}}};
constexpr hw::Frame kDrainFrame{32, {{s1, 24}, {s0, 20}, {ra, 28}}};

// The control register of the command base at `base` gets bit 4 (a byte
// read-modify-write, timed).
void enable_line(CPUState* ctx, uint32_t base) {
  const uint32_t control = hw_lbu(ctx, base + kControl, 0);
  hw_sb(ctx, base + kControl, control | kEnable);
  hw_cycles(ctx, 2);  // ori / sb
}
}  // namespace

// init: the two base words, the line set up, both ring pointers 0; v0 the ring.
HW_BIOS_ROM(1FC07968, kSerialConsoleOpen, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC07968) {
  HW_BEGIN(VedoDAZU_func_1FC07968);
  hw_sw(ctx, kStatusBaseWord, kStatusBase);
  r[v1] = hw_lbu(ctx, kCommandBase + kControl, v1);
  hw_sb(ctx, kCommandBase + kControl, r[v1] & 0xFEu);
  hw_sw(ctx, kCommandBaseWord, kCommandBase);
  hw_cycles(ctx, 8);  // lui / ori / sw / lui / andi / sb / ori / sw
  (void)hw_lbu(ctx, kRomByte, 0);
  hw_sb(ctx, kCommandBase, kAcknowledge);
  hw_cycles(ctx, 3);  // lui / addiu / sb
  enable_line(ctx, kCommandBase);
  (void)hw_lbu(ctx, kRomByte, 0);
  hw_sw(ctx, kSecondPointer, 0);
  hw_sw(ctx, kFirstPointer, 0);
  r[v0] = kRing;
  hw_cycles(ctx, 5);  // sw / sw / addiu / jr / nop
  HW_RETURN();
  HW_END();
}

// open: a0 the block; 0, or -1 with error 6 for a unit of 2 or more (the
// progress value is written first). Sets mode bit 0x1000 and empties the ring.
HW_BIOS_ROM(1FC079C8, kSerialReceivePoll, HW_LEAF, hw_label(0xBFC079E8u), hw_label(0xBFC07A14u))
HW_BODY(VedoDAZU_func_1FC079C8) {
  HW_BEGIN(VedoDAZU_func_1FC079C8);
  hw_sb(ctx, kBootProgress, kOpenProgress);
  r[v1] = hw_lw(ctx, r[a0] + file_block::kUnit, v1);
  hw_cycles(ctx, 6);  // addiu / lui / sb / nop / sltiu / beq (nop in its slot)
  if (r[v1] >= 2u) HW_GOTO_AT(0xBFC07A14u);
  HW_LABEL_AT(0xBFC079E8u);
  r[v0] = hw_lw(ctx, r[a0] + file_block::kMode, v0);
  hw_sw(ctx, r[a0] + file_block::kMode, r[v0] | file_block::kDrainFirst);
  hw_sw(ctx, kSecondPointer, kRingStorage);
  hw_sw(ctx, kFirstPointer, kRingStorage);
  r[v0] = 0;
  hw_cycles(ctx, 9);  // nop / ori / sw / addiu / sw / sw / jr / move (delay slot) / nop
  HW_RETURN();
  HW_LABEL_AT(0xBFC07A14u);
  r[v0] = kBadUnit;
  hw_sw(ctx, r[a0] + file_block::kError, r[v0]);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 4);  // addiu / sw / jr / addiu (delay slot)
  HW_RETURN();
  HW_END();
}

// Receive poll: 0 when no byte waits, else the byte OR 0x100 after it was
// acknowledged on the line.
HW_BIOS_ROM(1FC07A24, kSerialConsoleTransfer, HW_LEAF, hw_label(0xBFC07A44u), hw_label(0xBFC07A6Cu))
HW_BODY(VedoDAZU_func_1FC07A24) {
  HW_BEGIN(VedoDAZU_func_1FC07A24);
  r[v1] = hw_lw(ctx, kStatusBaseWord, v1);
  r[v0] = 0;
  r[a0] = hw_lbu(ctx, r[v1], a0);
  r[a0] &= kReceived;
  hw_cycles(ctx, 4);  // move / andi / beq / nop
  if (r[a0] == 0) HW_GOTO_AT(0xBFC07A6Cu);
  HW_LABEL_AT(0xBFC07A44u);
  r[v0] = hw_lbu(ctx, r[v1] + kData, v0);
  r[a0] = hw_lw(ctx, kCommandBaseWord, a0);
  hw_sb(ctx, r[a0], kAcknowledge);
  hw_cycles(ctx, 2);  // addiu / sb
  enable_line(ctx, r[a0]);
  (void)hw_lbu(ctx, kRomByte, 0);
  r[v0] |= 0x100u;
  hw_cycles(ctx, 2);  // ori / lui
  HW_LABEL_AT(0xBFC07A6Cu);
  hw_cycles(ctx, 2);  // jr / nop
  HW_RETURN();
  HW_END();
}

// Transfer: a0 the block, a1 the direction (1 read, 2 write; anything else,
// and a write without mode bit 2, is refused through C0 call 0x19 as a tail
// call). A read stores `count` bytes from the ring, draining the line into
// it first and waiting for a byte unless mode bit 4 says not to; a write
// sends the bytes from `buffer`. The result is what remains: 0.
HW_BIOS_ROM(1FC07A74, kSerialConsoleControl, HW_NO_FLAGS,
            hw_label(0xBFC07AA4u), hw_label(0xBFC07AB0u), hw_label(0xBFC07AB8u), hw_label(0xBFC07AC0u),
            hw_label(0xBFC07ACCu), hw_label(0xBFC07AFCu), hw_call_reg().returns_to(0xBFC07B08u),
            hw_call(kSerialReceivePoll).returns_to(0xBFC07B10u).with_args(0), hw_label(0xBFC07B18u),
            hw_label(0xBFC07B2Cu), hw_label(0xBFC07B40u), hw_label(0xBFC07B48u),
            hw_call_reg().returns_to(0xBFC07B50u), hw_label(0xBFC07B64u), hw_label(0xBFC07B68u),
            hw_call_reg().returns_to(0xBFC07B70u), hw_label(0xBFC07B98u), hw_label(0xBFC07BACu),
            hw_label(0xBFC07BB8u), hw_label(0xBFC07BE0u), hw_label(0xBFC07BF4u), hw_label(0xBFC07C04u),
            hw_label(0xBFC07C0Cu), hw_label(0xBFC07C20u), hw_label(0xBFC07C34u), hw_label(0xBFC07C50u),
            hw_label(0xBFC07C84u), hw_call_reg().returns_to(0xBFC07C8Cu), hw_label(0xBFC07C94u),
            hw_call_reg().returns_to(0xBFC07C9Cu))
HW_BODY(VedoDAZU_func_1FC07A74) {
  HW_BEGIN(VedoDAZU_func_1FC07A74);
  hw_frame_open(ctx, kTransferFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s2] = kC0CallVector;
  r[s3] = kRing;
  r[s4] = hw_lw(ctx, r[a0] + file_block::kCount, s4);  // remaining
  hw_cycles(ctx, 4);  // move / move / addiu / addiu
  HW_LABEL_AT(0xBFC07AA4u);
  r[v0] = 1;
  hw_cycles(ctx, 3);  // addiu / beq / nop
  if (r[s1] == r[v0]) HW_GOTO_AT(0xBFC07AB8u);
  HW_LABEL_AT(0xBFC07AB0u);
  r[v0] = 2;
  hw_cycles(ctx, 2);  // addiu / beq
  if (r[s1] == r[v0]) HW_GOTO_AT(0xBFC07B98u);
  HW_GOTO_AT(0xBFC07C50u);

  // ---- read ----
  HW_LABEL_AT(0xBFC07AB8u);
  hw_cycles(ctx, 2);  // blez / nop
  if (static_cast<int32_t>(r[s4]) <= 0) {
    r[v0] = r[s4];
    hw_frame_close(ctx, kTransferFrame);
    hw_cycles(ctx, 2);  // move / jr
    HW_RETURN();
  }
  HW_LABEL_AT(0xBFC07AC0u);  // drain the line into the ring, from the poll on
  hw_cycles(ctx, 3);  // b / nop / nop
  HW_BLOCK_END_AT(0xBFC07B08u);
  goto poll;
  HW_LABEL_AT(0xBFC07ACCu);  // mode bit 4 and an empty ring: what remains less the count, 0
  r[v0] = hw_lw(ctx, r[s0] + file_block::kCount, v0);
  r[s4] -= r[v0];
  r[v0] = r[s4];
  hw_frame_close(ctx, kTransferFrame);
  hw_cycles(ctx, 4);  // nop / subu / move / jr
  HW_RETURN();
  HW_LABEL_AT(0xBFC07AFCu);  // a received byte OR 0x100 into the ring
  r[a0] = r[s3];
  r[a1] = r[s5];
  r[t1] = kPutRing;
  hw_cycles(ctx, 3);  // move / jalr / addiu (delay slot)
  HW_CALL_REG(6, r[s2]);
poll:
  hw_cycles(ctx, 2);  // jal / nop
  HW_CALL(7, kSerialReceivePoll);
  r[s5] = r[v0];
  hw_cycles(ctx, 2);  // bne / move (delay slot)
  if (r[v0] != 0) HW_GOTO_AT(0xBFC07AFCu);
  HW_LABEL_AT(0xBFC07B18u);
  r[v0] = hw_lw(ctx, r[s0] + file_block::kMode, v0);
  r[v0] &= file_block::kNoWait;
  hw_cycles(ctx, 4);  // nop / andi / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC07B40u);
  HW_LABEL_AT(0xBFC07B2Cu);  // no waiting
  r[v0] = hw_lw(ctx, kFirstPointer, v0);
  r[v1] = hw_lw(ctx, kSecondPointer, v1);
  hw_cycles(ctx, 3);  // nop / beq / nop
  if (r[v0] == r[v1]) HW_GOTO_AT(0xBFC07ACCu);
  HW_GOTO_AT(0xBFC07B64u);
  HW_LABEL_AT(0xBFC07B40u);  // wait while the ring is empty
  r[v0] = hw_lw(ctx, kFirstPointer, v0);
  r[v1] = hw_lw(ctx, kSecondPointer, v1);
  hw_cycles(ctx, 2);  // nop / bne
  if (r[v0] != r[v1]) HW_GOTO_AT(0xBFC07B64u);
  HW_LABEL_AT(0xBFC07B48u);
  r[t1] = kWaitStep;
  hw_cycles(ctx, 2);  // jalr / addiu (delay slot)
  HW_CALL_REG(12, r[s2]);
  hw_cycles(ctx, 2);  // b / nop
  HW_GOTO_AT(0xBFC07B40u);
  HW_LABEL_AT(0xBFC07B64u);  // the next character from the ring
  r[a0] = r[s3];
  hw_cycles(ctx, 1);  // move
  HW_LABEL_AT(0xBFC07B68u);
  r[t1] = kTakeRing;
  hw_cycles(ctx, 2);  // jalr / addiu (delay slot)
  HW_CALL_REG(15, r[s2]);
  r[v1] = hw_lw(ctx, r[s0] + file_block::kBuffer, v1);
  hw_sb(ctx, r[v1], r[v0]);
  hw_sw(ctx, r[s0] + file_block::kBuffer, r[v1] + 1u);
  r[s4] = hw_lw(ctx, r[s0] + file_block::kCount, s4) - 1u;
  hw_sw(ctx, r[s0] + file_block::kCount, r[s4]);
  hw_cycles(ctx, 7);  // sb / addiu / sw / addiu / b / sw (delay slot) / nop
  HW_GOTO_AT(0xBFC07AB8u);

  // ---- write ----
  HW_LABEL_AT(0xBFC07B98u);
  r[v0] = hw_lw(ctx, r[s0] + file_block::kMode, v0);
  r[v0] &= 2u;
  hw_cycles(ctx, 4);  // nop / andi / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC07C50u);
  HW_LABEL_AT(0xBFC07BACu);  // the count as it stood before the last decrement
  hw_cycles(ctx, 2);  // blez / nop
  if (static_cast<int32_t>(r[s4]) <= 0) {
    r[v0] = r[s4];
    hw_frame_close(ctx, kTransferFrame);
    hw_cycles(ctx, 2);  // move / jr
    HW_RETURN();
  }
  HW_LABEL_AT(0xBFC07BB8u);
  r[v1] = hw_lw(ctx, r[s0] + file_block::kBuffer, v1);
  r[s4] = hw_lb(ctx, r[v1], s4);  // the character, until the count comes back
  hw_sw(ctx, r[s0] + file_block::kBuffer, r[v1] + 1u);
  hw_cycles(ctx, 4);  // est: the step, its store, two no-ops
  HW_LABEL_AT(0xBFC07BE0u);  // wait while the ring's bit 1 is set
  r[v0] = hw_lw(ctx, kRingFlags, v0);
  r[v0] &= kRingWait;
  hw_cycles(ctx, 4);  // nop / andi / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC07C84u);
  HW_LABEL_AT(0xBFC07BF4u);
  r[v1] = hw_lw(ctx, kStatusBaseWord, v1);
  hw_cycles(ctx, 3);  // est: the base's address, two no-ops
  HW_LABEL_AT(0xBFC07C04u);  // wait for the transmitter
  r[v0] = hw_lbu(ctx, r[v1], v0);
  r[v0] &= kTransmitReady;
  hw_cycles(ctx, 2);  // andi / beq
  if (r[v0] == 0) HW_GOTO_AT(0xBFC07C94u);
  HW_LABEL_AT(0xBFC07C0Cu);
  r[v1] = hw_lw(ctx, kStatusBaseWord, v1);
  hw_cycles(ctx, 4);  // est: three no-ops, the data register's offset
  HW_LABEL_AT(0xBFC07C20u);
  hw_sb(ctx, r[v1] + kData, r[s4]);
  r[a0] = hw_lw(ctx, kCommandBaseWord, a0);
  hw_cycles(ctx, 2);  // sb / nop
  enable_line(ctx, r[a0]);
  HW_LABEL_AT(0xBFC07C34u);
  r[s4] = hw_lw(ctx, r[s0] + file_block::kCount, s4);
  (void)hw_lbu(ctx, kRomByte, 0);
  hw_sw(ctx, r[s0] + file_block::kCount, r[s4] - 1u);
  hw_cycles(ctx, 5);  // lui / addiu / sw / b / nop
  HW_GOTO_AT(0xBFC07BACu);

  HW_LABEL_AT(0xBFC07C50u);  // refused: the frame undone, C0 call 0x19 gets the direction
  r[a1] = r[s1];
  hw_frame_close(ctx, kTransferFrame);
  r[a0] = kRefusalText;
  r[t1] = kRefuse;
  r[t2] = kC0CallVector;
  hw_cycles(ctx, 6);  // move / lui / addiu / addiu / jr / addiu (delay slot)
  HW_EXIT_TO(r[t2]);

  HW_LABEL_AT(0xBFC07C84u);  // a waiting step while the ring's bit 1 is set
  r[t1] = kWaitStep;
  hw_cycles(ctx, 2);  // jalr / addiu (delay slot)
  HW_CALL_REG(27, r[s2]);
  hw_cycles(ctx, 2);  // b / nop
  HW_GOTO_AT(0xBFC07BE0u);
  HW_LABEL_AT(0xBFC07C94u);  // a waiting step while the transmitter is busy
  r[t1] = kWaitStep;
  hw_cycles(ctx, 2);  // jalr / addiu (delay slot)
  HW_CALL_REG(29, r[s2]);
  r[v1] = hw_lw(ctx, kStatusBaseWord, v1);
  hw_cycles(ctx, 2);  // b / lw (delay slot)
  HW_GOTO_AT(0xBFC07C04u);
  HW_END();
}

// Control: a0 the block, a1 the command (0x7402 first, then a signed test
// below 0x7403), a2 the argument. 0, -1 with error 22 for an unknown command,
// or the open handler's result for 0x7403.
HW_BIOS_ROM(1FC07CA4, kRegisterSerialDevice, HW_NO_FLAGS,
            hw_label(0xBFC07CB0u), hw_label(0xBFC07CB8u), hw_label(0xBFC07CC4u), hw_label(0xBFC07CDCu),
            hw_call(kSerialReceivePoll).returns_to(0xBFC07CE4u).with_args(0), hw_label(0xBFC07CF4u),
            hw_label(0xBFC07D0Cu), hw_label(0xBFC07D18u), hw_label(0xBFC07D28u), hw_label(0xBFC07D34u),
            hw_label(0xBFC07D3Cu), hw_call_reg().returns_to(0xBFC07D44u), hw_label(0xBFC07D4Cu),
            hw_label(0xBFC07D58u), hw_label(0xBFC07D60u), hw_label(0xBFC07D68u), hw_label(0xBFC07D78u))
HW_BODY(VedoDAZU_func_1FC07CA4) {
  HW_BEGIN(VedoDAZU_func_1FC07CA4);
  r[v0] = kResetRing;
  hw_cycles(ctx, 3);  // addiu / bne / nop
  if (r[a1] != r[v0]) HW_GOTO_AT(0xBFC07CB8u);
  HW_LABEL_AT(0xBFC07CB0u);  // 0x7402: the ring emptied
  hw_sw(ctx, kSecondPointer, kRingStorage);
  hw_sw(ctx, kFirstPointer, kRingStorage);
  r[v0] = 0;
  hw_cycles(ctx, 5);  // addiu / sw / sw / jr / move (delay slot)
  HW_RETURN();
  HW_LABEL_AT(0xBFC07CB8u);
  r[at] = static_cast<int32_t>(r[a1]) < static_cast<int32_t>(kReopen) ? 1u : 0u;
  hw_cycles(ctx, 3);  // slti / beq / nop
  if (r[at] == 0) HW_GOTO_AT(0xBFC07D68u);
  HW_LABEL_AT(0xBFC07CC4u);
  r[v0] = file_block::kDrain;
  hw_cycles(ctx, 3);  // addiu / bne / nop
  if (r[a1] != r[v0]) HW_GOTO_AT(0xBFC07D58u);
  // 0x6602: drain the line into the ring up to the first 0 byte.
  hw_frame_open(ctx, kDrainFrame);
  r[s0] = kRing;
  r[s1] = kC0CallVector;
  hw_cycles(ctx, 2);  // addiu / addiu
  HW_LABEL_AT(0xBFC07CDCu);
  hw_cycles(ctx, 2);  // jal / nop
  HW_CALL(4, kSerialReceivePoll);
  r[a1] = hw_sext8(r[v0]);
  hw_cycles(ctx, 4);  // sll / sra / beq / nop
  if (r[a1] == 0) HW_GOTO_AT(0xBFC07D4Cu);
  HW_LABEL_AT(0xBFC07CF4u);
  r[a0] = r[s0];
  hw_cycles(ctx, 6);  // est: the ring, the byte kept, four no-ops
  HW_LABEL_AT(0xBFC07D0Cu);
  hw_cycles(ctx, 3);  // est: the call's number and two no-ops
  HW_LABEL_AT(0xBFC07D18u);
  hw_cycles(ctx, 4);  // est: four no-ops
  HW_LABEL_AT(0xBFC07D28u);
  hw_cycles(ctx, 3);  // est: three no-ops
  HW_LABEL_AT(0xBFC07D34u);
  hw_cycles(ctx, 2);  // est: two no-ops
  HW_LABEL_AT(0xBFC07D3Cu);
  r[t1] = kPutRing;
  hw_cycles(ctx, 2);  // jalr / addiu (delay slot)
  HW_CALL_REG(11, r[s1]);
  hw_cycles(ctx, 2);  // b / nop
  HW_GOTO_AT(0xBFC07CDCu);
  HW_LABEL_AT(0xBFC07D4Cu);
  r[v0] = 0;
  hw_frame_close(ctx, kDrainFrame);
  hw_cycles(ctx, 2);  // move / jr
  HW_RETURN();
  HW_LABEL_AT(0xBFC07D58u);
  r[v0] = kSetRingFlag;
  hw_cycles(ctx, 2);  // addiu / bne
  if (r[a1] != r[v0]) HW_GOTO_AT(0xBFC07D78u);
  HW_LABEL_AT(0xBFC07D60u);  // 0x7401: the ring's bit 0 from the argument
  r[v1] = hw_lw(ctx, kRingFlags, v1);
  hw_sw(ctx, kRingFlags, r[a2] != 0 ? (r[v1] | kRingFlag) : (r[v1] & ~kRingFlag));
  r[v0] = 0;
  hw_cycles(ctx, 5);  // est: the test, the or or the and, the store, the return and its slot
  HW_RETURN();
  HW_LABEL_AT(0xBFC07D68u);
  r[v0] = kReopen;
  hw_cycles(ctx, 3);  // addiu / bne / nop
  if (r[a1] == r[v0]) {
    hw_cycles(ctx, 1);  // j (its slot is the next no-op)
    HW_EXIT_TO(kSerialConsoleOpen);  // the same block, the open's steps
  }
  HW_LABEL_AT(0xBFC07D78u);  // any other command
  hw_sw(ctx, r[a0] + file_block::kError, file_block::kInvalid);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 4);  // addiu / sw / jr / addiu (delay slot)
  HW_RETURN();
  HW_END();
}

// The two registrations: a device record of the image to B0 call 0x47, whose
// result is the caller's.
#define BIOS_SERIAL_REGISTRATION(RECORD)                                   \
  r[t1] = 0x47u;                                                           \
  r[a0] = RECORD;                                                          \
  hw_cycles(ctx, 5); /* addiu / lui / addiu / j / addiu (delay slot) */    \
  HW_EXIT_TO(kB0CallVector);

HW_BIOS_ROM(1FC07D94, kRegisterSecondSerialDevice, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC07D94) {
  HW_BEGIN(VedoDAZU_func_1FC07D94);
  BIOS_SERIAL_REGISTRATION(kFirstRecord)
  HW_END();
}

HW_BIOS_ROM(1FC07DA8, kPatchHash, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC07DA8) {
  HW_BEGIN(VedoDAZU_func_1FC07DA8);
  BIOS_SERIAL_REGISTRATION(kSecondRecord)
  HW_END();
}

HW_PART_END(bios_files_serial_console)
