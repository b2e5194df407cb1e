// Sound start and volume requests by sound id over a slot list: the first
// listed sequence slot whose data holds the id supplies the sound (slot and
// index), which the driver then starts or fades. Groups 32 and 48 are
// exclusive (a start stops the group's playing sounds first) and sound 115
// stops its own group before it starts. On top: the music request (it keeps
// the music volume and sets the started music's level, volume x 3584 / 127),
// the effect requests and the request through the two-entry slot list table.
//
// Timing basis: the described steps and the routines' frames, estimated per
// stretch; loads timed by their helpers and the divide by its own.
#include "generated/game/sound_requests/sound_area_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_requests_sound_start_requests)

namespace {
constexpr uint32_t kReference = 24;  // the sound reference in the frame: slot, index
constexpr uint32_t kExclusiveGroupA = 32, kExclusiveGroupB = 48, kSelfStoppingSound = 115;
constexpr uint32_t kMusicLevel = 3584, kEffectSlots = 4, kListTableEntries = 2;
constexpr uint32_t kListFormat = 0x8001041Cu;
constexpr hw::Frame kFindFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {s4, 32}, {ra, 36}}};
constexpr hw::Frame kStartFrame{56, {{s0, 32}, {s1, 36}, {s2, 40}, {s3, 44}, {ra, 48}}};
constexpr hw::Frame kVolumeFrame{48, {{s0, 32}, {s1, 36}, {s2, 40}, {ra, 44}}};
constexpr hw::Frame kMusicFrame{48, {{s0, 24}, {s1, 28}, {s2, 32}, {s3, 36}, {ra, 40}}};
constexpr hw::Frame kWrapperFrame{24, {{ra, 16}}};
constexpr hw::Frame kFifthFrame{32, {{ra, 24}}};
}  // namespace

// a0 the sound reference, a1 the id, a2 the list, a3 its count: 1 and the
// reference filled when found. s0 reference, s1 id, s2 list, s3 count, s4 index.
HW_GAME(80012A80, kStartSound, HW_NO_FLAGS, hw_call(kSndFindSoundId).with_args(2))
HW_BODY(func_80012A80) {
  HW_BEGIN(func_80012A80);
  hw_frame_open(ctx, kFindFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s2] = r[a2];
  r[s3] = r[a3];
  r[s4] = 0;
  hw_cycles(ctx, 7);  // est: five moves, the test, its branch
  while (static_cast<int32_t>(r[s4]) < static_cast<int32_t>(r[s3])) {
    r[a0] = hw_lw(ctx, r[s2] + 4 * r[s4], a0);
    r[a1] = r[s1];
    hw_cycles(ctx, 3);  // est: the index, the sum, the call's delay slot
    HW_CALL(0, kSndFindSoundId);
    hw_cycles(ctx, 2);  // est: the test, its branch
    if (static_cast<int32_t>(r[v0]) >= 0) {
      hw_sw(ctx, r[s0] + 0, hw_lw(ctx, r[s2] + 4 * r[s4], v1));
      hw_sw(ctx, r[s0] + 4, r[v0]);
      r[v0] = 1;
      hw_cycles(ctx, 5);  // est: the index, the sum, two stores, the result
      goto done;
    }
    r[s4] += 1;
    hw_cycles(ctx, 2);  // est: the increment, the compare
  }
  r[v0] = 0;
  hw_cycles(ctx, 1);  // est: the result
done:
  hw_frame_close(ctx, kFindFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 key, a1 id, a2 start flag, a3 list, stack: count. 0 when not found,
// else the driver's start result. s0 key, s1 id, s2 flag, s3 the group.
HW_GAME(80012B10, kSetSoundVolume, HW_NO_FLAGS,
        hw_call(kFindSound),
        hw_call(kSndEntryGroup).with_args(2),
        hw_call(kSndStopGroup).with_args(1),
        hw_call(kSndStopGroup).with_args(1),
        hw_call(kSndPlayRequest))
HW_BODY(func_80012B10) {
  HW_BEGIN(func_80012B10);
  hw_frame_open(ctx, kStartFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s2] = r[a2];
  r[a0] = r[sp] + kReference;
  r[a2] = r[a3];
  r[a3] = hw_lw(ctx, r[sp] + kStartFrame.size + 16, a3);
  hw_cycles(ctx, 6);  // est: three moves, the reference, the list, the call's delay slot
  HW_CALL(0, kFindSound);
  hw_cycles(ctx, 2);  // est: the test, its branch
  if (r[v0] == 0) goto done;
  r[a0] = hw_lw(ctx, r[sp] + kReference, a0);
  r[a1] = hw_lw(ctx, r[sp] + kReference + 4, a1);
  hw_cycles(ctx, 1);  // est: the call's delay slot
  HW_CALL(1, kSndEntryGroup);
  r[s3] = r[v0] & 0xFFFFu;
  hw_cycles(ctx, 4);  // est: the mask, two compares, the branch
  if (r[s3] == kExclusiveGroupA || r[s3] == kExclusiveGroupB) {
    r[a0] = r[s3];
    hw_cycles(ctx, 1);  // est: the argument
    HW_CALL(2, kSndStopGroup);
  }
  hw_cycles(ctx, 2);  // est: the compare, its branch
  if (r[s1] == kSelfStoppingSound) {
    r[a0] = r[s3];
    hw_cycles(ctx, 1);  // est: the argument
    HW_CALL(3, kSndStopGroup);
  }
  r[a0] = r[s0];
  r[a1] = hw_lw(ctx, r[sp] + kReference, a1);
  r[a2] = hw_lw(ctx, r[sp] + kReference + 4, a2);
  r[a3] = r[s2];
  hw_cycles(ctx, 3);  // est: two moves, the call's delay slot
  HW_CALL(4, kSndPlayRequest);
done:
  hw_frame_close(ctx, kStartFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 key, a1 id, a2 volume, a3 volume argument, stack: list, count. 0 when
// not found, else the driver's result. s0 key, s1 volume, s2 volume argument.
HW_GAME(80012BC4, kMusicRequest, HW_NO_FLAGS, hw_call(kFindSound), hw_call(kSndFadeRequest))
HW_BODY(func_80012BC4) {
  HW_BEGIN(func_80012BC4);
  hw_frame_open(ctx, kVolumeFrame);
  r[s0] = r[a0];
  r[s1] = r[a2];
  r[s2] = r[a3];
  r[a0] = r[sp] + kReference;
  r[a2] = hw_lw(ctx, r[sp] + kVolumeFrame.size + 16, a2);
  r[a3] = hw_lw(ctx, r[sp] + kVolumeFrame.size + 20, a3);
  hw_cycles(ctx, 5);  // est: three moves, the reference, the call's delay slot
  HW_CALL(0, kFindSound);
  hw_cycles(ctx, 2);  // est: the test, its branch
  if (r[v0] == 0) goto done;
  r[a0] = r[s0];
  r[a1] = hw_lw(ctx, r[sp] + kReference, a1);
  r[a2] = hw_lw(ctx, r[sp] + kReference + 4, a2);
  r[a3] = r[s1];
  hw_sw(ctx, r[sp] + 16, r[s2]);
  hw_cycles(ctx, 4);  // est: two moves, the store, the call's delay slot
  HW_CALL(1, kSndFadeRequest);
done:
  hw_frame_close(ctx, kVolumeFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 id, a1 volume, a2 start flag: the music volume kept, the music started
// (or left playing) and its level set. s0 id, s1 volume.
HW_GAME(80012C28, kMusicDefaultVolumeEntry, HW_NO_FLAGS, hw_call(kStartSound), hw_call(kSetSoundVolume))
HW_BODY(func_80012C28) {
  HW_BEGIN(func_80012C28);
  hw_frame_open(ctx, kMusicFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_sh(ctx, hw_lw(ctx, kSoundAreaPtr, v0) + sound_area::kMusicVolume, r[a1]);
  r[a1] = r[s0];
  r[a0] = 0;
  r[a3] = kMusicSlotList;
  hw_sw(ctx, r[sp] + 16, 1);
  hw_cycles(ctx, 9);  // est: two moves, the store, the arguments' halves, the count's store, the call's slot
  HW_CALL(0, kStartSound);
  hw_mult(ctx, r[s1], kMusicLevel);
  hw_div(ctx, hw_mflo(ctx), 127);
  r[a2] = hw_mflo(ctx);
  r[a0] = 0;
  r[a1] = r[s0];
  r[a3] = 1;
  hw_sw(ctx, r[sp] + 16, kMusicSlotList);
  hw_sw(ctx, r[sp] + 20, 1);
  hw_cycles(ctx, 8);  // est: the constants, the arguments, two stores, the call's delay slot
  HW_CALL(1, kSetSoundVolume);
  hw_frame_close(ctx, kMusicFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 id: the sound area pointer into v0, then on into the next.
HW_GAME(80012CD0, kMusicDefaultVolume, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_80012CD0) {
  HW_BEGIN(func_80012CD0);
  r[v0] = hw_lw(ctx, kSoundAreaPtr, v0);
  HW_FALL_INTO(kMusicDefaultVolume);
  HW_END();
}

// a0 id, v0 the sound area: the music again at the kept volume.
#define MUSIC_AT_KEPT_VOLUME(HEX, END, TARGET)                                              \
  HW_GAME(HEX, END, HW_NO_FLAGS, hw_call(TARGET).with_args(2))                             \
  HW_BODY(func_##HEX) {                                                                    \
    HW_BEGIN(func_##HEX);                                                                  \
    hw_frame_open(ctx, kWrapperFrame);                                                     \
    r[a1] = hw_lh(ctx, r[v0] + sound_area::kMusicVolume, a1);                              \
    hw_cycles(ctx, 1); /* est: the call's delay slot */                                    \
    HW_CALL(0, TARGET);                                                                    \
    hw_frame_close(ctx, kWrapperFrame);                                                    \
    hw_cycles(ctx, 1); /* est: the return */                                               \
    HW_RETURN();                                                                           \
    HW_END();                                                                              \
  }

MUSIC_AT_KEPT_VOLUME(80012CD4, 0x80012CF8u, kMusicRestart)  // ends at the word without code
MUSIC_AT_KEPT_VOLUME(80012CFC, kMusicRestart, kMusicKeep)

#undef MUSIC_AT_KEPT_VOLUME

// a0 id, a1 volume: the music request with start flag 0 (restart) or 1 (keep).
#define MUSIC_WITH_FLAG(HEX, END, FLAG)                                  \
  HW_GAME(HEX, END, HW_NO_FLAGS, hw_call(kMusicRequest).with_args(3))    \
  HW_BODY(func_##HEX) {                                                  \
    HW_BEGIN(func_##HEX);                                                \
    hw_frame_open(ctx, kWrapperFrame);                                   \
    r[a2] = (FLAG);                                                      \
    hw_cycles(ctx, 1); /* est: the flag in the call's delay slot */      \
    HW_CALL(0, kMusicRequest);                                           \
    hw_frame_close(ctx, kWrapperFrame);                                  \
    hw_cycles(ctx, 1); /* est: the return */                             \
    HW_RETURN();                                                         \
    HW_END();                                                            \
  }

MUSIC_WITH_FLAG(80012D20, kMusicKeep, 0)
MUSIC_WITH_FLAG(80012D40, kEffectRequest, 1)

#undef MUSIC_WITH_FLAG

// a0 id: an effect under key 0.
HW_GAME(80012D60, kEffectRequestKeyed, HW_NO_FLAGS, hw_call(kEffectRequestKeyed).with_args(2))
HW_BODY(func_80012D60) {
  HW_BEGIN(func_80012D60);
  hw_frame_open(ctx, kWrapperFrame);
  r[a1] = r[a0];
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: the arguments
  HW_CALL(0, kEffectRequestKeyed);
  hw_frame_close(ctx, kWrapperFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 key, a1 id: started from the effect slot list, start flag 0.
HW_GAME(80012D84, kStartListedSound, HW_NO_FLAGS, hw_call(kStartSound))
HW_BODY(func_80012D84) {
  HW_BEGIN(func_80012D84);
  hw_frame_open(ctx, kFifthFrame);
  r[a2] = 0;
  r[a3] = kEffectSlotList;
  hw_sw(ctx, r[sp] + 16, kEffectSlots);
  hw_cycles(ctx, 5);  // est: the constants, the store, the call's delay slot
  HW_CALL(0, kStartSound);
  hw_frame_close(ctx, kFifthFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// a0 the slot list number (0 or 1), a1 id: started from that list, flag 0;
// another number goes to the diagnostic print, whose 0 is returned.
HW_GAME(80012DB4, kListedSoundEntryA, HW_NO_FLAGS, hw_call(kDiagnosticPrint).with_args(3), hw_call(kStartSound))
HW_BODY(func_80012DB4) {
  HW_BEGIN(func_80012DB4);
  hw_frame_open(ctx, kFifthFrame);
  hw_cycles(ctx, 2);  // est: the compare, its branch
  if (r[a0] >= kListTableEntries) {
    r[a1] = r[a0];
    r[a0] = kListFormat;
    r[a2] = 1;
    hw_cycles(ctx, 4);  // est: the format's halves, the arguments
    HW_CALL(0, kDiagnosticPrint);
  } else {
    {
      const uint32_t entry = kSlotListTable + 8 * r[a0];
      r[a3] = hw_lw(ctx, entry, a3);
      hw_sw(ctx, r[sp] + 16, hw_lw(ctx, entry + 4, v0));
    }
    r[a0] = 0;
    r[a2] = 0;
    hw_cycles(ctx, 6);  // est: the entry's address, the store, two arguments, the call's delay slot
    HW_CALL(1, kStartSound);
  }
  hw_frame_close(ctx, kFifthFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_sound_requests_sound_start_requests)
