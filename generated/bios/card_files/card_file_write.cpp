// The card device's write (descriptor word 40), the read's twin: the same
// checks, the asynchronous start with state 3 and B0 0x4E, and the
// synchronous chunks; every sector is written and waited for, and after the
// chunk's last one the card is probed and the probe waited for. A wait that
// reports the fourth result flag moves the sector written before (or, after
// the probe, the chunk's last) to a spare through the bad-sector remap; any
// other failure, a refused start, a refused probe or a failed remap ends the
// write with the completed chunks counted.
//
// A request that runs past the file's last block would map to no sector and
// go on writing at the card's first sectors, its header and directory: such
// a chunk ends the write instead, as a refused start does. The fourth flag
// right after a chunk's first sector remaps nothing: the sector before it
// belongs to another block, already probed.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/bios/card_files/card_operation_layout.h"
#include "generated/bios/card_files/card_transfer_start.h"
#include "generated/bios/files/device_table_layout.h"
#include "generated/bios/pads_and_cards/card_frame_layout.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_card_files_card_file_write)

namespace {
namespace co = card_operation;
namespace cf = card_frame;
namespace fb = file_block;
constexpr hw::Frame kFrame{88, {{ra, 84}, {fp, 80}, {s7, 76}, {s6, 72}, {s5, 68}, {s4, 64}, {s3, 60}, {s2, 56},
                                {s1, 52}, {s0, 48}}};
constexpr uint32_t kPortSlot = 16, kDataSlot = 20, kWrittenSlot = 24, kDoneSlot = 28, kSpareSlot = 32,
                   kStateBaseSlot = 36, kEndSlot = 40;
constexpr uint32_t kCountSlot = 96;  // the caller's argument slot of a2
constexpr uint32_t kFourthFlag = 4;  // the wait's code for result flag 3

uint32_t signed_shift(uint32_t value, uint32_t bias, uint32_t shift) {
  const int32_t v = static_cast<int32_t>(value);
  return static_cast<uint32_t>((v < 0 ? v + static_cast<int32_t>(bias) : v) >> shift);
}

// The sector's B0 0x4E arguments: the channel, the target in v0, the data.
void write_arguments(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  using namespace hw::regs;
  r[a0] = r[s2];
  r[a1] = r[v0];
  r[a2] = r[fp];
  r[v0] = bios_symbols::kB0CallVector;
  r[t1] = co::kWriteSector;
  hw_cycles(ctx, 6);  // est: move / move / move / addiu v0 / jalr / addiu t1 (delay slot)
}
constexpr card_transfer::Start kStart{co::kAsyncWrite, co::kWriteSector, 0xBFC029E8u, 0xBFC029ECu, 0xBFC02A20u,
                                      0xBFC02A34u, 0xBFC02A48u, 0xBFC02A50u, 0xBFC02A54u, 0xBFC02A88u,
                                      0xBFC02A9Cu, 0xBFC02AB0u, 0xBFC02ABCu, 0xBFC02AD4u, 0xBFC02AE4u,
                                      0xBFC02AF8u, 0xBFC02AFCu, 0xBFC02DACu, 0xBFC02DC8u, 0xBFC02D94u,
                                      0xBFC02D9Cu, 0xBFC02D58u, 0xBFC02D60u, 0xBFC02D6Cu, 0xBFC02D74u,
                                      0xBFC02D80u, 0xBFC02D84u, 0xBFC02DD0u};
}  // namespace

// a0 = file control block, a1 = buffer, a2 = byte count. s0 = the block, s1
// = the buffer, s2 = the channel, s3 = the port, s4 = the file sector, s5 =
// the sectors left, s6 = the chunk, s7 = the card sector, fp = its data.
HW_BIOS_ROM(1FC029A4, kCdRegisterDevice, HW_NO_FLAGS, hw_label(0xBFC029E8u), hw_label(0xBFC029ECu),
            hw_call(kCardClearResults).returns_to(0xBFC02A18u).with_args(0), hw_label(0xBFC02A20u),
            hw_label(0xBFC02A34u), hw_label(0xBFC02A48u), hw_label(0xBFC02A50u), hw_label(0xBFC02A54u),
            hw_label(0xBFC02A88u), hw_call(kCardClearResults).returns_to(0xBFC02A98u).with_args(0),
            hw_label(0xBFC02A9Cu), hw_label(0xBFC02AB0u), hw_call(kCardEndOperation).returns_to(0xBFC02AB8u).with_args(2),
            hw_label(0xBFC02ABCu), hw_call(kCardFileSector).returns_to(0xBFC02AC4u).with_args(3),
            hw_call(kCardRemapLookup).returns_to(0xBFC02ACCu).with_args(2), hw_label(0xBFC02AD4u),
            hw_call_reg().returns_to(0xBFC02AE0u).with_args(3), hw_label(0xBFC02AE4u), hw_label(0xBFC02AF8u),
            hw_label(0xBFC02AFCu), hw_label(0xBFC02B0Cu), hw_label(0xBFC02B1Cu), hw_label(0xBFC02B28u),
            hw_call(kCardFileSector).returns_to(0xBFC02B38u).with_args(3), hw_label(0xBFC02B3Cu),
            hw_label(0xBFC02B4Cu), hw_label(0xBFC02B54u), hw_call(kCardRemapLookup).returns_to(0xBFC02B5Cu).with_args(2),
            hw_label(0xBFC02B68u), hw_label(0xBFC02B70u), hw_call_reg().returns_to(0xBFC02B7Cu).with_args(3),
            hw_label(0xBFC02B80u), hw_call(kCardWaitCode).returns_to(0xBFC02B90u).with_args(0), hw_label(0xBFC02B98u),
            hw_label(0xBFC02BACu), hw_call(kCardRemapLookup).returns_to(0xBFC02BE8u).with_args(2),
            hw_call(kCardRemapSector).returns_to(0xBFC02C00u).with_args(3), hw_label(0xBFC02C1Cu),
            hw_label(0xBFC02C64u), hw_label(0xBFC02C6Cu), hw_call(kCardProbe).returns_to(0xBFC02C84u).with_args(1),
            hw_label(0xBFC02C8Cu), hw_call(kCardWaitCode).returns_to(0xBFC02C9Cu).with_args(0), hw_label(0xBFC02CA8u),
            hw_label(0xBFC02CB4u), hw_label(0xBFC02CB8u), hw_call(kCardRemapLookup).returns_to(0xBFC02CE4u).with_args(2),
            hw_label(0xBFC02CECu), hw_call(kCardRemapSector).returns_to(0xBFC02CF4u).with_args(3),
            hw_label(0xBFC02D00u), hw_label(0xBFC02D08u), hw_label(0xBFC02D1Cu), hw_label(0xBFC02D48u),
            hw_label(0xBFC02D50u), hw_label(0xBFC02D58u), hw_label(0xBFC02D60u), hw_label(0xBFC02D6Cu),
            hw_label(0xBFC02D74u), hw_label(0xBFC02D80u), hw_label(0xBFC02D84u), hw_label(0xBFC02D94u),
            hw_label(0xBFC02D9Cu), hw_label(0xBFC02DACu), hw_label(0xBFC02DC8u), hw_label(0xBFC02DD0u))
HW_BODY(VedoDAZU_func_1FC029A4) {
  HW_BEGIN(VedoDAZU_func_1FC029A4);
  CARD_TRANSFER_START(kStart)
  HW_LABEL_AT(0xBFC02AFCu);  // synchronous: chunk by chunk
  hw_sw(ctx, r[sp] + kDoneSlot, 0);
  hw_cycles(ctx, 1);  // est: sw
  HW_LABEL_AT(0xBFC02B0Cu);
  hw_cycles(ctx, 2);  // est: blez / nop
  if (static_cast<int32_t>(r[s5]) <= 0) HW_GOTO_AT(0xBFC02D58u);
  r[s6] = cf::kBlockFrames - (r[s4] & (cf::kBlockFrames - 1));
  hw_cycles(ctx, 3);  // est: andi / addiu / subu
  HW_LABEL_AT(0xBFC02B1Cu);  // never past the block
  hw_cycles(ctx, 2);  // est: slt / beq
  if (static_cast<int32_t>(r[s5]) < static_cast<int32_t>(r[s6])) r[s6] = r[s5];
  HW_LABEL_AT(0xBFC02B28u);
  r[a0] = r[s3];
  r[a1] = hw_lw(ctx, r[s0] + fb::kDeviceData1, a1);
  r[a2] = r[s4];
  hw_cycles(ctx, 3);  // est: move / jal / move (delay slot)
  HW_CALL(24, kCardFileSector);
  hw_sw(ctx, r[sp] + kWrittenSlot, 0);
  hw_cycles(ctx, 3);  // est: sw / addiu / beq
  if (r[v0] == 0xFFFFFFFFu) HW_GOTO_AT(0xBFC02D58u);  // past the chain: nothing written
  HW_LABEL_AT(0xBFC02B3Cu);
  r[s7] = r[v0];
  r[v0] += r[s6];
  hw_sw(ctx, r[sp] + kEndSlot, r[v0]);
  r[fp] = r[s1];
  hw_cycles(ctx, 4);  // est: move / addu / sw / move
  HW_LABEL_AT(0xBFC02B4Cu);  // card sector s7 of the chunk
  r[v0] = hw_lw(ctx, r[sp] + kEndSlot, v0);
  hw_cycles(ctx, 3);  // est: slt / beq / nop
  if (static_cast<int32_t>(r[s7]) >= static_cast<int32_t>(r[v0])) HW_GOTO_AT(0xBFC02D48u);
  HW_LABEL_AT(0xBFC02B54u);
  hw_sw(ctx, r[sp] + kDataSlot, r[fp]);
  r[a0] = r[s3];
  r[a1] = r[s7];
  hw_cycles(ctx, 3);  // est: sw / jal / move (delay slot)
  HW_CALL(28, kCardRemapLookup);
  hw_cycles(ctx, 3);  // est: addiu / bne / nop
  if (r[v0] != 0xFFFFFFFFu) HW_GOTO_AT(0xBFC02B70u);
  HW_LABEL_AT(0xBFC02B68u);
  r[v0] = r[s7];
  hw_cycles(ctx, 1);  // est: move
  HW_LABEL_AT(0xBFC02B70u);
  write_arguments(ctx);
  HW_CALL_REG(31, r[v0]);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC02D58u);
  HW_LABEL_AT(0xBFC02B80u);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(33, kCardWaitCode);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC02C6Cu);
  HW_LABEL_AT(0xBFC02B98u);
  hw_cycles(ctx, 3);  // est: addiu / bne / nop
  if (r[v0] != kFourthFlag) HW_GOTO_AT(0xBFC02C64u);
  r[v1] = hw_lw(ctx, r[sp] + kEndSlot, v1);
  hw_cycles(ctx, 3);  // est: subu / beq / nop
  if (r[s7] == r[v1] - r[s6]) HW_GOTO_AT(0xBFC02C6Cu);  // the chunk's first: nothing before it here
  HW_LABEL_AT(0xBFC02BACu);  // the sector before: to a spare
  r[a0] = r[s3];
  r[a1] = r[s7] - 1;
  hw_cycles(ctx, 3);  // est: move / jal / addiu (delay slot)
  HW_CALL(36, kCardRemapLookup);
  r[a1] = r[v0] != 0xFFFFFFFFu ? r[v0] : r[s7] - 1;
  r[a0] = r[s2];
  r[a2] = r[fp] - cf::kFrameBytes;
  hw_cycles(ctx, 6);  // est: addiu / bne / addiu / move / jal / addiu (delay slot)
  HW_CALL(37, kCardRemapSector);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC02C6Cu);
  HW_LABEL_AT(0xBFC02C1Cu);  // the remap failed: status 1
  r[v0] = 1;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC02C64u);  // the wait's code (or 1) kept
  hw_sw(ctx, co::last_status(r[s3]), r[v0]);
  hw_cycles(ctx, 4);  // est: sll / addu / j / sw (delay slot)
  HW_GOTO_AT(0xBFC02D58u);
  HW_LABEL_AT(0xBFC02C6Cu);  // the chunk's last sector: the probe
  r[v1] = hw_lw(ctx, r[sp] + kEndSlot, v1);
  hw_cycles(ctx, 3);  // est: addiu / bne / nop
  if (r[s7] + 1 != r[v1]) HW_GOTO_AT(0xBFC02D1Cu);
  r[a0] = r[s2];
  hw_cycles(ctx, 2);  // est: jal / move a0 (delay slot)
  HW_CALL(41, kCardProbe);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC02D58u);
  HW_LABEL_AT(0xBFC02C8Cu);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(43, kCardWaitCode);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC02D1Cu);
  HW_LABEL_AT(0xBFC02CA8u);
  hw_cycles(ctx, 3);  // est: addiu / bne / nop
  if (r[v0] != kFourthFlag) HW_GOTO_AT(0xBFC02D08u);
  HW_LABEL_AT(0xBFC02CB4u);  // the chunk's last sector itself: to a spare
  r[a0] = r[s3];
  hw_cycles(ctx, 1);  // est: move
  HW_LABEL_AT(0xBFC02CB8u);
  r[a1] = r[s7];
  hw_cycles(ctx, 2);  // est: jal / move (delay slot)
  HW_CALL(47, kCardRemapLookup);
  r[v1] = r[v0] != 0xFFFFFFFFu ? r[v0] : r[s7];
  hw_sw(ctx, r[sp] + kSpareSlot, r[v1]);
  hw_cycles(ctx, 3);  // est: addiu / bne / sw
  HW_LABEL_AT(0xBFC02CECu);
  r[a0] = r[s2];
  r[a1] = hw_lw(ctx, r[sp] + kSpareSlot, a1);
  r[a2] = r[fp];
  hw_cycles(ctx, 3);  // est: move / jal / move (delay slot)
  HW_CALL(49, kCardRemapSector);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC02D1Cu);
  HW_LABEL_AT(0xBFC02D00u);  // the remap failed: status 1
  r[v0] = 1;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC02D08u);  // the probe's wait code (or 1) kept
  hw_sw(ctx, co::last_status(r[s3]), r[v0]);
  hw_cycles(ctx, 4);  // est: sll / addu / j / sw (delay slot)
  HW_GOTO_AT(0xBFC02D58u);
  HW_LABEL_AT(0xBFC02D1Cu);  // the next sector
  r[s7] += 1;
  r[fp] += cf::kFrameBytes;
  hw_sw(ctx, r[sp] + kWrittenSlot, (r[fp] - r[s1]));
  hw_cycles(ctx, 5);  // est: addiu / addiu / subu / sw / b
  HW_GOTO_AT(0xBFC02B4Cu);
  HW_LABEL_AT(0xBFC02D48u);  // the chunk is complete
  r[v0] = hw_lw(ctx, r[sp] + kDoneSlot, v0);
  r[v0] += r[s6];
  hw_sw(ctx, r[sp] + kDoneSlot, r[v0]);
  r[s5] -= r[s6];
  r[s4] += r[s6];
  hw_cycles(ctx, 4);  // est: addu / sw / subu / addu
  HW_LABEL_AT(0xBFC02D50u);
  r[s1] += r[s6] << 7;
  hw_cycles(ctx, 4);  // est: sll / addu / b / nop
  HW_GOTO_AT(0xBFC02B0Cu);
  CARD_TRANSFER_FINISH(kStart)
  HW_LABEL_AT(0xBFC02D94u);  // busy at entry
  hw_cycles(ctx, 2);  // est: j / nop
  HW_GOTO_AT(0xBFC02DACu);
  HW_LABEL_AT(0xBFC02D9Cu);  // busy before the asynchronous start
  hw_cycles(ctx, 1);  // est: nop
  CARD_TRANSFER_END(kStart)
  HW_END();
}

HW_PART_END(bios_card_files_card_file_write)
