// The locked wrappers of the sequence operations: open, pause, resume,
// release of a player's voices, release of all voices, start (rewind) and
// stop, each around its one internal operation.
//
// Timing basis: the wrappers' described steps, estimated per stretch; loads
// timed by their helpers.
#include "generated/game/sound_driver/sound_driver_work_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_driver_locked_wrappers)

namespace {
using namespace sound_work;
constexpr uint32_t kOpenReturn = 0x80074138u;  // the open's named return address
constexpr Locked kOpen{kSndPlayerStopAndSetUp, v1, true, 0xFFFFFFFFu, 0xFFFFFFFFu, true};
constexpr Locked kPause{kSndPlayerPauseInner, v1, true, 0xFFFFFFFFu, 0xFFFFFFFFu, false};
constexpr Locked kResume{kSndPlayerResumeInner, v1, true, 0xFFFFFFFFu, 0xFFFFFFFFu, false};
constexpr Locked kReleaseVoices{kSndReleasePlayerVoices, v1, false, 0xFFFFFFFFu, 0xFFFFFFFFu, false};
constexpr Locked kReleaseAll{kSndReleaseAllVoicesInner, v1, false, 0xFFFFFFFFu, 0xFFFFFFFFu, false};
constexpr Locked kStart{kSndPlayerStartInner, v1, true, 0xFFFFFFFFu, 0xFFFFFFFFu, false};
constexpr Locked kSilence{kSndPlayerSilenceInner, v1, true, 0xFFFFFFFFu, 0xFFFFFFFFu, false};
}  // namespace

HW_GAME(80074100, kSndPlayerPauseInner, HW_NO_FLAGS, hw_call(kSndPlayerStopAndSetUp).returns_to(kOpenReturn))
SND_LOCKED_BODY(func_80074100, kOpen)

HW_GAME(800741D8, kSndPlayerResumeInner, HW_NO_FLAGS, hw_call(kSndPlayerPauseInner).with_args(1))
SND_LOCKED_BODY(func_800741D8, kPause)

HW_GAME(80074298, kSndReleasePlayerVoices, HW_NO_FLAGS, hw_call(kSndPlayerResumeInner).with_args(1))
SND_LOCKED_BODY(func_80074298, kResume)

HW_GAME(8007435C, kSndReleaseAllVoicesInner, HW_NO_RESULT, hw_call(kSndReleasePlayerVoices).with_args(1))
SND_LOCKED_BODY(func_8007435C, kReleaseVoices)

HW_GAME(80074434, kSndTrackRewind, HW_NO_RESULT, hw_call(kSndReleaseAllVoicesInner).with_args(0))
SND_LOCKED_BODY(func_80074434, kReleaseAll)

HW_GAME(80074578, kSndChannelReset, HW_NO_FLAGS, hw_call(kSndPlayerStartInner).with_args(1))
SND_LOCKED_BODY(func_80074578, kStart)

HW_GAME(80074674, kSndReadVarLen, HW_NO_FLAGS, hw_call(kSndPlayerSilenceInner).with_args(1))
SND_LOCKED_BODY(func_80074674, kSilence)

HW_PART_END(game_sound_driver_locked_wrappers)
