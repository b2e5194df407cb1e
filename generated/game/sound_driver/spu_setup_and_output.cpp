// The driver's calls into the SPU library for the game's sound services:
// the one-time reverb set-up, the registration and release of an instrument
// bank slot, and the switch between stereo and mono output (every held
// voice's channel refreshed at once), each under the driver lock.
//
// Timing basis: the routines' described steps, estimated per stretch; loads
// timed by their helpers.
#include "generated/game/sound_driver/sound_driver_work_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_sound_driver_spu_setup_and_output)

namespace {
using namespace sound_work;
constexpr uint32_t kToneBankRows = 8;  // the table's rows before the next field of the work area
constexpr hw::Frame kModeFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kSetUpFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kBankFrame{24, {{ra, 16}}};
constexpr Locked kMonoLocked{kSndSetMonoInner, a0, false, 0xFFFFFFFFu, 0xFFFFFFFFu, false};
constexpr Locked kStereoLocked{kSndSetStereoInner, a0, false, 0xFFFFFFFFu, 0xFFFFFFFFu, false};
constexpr Locked kRegisterLocked{kSndRegisterToneBankInner, v1, true, 0xFFFFFFFFu, 0xFFFFFFFFu, false, a1};
constexpr Locked kReleaseLocked{kSndReleaseToneBankInner, v1, false, 0xFFFFFFFFu, 0xFFFFFFFFu, false, a0};

struct Mode {
  uint32_t library, flag, after_library, after_refresh;
};
constexpr Mode kMono{kSpuSetMonoOutput, 1, 0x800757A4u, 0x800757E8u};
constexpr Mode kStereo{kSpuSetStereoOutput, 0, 0x80075928u, 0x80075968u};
}  // namespace

// The output mode: the library's first, then the driver's flag, then each
// held voice's channel refreshed with its own pan (once per voice it holds).
#define SND_MODE_BODY(F, P)                                                           \
  HW_BODY(F) {                                                                        \
    HW_BEGIN(F);                                                                      \
    hw_frame_open(ctx, kModeFrame);                                                   \
    hw_cycles(ctx, 2); /* est: the call and its delay slot */                         \
    HW_CALL(0, (P).library);                                                          \
    hw_sb(ctx, load_work(ctx, v1) + kMonoOutput, (P).flag);                           \
    r[s0] = 0;                                                                        \
    hw_cycles(ctx, 3); /* est: the flag, the store, the counter */                    \
    while (static_cast<int32_t>(r[s0]) < static_cast<int32_t>(kVoiceCount)) {         \
      r[a0] = hw_lw(ctx, load_work(ctx, v0) + kVoices + kVoiceSize * r[s0] + kVoChannel, a0); \
      hw_cycles(ctx, 6); /* est: the multiply by 28, the sums, the test and its delay slot */ \
      if (r[a0] != 0) {                                                               \
        r[a1] = hw_lbu(ctx, r[a0] + kChPan, a1);                                      \
        hw_cycles(ctx, 2); /* est: the call and its delay slot */                     \
        HW_CALL(1, kSndSetChannelPan);                                                \
      }                                                                               \
      r[s0] += 1;                                                                     \
      hw_cycles(ctx, 3); /* est: the increment, the compare and its branch */         \
    }                                                                                 \
    hw_frame_close(ctx, kModeFrame);                                                  \
    hw_cycles(ctx, 1); /* est: the return */                                          \
    HW_RETURN();                                                                      \
    HW_END();                                                                         \
  }

HW_GAME(80075790, kSndSetMono, HW_NO_RESULT, hw_call(kSpuSetMonoOutput).with_args(0).returns_to(kMono.after_library),
        hw_call(kSndSetChannelPan).with_args(2).returns_to(kMono.after_refresh))
SND_MODE_BODY(func_80075790, kMono)

HW_GAME(8007580C, kSndSpuSetUp, HW_NO_RESULT, hw_call(kSndSetMonoInner).with_args(0).returns_to(0x80075840u))
SND_LOCKED_BODY(func_8007580C, kMonoLocked)

// The reverb set-up, inside the lock: off, output volume and depth 0, type
// n, its SPU RAM area cleared, on again; the library's results not looked at.
HW_GAME(80075870, kSndSetStereoInner, HW_NO_FLAGS, hw_call(kSpuReverbOff).with_args(0).returns_to(0x800758ACu),
        hw_call(kSetReverbDepth).with_args(2).returns_to(0x800758B8u),
        hw_call(kSpuReverbDepth).with_args(2).returns_to(0x800758C4u),
        hw_call(kSpuReverbType).with_args(1).returns_to(0x800758D0u),
        hw_call(kClearReverbWorkArea).with_args(1).returns_to(0x800758D8u),
        hw_call(kSpuReverbOn).with_args(0).returns_to(0x800758E0u))
HW_BODY(func_80075870) {
  HW_BEGIN(func_80075870);
  hw_frame_open(ctx, kSetUpFrame);
  r[s0] = r[a0];
  lock_raise(ctx, v1, v0);
  hw_cycles(ctx, 3);  // est: the copy, the call and its delay slot
  HW_CALL(0, kSpuReverbOff);
  r[a0] = 0;
  r[a1] = 0;
  hw_cycles(ctx, 4);  // est: the arguments, the call and its delay slot
  HW_CALL(1, kSetReverbDepth);
  r[a0] = 0;
  r[a1] = 0;
  hw_cycles(ctx, 4);  // est: the arguments, the call and its delay slot
  HW_CALL(2, kSpuReverbDepth);
  r[a0] = hw_sext16(r[s0]);
  hw_cycles(ctx, 4);  // est: the extension's pair, the call and its delay slot
  HW_CALL(3, kSpuReverbType);
  r[a0] = r[s0];
  hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
  HW_CALL(4, kClearReverbWorkArea);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(5, kSpuReverbOn);
  lock_lower(ctx, v1, v0);
  r[v0] = 0;
  hw_frame_close(ctx, kSetUpFrame);
  hw_cycles(ctx, 2);  // est: the result and the return
  HW_RETURN();
  HW_END();
}

HW_GAME(80075914, kSndSetStereo, HW_NO_RESULT,
        hw_call(kSpuSetStereoOutput).with_args(0).returns_to(kStereo.after_library),
        hw_call(kSndSetChannelPan).with_args(2).returns_to(kStereo.after_refresh))
SND_MODE_BODY(func_80075914, kStereo)

HW_GAME(8007598C, kSndSetTempo, HW_NO_RESULT, hw_call(kSndSetStereoInner).with_args(0).returns_to(0x800759C0u))
SND_LOCKED_BODY(func_8007598C, kStereoLocked)

// Registration: the row written before the library is asked (and kept when
// it refuses); a slot outside the table's eight rows writes no row.
HW_GAME(80075A74, kSndRegisterToneBank, HW_NO_FLAGS, hw_call(kSpuOpenBank).with_args(3).returns_to(0x80075AA0u))
HW_BODY(func_80075A74) {
  HW_BEGIN(func_80075A74);
  hw_frame_open(ctx, kBankFrame);
  r[a1] = hw_sext16(r[a1]);
  hw_cycles(ctx, 4);  // est: the extension's pair, the bound's compare and branch
  if (r[a1] < kToneBankRows) {
    r[v0] = load_work(ctx, v0) + kToneBanks + (r[a1] << 3);
    hw_sw(ctx, r[v0], r[a0]);
    hw_sw(ctx, r[v0] + 4, r[a2]);
    hw_cycles(ctx, 4);  // est: the shift, the sum, two stores
  }
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kSpuOpenBank);
  r[v0] = hw_sext16(r[v0]);
  hw_frame_close(ctx, kBankFrame);
  hw_cycles(ctx, 3);  // est: the extension's pair and the return
  HW_RETURN();
  HW_END();
}

HW_GAME(80075AB4, kSndReleaseToneBankInner, HW_NO_FLAGS,
        hw_call(kSndRegisterToneBankInner).with_args(3).returns_to(0x80075AECu))
SND_LOCKED_BODY(func_80075AB4, kRegisterLocked)

// Release: the row cleared (within the table), then the library's close.
HW_GAME(80075B20, kSndReleaseToneBank, HW_NO_FLAGS, hw_call(kSpuCloseBank).with_args(1).returns_to(0x80075B4Cu))
HW_BODY(func_80075B20) {
  HW_BEGIN(func_80075B20);
  hw_frame_open(ctx, kBankFrame);
  r[a0] = hw_sext16(r[a0]);
  hw_cycles(ctx, 4);  // est: the extension's pair, the bound's compare and branch
  if (r[a0] < kToneBankRows) {
    r[v0] = load_work(ctx, v0) + kToneBanks + (r[a0] << 3);
    hw_sw(ctx, r[v0], 0);
    hw_sw(ctx, r[v0] + 4, 0);
    hw_cycles(ctx, 4);  // est: the shift, the sum, two stores
  }
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kSpuCloseBank);
  hw_frame_close(ctx, kBankFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(80075B5C, kSndBankHeader, HW_NO_RESULT, hw_call(kSndReleaseToneBankInner).with_args(1).returns_to(0x80075B94u))
SND_LOCKED_BODY(func_80075B5C, kReleaseLocked)

HW_PART_END(game_sound_driver_spu_setup_and_output)
