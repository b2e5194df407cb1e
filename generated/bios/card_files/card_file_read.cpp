// The card device's read (descriptor word 36): whole 128-byte sectors from
// the file's position, which must be a multiple of 128 below the file size.
// A file opened with bit 0x8000 reads asynchronously: the port's operation
// record is filled (state 2) and the first sector started, the completion
// handlers carry on (a read of no sectors ends at once with the software
// event). Otherwise the sectors are read in chunks that end with the block
// holding them, each mapped through the chain once per chunk and each
// sector through the remap table, started and waited for; a refused start or
// a failed wait ends the read, counting only the completed chunks. The
// position moves by what was counted; the result is the byte count when it
// is the one asked for, else the negated last status of the port.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/bios/card_files/card_operation_layout.h"
#include "generated/bios/card_files/card_transfer_start.h"
#include "generated/bios/files/device_table_layout.h"
#include "generated/bios/pads_and_cards/card_frame_layout.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_card_files_card_file_read)

namespace {
namespace co = card_operation;
namespace cf = card_frame;
namespace fb = file_block;
constexpr hw::Frame kFrame{80, {{ra, 76}, {fp, 72}, {s7, 68}, {s6, 64}, {s5, 60}, {s4, 56}, {s3, 52}, {s2, 48},
                                {s1, 44}, {s0, 40}}};
constexpr uint32_t kPortSlot = 16, kDoneSlot = 20, kStateBaseSlot = 24, kSyncPortSlot = 28, kEndSlot = 32;
constexpr uint32_t kCountSlot = 88;  // the caller's argument slot of a2

uint32_t signed_shift(uint32_t value, uint32_t bias, uint32_t shift) {
  const int32_t v = static_cast<int32_t>(value);
  return static_cast<uint32_t>((v < 0 ? v + static_cast<int32_t>(bias) : v) >> shift);
}
constexpr card_transfer::Start kStart{co::kAsyncRead, co::kReadSector, 0xBFC02684u, 0xBFC02688u, 0xBFC026BCu,
                                      0xBFC026D0u, 0xBFC026E4u, 0xBFC026ECu, 0xBFC026F0u, 0xBFC02724u,
                                      0xBFC02738u, 0xBFC0274Cu, 0xBFC02758u, 0xBFC02774u, 0xBFC02784u,
                                      0xBFC02798u, 0xBFC0279Cu, 0xBFC02974u, 0xBFC02980u, 0xBFC02954u,
                                      0xBFC0295Cu, 0xBFC028F4u, 0xBFC028FCu, 0xBFC0290Cu, 0xBFC02918u,
                                      0xBFC02924u, 0xBFC02928u, 0xBFC0299Cu};
}  // namespace

// a0 = file control block, a1 = buffer, a2 = byte count. s0 = the block, s1
// = the buffer, s2 = the channel, s3 = the port, s4 = the file sector, s5 =
// the sectors left, s6 = the chunk, s7 = the card sector, fp = the sector's
// buffer.
HW_BIOS_ROM(1FC02640, kCardDeviceWrite, HW_NO_FLAGS, hw_label(0xBFC02684u), hw_label(0xBFC02688u),
            hw_call(kCardClearResults).returns_to(0xBFC026B4u).with_args(0), hw_label(0xBFC026BCu),
            hw_label(0xBFC026D0u), hw_label(0xBFC026E4u), hw_label(0xBFC026ECu), hw_label(0xBFC026F0u),
            hw_label(0xBFC02724u), hw_call(kCardClearResults).returns_to(0xBFC02734u).with_args(0),
            hw_label(0xBFC02738u), hw_label(0xBFC0274Cu), hw_call(kCardEndOperation).returns_to(0xBFC02754u).with_args(2),
            hw_label(0xBFC02758u), hw_call(kCardFileSector).returns_to(0xBFC02764u).with_args(3),
            hw_call(kCardRemapLookup).returns_to(0xBFC0276Cu).with_args(2), hw_label(0xBFC02774u),
            hw_call_reg().returns_to(0xBFC02780u).with_args(3), hw_label(0xBFC02784u), hw_label(0xBFC02798u),
            hw_label(0xBFC0279Cu), hw_label(0xBFC027ACu), hw_label(0xBFC027BCu), hw_label(0xBFC027C8u),
            hw_call(kCardFileSector).returns_to(0xBFC027D8u).with_args(3), hw_label(0xBFC027DCu),
            hw_label(0xBFC027F0u), hw_label(0xBFC027F8u), hw_call(kCardRemapLookup).returns_to(0xBFC02800u).with_args(2),
            hw_label(0xBFC02808u), hw_call_reg().returns_to(0xBFC02820u).with_args(3),
            hw_call(kCardWaitCode).returns_to(0xBFC02858u).with_args(0), hw_label(0xBFC02870u),
            hw_label(0xBFC0288Cu), hw_label(0xBFC028D4u), hw_label(0xBFC028DCu), hw_label(0xBFC028F4u),
            hw_label(0xBFC028FCu), hw_label(0xBFC0290Cu), hw_label(0xBFC02918u), hw_label(0xBFC02924u),
            hw_label(0xBFC02928u), hw_label(0xBFC02954u), hw_label(0xBFC0295Cu), hw_label(0xBFC02964u),
            hw_label(0xBFC02974u), hw_label(0xBFC02980u), hw_label(0xBFC0299Cu))
HW_BODY(VedoDAZU_func_1FC02640) {
  HW_BEGIN(VedoDAZU_func_1FC02640);
  CARD_TRANSFER_START(kStart)
  HW_LABEL_AT(0xBFC0279Cu);  // synchronous: chunk by chunk
  hw_sw(ctx, r[sp] + kDoneSlot, 0);
  hw_sw(ctx, r[sp] + kSyncPortSlot, r[s3]);
  hw_cycles(ctx, 2);  // est: sw / sw
  HW_LABEL_AT(0xBFC027ACu);
  hw_cycles(ctx, 2);  // est: blez / nop
  if (static_cast<int32_t>(r[s5]) <= 0) HW_GOTO_AT(0xBFC028F4u);
  r[s6] = cf::kBlockFrames - (r[s4] & (cf::kBlockFrames - 1));
  hw_cycles(ctx, 3);  // est: andi / addiu / subu
  HW_LABEL_AT(0xBFC027BCu);  // never past the block
  hw_cycles(ctx, 2);  // est: slt / beq
  if (static_cast<int32_t>(r[s5]) < static_cast<int32_t>(r[s6])) r[s6] = r[s5];
  HW_LABEL_AT(0xBFC027C8u);
  r[a0] = r[s3];
  r[a1] = hw_lw(ctx, r[s0] + fb::kDeviceData1, a1);
  r[a2] = r[s4];
  hw_cycles(ctx, 3);  // est: move / jal / move (delay slot)
  HW_CALL(24, kCardFileSector);
  r[s7] = r[v0];
  r[v0] += r[s6];
  hw_sw(ctx, r[sp] + kEndSlot, r[v0]);
  r[fp] = r[s1];
  hw_cycles(ctx, 4);  // est: move / addu / sw / move
  HW_LABEL_AT(0xBFC027DCu);
  hw_cycles(ctx, 1);  // est: lw of the end
  HW_LABEL_AT(0xBFC027F0u);  // card sector s7 of the chunk
  r[v0] = hw_lw(ctx, r[sp] + kEndSlot, v0);
  hw_cycles(ctx, 3);  // est: slt / beq / nop
  if (static_cast<int32_t>(r[s7]) >= static_cast<int32_t>(r[v0])) HW_GOTO_AT(0xBFC028D4u);
  HW_LABEL_AT(0xBFC027F8u);  // its spare, if the remap table has one
  r[a0] = r[s3];
  r[a1] = r[s7];
  hw_cycles(ctx, 3);  // est: move / jal / move (delay slot)
  HW_CALL(28, kCardRemapLookup);
  hw_cycles(ctx, 3);  // est: addiu / bne / nop
  if (r[v0] != 0xFFFFFFFFu) HW_GOTO_AT(0xBFC02808u);
  r[v0] = r[s7];
  hw_cycles(ctx, 1);  // est: move
  HW_LABEL_AT(0xBFC02808u);
  r[a0] = r[s2];
  r[a1] = r[v0];
  r[a2] = r[fp];
  r[v0] = kB0CallVector;
  r[t1] = co::kReadSector;
  hw_cycles(ctx, 6);  // est: move / move / move / addiu v0 / jalr / addiu t1 (delay slot)
  HW_CALL_REG(30, r[v0]);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC028F4u);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(31, kCardWaitCode);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC0288Cu);
  HW_LABEL_AT(0xBFC02870u);  // the wait failed: its code kept
  r[v1] = hw_lw(ctx, r[sp] + kSyncPortSlot, v1);
  hw_sw(ctx, co::last_status(r[v1]), r[v0]);
  hw_cycles(ctx, 5);  // est: sll / addu / j / sw (delay slot) / nop
  HW_GOTO_AT(0xBFC028F4u);
  HW_LABEL_AT(0xBFC0288Cu);  // the next sector
  r[s7] += 1;
  r[fp] += cf::kFrameBytes;
  hw_cycles(ctx, 3);  // est: addiu / b / addiu (delay slot)
  HW_GOTO_AT(0xBFC027F0u);
  HW_LABEL_AT(0xBFC028D4u);  // the chunk is complete
  r[v0] = hw_lw(ctx, r[sp] + kDoneSlot, v0);
  r[v0] += r[s6];
  hw_sw(ctx, r[sp] + kDoneSlot, r[v0]);
  r[s5] -= r[s6];
  r[s4] += r[s6];
  hw_cycles(ctx, 4);  // est: addu / sw / subu / addu
  HW_LABEL_AT(0xBFC028DCu);
  r[s1] += r[s6] << 7;
  hw_cycles(ctx, 4);  // est: sll / addu / b / nop
  HW_GOTO_AT(0xBFC027ACu);
  CARD_TRANSFER_FINISH(kStart)
  HW_LABEL_AT(0xBFC02954u);  // busy at entry
  hw_cycles(ctx, 2);  // est: j / nop
  HW_GOTO_AT(0xBFC02974u);
  HW_LABEL_AT(0xBFC0295Cu);  // busy before the asynchronous start
  hw_cycles(ctx, 1);  // est: nop
  HW_LABEL_AT(0xBFC02964u);
  hw_cycles(ctx, 1);  // est: nop
  CARD_TRANSFER_END(kStart)
  HW_END();
}

HW_PART_END(bios_card_files_card_file_read)
