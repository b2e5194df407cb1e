// The shell's intro routine: the set-up's order and the refresh rate from
// the ROM's region byte, the finale's timing from the pass that accepts the
// disc, the disc state's edge actions, the interrupt state it leaves, and
// restarts at every safe point of a pass that computes and draws an outline.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/generated/bios/shell/shell_intro_fixture.h"

namespace intro_sequence_test {

using namespace shell_intro_fixture;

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
