// Sound set loading: a set's sequences replaced at once (every sound of their
// slots stopped first, then each sequence loaded), then its banks brought in
// one SPU RAM transfer per step, so that the game runs on while a body
// travels; a blocking form steps until the set is complete. A set load is in
// progress exactly while the pack word of the set load state is non-zero.
// Entries whose pack entry is missing are skipped silently; a bank whose
// loader fails is passed over, the next index having moved beyond it.
//
// Timing basis: the described steps and the routines' frames, estimated per
// stretch; loads timed by their helpers.
#include "generated/game/sound_requests/sound_area_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_requests_sound_set_loading)

namespace {
using namespace sound_area;
constexpr uint32_t kLastSet = 3, kSetBytes = 16, kSequenceEntryBytes = 8, kBankEntryBytes = 12;
constexpr hw::Frame kFrame{40, {{s0, 24}, {s1, 28}, {ra, 32}}};
constexpr hw::Frame kWrapperFrame{24, {{ra, 16}}};

uint32_t state(CPUState* ctx, uint32_t offset, unsigned rt) {
  return hw_lw(ctx, hw_lw(ctx, kSoundAreaPtr, rt) + offset, rt);
}
}  // namespace

// Loads the sound area pointer into v0 and runs on into the step.
HW_GAME(80012760, kSetLoadStep, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_80012760) {
  HW_BEGIN(func_80012760);
  r[v0] = hw_lw(ctx, kSoundAreaPtr, v0);
  HW_FALL_INTO(kSetLoadStep);
  HW_END();
}

// The step, v0 = the sound area: 0 idle or just completed, 1 while a body
// travels or a further bank was just started. s0 the bank index, s1 its entry.
HW_GAME(80012764, kStartSetLoad, HW_NO_FLAGS,
        hw_call(kSpuTransferState).with_args(1),
        hw_call(kPackEntryData).with_args(2),
        hw_call(kPackEntryData).with_args(2),
        hw_call(kBankLoader))
HW_BODY(func_80012764) {
  HW_BEGIN(func_80012764);
  hw_frame_open(ctx, kFrame);
  r[v1] = hw_lw(ctx, r[v0] + kSetPack, v1);
  hw_cycles(ctx, 2);  // est: the test, its delay slot
  if (r[v1] == 0) {
    r[v0] = 0;
    goto done;
  }
  r[a0] = 0;
  hw_cycles(ctx, 1);  // est: the argument
  HW_CALL(0, kSpuTransferState);
  hw_cycles(ctx, 2);  // est: the mask, the test
  if ((r[v0] & 0xFFFFu) == 0) {
    r[v0] = 1;  // a body is still on its way
    goto done;
  }
  r[s0] = state(ctx, kSetNextBank, s0);
  r[s1] = state(ctx, kSetBanks, s1) + kBankEntryBytes * r[s0];
  hw_cycles(ctx, 4);  // est: the index's product, the sum
  while (static_cast<int32_t>(r[s0]) < static_cast<int32_t>(state(ctx, kSetBankCount, v0))) {
    r[a0] = hw_lhu(ctx, r[s1] + 0, a0);
    r[a1] = state(ctx, kSetPack, a1);
    hw_cycles(ctx, 3);  // est: the compare, its branch, the call's delay slot
    HW_CALL(1, kPackEntryData);
    hw_cycles(ctx, 2);  // est: the test, its delay slot
    if (r[v0] != 0) {
      r[a0] = hw_lhu(ctx, r[s1] + 4, a0);
      r[a1] = state(ctx, kSetPack, a1);
      hw_cycles(ctx, 1);  // est: the call's delay slot
      HW_CALL(2, kPackEntryData);
      hw_cycles(ctx, 2);  // est: the test, its delay slot
      if (r[v0] != 0) {
        hw_sw(ctx, hw_lw(ctx, kSoundAreaPtr, v1) + kSetNextBank, r[s0] + 1);
        r[a0] = hw_lw(ctx, r[s1] + 8, a0);
        r[a1] = state(ctx, kSetPack, a1);
        r[a2] = hw_lw(ctx, r[s1] + 0, a2);
        r[a3] = hw_lw(ctx, r[s1] + 4, a3);
        hw_sw(ctx, r[sp] + 16, 0);  // no waiting: the next step looks
        hw_cycles(ctx, 4);  // est: the sum, two stores, the call's delay slot
        HW_CALL(3, kBankLoader);
        r[v0] = 1;
        goto done;
      }
    }
    r[s0] += 1;
    r[s1] += kBankEntryBytes;
    hw_cycles(ctx, 2);  // est: the index, the entry
    HW_LOOP_SAFE_POINT();
  }
  // No further bank: the set is complete.
  r[v1] = hw_lw(ctx, kSoundAreaPtr, v1);
  for (uint32_t offset = kSetPack; offset <= kSetNextBank; offset += 4) hw_sw(ctx, r[v1] + offset, 0);
  r[v0] = 0;
  hw_cycles(ctx, 8);  // est: seven stores, the result
done:
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 the set, a1 the pack: 0 started, -1 for a set above 3 (nothing written).
// s0 the index, s1 the sequence entry.
HW_GAME(80012890, kStartSetLoadWrapper, HW_NO_FLAGS,
        hw_call(kPackEntryData).with_args(2),
        hw_call(kSndStopBank).with_args(1),
        hw_call(kPackEntryData).with_args(2),
        hw_call(kSequenceLoader).with_args(3),
        hw_call(kSetLoadStepEntry).with_args(0))
HW_BODY(func_80012890) {
  HW_BEGIN(func_80012890);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the compare, its branch
  if (r[a0] > kLastSet) {
    r[v0] = 0xFFFFFFFFu;
    goto done;
  }
  {
    const uint32_t set = kSoundSetTable + kSetBytes * r[a0];
    const uint32_t sequences = hw_lw(ctx, set + 0, t0), sequence_count = hw_lw(ctx, set + 4, t1);
    const uint32_t banks = hw_lw(ctx, set + 8, t2), bank_count = hw_lw(ctx, set + 12, t3);
    const uint32_t area = hw_lw(ctx, kSoundAreaPtr, v1);
    hw_sw(ctx, area + kSetPack, r[a1]);
    hw_sw(ctx, area + kSetSequences, sequences);
    hw_sw(ctx, area + kSetSequenceCount, sequence_count);
    hw_sw(ctx, area + kSetSpare, 0);
    hw_sw(ctx, area + kSetBanks, banks);
    hw_sw(ctx, area + kSetBankCount, bank_count);
    hw_sw(ctx, area + kSetNextBank, 0);
    hw_cycles(ctx, 11);  // est: the entry's address, seven stores
  }
  // Every sound of the set's slots is stopped before any sequence is loaded.
  r[s0] = 0;
  r[s1] = state(ctx, kSetSequences, s1);
  hw_cycles(ctx, 2);  // est: the index, the compare
  while (static_cast<int32_t>(r[s0]) < static_cast<int32_t>(state(ctx, kSetSequenceCount, v0))) {
    r[a0] = hw_lhu(ctx, r[s1] + 0, a0);
    r[a1] = state(ctx, kSetPack, a1);
    hw_cycles(ctx, 3);  // est: the compare, its branch, the call's delay slot
    HW_CALL(0, kPackEntryData);
    hw_cycles(ctx, 2);  // est: the test, its delay slot
    if (r[v0] != 0) {
      r[a0] = hw_lw(ctx, r[s1] + 4, a0);
      hw_cycles(ctx, 1);  // est: the call's delay slot
      HW_CALL(1, kSndStopBank);
    }
    r[s0] += 1;
    r[s1] += kSequenceEntryBytes;
    hw_cycles(ctx, 2);  // est: the index, the entry
    HW_LOOP_SAFE_POINT();
  }
  r[s0] = 0;
  r[s1] = state(ctx, kSetSequences, s1);
  hw_cycles(ctx, 2);  // est: the index, the compare
  while (static_cast<int32_t>(r[s0]) < static_cast<int32_t>(state(ctx, kSetSequenceCount, v0))) {
    r[a0] = hw_lhu(ctx, r[s1] + 0, a0);
    r[a1] = state(ctx, kSetPack, a1);
    hw_cycles(ctx, 3);  // est: the compare, its branch, the call's delay slot
    HW_CALL(2, kPackEntryData);
    hw_cycles(ctx, 2);  // est: the test, its delay slot
    if (r[v0] != 0) {
      r[a0] = hw_lw(ctx, r[s1] + 4, a0);
      r[a1] = state(ctx, kSetPack, a1);
      r[a2] = hw_lw(ctx, r[s1] + 0, a2);
      hw_cycles(ctx, 1);  // est: the call's delay slot
      HW_CALL(3, kSequenceLoader);
    }
    r[s0] += 1;
    r[s1] += kSequenceEntryBytes;
    hw_cycles(ctx, 2);  // est: the index, the entry
    HW_LOOP_SAFE_POINT();
  }
  hw_cycles(ctx, 1);  // est: the call's delay slot
  HW_CALL(4, kSetLoadStepEntry);
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: the result
done:
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(80012A08, kSetLoadStepWrapper, HW_NO_FLAGS, hw_call(kStartSetLoad).with_args(2))
HW_BODY(func_80012A08) {
  HW_BEGIN(func_80012A08);
  hw_frame_open(ctx, kWrapperFrame);
  hw_cycles(ctx, 1);  // est: the call's delay slot
  HW_CALL(0, kStartSetLoad);
  hw_frame_close(ctx, kWrapperFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(80012A28, kLoadSetBlocking, HW_NO_FLAGS, hw_call(kSetLoadStepEntry).with_args(0))
HW_BODY(func_80012A28) {
  HW_BEGIN(func_80012A28);
  hw_frame_open(ctx, kWrapperFrame);
  hw_cycles(ctx, 1);  // est: the call's delay slot
  HW_CALL(0, kSetLoadStepEntry);
  hw_frame_close(ctx, kWrapperFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 the set, a1 the pack: started, then stepped until complete; 0 either way.
HW_GAME(80012A48, kFindSound, HW_NO_FLAGS, hw_call(kStartSetLoad).with_args(2),
        hw_call(kSetLoadStepEntry).with_args(0))
HW_BODY(func_80012A48) {
  HW_BEGIN(func_80012A48);
  hw_frame_open(ctx, kWrapperFrame);
  hw_cycles(ctx, 1);  // est: the call's delay slot
  HW_CALL(0, kStartSetLoad);
  hw_cycles(ctx, 2);  // est: the test, its delay slot
  if (static_cast<int32_t>(r[v0]) >= 0) {
    do {
      hw_cycles(ctx, 1);  // est: the call's delay slot
      HW_CALL(1, kSetLoadStepEntry);
      hw_cycles(ctx, 2);  // est: the test, its branch
    } while (r[v0] != 0);
  }
  r[v0] = 0;
  hw_frame_close(ctx, kWrapperFrame);
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_sound_requests_sound_set_loading)
