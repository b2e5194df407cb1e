#pragma once
// The shell's module player on the harness: the player's topic files with
// the SPU routines (the handlers rely on the voice volume routine keeping the
// t registers, so it runs as written rather than as a stub), the three
// handler tables and the period and wave tables the image's data would hold
// (the test's own values), and the SPU writes a run made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/bios/shell_music/shell_snd_channel.h"
#include "generated/bios/shell_music/shell_snd_module.h"
#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace shell_snd_fixture {

using namespace hw::regs;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwRun;
namespace ch = shell_snd_channel;
namespace md = shell_snd_module;

inline constexpr uint32_t kCells = 0x80120000u;  // a row of cells
inline constexpr uint32_t kKeyOnLow = 0x1F801D88u, kKeyOnHigh = 0x1F801D8Au;

inline std::vector<const HwFunction*> player(std::initializer_list<const char*> topics) {
  std::vector<const HwFunction*> f;
  for (const char* t : topics)
    for (const HwFunction* g : test_support::hw_part(std::string("bios/shell_music/") + t)) f.push_back(g);
  return f;
}

// The period table's entry i: falling from 1000 in steps of 2 (rows of 36 by finetune).
inline uint32_t period_entry(uint32_t i) { return 1000u - 2u * i; }
// The wave table's entry i (told apart from the ramp and the square).
inline uint32_t wave_entry(uint32_t i) { return 250u - 7u * i; }

inline void write_tables(HwHarness& h) {
  const uint32_t tick[15] = {kShellSndArpeggio,      kShellSndPortaUp,     kShellSndPortaDown,  kShellSndTonePorta,
                             kShellSndVibrato,       kShellSndSlideTonePorta, kShellSndSlideVibrato, kShellSndTremolo,
                             kShellSndPassAdvance,   kShellSndPassAdvance, kShellSndVolumeSlide, kShellSndPassAdvance,
                             kShellSndPassAdvance,   kShellSndPassAdvance, kShellSndExtended};
  for (uint32_t i = 0; i < 15; i++) h.write32(kShellSndEffectTable + 4 * i, tick[i]);
  const uint32_t row[13] = {kShellSndRowTonePorta, kShellSndRowVibrato, kShellSndRowNext,   kShellSndRowNext,
                            kShellSndRowTremolo,   kShellSndRowNext,    kShellSndRowSampleOffset, kShellSndRowNext,
                            kShellSndRowJump,      kShellSndRowVolume,  kShellSndRowBreak,  kShellSndRowExtended,
                            kShellSndRowSpeed};
  for (uint32_t i = 0; i < 13; i++) h.write32(kShellSndRowEffectTable + 4 * i, row[i]);
  const uint32_t ext[14] = {kShellSndRowFineDown,     kShellSndRowFineUp,      kShellSndRowNext,
                            kShellSndRowVibratoWave,  kShellSndRowFinetune,    kShellSndRowPatternLoop,
                            kShellSndRowTremoloWave,  kShellSndRowNext,        kShellSndRowNext,
                            kShellSndRowFineVolumeUp, kShellSndRowFineVolumeDown, kShellSndRowNext,
                            kShellSndRowNext,         kShellSndRowPatternDelay};
  for (uint32_t i = 0; i < 14; i++) h.write32(kShellSndExtendedEffectTable + 4 * i, ext[i]);
  for (uint32_t i = 0; i < 36 * 16 + 64; i++) h.write16(kShellSndPeriodTable + 2 * i, period_entry(i));
  for (uint32_t i = 0; i < 32; i++) h.write8(kShellSndWaveTable + i, wave_entry(i));
  h.write32(kShellSndVolumeScale, 0x10000u);  // levels pass unchanged
  h.write32(kShellSndPanEnable, 0);
}

// SPU pitch of period p: 7093789 / (2 p) Hz, 0x1000 at 44100 Hz.
inline uint32_t pitch(int32_t p) { return static_cast<uint32_t>(((7093789 / (2 * p)) << 12) / 44100) & 0xFFFFu; }

// A cell: sample number, period, effect, parameter.
inline void write_cell(HwHarness& h, uint32_t at, uint32_t sample, uint32_t period, uint32_t effect, uint32_t param) {
  h.write8(at, (sample & 0xF0u) | ((period >> 8) & 0xFu));
  h.write8(at + 1, period & 0xFFu);
  h.write8(at + 2, ((sample & 0xFu) << 4) | (effect & 0xFu));
  h.write8(at + 3, param);
}

struct Spu {
  uint32_t reg, value;
  bool operator==(const Spu&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Spu& s) {
  return o << std::hex << "{0x" << s.reg << ", 0x" << s.value << "}";
}
// The SPU register writes of a run (voice registers as 0x1F801C00 + 16 c + field).
inline std::vector<Spu> spu_writes(const HwRun& run) {
  std::vector<Spu> out;
  for (const auto& w : run.io_writes) {
    const uint32_t a = w.addr & 0x1FFFFFFFu;
    if (a >= 0x1F801C00u && a < 0x1F801E00u) out.push_back({a, w.width == 2 ? w.value & 0xFFFFu : w.value});
  }
  return out;
}
inline Spu pitch_write(uint32_t c, uint32_t value) { return {ch::voice(c) + ch::kVoicePitch, value}; }
inline std::vector<Spu> volume_writes(uint32_t c, uint32_t left, uint32_t right) {
  return {{ch::voice(c) + ch::kVoiceLeft, left & 0xFFFFu}, {ch::voice(c) + ch::kVoiceRight, right & 0xFFFFu}};
}

// The whole player: the tick, the row handlers, the effect pass, the SPU
// routines and the tempo.
inline constexpr uint32_t kOrder = 0x80130000u;  // the module's order table (its patterns follow)
inline constexpr uint32_t kChannels = 4;

inline std::vector<const HwFunction*> all() {
  return player({"player_tick", "row_effects", "per_tick_effects", "spu_access", "module_tempo"});
}

// A song of three positions (patterns 0, 1, 2; a fourth order byte 3), four
// channels of empty cells, at the last tick of row 0 of position 0 with speed
// 6; sample k starts at 0x100 + 0x10 k, finetune k % 3, volume 40 + k.
struct Player {
  HwHarness h{all()};
  Player() {
    write_tables(h);
    h.write32(kShellSndOrderTable, kOrder);
    for (uint32_t i = 0; i < 4; i++) h.write8(kOrder + i, i);
    h.write32(kShellSndSongLength, 3);
    h.write32(kShellSndChannelCountValue, kChannels);
    h.write32(kShellSndSpeed, 6);
    h.write32(kShellSndTickCount, 5);
    h.write32(kShellSndRow, 0);
    h.write32(kShellSndPattern, 0);
    h.write32(kShellSndOrderPos, 0);
    for (uint32_t a : {kShellSndJumpPending, kShellSndBreakPending, kShellSndLoopCount, kShellSndLoopRow}) h.write32(a, 0);
    h.write8(kShellSndPatternDelay, 0);
    for (uint32_t k = 0; k < 31; k++) {
      h.write16(kShellSndSamples + 4 * k + md::kSampleStart, 0x100 + 0x10 * k);
      h.write8(kShellSndSamples + 4 * k + md::kSampleFinetune, k % 3);
      h.write8(kShellSndSamples + 4 * k + md::kSampleVolume, 40 + k);
    }
    for (uint32_t c = 0; c < ch::kCount; c++)
      for (uint32_t f = 0; f < ch::kSize; f++) h.write8(ch::channel(c) + f, 0);
    for (uint32_t p = 0; p < 4; p++)
      for (uint32_t r = 0; r < 64; r++)
        for (uint32_t c = 0; c < kChannels; c++) cell(p, r, c, 0, 0, 0, 0);
  }
  static uint32_t cell_at(uint32_t pattern, uint32_t row, uint32_t c) {
    return kOrder + md::kPatternsFromOrder + 4 * ((pattern * 64 + row) * kChannels + c);
  }
  void cell(uint32_t pattern, uint32_t row, uint32_t c, uint32_t sample, uint32_t period, uint32_t effect,
            uint32_t param) {
    write_cell(h, cell_at(pattern, row, c), sample, period, effect, param);
  }
  HwRun tick() {
    const HwRun r = h.call(kShellSndTick);
    EXPECT_TRUE(r.completed) << r.missing;
    EXPECT_TRUE(r.kept.empty()) << r.kept.front();
    return r;
  }
  uint32_t g(uint32_t a) { return h.read32(a); }
  uint32_t f8(uint32_t c, uint32_t f) { return h.read8(ch::channel(c) + f); }
  uint32_t f16(uint32_t c, uint32_t f) { return h.read16(ch::channel(c) + f); }
};

inline bool made_call(const HwRun& run, uint32_t target) {
  for (const auto& c : run.calls)
    if (c.target == target) return true;
  return false;
}

}  // namespace shell_snd_fixture
