// The sound library's start-up: the low-level SPU start, the reverb work area
// of type 7, then the library's own state (the SPU control registers from
// their table, the voice reset for 24 voices, the sequence slot records and
// the sequencer's words).
//
// Timing basis: the routines' steps and lengths (14 and 40 words), estimated
// per stretch; loads timed by their helpers.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_sound_start)

namespace {
constexpr uint32_t kControlTable = 0x800A5754u;  // 16 halfwords, one per control register
constexpr uint32_t kControlRegisters = 0x1F801D80u;
constexpr uint32_t kControlCount = 16;
constexpr uint32_t kVoiceCount = 24;
constexpr uint32_t kSlotRecordSize = 64, kSlotRecordCount = 32;  // one record per sequence slot
constexpr uint32_t kReverbType = 7;
constexpr uint32_t kDefaultTicksPerSecond = 60;
constexpr hw::Frame kFrame{24, {{ra, 16}}};
}  // namespace

// Every result is ignored: start-up has no failure path.
HW_GAME(80085590, kSoundStateReset, HW_NO_RESULT, hw_call(kIrqCallStart).returns_to(0x800855A0u),
        hw_call(kSpuLibraryStart).returns_to(0x800855A8u),
        hw_call(kClearReverbWorkArea).returns_to(0x800855B0u).with_args(1),
        hw_call(kSoundStateReset).returns_to(0x800855B8u).with_args(0))
HW_BODY(func_80085590) {
  HW_BEGIN(func_80085590);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kIrqCallStart);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(1, kSpuLibraryStart);
  r[a0] = kReverbType;
  hw_cycles(ctx, 2);  // est: the call and the type in its delay slot
  HW_CALL(2, kClearReverbWorkArea);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(3, kSoundStateReset);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The registers are loaded before the voice reset, which writes some of them
// again; the records are cleared word by word from the top of each.
HW_GAME(800855D0, kSpuSetMasterVolume, HW_NO_RESULT, hw_label(0x800855ECu),
        hw_call(kVoiceReset).returns_to(0x80085610u).with_args(1), hw_label(0x8008561Cu), hw_label(0x80085624u))
HW_BODY(func_800855D0) {
  HW_BEGIN(func_800855D0);
  hw_frame_open(ctx, kFrame);
  r[a0] = 0;
  r[a2] = kControlRegisters;
  r[a1] = kControlTable;
  hw_cycles(ctx, 4);  // est: the index, the two bases' halves
  HW_LABEL_AT(0x800855ECu);
  r[v0] = hw_lhu(ctx, r[a1] + 2 * r[a0], v0);
  hw_sh(ctx, r[a2] + 2 * r[a0], r[v0]);
  r[a0] += 1;
  hw_cycles(ctx, 6);  // est: the offset, two addresses, the store, the increment, the compare and branch
  if (r[a0] < kControlCount) HW_GOTO_AT(0x800855ECu);
  r[a0] = kVoiceCount;
  hw_cycles(ctx, 2);  // est: the call and the count in its delay slot
  HW_CALL(1, kVoiceReset);
  r[v1] = 0;
  r[a0] = kSeqSlotRecords;
  hw_cycles(ctx, 2);  // est: the slot counter and the records' base
  HW_LABEL_AT(0x8008561Cu);
  r[v0] = 60;
  hw_cycles(ctx, 1);  // est: the record's top offset
  HW_LABEL_AT(0x80085624u);
  hw_sw(ctx, r[a0] + r[v0], 0);
  r[v0] -= 4;
  hw_cycles(ctx, 4);  // est: the address, the store, the decrement, the branch
  if (static_cast<int32_t>(r[v0]) >= 0) HW_GOTO_AT(0x80085624u);
  r[a0] += kSlotRecordSize;
  r[v1] += 1;
  hw_cycles(ctx, 3);  // est: the next record, the count, the branch
  if (r[v1] < kSlotRecordCount) HW_GOTO_AT(0x8008561Cu);
  hw_sw(ctx, kSeqTicksPerSecond, kDefaultTicksPerSecond);
  hw_sw(ctx, kSeqOpenSlots, 0);
  hw_sw(ctx, kSoundBusy, 0);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 6);  // est: the constant, the three stores' address halves, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_sound_start)
