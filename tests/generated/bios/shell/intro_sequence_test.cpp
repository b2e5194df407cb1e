// The shell's intro routine with every callee stubbed: the set-up's order and
// the refresh rate from the ROM's region byte, the finale's timing from the
// pass that accepts the disc, the disc state's edge actions, the animation
// channels' step, and the logo: the opening's matrix, the spin and its wrap,
// the projection with perspective, the face depths, order and colours, and
// the outline. The maths callees are stubbed with the results their own
// routines give (8.24 products, the divide, the colour blend), so the points,
// depths and colours the intro sends can be checked.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "generated/bios/shell/shell_anim_channel.h"
#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace intro_sequence_test {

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

uint32_t fx(double v) { return static_cast<uint32_t>(static_cast<int32_t>(v * kOne)); }
int32_t sg(uint32_t v) { return static_cast<int32_t>(v); }
uint32_t mul24(uint32_t a, uint32_t b) {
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

std::vector<HwStubCall> calls_to(const HwRun& run, uint32_t target) {
  std::vector<HwStubCall> out;
  for (const auto& c : run.calls)
    if (c.target == target) out.push_back(c);
  return out;
}
std::vector<uint32_t> gp0_words(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& w : run.io_writes)
    if ((w.addr & 0x1FFFFFFFu) == kGp0) out.push_back(w.value);
  return out;
}

TEST(ShellIntro, SetUpTakesTheRateFromTheRegionByteAndEndsAtTheFinalesLastCount) {
  struct Case {
    uint8_t region;
    uint32_t rate, pal, step;
  } cases[] = {{0x45, 50, 1, 0x147AE1u}, {0xC5, 60, 0, 0x111111u}, {0x65, 60, 0, 0x111111u}, {0x00, 60, 0, 0x111111u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "region byte " << int(c.region));
    Intro in(c.region);
    in.h.write32(kFinaleArmed, 1);
    in.h.write32(kSpinMode, 1);
    in.h.write32(kFinaleFrames, 4 * c.rate);  // the first pass ends it
    const HwRun run = in.run();
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_TRUE(run.kept.empty());
    std::vector<uint32_t> order;
    for (const auto& call : run.calls) order.push_back(call.target);
    EXPECT_EQ(order, (std::vector<uint32_t>{kShellA0Call3F, kShellBuildCosTable, kShellAnimPreset, kShellDisplaySetup,
                                            kShellMusicStart, kShellCdInit, kShellMusicStop}));
    EXPECT_EQ(run.calls[0].a[0], 0x80043504u);
    EXPECT_EQ(run.calls[2].a[0], 0u);
    EXPECT_EQ(run.calls[3].a[0], c.pal);
    EXPECT_EQ(in.h.read32(kRefreshRate), c.rate);
    EXPECT_EQ(in.h.read32(kShellFrameStep), c.step);
    EXPECT_EQ(in.h.read32(kColourDim), 0x7F000000u);  // red, green, blue cleared; byte +3 kept
    EXPECT_EQ(in.h.read32(kColourLit), 0x7F000000u);
    EXPECT_EQ(in.h.read32(kColourBack), 0x7F000000u);
    EXPECT_EQ(in.h.read32(kFinaleFrames), 4 * c.rate + 1);
    bool display_on = false;
    for (const auto& w : run.io_writes) display_on |= (w.addr & 0x1FFFFFFFu) == kGp1 && w.value == 0x03000000u;
    EXPECT_TRUE(display_on);
    EXPECT_TRUE(gp0_words(run).empty());  // no pass drew
  }
}

TEST(ShellIntro, FinaleRunsFourSecondsFromThePassAfterTheAcceptance) {
  struct Case {
    uint8_t region;
    uint32_t accepted_in;  // the pass whose disc state first accepts the disc
    uint32_t finale0;      // the finale's pass 0
  } cases[] = {{'A', 0, 61}, {0x45, 0, 51}, {0x45, 70, 71}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "accepted in pass " << c.accepted_in << ", region " << int(c.region));
    Intro in(c.region);
    const uint32_t R = in.rate;
    in.accepted = [&](uint32_t p) { return p >= c.accepted_in ? 1u : 0u; };
    in.hull_count = 0;
    const HwRun run = in.run();
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0u);
    // It returns in the first step of pass finale0 + 4R: that many field waits.
    EXPECT_EQ(in.pass, c.finale0 + 4 * R);
    EXPECT_EQ(in.at(0).front(), "A0 3F 13572");  // 0x80043504, the set-up's
    EXPECT_EQ(in.at(0)[1], "preset 0");
    EXPECT_EQ(in.at(c.accepted_in).back(), "A0 3F 13704");  // 0x80043588
    const auto second = calls_to(run, kShellA0Call3F);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[1].a[1], kShellEntry);
    EXPECT_EQ(in.at(c.finale0).front(), "preset 1");
    EXPECT_EQ(in.at(c.finale0 + R), (std::vector<std::string>{"section 3", "preset 3"}));
    EXPECT_EQ(in.at(c.finale0 + 2 * R), (std::vector<std::string>{"preset 4"}));
    EXPECT_TRUE(in.at(c.finale0 + 3 * R).empty());
    EXPECT_EQ(in.at(c.finale0 + 4 * R), (std::vector<std::string>{"music stop"}));
    // The outline: one second and a field in, then every five seconds.
    std::vector<uint32_t> hulls;
    for (size_t i = 0; i < in.events.size(); i++)
      if (in.events[i].second == "hull") {
        hulls.push_back(in.events[i].first);
        ASSERT_LT(i + 1, in.events.size());
        EXPECT_EQ(in.events[i + 1].second, "section 2 repeat");
      }
    std::vector<uint32_t> want_hulls;
    for (uint32_t p = R + 1; p < c.finale0 + 4 * R; p += 5 * R) want_hulls.push_back(p);
    EXPECT_EQ(hulls, want_hulls);
    EXPECT_EQ(in.h.read32(kSpinAccelX), 2503u);
    EXPECT_EQ(in.h.read32(kSpinAccelY), 2503u);
    EXPECT_EQ(in.h.read32(kSpinAccelZ), 2503u);
    EXPECT_EQ(in.h.read32(kDiscSeen), 1u);
    EXPECT_EQ(in.h.read32(kFinaleArmed), 1u);
    EXPECT_EQ(in.h.read32(kFinaleFrames), 4 * R + 1);
    EXPECT_EQ(in.h.read32(kFrameCount), in.pass);  // not counted in the pass that ends
    const auto hull = calls_to(run, kShellConvexHull);
    ASSERT_FALSE(hull.empty());
    EXPECT_EQ(hull[0].a[0], kLogoPoints);
    EXPECT_EQ(hull[0].a[1], 8u);
  }
}

TEST(ShellIntro, DiscStateActsOnEachChangeOfTheStoppedQuery) {
  struct Case {
    const char* name;
    std::vector<uint32_t> stopped, accepted, state15;  // per pass
    std::vector<std::vector<std::string>> events;     // per pass, from pass 0
    uint32_t seen, armed;
  } cases[] = {
      {"gives up and stays so", {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0},
       {{"A0 3F 13572", "preset 0", "section 4", "preset 2"}, {}, {}, {}}, 0, 0},
      {"stops, runs, stops", {1, 1, 0, 0, 1}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0},
       {{"A0 3F 13572", "preset 0", "section 4", "preset 2"}, {}, {"section 2", "preset 0"}, {}, {"section 4", "preset 2"}},
       0, 0},
      {"state 15 is seen but never arms", {0, 0, 0}, {0, 1, 1}, {0, 1, 0},
       {{"A0 3F 13572", "preset 0"}, {}, {}}, 1, 0},
      {"stops as the disc is found: the acceptance a pass later", {0, 1, 1, 1}, {0, 1, 1, 1}, {0, 0, 0, 0},
       {{"A0 3F 13572", "preset 0"}, {"section 4", "preset 2"}, {"A0 3F 13704"}, {}}, 1, 1},
      {"found, then stopped and running again", {0, 1, 0}, {1, 0, 0}, {0, 0, 0},
       {{"A0 3F 13572", "preset 0", "A0 3F 13704"}, {"section 4", "preset 2"}, {"section 2", "preset 0"}}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Intro in;
    const uint32_t n = static_cast<uint32_t>(c.stopped.size());
    in.stopped = [&](uint32_t p) { return c.stopped[p]; };
    in.accepted = [&](uint32_t p) { return c.accepted[p]; };
    in.state15 = [&](uint32_t p) { return c.state15[p]; };
    uint32_t seen = 0, armed = 0;
    in.on_field = [&](uint32_t p, CPUState& cpu) {
      if (p + 1 == n) seen = cpu.read_word(kDiscSeen), armed = cpu.read_word(kFinaleArmed);
    };
    in.end_after = n;
    const HwRun run = in.run();
    ASSERT_TRUE(run.completed) << run.missing;
    for (uint32_t p = 0; p < n; p++) EXPECT_EQ(in.at(p), c.events[p]) << "pass " << p;
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(armed, c.armed);
    // Each stop writes the image's word to the expansion-2 port.
    size_t stops = 0, port = 0;
    for (const auto& e : in.events) stops += e.second == "section 4";
    for (const auto& w : run.io_writes) port += (w.addr & 0x1FFFFFFFu) == 0x1F802084u && w.value == 0x8004352Cu;
    EXPECT_EQ(port, stops);
  }
}

TEST(ShellIntro, ChannelsBlendTheirVariablesAndEndAtTheTarget) {
  constexpr uint32_t kVar = 0x80100000u;  // channel k drives kVar + 16k
  struct Channel {
    uint32_t start, target, progress, step, kind;
    uint32_t value0, progress0, step0;  // after pass 0
    uint32_t value1, progress1, step1;  // after pass 1
  } chans[] = {
      // coarse: k = 128 gives 150
      {100, 200, 0x00800000u, 0x10000u, 0, 150, 0x00810000u, 0x10000u, 150, 0x00820000u, 0x10000u},
      // one field short of 1.0: blended, then exactly the target, then idle
      {0, 1000, 0x00FFFFFFu, 0x111111u, 1, 996, kOne, 0x111111u, 1000, kOne, 0},
      // precise: exact where the coarse products wrap
      {0, 0x40000000u, 0x00800000u, 1, 2, 0x20000000u, 0x00800001u, 1, 0x20000040u, 0x00800002u, 1},
      // a colour: the blend gets the bytes and k
      {0x001E140Au, 0x00827864u, 0, 0x00400000u, 3, 0x001E140Au, 0x00400000u, 0x00400000u, 0x00372D20u, 0x00800000u,
       0x00400000u},
      // another kind: only the progress moves
      {5, 6, 0x00900000u, 0x00800000u, 7, 0xAAAAAAAAu, kOne, 0x00800000u, 0xAAAAAAAAu, kOne, 0},
      // idle
      {5, 6, 0x00300000u, 0, 0, 0xAAAAAAAAu, 0x00300000u, 0, 0xAAAAAAAAu, 0x00300000u, 0},
      // at 1.0 already: the target once, then idle
      {0x12345678u, 0x7654321u, kOne, 0x1000u, 2, 0x7654321u, kOne, 0, 0x7654321u, kOne, 0},
  };
  Intro in;
  for (uint32_t k = 0; k < 7; k++) {
    const Channel& c = chans[k];
    const uint32_t b = ch::channel(k);
    in.h.write32(b + ch::kStart, c.start);
    in.h.write32(b + ch::kTarget, c.target);
    in.h.write32(b + ch::kVariable, kVar + 16 * k);
    in.h.write32(b + ch::kProgress, c.progress);
    in.h.write32(b + ch::kStep, c.step);
    in.h.write32(b + ch::kKind, c.kind);
    in.h.write32(kVar + 16 * k, 0xAAAAAAAAu);
  }
  struct Seen {
    uint32_t value, progress, step;
  } seen[2][7];
  in.on_field = [&](uint32_t p, CPUState& cpu) {
    for (uint32_t k = 0; k < 7 && p < 2; k++)
      seen[p][k] = {cpu.read_word(kVar + 16 * k), cpu.read_word(ch::channel(k) + ch::kProgress),
                    cpu.read_word(ch::channel(k) + ch::kStep)};
  };
  in.end_after = 2;
  const HwRun run = in.run();
  ASSERT_TRUE(run.completed) << run.missing;
  for (uint32_t k = 0; k < 7; k++) {
    SCOPED_TRACE(testing::Message() << "channel " << k);
    const Channel& c = chans[k];
    const uint32_t value0 = c.kind == 3 ? c.value0 | 0xAA000000u : c.value0;
    const uint32_t value1 = c.kind == 3 ? c.value1 | 0xAA000000u : c.value1;
    EXPECT_EQ(seen[0][k].value, value0);
    EXPECT_EQ(seen[0][k].progress, c.progress0);
    EXPECT_EQ(seen[0][k].step, c.step0);
    EXPECT_EQ(seen[1][k].value, value1);
    EXPECT_EQ(seen[1][k].progress, c.progress1);
    EXPECT_EQ(seen[1][k].step, c.step1);
  }
  // The colour channel's blend calls: a0 its variable, the bytes and k.
  std::vector<HwStubCall> blends;
  for (const auto& call : calls_to(run, kShellColourBlend))
    if (call.a[0] == kVar + 48) blends.push_back(call);
  ASSERT_EQ(blends.size(), 2u);
  for (uint32_t p = 0; p < 2; p++) {
    EXPECT_EQ(blends[p].a[1], 10u);
    EXPECT_EQ(blends[p].a[2], 20u);
    EXPECT_EQ(blends[p].a[3], 30u);
    EXPECT_EQ(blends[p].stack[0], 100u);
    EXPECT_EQ(blends[p].stack[1], 120u);
    EXPECT_EQ(blends[p].stack[2], 130u);
    EXPECT_EQ(blends[p].stack[3], p * 0x40u);
  }
}

TEST(ShellIntro, OpeningTurnsAndShrinksAFlatFaceDrawnInTheLitColour) {
  Intro in;  // 60 Hz
  in.h.write32(kColourDim, 0);
  in.on_field = [](uint32_t p, CPUState& cpu) {
    if (p == 0) cpu.write_word(kColourLit, 0x00405060u);  // the set-up made it black; the faces follow the wait
  };
  in.end_after = 3;
  const HwRun run = in.run();
  ASSERT_TRUE(run.completed) << run.missing;
  const auto rot = calls_to(run, kShellRotationMatrix);
  const auto scale = calls_to(run, kShellMatrixScale);
  ASSERT_EQ(rot.size(), 3u);
  ASSERT_EQ(scale.size(), 3u);
  for (uint32_t p = 0; p < 3; p++) {
    SCOPED_TRACE(p);
    const uint32_t t = (p << 24) / 60;
    EXPECT_EQ(scale[p].a[1], t + mul24(kOne - t, 0x01947AE1u));
    EXPECT_EQ(rot[p].a[1], 2048u - ((3u * ((p * 256u) / 60u)) & 0xFFFFFFu));
    EXPECT_EQ(rot[p].a[2], 2u);
    EXPECT_EQ(rot[p].a[0], scale[p].a[0]);
  }
  EXPECT_EQ(scale[0].a[1], 0x01947AE1u);
  EXPECT_EQ(rot[0].a[1], 2048u);
  // The points are the scaled vertices' x and y; only face 0 is drawn.
  const uint32_t s = scale[2].a[1];
  for (uint32_t i = 0; i < 8; i++) {
    EXPECT_EQ(in.h.read32(kLogoPoints + 8 * i), mul24(s, in.h.read32(kVertices + 12 * i))) << i;
    EXPECT_EQ(in.h.read32(kLogoPoints + 8 * i + 4), mul24(s, in.h.read32(kVertices + 12 * i + 4))) << i;
  }
  EXPECT_EQ(in.h.read32(kFaceDepth), kOne);
  for (uint32_t f = 1; f < 6; f++) EXPECT_EQ(in.h.read32(kFaceDepth + 4 * f), 0xFF000000u) << f;
  const std::vector<uint32_t> gp0 = gp0_words(run);
  ASSERT_EQ(gp0.size(), 3u);
  for (uint32_t w : gp0) EXPECT_EQ(w, 0x28405060u);  // lit exactly (k = 256): 0x00BBGGRR
  const auto blends = calls_to(run, kShellColourBlend);
  ASSERT_EQ(blends.size(), 3u);
  EXPECT_EQ(blends[1].stack[3], 256u);
  EXPECT_EQ(blends[1].stack[0], 0x60u);
  // Corners c0, c1, c3, c2 of face 0 (vertices 0, 1, 3, 2), three passes.
  ASSERT_EQ(in.vertices_out.size(), 12u);
  const uint32_t order[4] = {0, 1, 2, 3};
  const uint32_t corner[4] = {0, 1, 2, 3};  // face 0 is {0, 1, 3, 2}: c0, c1, c3, c2 = 0, 1, 2, 3
  for (uint32_t k = 0; k < 4; k++) {
    const uint32_t vtx = corner[order[k]];
    EXPECT_EQ(in.vertices_out[8 + k].first, sg(in.h.read32(kLogoPoints + 8 * vtx))) << k;
    EXPECT_EQ(in.vertices_out[8 + k].second, sg(in.h.read32(kLogoPoints + 8 * vtx + 4))) << k;
  }
}

TEST(ShellIntro, SpinComposesTheMatrixIntegratesAndWrapsTheAngles) {
  struct Case {
    uint32_t angle, speed, accel;
    uint32_t angle_after, speed_after;
  };
  const Case x{0x00FFFFF0u, 0x15u, 7u, 5u, 0x1Cu};            // past one turn: 5
  const Case y{5u, 0xFFFFFFF8u, 0u, 0x00FFFFFDu, 0xFFFFFFF8u};  // below 0: one turn less 3
  const Case z{0x00123456u, 0x10u, 0xFFFFFFFFu, 0x00123466u, 0xFu};
  Intro in;
  in.h.write32(kSpinMode, 1);
  in.h.write32(kFrameCount, 200);  // spinning, no outline
  in.h.write32(kAngleX, x.angle), in.h.write32(kSpinX, x.speed), in.h.write32(kSpinAccelX, x.accel);
  in.h.write32(kAngleY, y.angle), in.h.write32(kSpinY, y.speed), in.h.write32(kSpinAccelY, y.accel);
  in.h.write32(kAngleZ, z.angle), in.h.write32(kSpinZ, z.speed), in.h.write32(kSpinAccelZ, z.accel);
  in.h.write32(kLogoScale, 0x00C00000u);
  in.end_after = 1;
  const HwRun run = in.run();
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(in.h.read32(kAngleX), x.angle_after);
  EXPECT_EQ(in.h.read32(kAngleY), y.angle_after);
  EXPECT_EQ(in.h.read32(kAngleZ), z.angle_after);
  EXPECT_EQ(in.h.read32(kSpinX), x.speed_after);
  EXPECT_EQ(in.h.read32(kSpinY), y.speed_after);
  EXPECT_EQ(in.h.read32(kSpinZ), z.speed_after);
  // The matrix from the angles as they were: z, then x (axis 0), y (axis 1),
  // each product into the logo matrix, then the scale.
  std::vector<uint32_t> order;
  for (const auto& c : run.calls)
    if (c.target == kShellRotationMatrix || c.target == kShellMatrixProduct || c.target == kShellMatrixScale)
      order.push_back(c.target);
  EXPECT_EQ(order, (std::vector<uint32_t>{kShellRotationMatrix, kShellRotationMatrix, kShellMatrixProduct,
                                          kShellRotationMatrix, kShellMatrixProduct, kShellMatrixScale}));
  const auto rot = calls_to(run, kShellRotationMatrix);
  const auto prod = calls_to(run, kShellMatrixProduct);
  const auto scale = calls_to(run, kShellMatrixScale);
  EXPECT_EQ(rot[0].a[1], z.angle >> 13);
  EXPECT_EQ(rot[0].a[2], 2u);
  EXPECT_EQ(rot[1].a[1], x.angle >> 13);
  EXPECT_EQ(rot[1].a[2], 0u);
  EXPECT_EQ(rot[2].a[1], static_cast<uint32_t>(sg(y.angle) >> 13));
  EXPECT_EQ(rot[2].a[2], 1u);
  const uint32_t m = rot[0].a[0], second = rot[1].a[0];
  EXPECT_EQ(second, m - 64);  // sp+32 and sp+96
  for (const auto& p : prod) {
    EXPECT_EQ(p.a[0], m);
    EXPECT_EQ(p.a[1], second);
    EXPECT_EQ(p.a[2], m);
  }
  EXPECT_EQ(scale[0].a[0], m);
  EXPECT_EQ(scale[0].a[1], 0x00C00000u);
}

TEST(ShellIntro, PerspectiveDepthsAndFacesInOrderOfDepth) {
  Intro in;
  in.h.write32(kSpinMode, 1);
  in.h.write32(kFrameCount, 200);
  // Vertex 0 at turned z = 1.0, vertex 1 at z = 0, the rest at z = -1.0.
  const int32_t verts[8][3] = {{1, 2, 2}, {2, -1, 0}, {1, 1, -2}, {-1, 1, -2}, {1, -1, -2}, {-1, -1, -2}, {3, 3, -2}, {-3, 3, -2}};
  for (uint32_t i = 0; i < 8; i++)
    for (uint32_t j = 0; j < 3; j++) in.h.write32(kVertices + 12 * i + 4 * j, static_cast<uint32_t>(verts[i][j] * 0x00800000));
  // Normals' z are the depths with an identity matrix.
  const double depth[6] = {0.5, -0.25, 0.75, 0.0, 0.1, 0.9};
  for (uint32_t f = 0; f < 6; f++) in.h.write32(kNormals + 12 * f + 8, fx(depth[f]));
  in.on_field = [](uint32_t, CPUState& cpu) { cpu.write_word(kColourLit, 0x00FFFFFFu); };  // the set-up made it black
  in.end_after = 1;
  const HwRun run = in.run();
  ASSERT_TRUE(run.completed) << run.missing;
  // f = 12 / (13 - z): 1.0 at z = 1.0, 12/13 at z = 0.
  const auto div = calls_to(run, kShellFixedDivide);
  ASSERT_EQ(div.size(), 8u);
  EXPECT_EQ(div[0].a[0], 0x0C000000u);
  EXPECT_EQ(div[0].a[1], 0x0C000000u);
  EXPECT_EQ(div[1].a[1], 0x0D000000u);
  EXPECT_EQ(in.h.read32(kLogoPoints), fx(0.5));
  EXPECT_EQ(in.h.read32(kLogoPoints + 4), fx(1.0));
  const uint32_t f12_13 = static_cast<uint32_t>((static_cast<int64_t>(12) << 24) / 13);
  EXPECT_EQ(in.h.read32(kLogoPoints + 8), mul24(f12_13, fx(1.0)));
  EXPECT_EQ(in.h.read32(kLogoPoints + 12), mul24(f12_13, fx(-0.5)));
  for (uint32_t f = 0; f < 6; f++) EXPECT_EQ(in.h.read32(kFaceDepth + 4 * f), fx(depth[f])) << f;
  // Faces with positive depth, nearest (smallest) first: 4, 0, 2, 5.
  const auto blends = calls_to(run, kShellColourBlend);
  std::vector<uint32_t> ks;
  for (const auto& b : blends) ks.push_back(b.stack[3]);
  EXPECT_EQ(ks, (std::vector<uint32_t>{fx(0.1) >> 16, fx(0.5) >> 16, fx(0.75) >> 16, fx(0.9) >> 16}));
  const std::vector<uint32_t> gp0 = gp0_words(run);
  ASSERT_EQ(gp0.size(), 4u);
  for (uint32_t i = 0; i < 4; i++) {
    const uint32_t k = ks[i], g = (0xFF * k) >> 8;
    EXPECT_EQ(gp0[i], 0x28000000u | g << 16 | g << 8 | g) << i;
  }
  // Each face's corners c0, c1, c3, c2.
  const uint32_t faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 4, 5}, {2, 3, 6, 7}, {0, 3, 4, 7}, {1, 2, 5, 6}};
  const uint32_t drawn[4] = {4, 0, 2, 5};
  ASSERT_EQ(in.vertices_out.size(), 16u);
  for (uint32_t i = 0; i < 4; i++)
    for (uint32_t k = 0; k < 4; k++) {
      const uint32_t vtx = faces[drawn[i]][k == 2 ? 3 : k == 3 ? 2 : k];
      EXPECT_EQ(in.vertices_out[4 * i + k].first, sg(in.h.read32(kLogoPoints + 8 * vtx))) << i << " " << k;
      EXPECT_EQ(in.vertices_out[4 * i + k].second, sg(in.h.read32(kLogoPoints + 8 * vtx + 4))) << i << " " << k;
    }
}

TEST(ShellIntro, OutlineGrowsFadesToTheBackColourAndEndsAfterFortyOneFields) {
  struct Case {
    uint32_t rate_region, age, count;
    uint32_t k, scale;  // the blend's weight and the points' scale
    bool last;
  } cases[] = {
      {'A', 0, 3, 0, kOne, false},
      {'A', 20, 5, 128, 0x01600000u, false},
      {'A', 40, 8, 256, 0x01C00000u, true},  // exactly the back colour
      {0x45, 40, 4, 307, 0x01E66666u, true},  // at 50 Hz the blend overshoots
      {'A', 0, 0, 0, 0, false},              // none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "age " << c.age << ", count " << c.count);
    Intro in(static_cast<uint8_t>(c.rate_region));
    in.h.write32(kSpinMode, 1);
    in.h.write32(kFrameCount, 200);
    in.h.write32(kOutlineAge, c.age);
    in.h.write32(kOutlineCount, c.count);
    for (uint32_t i = 0; i < 8; i++) {
      in.h.write32(kOutlinePoints + 8 * i, static_cast<uint32_t>((static_cast<int32_t>(i) - 3) * 0x00400000));
      in.h.write32(kOutlinePoints + 8 * i + 4, static_cast<uint32_t>(0x00100000 * static_cast<int32_t>(i + 1)));
    }
    in.on_field = [](uint32_t, CPUState& cpu) {
      cpu.write_word(kColourLit, 0x00C08040u);
      cpu.write_word(kColourBack, 0x00102030u);
    };
    in.end_after = 1;
    const HwRun run = in.run();
    ASSERT_TRUE(run.completed) << run.missing;
    const std::vector<uint32_t> gp0 = gp0_words(run);
    if (c.count == 0) {
      for (uint32_t w : gp0) EXPECT_NE(w & 0xFF000000u, 0x48000000u);
      EXPECT_EQ(in.h.read32(kOutlineAge), 0u);
      continue;
    }
    EXPECT_EQ(in.h.read32(kOutlineAge), c.age + 1);
    EXPECT_EQ(in.h.read32(kOutlineCount), c.last ? 0u : c.count);
    const auto blend = calls_to(run, kShellColourBlend)[0];
    EXPECT_EQ(blend.stack[3], c.k);
    EXPECT_EQ(blend.a[1], 0x40u);  // lit red
    EXPECT_EQ(blend.stack[0], 0x30u);  // back red
    uint32_t colour = 0;
    for (uint32_t i = 0; i < 3; i++) {
      const uint32_t from = (0x00C08040u >> (8 * i)) & 0xFF, to = (0x00102030u >> (8 * i)) & 0xFF;
      colour |= (((from * (256 - c.k) + to * c.k) >> 8) & 0xFF) << (8 * i);
    }
    ASSERT_GE(gp0.size(), 2u);
    EXPECT_EQ(gp0[0], 0x48000000u | colour);
    if (c.k == 256) {
      EXPECT_EQ(colour, 0x00102030u);
    }
    EXPECT_EQ(gp0[1], 0x50005000u);  // the terminator after the vertices
    // The vertices: the scaled hull points, then the first again.
    ASSERT_GE(in.vertices_out.size(), c.count + 1);
    for (uint32_t i = 0; i <= c.count; i++) {
      const uint32_t j = i == c.count ? 0 : i;
      EXPECT_EQ(static_cast<uint32_t>(in.vertices_out[i].first), mul24(c.scale, in.h.read32(kOutlinePoints + 8 * j))) << i;
      EXPECT_EQ(static_cast<uint32_t>(in.vertices_out[i].second), mul24(c.scale, in.h.read32(kOutlinePoints + 8 * j + 4)))
          << i;
    }
  }
}

TEST(ShellIntro, EntryInterruptStateDecidesTheLeave) {
  // Entered with interrupts on, the routine leaves them off; entered with
  // them off, it turns them on before it returns.
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    Intro in;
    in.h.cpu().cop0[12] = on ? 0x401u : 0x400u;
    in.h.write32(kFinaleArmed, 1);
    in.h.write32(kSpinMode, 1);
    in.h.write32(kFinaleFrames, 240);
    const HwRun run = in.run();
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.cpu.cop0[12] & 1u, on ? 0u : 1u);
  }
}

TEST(ShellIntro, RestartsEndTheSame) {
  Intro in;
  in.h.write32(kSpinMode, 1);
  in.h.write32(kFrameCount, 61);  // the outline is computed in this pass and drawn
  in.h.write32(kFinaleArmed, 1);
  in.h.write32(kFinaleFrames, 239);  // one full pass, then the end
  in.hull_count = 4;
  const auto report = in.h.call_restarting(kShellIntro);
  EXPECT_GT(report.restarts, 100u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace intro_sequence_test
