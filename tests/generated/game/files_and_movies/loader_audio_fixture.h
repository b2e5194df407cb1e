#pragma once
// The loader's audio routines on the harness: the three topic files of CD
// audio tracks, XA streams and the audio monitor together (their end
// handling and starts call one another), the library calls stubbed, and
// positions encoded as the sector numbers themselves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace loader_audio_fixture {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

inline constexpr uint32_t kDescriptor = 0x80120000u, kResult = 0x80120100u;

inline std::vector<const HwFunction*> parts() {
  std::vector<const HwFunction*> f;
  for (const char* t : {"cd_audio_tracks", "xa_audio_streams", "audio_monitor"})
    for (const HwFunction* g : test_support::hw_part(std::string("game/files_and_movies/") + t)) f.push_back(g);
  return f;
}

inline std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& c : run.calls) out.push_back(c.target);
  return out;
}
inline const test_support::HwStubCall* find(const HwRun& run, uint32_t target) {
  for (const auto& c : run.calls)
    if (c.target == target) return &c;
  return nullptr;
}

// Sector numbers as the position conversions give them: the test's own
// encoding (a position word holds the sector number itself).
struct Audio {
  HwHarness h{parts()};
  uint32_t busy = 0;
  Audio() {
    h.stub(kLoaderBusy, [this](CPUState& c) { c.gpr[v0] = busy; });
    h.stub(kStreamPositionToSector, [this](CPUState& c) { c.gpr[v0] = h.read32(c.gpr[a0]) & 0xFFFFFFu; });
    h.stub(kStreamSectorToPosition, [this](CPUState& c) { h.write32(c.gpr[a1], c.gpr[a0]); });
    for (uint32_t t : {kAudioDriveVolume, kCdStreamSetDataHook, kStreamQueueAtPosition, kStreamQueueCommand,
                       kAudioStop, kAudioFadeOutSetup, kAudioSetVolume})
      h.stub(t);
    h.stub(kStreamCommandSyncCopy, 1);
    h.stub(kStreamCommandSync, 1);
    h.write16(kAudioVolume, 100);
  }
};

}  // namespace loader_audio_fixture
