// The asynchronous card information load: the start queues the header read
// with the port's operation state 4 and load phase 1; the transfer-finished
// handler's piece for state 4 then takes one sector per completion. Phase 1
// checks the header's "MC" (missing: flag 2, the completion word 0, spec
// 0x2000), resets the directory cache and reads directory frame 1; phase 2
// copies each directory frame whose checksum holds into its cache entry and
// reads the next, and after the fifteenth repairs every chain, counts the
// references from first blocks (0x51 only) on its stack, frees the entries
// nothing reaches, sets the remap table unused and reads remap frame 16;
// phase 3 copies each good remap frame's word and reads the next, and after
// the twentieth ends the operation with spec 4.
//
// The piece also holds two of the handler's exits: the one that ends the
// port's operation with the spec in a1 (a tail jump to the end routine, so
// the delivery returns to the handler's caller), and the failure exit (flag
// 0, the completion word 0, spec 0x8000). Its further reads return to the
// read piece's return point, which leaves through the plain exit, or through
// the failure exit when the kernel refused.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/bios/card_files/card_operation_layout.h"
#include "generated/bios/pads_and_cards/card_directory_cache_layout.h"
#include "generated/bios/pads_and_cards/card_frame_layout.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_card_files_card_information_async)

namespace {
namespace co = card_operation;
namespace cd = card_directory;
namespace cf = card_frame;
constexpr uint32_t kReadReturn = 0xBFC010B4u;  // the read piece's return point: plain or failure exit
constexpr uint32_t kCounters = 16;             // 15 reference counters in the handler's frame
constexpr uint32_t kFlagBase = 0x10000u;
constexpr hw::Frame kStartFrame{32, {{ra, 28}, {s2, 24}, {s1, 20}, {s0, 16}}};
constexpr hw::Frame kHandlerFrame{120, {{s5, 100}, {ra, 116}, {fp, 112}, {s7, 108}, {s6, 104}, {s4, 96}, {s3, 92},
                                        {s2, 88}, {s1, 84}, {s0, 80}}};
constexpr hw::Frame kHandlerFrameButS0{120, {{ra, 116}, {fp, 112}, {s7, 108}, {s6, 104}, {s5, 100}, {s4, 96},
                                             {s3, 92}, {s2, 88}, {s1, 84}}};

// The next sector read as a jump to the B0 vector that returns to the read
// piece's return point: a0 = the channel, a1 = the sector, a2 = the buffer.
void read_next(CPUState* ctx, uint32_t sector) {
  uint32_t* const r = ctx->gpr;
  using namespace hw::regs;
  r[a0] = r[s4];
  r[a1] = sector;
  r[a2] = r[s2];
  r[t1] = co::kReadSector;
  r[ra] = kReadReturn;
  r[v0] = bios_symbols::kB0CallVector;
  hw_cycles(ctx, 8);  // est: move / addiu / move / addiu t1 / lui ra / addiu ra / addiu v0 / jr
}
}  // namespace

// a0 = channel. s0 = the channel, s1 = the port's state word, s2 = the port.
HW_BIOS_ROM(1FC016C0, kCardDirWriteBack, HW_NO_FLAGS, hw_label(0xBFC016DCu), hw_label(0xBFC016E0u),
            hw_call_reg().returns_to(0xBFC0171Cu).with_args(3), hw_label(0xBFC01724u), hw_label(0xBFC0173Cu),
            hw_label(0xBFC01754u))
HW_BODY(VedoDAZU_func_1FC016C0) {
  HW_BEGIN(VedoDAZU_func_1FC016C0);
  hw_frame_open(ctx, kStartFrame);
  r[s0] = r[a0];
  r[v0] = r[a0];
  hw_cycles(ctx, 3);  // est: move / bgez / move (delay slot)
  if (static_cast<int32_t>(r[a0]) >= 0) HW_GOTO_AT(0xBFC016E0u);
  HW_LABEL_AT(0xBFC016DCu);
  r[v0] = r[a0] + 15;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC016E0u);
  r[s2] = static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> 4);
  r[s1] = co::op_state(r[s2]);
  r[v1] = co::kAsyncLoad;
  hw_sw(ctx, r[s1], r[v1]);
  r[a0] = r[s0];
  r[a1] = cf::kHeaderFrame;
  r[a2] = cd::frame_buffer(r[s2]);
  r[v0] = kB0CallVector;
  r[t1] = co::kReadSector;
  hw_cycles(ctx, 12);  // est: sra / sll / addu / addiu / sw / move / move / sll / addu / addiu v0 / jalr / addiu t1
  HW_CALL_REG(2, r[v0]);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC0173Cu);
  HW_LABEL_AT(0xBFC01724u);  // taken: phase 1
  r[v1] = co::kAsyncLoad;
  hw_sw(ctx, r[s1], r[v1]);
  r[v1] = 1;
  hw_sw(ctx, co::load_phase(r[s2]), r[v1]);
  r[v0] = 1;
  hw_cycles(ctx, 7);  // est: addiu / sw / addiu / sll / addu / sw / j, the result in its slot
  HW_GOTO_AT(0xBFC01754u);
  HW_LABEL_AT(0xBFC0173Cu);  // refused: no load, v0 stays 0
  hw_sw(ctx, r[s1], 0);
  hw_cycles(ctx, 1);  // est: sw
  HW_LABEL_AT(0xBFC01754u);
  hw_frame_close(ctx, kStartFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

// One step of the load per completed sector, on the handler's registers; s2
// = the frame buffer, fp = the directory cache, s3 = the remap table, s6 and
// s7 the loops' index and pointer, t0 to t3 the count pass's words.
HW_BIOS_ROM(1FC011E0, kCardHandlerStop, HW_PIECE, hw_label(0xBFC01238u), hw_label(0xBFC01240u), hw_label(0xBFC01248u),
            hw_label(0xBFC01258u), hw_label(0xBFC01268u), hw_entry(kCardHandlerEventExit), hw_label(0xBFC012B0u),
            hw_label(0xBFC012BCu), hw_call(kGuardedZeroFill).returns_to(0xBFC012C4u).with_args(2),
            hw_label(0xBFC012E0u), hw_call_reg().returns_to(0xBFC012F8u).with_args(3),
            hw_entry(kCardHandlerFailure), hw_entry(kCardHandlerFailureFlag), hw_label(0xBFC01318u), hw_label(0xBFC0132Cu),
            hw_call(kCardFrameChecksumTest).returns_to(0xBFC01334u).with_args(1), hw_label(0xBFC01340u),
            hw_call(kBlockCopy).returns_to(0xBFC01348u).with_args(3), hw_label(0xBFC01364u), hw_label(0xBFC01384u),
            hw_label(0xBFC01398u), hw_call(kCardChainRepair).returns_to(0xBFC013A8u).with_args(2),
            hw_label(0xBFC013B0u), hw_label(0xBFC013B4u), hw_label(0xBFC013C0u), hw_label(0xBFC013C8u),
            hw_label(0xBFC013D8u), hw_label(0xBFC013F0u), hw_label(0xBFC01400u), hw_label(0xBFC01410u),
            hw_label(0xBFC01414u), hw_label(0xBFC01418u), hw_label(0xBFC01424u), hw_label(0xBFC0142Cu),
            hw_label(0xBFC01438u), hw_label(0xBFC01440u), hw_label(0xBFC01450u), hw_label(0xBFC0145Cu),
            hw_label(0xBFC01468u), hw_label(0xBFC01470u), hw_label(0xBFC01480u),
            hw_call_reg().returns_to(0xBFC01498u).with_args(3), hw_label(0xBFC014A0u),
            hw_call(kCardEndOperation).returns_to(0xBFC014A8u).with_args(2),
            hw_call(kCardFrameChecksumTest).returns_to(0xBFC014BCu).with_args(1),
            hw_call(kBlockCopy).returns_to(0xBFC014DCu).with_args(3), hw_label(0xBFC014E8u), hw_label(0xBFC014F0u),
            hw_label(0xBFC0150Cu), hw_label(0xBFC0152Cu), hw_label(0xBFC01530u))
HW_BODY(VedoDAZU_func_1FC011E0) {
  HW_BEGIN(VedoDAZU_func_1FC011E0);
  r[s2] = cd::frame_buffer(r[s0]);
  r[fp] = cd::dir_cache(r[s0]);
  r[s3] = cd::remap_table(r[s0]);
  r[v1] = hw_lw(ctx, kCardLoadPhase + r[s1], v1);
  r[v0] = 2;
  hw_cycles(ctx, 18);  // est: the port times 128, 480 and 80 in shifts and adds, the bases / addu / addiu / beq / nop
  if (r[v1] == r[v0]) HW_GOTO_AT(0xBFC0132Cu);
  HW_LABEL_AT(0xBFC01238u);
  r[v0] = 3;
  hw_cycles(ctx, 2);  // est: beq / addiu v0 (delay slot)
  if (r[v1] == r[v0]) goto phase3;
  HW_LABEL_AT(0xBFC01240u);
  r[v0] = 1;
  hw_cycles(ctx, 2);  // est: bne / addiu v0 (delay slot)
  if (r[v1] != r[v0]) HW_EXIT_TO(kCardHandlerExit);
  HW_LABEL_AT(0xBFC01248u);  // phase 1: the header
  r[v1] = hw_lbu(ctx, r[s2], v1);
  r[v0] = cf::kHeaderByte0;
  hw_cycles(ctx, 3);  // est: addiu / bne / nop
  if (r[v1] != r[v0]) HW_GOTO_AT(0xBFC01268u);
  HW_LABEL_AT(0xBFC01258u);
  r[v1] = hw_lbu(ctx, r[s2] + 1, v1);
  r[v0] = cf::kHeaderByte1;
  hw_cycles(ctx, 3);  // est: addiu / beq / nop
  if (r[v1] == r[v0]) HW_GOTO_AT(0xBFC012B0u);
  HW_LABEL_AT(0xBFC01268u);  // no "MC": flag 2, spec 0x2000
  hw_sw(ctx, r[s5] + kCardOpDone, 0);
  r[v0] = kFlagBase;
  r[v1] = 1;
  hw_sw(ctx, r[v0] - 0x515Cu, r[v1]);
  r[a1] = co::kSpecNewCard;
  hw_cycles(ctx, 4);  // est: lui / addiu / sw / ori a1
  HW_ENTRY_AT(kCardHandlerEventExit);  // a1 = the spec
  hw_frame_close(ctx, kHandlerFrameButS0);
  r[a0] = r[s0];
  r[s0] = hw_lw(ctx, r[sp] + 80 - 120, s0);
  hw_cycles(ctx, 2);  // est: move a0 / j
  HW_EXIT_TO(kCardEndOperation);
  HW_LABEL_AT(0xBFC012B0u);  // the directory cache reset
  r[s6] = 0;
  r[s7] = r[fp];
  hw_cycles(ctx, 2);  // est: move / move
  HW_LABEL_AT(0xBFC012BCu);
  r[a0] = r[s7];
  r[a1] = cd::kEntryBytes;
  hw_cycles(ctx, 3);  // est: move / jal / addiu a1 (delay slot)
  HW_CALL(8, kGuardedZeroFill);
  hw_sw(ctx, r[s7] + cd::kSize, 0);
  r[v0] = cd::kChainEnd;
  hw_sh(ctx, r[s7] + cd::kNext, r[v0]);
  r[v0] = cd::kFreeBlock;
  hw_sw(ctx, r[s7] + cd::kState, r[v0]);
  r[s6] += 1;
  r[s7] += cd::kEntryBytes;
  r[v0] = r[s6] < cd::kEntries ? 1u : 0u;
  hw_cycles(ctx, 10);  // est: sw / addiu / sh / addiu / sw / addiu / addiu / slti / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC012BCu);
  HW_LABEL_AT(0xBFC012E0u);  // directory frame 1
  r[a0] = r[s4];
  r[a1] = cf::kFirstDirectoryFrame;
  r[a2] = r[s2];
  r[v0] = kB0CallVector;
  r[t1] = co::kReadSector;
  hw_cycles(ctx, 6);  // est: move / addiu / move / addiu v0 / jalr / addiu t1
  HW_CALL_REG(10, r[v0]);
  hw_cycles(ctx, 2);  // est: bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC01318u);
  HW_ENTRY_AT(kCardHandlerFailure);
  r[v0] = kFlagBase;
  r[v1] = 1;
  hw_cycles(ctx, 2);  // est: lui / addiu
  HW_ENTRY_AT(kCardHandlerFailureFlag);  // v0 = the flags' base, v1 = 1
  hw_sw(ctx, r[s5] + kCardOpDone, 0);
  hw_sw(ctx, r[v0] - 0x5164u, r[v1]);
  r[a1] = co::kSpecFailed;
  hw_cycles(ctx, 4);  // est: sw / sw / j / ori a1 (delay slot)
  HW_EXIT_TO(kCardHandlerEventExit);
  HW_LABEL_AT(0xBFC01318u);  // frame 1 queued: phase 2
  hw_sw(ctx, kCardLoadFrame + r[s1], 0);
  r[v0] = 2;
  hw_sw(ctx, kCardLoadPhase + r[s1], r[v0]);
  hw_cycles(ctx, 6);  // est: addu / sw / addiu / addu / j / sw (delay slot)
  HW_EXIT_TO(kCardHandlerExit);

  HW_LABEL_AT(0xBFC0132Cu);  // phase 2: directory frame k + 1 arrived
  r[a0] = r[s2];
  hw_cycles(ctx, 2);  // est: jal / move a0 (delay slot)
  HW_CALL(15, kCardFrameChecksumTest);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC01364u);
  HW_LABEL_AT(0xBFC01340u);  // good: its first 32 bytes over entry k
  r[v0] = hw_lw(ctx, kCardLoadFrame + r[s1], v0);
  r[a0] = r[fp] + (r[v0] << 5);
  r[a1] = r[s2];
  r[a2] = cd::kEntryBytes;
  hw_cycles(ctx, 6);  // est: addu / sll / addu / move / jal / addiu a2 (delay slot)
  HW_CALL(17, kBlockCopy);
  HW_LABEL_AT(0xBFC01364u);
  r[v0] = hw_lw(ctx, kCardLoadFrame + r[s1], v0);
  r[v0] += 1;
  hw_sw(ctx, kCardLoadFrame + r[s1], r[v0]);
  r[v1] = static_cast<int32_t>(r[v0]) < static_cast<int32_t>(cd::kEntries) ? 1u : 0u;
  hw_cycles(ctx, 6);  // est: addu / addiu / sw / slti / beq / nop
  if (r[v1] == 0) HW_GOTO_AT(0xBFC01384u);
  read_next(ctx, r[v0] + cf::kFirstDirectoryFrame);  // the next directory frame
  HW_EXIT_TO(kB0CallVector);
  HW_LABEL_AT(0xBFC01384u);  // all fifteen: the repair pass
  r[s6] = 0;
  hw_cycles(ctx, 1);  // est: move
  HW_LABEL_AT(0xBFC01398u);
  r[a0] = r[s0];
  r[a1] = r[s6];
  hw_cycles(ctx, 3);  // est: move / jal / move (delay slot)
  HW_CALL(21, kCardChainRepair);
  r[s6] += 1;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC013B0u);
  r[v0] = r[s6] < cd::kEntries ? 1u : 0u;
  hw_cycles(ctx, 3);  // est: slti / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC01398u);
  HW_LABEL_AT(0xBFC013B4u);  // the counters cleared
  r[v1] = 0;
  hw_cycles(ctx, 1);  // est: move
  HW_LABEL_AT(0xBFC013C0u);
  hw_sw(ctx, r[sp] + kCounters + (r[v1] << 2), 0);
  r[v1] += 1;
  r[v0] = r[v1] < cd::kEntries ? 1u : 0u;
  hw_cycles(ctx, 6);  // est: sll / addu / sw / addiu / slti / bne (nop in the slot)
  if (r[v0] != 0) HW_GOTO_AT(0xBFC013C0u);
  HW_LABEL_AT(0xBFC013C8u);  // the count pass: t0 = the entry index, t1 = its entry
  r[t0] = 0;
  r[t1] = r[fp];
  hw_cycles(ctx, 2);  // est: move / move
  HW_LABEL_AT(0xBFC013D8u);
  r[v0] = hw_lw(ctx, r[t1] + cd::kState, v0);
  r[v1] = cd::kFirstInUse;
  hw_cycles(ctx, 3);  // est: addiu / bne / nop
  if (r[v0] != r[v1]) HW_GOTO_AT(0xBFC01438u);
  HW_LABEL_AT(0xBFC013F0u);  // a first block: its own count, m its blocks
  r[v0] = 1;
  hw_sw(ctx, r[sp] + kCounters + (r[t0] << 2), r[v0]);
  r[t2] = hw_lw(ctx, r[t1] + cd::kSize, t2);
  hw_cycles(ctx, 6);  // est: addiu / sll / addu / sw / bgez / nop
  if (static_cast<int32_t>(r[t2]) >= 0) HW_GOTO_AT(0xBFC01410u);
  HW_LABEL_AT(0xBFC01400u);
  r[t2] += cd::kBlockBytes - 1;
  hw_cycles(ctx, 1);  // est: addiu
  HW_LABEL_AT(0xBFC01410u);
  r[t2] = static_cast<uint32_t>(static_cast<int32_t>(r[t2]) >> cd::kBlockShift);
  r[t3] = hw_sext16(hw_lh(ctx, r[t1] + cd::kNext, t3));
  hw_cycles(ctx, 1);  // est: sra
  HW_LABEL_AT(0xBFC01414u);  // the links: m - 1 of them while the chain goes on
  r[t2] -= 1;
  hw_cycles(ctx, 3);  // est: addiu / blez / nop
  if (static_cast<int32_t>(r[t2]) < 1) HW_GOTO_AT(0xBFC01438u);
  HW_LABEL_AT(0xBFC01418u);
  hw_cycles(ctx, 3);  // est: addiu / beq / nop
  if (r[t3] == 0xFFFFFFFFu) HW_GOTO_AT(0xBFC01438u);
  HW_LABEL_AT(0xBFC01424u);
  r[v1] = r[sp] + kCounters + (r[t3] << 2);
  r[v0] = hw_lw(ctx, r[v1], v0);
  r[v0] += 1;
  hw_sw(ctx, r[v1], r[v0]);
  hw_cycles(ctx, 5);  // est: sll / addu / addiu / sw / the entry's address
  HW_LABEL_AT(0xBFC0142Cu);
  r[t3] = hw_sext16(hw_lh(ctx, r[fp] + (r[t3] << 5) + cd::kNext, t3));
  hw_cycles(ctx, 4);  // est: sll / addu / b / nop
  HW_GOTO_AT(0xBFC01414u);
  HW_LABEL_AT(0xBFC01438u);  // the next entry
  r[t0] += 1;
  r[t1] += cd::kEntryBytes;
  r[v0] = r[t0] < cd::kEntries ? 1u : 0u;
  hw_cycles(ctx, 5);  // est: addiu / addiu / slti / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC013D8u);
  HW_LABEL_AT(0xBFC01440u);  // the free pass: t0 = the index, t1 = the entry
  r[t0] = 0;
  r[t1] = r[fp];
  hw_cycles(ctx, 2);  // est: move / move
  HW_LABEL_AT(0xBFC01450u);
  r[v0] = hw_lw(ctx, r[sp] + kCounters + (r[t0] << 2), v0);
  hw_cycles(ctx, 4);  // est: sll / addu / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC01468u);
  HW_LABEL_AT(0xBFC0145Cu);  // nothing reaches it: free
  hw_sw(ctx, r[t1] + cd::kSize, 0);
  r[v0] = cd::kFreeBlock;
  hw_sw(ctx, r[t1] + cd::kState, r[v0]);
  r[v0] = cd::kChainEnd;
  hw_sh(ctx, r[t1] + cd::kNext, r[v0]);
  hw_cycles(ctx, 5);  // est: sw / addiu / sw / addiu / sh
  HW_LABEL_AT(0xBFC01468u);
  r[t0] += 1;
  r[t1] += cd::kEntryBytes;
  r[v0] = r[t0] < cd::kEntries ? 1u : 0u;
  hw_cycles(ctx, 5);  // est: addiu / addiu / slti / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC01450u);
  HW_LABEL_AT(0xBFC01470u);  // the remap table unused
  r[v1] = 0;
  r[v0] = cf::kRemapUnused;
  hw_cycles(ctx, 2);  // est: move / addiu
  HW_LABEL_AT(0xBFC01480u);
  hw_sw(ctx, r[s3] + (r[v1] << 2), r[v0]);
  r[v1] += 1;
  hw_cycles(ctx, 5);  // est: sll / addu / addiu / slti / bne (the store in its slot)
  if (r[v1] < cf::kRemapSlots) HW_GOTO_AT(0xBFC01480u);
  r[a0] = r[s4];
  r[a1] = cf::kFirstRemapFrame;
  r[a2] = r[s2];
  r[v0] = kB0CallVector;
  r[t1] = co::kReadSector;
  hw_cycles(ctx, 6);  // est: move / addiu / move / addiu v0 / jalr / addiu t1
  HW_CALL_REG(41, r[v0]);
  r[a1] = co::kSpecFailed;
  hw_cycles(ctx, 3);  // est: ori a1 / bne / nop
  if (r[v0] != 0) goto phase3_set;
  HW_LABEL_AT(0xBFC014A0u);  // refused: the operation ends, no flag
  r[a0] = r[s0];
  hw_cycles(ctx, 2);  // est: jal / move a0 (delay slot)
  HW_CALL(43, kCardEndOperation);
phase3_set:
  hw_sw(ctx, kCardLoadFrame + r[s1], 0);
  r[v0] = 3;
  hw_sw(ctx, kCardLoadPhase + r[s1], r[v0]);
  hw_cycles(ctx, 6);  // est: addu / sw / addiu / addu / j / sw (delay slot)
  HW_EXIT_TO(kCardHandlerExit);

phase3:  // remap list frame j + 16 arrived
  r[a0] = r[s2];
  hw_cycles(ctx, 2);  // est: jal / move a0 (delay slot)
  HW_CALL(44, kCardFrameChecksumTest);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC014E8u);
  r[v0] = hw_lw(ctx, kCardLoadFrame + r[s1], v0);
  r[a0] = r[s3] + (r[v0] << 2);
  r[a1] = r[s2];
  r[a2] = 4;
  hw_cycles(ctx, 6);  // est: addu / sll / addu / move / jal / addiu a2 (delay slot)
  HW_CALL(45, kBlockCopy);
  HW_LABEL_AT(0xBFC014E8u);
  r[v0] = hw_lw(ctx, kCardLoadFrame + r[s1], v0);
  r[v0] += 1;
  hw_sw(ctx, kCardLoadFrame + r[s1], r[v0]);
  r[v1] = static_cast<int32_t>(r[v0]) < static_cast<int32_t>(cf::kRemapSlots) ? 1u : 0u;
  hw_cycles(ctx, 4);  // est: addu / addiu / sw / slti
  HW_LABEL_AT(0xBFC014F0u);
  hw_cycles(ctx, 2);  // est: beq / nop
  if (r[v1] == 0) HW_GOTO_AT(0xBFC0152Cu);
  HW_LABEL_AT(0xBFC0150Cu);  // the next remap list frame
  read_next(ctx, r[v0] + cf::kFirstRemapFrame);
  HW_EXIT_TO(kB0CallVector);
  HW_LABEL_AT(0xBFC0152Cu);  // all twenty: the load is complete
  hw_cycles(ctx, 1);  // est: j
  HW_LABEL_AT(0xBFC01530u);
  hw_cycles(ctx, 1);  // est: nop
  HW_EXIT_TO(kCardOperationDone);
  HW_END();
}

HW_PART_END(bios_card_files_card_information_async)
