// The searches between a request and the driver's records: the slot lookup
// of a request, the slot choice and the player choice for a bank entry about
// to start. Each is one routine cut into parts that pass control by jumps
// and hand their state over in registers (ra stays the caller's throughout).
//
// Timing basis: the routines' described steps, estimated per stretch; loads
// timed by their helpers.
#include "generated/game/sound_driver/sound_driver_work_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_driver_slot_and_player_choice)

namespace {
using namespace sound_work;
constexpr uint32_t kFirstChosenPlayer = 2;
}  // namespace

// Lookup, set-up: a3 the slot under test, v1 its request id's address, t0
// the table's end, t1 its first slot; the arguments stay in a0-a2.
HW_GAME(80072998, kSndSlotLookupTest, HW_LEAF)
HW_BODY(func_80072998) {
  HW_BEGIN(func_80072998);
  load_work(ctx, v1);
  r[t1] = r[v1] + kSlots;
  r[a3] = r[t1];
  r[t0] = r[v1] + kSlotsEnd;
  r[v0] = r[a3] < r[t0] ? 1u : 0u;
  r[v1] += kSlots + kSlRequestId;
  hw_cycles(ctx, 7);  // est: three sums, the copy, the compare, the branch and its slot
  if (r[v0] == 0) HW_EXIT_TO(kSndSlotLookupNone);
  HW_EXIT_TO(kSndSlotLookupTest);
  HW_END();
}

// Lookup, one slot: entry index, bank index, then the id unless a0 is 0.
HW_GAME(800729BC, kSndSlotLookupNext, HW_LEAF | HW_PIECE)
HW_BODY(func_800729BC) {
  HW_BEGIN(func_800729BC);
  r[v0] = hw_lh(ctx, r[v1] - 10, v0);
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  if (r[v0] != r[a2]) HW_EXIT_TO(kSndSlotLookupNext);
  r[v0] = hw_lh(ctx, r[v1] - 6, v0);
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  if (r[v0] != r[a1]) HW_EXIT_TO(kSndSlotLookupNext);
  r[v0] = r[a3] - r[t1];
  hw_cycles(ctx, 3);  // est: the difference, the test and its delay slot
  if (r[a0] == 0) {
    r[v0] = static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> 4);
    hw_cycles(ctx, 2);  // est: the shift and the return
    HW_RETURN();
  }
  r[v0] = hw_lw(ctx, r[v1], v0);
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  const bool same = r[v0] == r[a0];
  r[v0] = r[a3] - r[t1];
  hw_cycles(ctx, 1);  // est: the difference in the slot
  if (!same) HW_EXIT_TO(kSndSlotLookupNext);
  r[v0] = static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> 4);
  hw_cycles(ctx, 2);  // est: the shift and the return
  HW_RETURN();
  HW_END();
}

// Lookup, the step to the next slot.
HW_GAME(800729FC, kSndSlotLookupNone, HW_LEAF | HW_PIECE)
HW_BODY(func_800729FC) {
  HW_BEGIN(func_800729FC);
  r[a3] += kSlotSize;
  r[v0] = r[a3] < r[t0] ? 1u : 0u;
  r[v1] += kSlotSize;
  hw_cycles(ctx, 4);  // est: two sums, the compare, the branch
  if (r[v0] != 0) HW_EXIT_TO(kSndSlotLookupTest);
  HW_EXIT_TO(kSndSlotLookupNone);
  HW_END();
}

// Lookup, none found.
HW_GAME(80072A0C, kSndSlotChoice, HW_LEAF | HW_PIECE)
HW_BODY(func_80072A0C) {
  HW_BEGIN(func_80072A0C);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // est: the return and the result in its slot
  HW_RETURN();
  HW_END();
}

// Slot choice, set-up: a0 the entry, a1 the index, a2 the slot, a3 the work
// area, t0 -1, t1 the first slot.
HW_GAME(80072A14, kSndSlotChoiceTest, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_80072A14) {
  HW_BEGIN(func_80072A14);
  r[a1] = 0;
  load_work(ctx, v0);
  r[t0] = 0xFFFFFFFFu;
  r[a3] = r[v0];
  r[t1] = r[v0] + kSlots;
  r[a2] = r[t1];
  hw_cycles(ctx, 5);  // est: the index, the constant, the copies, the sum
  HW_FALL_INTO(kSndSlotChoiceTest);
  HW_END();
}

// Slot choice, one slot: free when it names no player or holds no entry.
HW_GAME(80072A30, kSndSlotChoiceFound, HW_LEAF | HW_PIECE)
HW_BODY(func_80072A30) {
  HW_BEGIN(func_80072A30);
  r[v1] = hw_lb(ctx, r[a2] + kSlPlayerIndex, v1);
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  if (r[v1] == r[t0]) HW_EXIT_TO(kSndSlotChoiceFound);
  r[v0] = hw_lh(ctx, r[a2] + kSlEntryIndex, v0);
  const bool free_slot = r[v0] == r[t0];
  r[v0] = r[v1] << 3;
  hw_cycles(ctx, 3);  // est: the compare, the shift in its slot, the jump
  if (free_slot) HW_EXIT_TO(kSndSlotChoiceFound);
  HW_EXIT_TO(kSndSlotChoiceRunning);
  HW_END();
}

// Slot choice, found: the index.
HW_GAME(80072A50, kSndSlotChoiceRunning, HW_LEAF | HW_PIECE)
HW_BODY(func_80072A50) {
  HW_BEGIN(func_80072A50);
  r[v0] = r[a1];
  hw_cycles(ctx, 2);  // est: the return and the result in its slot
  HW_RETURN();
  HW_END();
}

// Slot choice, a slot whose player has finished is free; when all ten are
// busy, the slot of the entry's class with the lowest priority strictly
// below the entry's, the lowest index among equals.
HW_GAME(80072A58, kSndPlayerChoice, HW_LEAF | HW_PIECE)
HW_BODY(func_80072A58) {
  HW_BEGIN(func_80072A58);
  r[v0] = r[v1] * kPlayerSize;
  r[v0] = hw_lhu(ctx, r[a3] + r[v0] + kRunningTracks, v0);
  hw_cycles(ctx, 7);  // est: the multiply in shifts and adds, the sum, the test and its delay slot
  if (r[v0] == 0) HW_EXIT_TO(kSndSlotChoiceFound);
  r[a1] += 1;
  r[v0] = static_cast<int32_t>(r[a1]) < static_cast<int32_t>(kSlotCount) ? 1u : 0u;
  r[a2] += kSlotSize;
  hw_cycles(ctx, 4);  // est: the increment, the compare, the step, the branch
  if (r[v0] != 0) HW_EXIT_TO(kSndSlotChoiceTest);
  r[a3] = 0xFFFFFFFFu;
  r[a1] = 0;
  r[a2] = r[t1];
  r[v0] = hw_lw(ctx, r[a0] + kEnFlags, v0);
  r[a0] = hw_lbu(ctx, r[a0] + kEnPriority, a0);
  r[t0] = (r[v0] >> 1) & 1u;
  hw_cycles(ctx, 5);  // est: the constant, the index, the copy, the shift and the mask
  do {
    r[v0] = hw_lw(ctx, r[a2] + kSlFlags, v0);
    r[v0] = (r[v0] >> 1) & 1u;
    hw_cycles(ctx, 4);  // est: the shift, the mask, the compare and its delay slot
    if (r[v0] == r[t0]) {
      r[v1] = hw_lbu(ctx, r[a2] + kSlPriority, v1);
      hw_cycles(ctx, 3);  // est: the compare, the branch and its delay slot
      if (static_cast<int32_t>(r[v1]) < static_cast<int32_t>(r[a0])) {
        r[a3] = r[a1];
        r[a0] = r[v1];
        hw_cycles(ctx, 2);  // est: the two copies
      }
    }
    r[a1] += 1;
    r[a2] += kSlotSize;
    hw_cycles(ctx, 4);  // est: the increment, the step, the compare and its branch
    HW_LOOP_SAFE_POINT();
  } while (static_cast<int32_t>(r[a1]) < static_cast<int32_t>(kSlotCount));
  r[v0] = r[a3];
  if (static_cast<int32_t>(r[a3]) < 0) r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 4);  // est: the copy, the test, the return and its slot
  HW_RETURN();
  HW_END();
}

// Player choice, set-up: a1 the index from 2, v1 its player.
HW_GAME(80072B08, kSndPlayerChoiceTest, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_80072B08) {
  HW_BEGIN(func_80072B08);
  load_work(ctx, v0);
  r[a1] = kFirstChosenPlayer;
  r[v1] = player_at(r[v0], kFirstChosenPlayer);
  hw_cycles(ctx, 2);  // est: the index and the sum
  HW_FALL_INTO(kSndPlayerChoiceTest);
  HW_END();
}

// Player choice, one player: an idle one is taken.
HW_GAME(80072B18, kSndPlayerChoiceFound, HW_LEAF | HW_PIECE)
HW_BODY(func_80072B18) {
  HW_BEGIN(func_80072B18);
  r[v0] = hw_lhu(ctx, r[v1] + kRunningTracks, v0);
  hw_cycles(ctx, 3);  // est: the test, its delay slot, the jump
  if (r[v0] == 0) HW_EXIT_TO(kSndPlayerChoiceFound);
  HW_EXIT_TO(kSndPlayerChoiceNext);
  HW_END();
}

// Player choice, found: the index.
HW_GAME(80072B28, kSndPlayerChoiceNext, HW_LEAF | HW_PIECE)
HW_BODY(func_80072B28) {
  HW_BEGIN(func_80072B28);
  r[v0] = r[a1];
  hw_cycles(ctx, 2);  // est: the return and the result in its slot
  HW_RETURN();
  HW_END();
}

// Player choice, the step; when players 2 to 11 are all busy, the first of
// the entry's class whose priority is not above the entry's.
HW_GAME(80072B30, kSndBindAndStart, HW_LEAF | HW_PIECE)
HW_BODY(func_80072B30) {
  HW_BEGIN(func_80072B30);
  r[a1] += 1;
  r[v0] = static_cast<int32_t>(r[a1]) < static_cast<int32_t>(kPlayerCount) ? 1u : 0u;
  r[v1] += kPlayerSize;
  hw_cycles(ctx, 4);  // est: the increment, the compare, the step, the branch
  if (r[v0] != 0) HW_EXIT_TO(kSndPlayerChoiceTest);
  r[a1] = kFirstChosenPlayer;
  r[v0] = hw_lw(ctx, r[a0] + kEnFlags, v0);
  load_work(ctx, v1);
  r[a3] = (r[v0] >> 1) & 1u;
  r[a2] = player_at(r[v1], kFirstChosenPlayer);
  hw_cycles(ctx, 4);  // est: the index, the shift, the mask, the sum
  do {
    r[v0] = hw_lbu(ctx, r[a2] + kKind, v0);
    hw_cycles(ctx, 3);  // est: the class test, the compare and its delay slot
    if (r[a3] != 0 ? r[v0] == 0 : r[v0] != 0) {
      r[v0] = hw_lbu(ctx, r[a0] + kEnPriority, v0);
      r[v1] = hw_lbu(ctx, r[a2] + kPlayerPriority, v1);
      hw_cycles(ctx, 3);  // est: the compare, the branch and its delay slot
      if (!(r[v0] < r[v1])) HW_EXIT_TO(kSndPlayerChoiceFound);
    }
    r[a1] += 1;
    r[a2] += kPlayerSize;
    hw_cycles(ctx, 4);  // est: the increment, the step, the compare and its branch
    HW_LOOP_SAFE_POINT();
  } while (static_cast<int32_t>(r[a1]) < static_cast<int32_t>(kPlayerCount));
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // est: the return and the result in its slot
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_sound_driver_slot_and_player_choice)
