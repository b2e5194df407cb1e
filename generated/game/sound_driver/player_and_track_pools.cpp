// The fixed pools of sequence players and tracks: the list primitives (two
// identical sets, one for players and one for tracks: push, unlink, the
// membership walk with its found return), the building of the free lists,
// the membership of the fixed lists, moving a player between free and in
// use, and attaching a track to a player and giving it back.
//
// Timing basis: the routines' described steps, estimated per stretch; loads
// timed by their helpers.
#include "generated/game/sound_driver/sound_driver_work_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_driver_player_and_track_pools)

namespace {
using namespace sound_work;
constexpr hw::Frame kQueryFrame{24, {{ra, 16}}};
constexpr hw::Frame kMoveFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kBuildFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kAttachFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};

constexpr Walk kPlayerWalk{kSndPlayerOnChainFound}, kTrackWalk{kSndTrackOnChainFound};

struct Build {
  uint32_t push, first, size, last;
};
constexpr Build kPlayerBuild{kSndPlayerPush, kPlayers, kPlayerSize, kPlayerCount - 1};
constexpr Build kTrackBuild{kSndTrackPush, kTracks, kTrackSize, kTrackCount - 1};

struct Move {
  uint32_t leave_test, leave_head, enter_test, enter_head;
};
constexpr Move kIntoUse{kSndPlayerIsFree, kFreePlayers, kSndPlayerIsActive, kActivePlayers};
constexpr Move kOutOfUse{kSndPlayerIsActive, kActivePlayers, kSndPlayerIsFree, kFreePlayers};

struct FixedList {
  uint32_t head, walk;
};
constexpr FixedList kActive{kActivePlayers, kSndPlayerOnChain}, kFree{kFreePlayers, kSndPlayerOnChain},
    kFreeTrackList{kFreeTracks, kSndTrackOnChain};

}  // namespace

#define SND_PUSH_BODY(F)   \
  HW_BODY(F) {             \
    HW_BEGIN(F);           \
    list_push(ctx);             \
    HW_RETURN();           \
    HW_END();              \
  }

#define SND_UNLINK_BODY(F) \
  HW_BODY(F) {             \
    HW_BEGIN(F);           \
    list_unlink(ctx);           \
    HW_RETURN();           \
    HW_END();              \
  }

// Building a free list: the head 0, then the records pushed from the last
// down to the first, so the first ends at the head; the work area re-read
// for every push.
#define SND_BUILD_BODY(F, P)                                                 \
  HW_BODY(F) {                                                               \
    HW_BEGIN(F);                                                             \
    hw_frame_open(ctx, kBuildFrame);                                         \
    r[s1] = r[a0];                                                           \
    hw_sw(ctx, r[a0], 0);                                                    \
    r[s0] = (P).last;                                                        \
    hw_cycles(ctx, 3);  /* est: the copy, the store, the counter */         \
    while (static_cast<int32_t>(r[s0]) >= 0) {                               \
      r[a0] = r[s1];                                                         \
      r[a1] = load_work(ctx, v0) + (P).first + (P).size * r[s0];             \
      hw_cycles(ctx, 8);  /* est: the multiply in shifts and adds, the sums, the call's pair */ \
      HW_CALL(0, (P).push);                                                  \
      r[s0] -= 1;                                                            \
      hw_cycles(ctx, 2);  /* est: the decrement and the branch */           \
    }                                                                        \
    hw_frame_close(ctx, kBuildFrame);                                        \
    hw_cycles(ctx, 1);  /* est: the return */                               \
    HW_RETURN();                                                             \
    HW_END();                                                                \
  }

// Membership of a fixed list: the walk from the head word's value.
#define SND_FIXED_BODY(F, P)                                                 \
  HW_BODY(F) {                                                               \
    HW_BEGIN(F);                                                             \
    hw_frame_open(ctx, kQueryFrame);                                         \
    r[a1] = r[a0];                                                           \
    r[a0] = hw_lw(ctx, load_work(ctx, v0) + (P).head, a0);                   \
    hw_cycles(ctx, 3);  /* est: the copy, the call and its delay slot */    \
    HW_CALL(0, (P).walk);                                                    \
    hw_frame_close(ctx, kQueryFrame);                                        \
    hw_cycles(ctx, 1);  /* est: the return */                               \
    HW_RETURN();                                                             \
    HW_END();                                                                \
  }

// Moving a player: unlinked from the list it leaves only when on it, pushed
// onto the other only when not on it already.
#define SND_MOVE_BODY(F, P)                                                  \
  HW_BODY(F) {                                                               \
    HW_BEGIN(F);                                                             \
    hw_frame_open(ctx, kMoveFrame);                                          \
    r[s0] = r[a0];                                                           \
    hw_cycles(ctx, 3);  /* est: the copy, the call and its delay slot */    \
    HW_CALL(0, (P).leave_test);                                              \
    hw_cycles(ctx, 3);  /* est: the constant, the compare and its delay slot */ \
    if (r[v0] == 1) {                                                        \
      r[a0] = load_work(ctx, a0) + (P).leave_head;                           \
      r[a1] = r[s0];                                                         \
      hw_cycles(ctx, 4);  /* est: the sum, the copy, the call's pair */     \
      HW_CALL(1, kSndPlayerUnlink);                                          \
    }                                                                        \
    r[a0] = r[s0];                                                           \
    hw_cycles(ctx, 3);  /* est: the argument, the call and its delay slot */ \
    HW_CALL(2, (P).enter_test);                                              \
    hw_cycles(ctx, 2);  /* est: the test and its delay slot */              \
    if (r[v0] == 0) {                                                        \
      r[a0] = load_work(ctx, a0) + (P).enter_head;                           \
      r[a1] = r[s0];                                                         \
      hw_cycles(ctx, 4);  /* est: the sum, the copy, the call's pair */     \
      HW_CALL(3, kSndPlayerPush);                                            \
    }                                                                        \
    hw_frame_close(ctx, kMoveFrame);                                         \
    hw_cycles(ctx, 1);  /* est: the return */                               \
    HW_RETURN();                                                             \
    HW_END();                                                                \
  }

HW_GAME(80073774, kSndPlayerUnlink, HW_LEAF | HW_NO_RESULT)
SND_PUSH_BODY(func_80073774)

HW_GAME(800737A0, kSndPlayerOnChain, HW_LEAF | HW_NO_RESULT)
SND_UNLINK_BODY(func_800737A0)

HW_GAME(80073818, kSndPlayerOnChainFound, HW_LEAF)
SND_WALK_BODY(func_80073818, kPlayerWalk)

HW_GAME(80073840, kSndBuildFreePlayers, HW_LEAF | HW_PIECE)
SND_FOUND_BODY(func_80073840)

HW_GAME(80073848, kSndPlayerIntoUse, HW_NO_RESULT, hw_call(kSndPlayerPush).with_args(2))
SND_BUILD_BODY(func_80073848, kPlayerBuild)

HW_GAME(800738A4, kSndPlayerOutOfUse, HW_NO_RESULT, hw_call(kSndPlayerIsFree).with_args(1),
        hw_call(kSndPlayerUnlink).with_args(2), hw_call(kSndPlayerIsActive).with_args(1),
        hw_call(kSndPlayerPush).with_args(2))
SND_MOVE_BODY(func_800738A4, kIntoUse)

HW_GAME(80073900, kSndPlayerIsActive, HW_NO_RESULT, hw_call(kSndPlayerIsActive).with_args(1),
        hw_call(kSndPlayerUnlink).with_args(2), hw_call(kSndPlayerIsFree).with_args(1),
        hw_call(kSndPlayerPush).with_args(2))
SND_MOVE_BODY(func_80073900, kOutOfUse)

HW_GAME(8007395C, kSndPlayerIsFree, HW_NO_FLAGS, hw_call(kSndPlayerOnChain).with_args(2))
SND_FIXED_BODY(func_8007395C, kActive)

HW_GAME(8007398C, kSndTrackPush, HW_NO_FLAGS, hw_call(kSndPlayerOnChain).with_args(2))
SND_FIXED_BODY(func_8007398C, kFree)

HW_GAME(800739BC, kSndTrackUnlink, HW_LEAF | HW_NO_RESULT)
SND_PUSH_BODY(func_800739BC)

HW_GAME(800739E8, kSndTrackOnChain, HW_LEAF | HW_NO_RESULT)
SND_UNLINK_BODY(func_800739E8)

HW_GAME(80073A60, kSndTrackOnChainFound, HW_LEAF)
SND_WALK_BODY(func_80073A60, kTrackWalk)

HW_GAME(80073A88, kSndBuildFreeTracks, HW_LEAF | HW_PIECE)
SND_FOUND_BODY(func_80073A88)

HW_GAME(80073A90, kSndTrackOnList, HW_NO_RESULT, hw_call(kSndTrackPush).with_args(2))
SND_BUILD_BODY(func_80073A90, kTrackBuild)

// Whether a track is on a chain: a plain call of the walk.
HW_GAME(80073AEC, kSndTrackIsFree, HW_NO_FLAGS, hw_call(kSndTrackOnChain).with_args(2))
HW_BODY(func_80073AEC) {
  HW_BEGIN(func_80073AEC);
  hw_frame_open(ctx, kQueryFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kSndTrackOnChain);
  hw_frame_close(ctx, kQueryFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(80073B0C, kSndTrackAttach, HW_NO_FLAGS, hw_call(kSndTrackOnChain).with_args(2))
SND_FIXED_BODY(func_80073B0C, kFreeTrackList)

// Attach: off the free list when on it, onto the player's list when not on
// it, then its player and the words +16, +20 and +24.
HW_GAME(80073B3C, kSndTrackDetach, HW_NO_RESULT, hw_call(kSndTrackIsFree).with_args(1),
        hw_call(kSndTrackUnlink).with_args(2), hw_call(kSndTrackOnList).with_args(2),
        hw_call(kSndTrackPush).with_args(2))
HW_BODY(func_80073B3C) {
  HW_BEGIN(func_80073B3C);
  hw_frame_open(ctx, kAttachFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[a0] = r[a1];
  hw_cycles(ctx, 5);  // est: the copies, the call and its delay slot
  HW_CALL(0, kSndTrackIsFree);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v0] == 1) {
    r[a0] = load_work(ctx, a0) + kFreeTracks;
    r[a1] = r[s1];
    hw_cycles(ctx, 4);  // est: the sum, the copy, the call's pair
    HW_CALL(1, kSndTrackUnlink);
  }
  r[a0] = hw_lw(ctx, r[s0] + kTrackList, a0);
  r[a1] = r[s1];
  hw_cycles(ctx, 3);  // est: the copy, the call and its delay slot
  HW_CALL(2, kSndTrackOnList);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] == 0) {
    r[a0] = r[s0] + kTrackList;
    r[a1] = r[s1];
    hw_cycles(ctx, 4);  // est: the sum, the copy, the call's pair
    HW_CALL(3, kSndTrackPush);
  }
  hw_sw(ctx, r[s1] + kTrPlayer, r[s0]);
  hw_sw(ctx, r[s1] + kTrStart, 0);
  hw_sw(ctx, r[s1] + kTrWord20, 0);
  hw_sw(ctx, r[s1] + kTrReadPtr, 0);
  hw_cycles(ctx, 4);  // est: four stores
  hw_frame_close(ctx, kAttachFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Detach: off the player's list when on it, onto the free list when not on
// it, then the words +8, +16, +20 and +24 cleared in that order.
HW_GAME(80073BB4, kSndReadHeaderFields, HW_NO_RESULT, hw_call(kSndTrackOnList).with_args(2),
        hw_call(kSndTrackUnlink).with_args(2), hw_call(kSndTrackIsFree).with_args(1),
        hw_call(kSndTrackPush).with_args(2))
HW_BODY(func_80073BB4) {
  HW_BEGIN(func_80073BB4);
  hw_frame_open(ctx, kAttachFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[a0] = hw_lw(ctx, r[a0] + kTrackList, a0);
  hw_cycles(ctx, 4);  // est: the copies, the call and its delay slot
  HW_CALL(0, kSndTrackOnList);
  hw_cycles(ctx, 3);  // est: the constant, the compare and its delay slot
  if (r[v0] == 1) {
    r[a0] = r[s0] + kTrackList;
    r[a1] = r[s1];
    hw_cycles(ctx, 4);  // est: the sum, the copy, the call's pair
    HW_CALL(1, kSndTrackUnlink);
  }
  r[a0] = r[s1];
  hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
  HW_CALL(2, kSndTrackIsFree);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] == 0) {
    r[a0] = load_work(ctx, a0) + kFreeTracks;
    r[a1] = r[s1];
    hw_cycles(ctx, 4);  // est: the sum, the copy, the call's pair
    HW_CALL(3, kSndTrackPush);
  }
  hw_sw(ctx, r[s1] + kTrPlayer, 0);
  hw_sw(ctx, r[s1] + kTrStart, 0);
  hw_sw(ctx, r[s1] + kTrWord20, 0);
  hw_sw(ctx, r[s1] + kTrReadPtr, 0);
  hw_cycles(ctx, 4);  // est: four stores
  hw_frame_close(ctx, kAttachFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_sound_driver_player_and_track_pools)
