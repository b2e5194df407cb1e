#pragma once
// The shell's intro routine on the harness: the image data it reads (a cube
// for the logo, idle animation channels), every callee stubbed, the maths
// callees with the results their own routines give (8.24 products, the
// divide, the colour blend), a pass counter kept by the field wait, scripted
// answers of the CD-ROM queries, the events of each pass, and a way to end
// the intro after a number of passes (the finale's last count set in the
// last one's field wait).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "generated/bios/shell/shell_anim_channel.h"
#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace shell_intro_fixture {

using namespace hw::regs;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;
using test_support::HwStubCall;
namespace ch = shell_anim_channel;

constexpr uint32_t kDiscSeen = 0x80044DA4u, kCdStopped = 0x80044DA8u, kFinaleFrames = 0x80044DACu;
constexpr uint32_t kFinaleArmed = 0x80044DB0u, kAngleY = 0x80044DB4u, kAngleX = 0x80044DB8u;
constexpr uint32_t kSpinAccelZ = 0x80044DBCu, kSpinAccelY = 0x80044DC0u, kSpinAccelX = 0x80044DC4u;
constexpr uint32_t kColourDim = 0x80044DC8u, kColourLit = 0x80044DCCu, kColourBack = 0x80044DD0u;
constexpr uint32_t kRefreshRate = 0x80044DD8u, kSpinMode = 0x80044DDCu, kFrameCount = 0x80044DE0u;
constexpr uint32_t kOutlineAge = 0x80044DE4u, kOutlineCount = 0x80044DE8u, kFaceDepth = 0x80044DECu;
constexpr uint32_t kLogoPoints = 0x80044E04u, kOutlinePoints = 0x80044E44u;
constexpr uint32_t kLogoScale = 0x80043D1Cu, kAngleZ = 0x80043D20u;
constexpr uint32_t kSpinZ = 0x80043D24u, kSpinY = 0x80043D28u, kSpinX = 0x80043D2Cu;
constexpr uint32_t kNormals = 0x80043624u, kFaces = 0x8004366Cu, kVertices = 0x800436CCu;
constexpr uint32_t kGp0 = 0x1F801810u, kGp1 = 0x1F801814u;
constexpr uint32_t kOne = 0x01000000u;

inline uint32_t fx(double v) { return static_cast<uint32_t>(static_cast<int32_t>(v * kOne)); }
inline int32_t sg(uint32_t v) { return static_cast<int32_t>(v); }
inline uint32_t mul24(uint32_t a, uint32_t b) {
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(sg(a)) * sg(b)) >> 24);
}

// The intro on the harness with the image data it reads, the callees stubbed
// and a pass counter (the field waits so far).
struct Intro {
  uint32_t rate;
  HwHarness h;
  uint32_t pass = 0;
  std::vector<std::pair<uint32_t, std::string>> events;  // (pass, what)
  std::function<uint32_t(uint32_t)> stopped = [](uint32_t) { return 0u; };
  std::function<uint32_t(uint32_t)> accepted = [](uint32_t) { return 0u; };
  std::function<uint32_t(uint32_t)> state15 = [](uint32_t) { return 0u; };
  std::function<void(uint32_t, CPUState&)> on_field;  // at the end of each pass's field wait
  uint32_t end_after = 0;  // > 0: the finale's last count is set in pass end_after - 1
  std::vector<std::pair<int32_t, int32_t>> vertices_out;  // points at the vertex output
  uint32_t hull_count = 0;

  static HwHarnessOptions options(uint8_t region) {
    HwHarnessOptions o;
    o.rom_words[0xBFC7FF50u] = static_cast<uint32_t>(region) << 16;
    return o;
  }

  explicit Intro(uint8_t region = 'A')
      : rate(region == 0x45 ? 50u : 60u), h(test_support::hw_part("bios/shell/intro_sequence"), options(region)) {
    for (uint32_t k = 0; k < ch::kCount; k++)
      for (uint32_t f = 0; f < ch::kSize; f += 4) h.write32(ch::channel(k) + f, 0);  // all idle
    // A cube of half-size 0.5 at depth offsets, its faces and normals.
    const int32_t v[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                             {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    for (uint32_t i = 0; i < 8; i++)
      for (uint32_t j = 0; j < 3; j++) h.write32(kVertices + 12 * i + 4 * j, static_cast<uint32_t>(v[i][j] * 0x00800000));
    const uint32_t faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 4, 5}, {2, 3, 6, 7}, {0, 3, 4, 7}, {1, 2, 5, 6}};
    for (uint32_t f = 0; f < 6; f++)
      for (uint32_t c = 0; c < 4; c++) h.write32(kFaces + 16 * f + 4 * c, faces[f][c]);
    for (uint32_t i = 0; i < 18; i++) h.write32(kNormals + 4 * i, 0);
    h.write32(kLogoScale, kOne);
    h.write32(kColourDim, 0x7F000000u);  // byte +3 must survive the set-up
    stubs();
  }

  void note(const std::string& what) { events.push_back({pass, what}); }

  void stubs() {
    for (uint32_t t : {kShellBuildCosTable, kShellDisplaySetup, kShellMusicStart, kShellCdInit, kShellCdPoll,
                       kShellScreenClear})
      h.stub(t);
    h.stub(kShellA0Call3F, [this](CPUState& c) { note("A0 3F " + std::to_string(c.gpr[a0] & 0xFFFF)); });
    h.stub(kShellAnimPreset, [this](CPUState& c) { note("preset " + std::to_string(c.gpr[a0])); });
    h.stub(kShellMusicStop, [this](CPUState&) { note("music stop"); });
    h.stub(kShellSection2, [this](CPUState&) { note("section 2"); });
    h.stub(kShellSection2Repeat, [this](CPUState&) { note("section 2 repeat"); });
    h.stub(kShellSection3, [this](CPUState&) { note("section 3"); });
    h.stub(kShellSection4, [this](CPUState&) { note("section 4"); });
    h.stub(kShellConvexHull, [this](CPUState& c) {
      note("hull");
      c.gpr[v0] = hull_count;
    });
    h.stub(kShellCdFinished, [this](CPUState& c) { c.gpr[v0] = stopped(pass); });
    h.stub(kShellCdFound, [this](CPUState& c) { c.gpr[v0] = accepted(pass); });
    h.stub(kShellCdState15, [this](CPUState& c) { c.gpr[v0] = state15(pass); });
    h.stub(kShellFieldWait, [this](CPUState& c) {
      if (on_field) on_field(pass, c);
      if (end_after && pass + 1 == end_after) finish(c);
      pass++;
    });
    // The maths as their routines compute it: an identity rotation (its
    // arguments are checked from the calls), 8.24 products, the divide.
    h.stub(kShellRotationMatrix, [](CPUState& c) {
      for (uint32_t i = 0; i < 9; i++) c.write_word(c.gpr[a0] + 4 * i, i % 4 == 0 ? kOne : 0);
    });
    h.stub(kShellMatrixScale, [](CPUState& c) {
      for (uint32_t i = 0; i < 9; i++) c.write_word(c.gpr[a0] + 4 * i, mul24(c.read_word(c.gpr[a0] + 4 * i), c.gpr[a1]));
    });
    h.stub(kShellMatrixProduct, [](CPUState& c) {  // a2 = a1 x a0
      uint32_t out[9];
      for (uint32_t i = 0; i < 3; i++)
        for (uint32_t j = 0; j < 3; j++) {
          uint32_t s = 0;
          for (uint32_t k = 0; k < 3; k++)
            s += mul24(c.read_word(c.gpr[a1] + 12 * i + 4 * k), c.read_word(c.gpr[a0] + 12 * k + 4 * j));
          out[3 * i + j] = s;
        }
      for (uint32_t i = 0; i < 9; i++) c.write_word(c.gpr[a2] + 4 * i, out[i]);
    });
    h.stub(kShellMatrixVector, [](CPUState& c) {
      uint32_t out[3];
      for (uint32_t i = 0; i < 3; i++) {
        out[i] = 0;
        for (uint32_t k = 0; k < 3; k++) out[i] += mul24(c.read_word(c.gpr[a0] + 12 * i + 4 * k), c.read_word(c.gpr[a1] + 4 * k));
      }
      for (uint32_t i = 0; i < 3; i++) c.write_word(c.gpr[a2] + 4 * i, out[i]);
    });
    h.stub(kShellVectorDepth, [](CPUState& c) {
      uint32_t s = 0;
      for (uint32_t k = 0; k < 3; k++) s += mul24(c.read_word(c.gpr[a0] + 24 + 4 * k), c.read_word(c.gpr[a1] + 4 * k));
      c.gpr[v0] = s;
    });
    h.stub(kShellFixedDivide, [](CPUState& c) {
      c.gpr[v0] = static_cast<uint32_t>((static_cast<int64_t>(sg(c.gpr[a0])) * (1 << 24)) / sg(c.gpr[a1]));
    });
    h.stub(kShellColourBlend, [](CPUState& c) {
      const uint32_t sp_ = c.gpr[sp], k = c.read_word(sp_ + 28);
      for (uint32_t i = 0; i < 3; i++) {
        const uint32_t from = c.gpr[a1 + i], to = c.read_word(sp_ + 16 + 4 * i);
        c.write_byte(c.gpr[a0] + i, ((from * (256 - k) + to * k) >> 8) & 0xFF);
      }
    });
    h.stub(kShellVertexOutput, [this](CPUState& c) {
      vertices_out.push_back({sg(c.read_word(c.gpr[a0])), sg(c.read_word(c.gpr[a0] + 4))});
    });
  }

  // The finale's last count: the next pass ends the intro in its first step.
  void finish(CPUState& c) {
    c.write_word(kFinaleArmed, 1);
    c.write_word(kSpinMode, 1);
    c.write_word(kFinaleFrames, 4 * rate);
  }

  HwRun run() { return h.call(kShellIntro); }

  std::vector<std::string> at(uint32_t p) const {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (e.first == p) out.push_back(e.second);
    return out;
  }
};

inline std::vector<HwStubCall> calls_to(const HwRun& run, uint32_t target) {
  std::vector<HwStubCall> out;
  for (const auto& c : run.calls)
    if (c.target == target) out.push_back(c);
  return out;
}
inline std::vector<uint32_t> gp0_words(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& w : run.io_writes)
    if ((w.addr & 0x1FFFFFFFu) == kGp0) out.push_back(w.value);
  return out;
}
}  // namespace shell_intro_fixture
