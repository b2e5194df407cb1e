// Reverb attributes: a mode change with its preset, depth silencing, work
// area and master enable; the delay and feedback registers of the echo
// modes; depth alone; the refusals; the register writer's selection and the
// depth-only setter.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace spu_reverb_attributes_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kRegs = 0x80150000u;  // a register block in RAM stands in for the SPU's
constexpr uint32_t kOutLeft = kRegs + 0x184, kOutRight = kRegs + 0x186, kControl = kRegs + 0x1AA,
                   kConfig = kRegs + 0x1C0;
constexpr uint32_t kReverbStart = 0x800A58F4u, kReverbMode = 0x800A58FCu, kDepthLeft = 0x800A5900u,
                   kDepthRight = 0x800A5902u, kReverbDelay = 0x800A5904u, kReverbFeedback = 0x800A5908u,
                   kAreaStarts = 0x800A5EE8u, kPresets = 0x800A5F18u;
constexpr uint32_t kRequest = 0x80160000u;  // a ReverbSetRequest
constexpr uint32_t kUntouched = 0xEEEE;
constexpr uint32_t kLocalRecord = HwHarness::kStackTop - 136 + 16;  // the setter's own record

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/reverb_attributes"); }

uint32_t preset_mask(uint32_t mode) { return mode == 3 ? 0x80F0000Fu : mode == 7 ? 0x1u : 0u; }
uint32_t preset_value(uint32_t mode, uint32_t i) { return (mode << 12) | (i << 4) | 3; }
uint32_t area_start(uint32_t mode) { return 0xF000 - 0x800 * mode; }

struct Request {
  uint32_t mask, mode, left, right, delay, feedback;
};

void machine(HwHarness& h, uint32_t current_mode, uint32_t control) {
  h.write32(kSpuRegisterBasePtr, kRegs);
  for (uint32_t m = 0; m < 10; m++) {
    h.write32(kAreaStarts + 4 * m, area_start(m));
    h.write32(kPresets + 68 * m, preset_mask(m));
    for (uint32_t i = 0; i < 32; i++) h.write16(kPresets + 68 * m + 4 + 2 * i, preset_value(m, i));
  }
  for (uint32_t i = 0; i < 32; i++) h.write16(kConfig + 2 * i, kUntouched);
  h.write16(kControl, control);
  h.write16(kOutLeft, 0x1111);
  h.write16(kOutRight, 0x2222);
  h.write16(kDepthLeft, 0x1111);
  h.write16(kDepthRight, 0x2222);
  h.write32(kReverbMode, current_mode);
  h.write32(kReverbStart, 0xABCD);
  h.write32(kReverbDelay, 0x55);
  h.write32(kReverbFeedback, 0x66);
}

void request(HwHarness& h, const Request& q) {
  h.write32(kRequest + 0, q.mask);
  h.write32(kRequest + 4, q.mode);
  h.write16(kRequest + 8, q.left);
  h.write16(kRequest + 10, q.right);
  h.write32(kRequest + 12, q.delay);
  h.write32(kRequest + 16, q.feedback);
}

// The register values a preset gives after a delay or feedback change, by
// plain signed division.
std::array<uint32_t, 32> values(uint32_t mode, bool delay_set, int32_t d, bool feedback_set, int32_t f) {
  std::array<uint32_t, 32> v{};
  for (uint32_t i = 0; i < 32; i++) v[i] = preset_value(mode, i);
  if (delay_set) {
    const uint32_t big = static_cast<uint32_t>(d * 8192 / 127), small = static_cast<uint32_t>(d * 4096 / 127);
    v[10] = big - v[0];
    v[11] = small - v[1];
    v[12] = v[13] + small;
    v[16] = v[17] + small;
    v[26] = v[28] + small;
    v[27] = v[29] + small;
  }
  if (feedback_set) v[7] = static_cast<uint32_t>(f * 33024 / 127);
  for (uint32_t& x : v) x &= 0xFFFF;
  return v;
}

void expect_config(const HwHarness& h, const std::array<uint32_t, 32>& v, uint32_t mask) {
  for (uint32_t i = 0; i < 32; i++) {
    SCOPED_TRACE(i);
    const bool selected = mask == 0 || ((mask >> i) & 1) != 0;
    EXPECT_EQ(h.read16(kConfig + 2 * i), selected ? v[i] : kUntouched);
  }
}

struct Stubs {
  uint32_t overlap = 0, clear_result = 0;
  uint32_t control_at_clear = 0, reg0_at_clear = 0, depth_at_clear = 0;
};

void stub_callees(HwHarness& h, Stubs& s) {
  h.stub(kReverbAreaInUse, [&s](CPUState& cpu) { cpu.gpr[v0] = s.overlap; });
  h.stub(kClearReverbWorkArea, [&h, &s](CPUState& cpu) {
    s.control_at_clear = h.read16(kControl);
    s.reg0_at_clear = h.read16(kConfig);
    s.depth_at_clear = h.read16(kOutLeft);
    cpu.gpr[v0] = s.clear_result;
  });
  h.stub(kSpuWriteRegister, [&h](CPUState& cpu) {
    h.write16(kRegs + 2 * cpu.gpr[a0], cpu.gpr[a1]);
    cpu.gpr[v0] = kRegs + 2 * cpu.gpr[a0];
  });
}

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> t;
  for (const auto& c : run.calls) t.push_back(c.target);
  return t;
}

TEST(SpuReverbAttributes, ModeChange) {
  struct Case {
    const char* name;
    Request q;
    uint32_t control, clear_result;
    uint32_t delay_after, feedback_after;
    bool delay_set;
    int32_t d;
    bool cleared;
  } cases[] = {
      // Mask 0: the preset's own selection, depth 0 whatever the request says.
      {"mask 0, mode 3, master on", {0, 3, 0x1234, 0x5678, 50, 60}, 0xC0FF, 0, 0, 0, false, 0, false},
      {"mask 0, mode 3, master off", {0, 3, 0x1234, 0x5678, 50, 60}, 0x407F, 0, 0, 0, false, 0, false},
      {"mode 7 resets both to 127", {0x1, 7, 0, 0, 0, 0}, 0x0080, 0, 127, 127, false, 0, false},
      {"mode 8: feedback 0, delay 127", {0x7, 8, 0x1234, 0x5678, 0, 0}, 0x0080, 0, 127, 0, false, 0, false},
      {"mode 8 with a delay", {0x9, 8, 0, 0, 30, 0}, 0x0080, 0, 30, 0, true, 30, false},
      {"mode 0", {0x1, 0, 0, 0, 0, 0}, 0x0080, 0, 0, 0, false, 0, false},
      {"mode 0x107 clears the area", {0x1, 0x107, 0, 0, 0, 0}, 0x00C0, 0, 127, 127, false, 0, true},
      {"a failed clear is not reported", {0x1, 0x109, 0, 0, 0, 0}, 0x00C0, 0xFFFFFFFFu, 0, 0, false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    const uint32_t mode = c.q.mode & 0xFF;
    machine(h, 5, c.control);
    request(h, c.q);
    Stubs s;
    s.clear_result = c.clear_result;
    stub_callees(h, s);
    const HwRun run = h.call(kSetReverbAttributes, {kRequest});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(h.read32(kReverbMode), mode);
    EXPECT_EQ(h.read32(kReverbStart), area_start(mode));
    EXPECT_EQ(h.read32(kReverbDelay), c.delay_after);
    EXPECT_EQ(h.read32(kReverbFeedback), c.feedback_after);
    EXPECT_EQ(h.read16(kOutLeft), 0u);
    EXPECT_EQ(h.read16(kOutRight), 0u);
    EXPECT_EQ(h.read16(kDepthLeft), 0u);
    EXPECT_EQ(h.read16(kDepthRight), 0u);
    expect_config(h, values(mode, c.delay_set, c.d, false, 0), preset_mask(mode));
    // The work area's register written, the master enable as it was.
    EXPECT_EQ(h.read16(kRegs + 2 * 209), area_start(mode));
    EXPECT_EQ(h.read16(kControl), c.control);
    std::vector<uint32_t> expected = {kReverbAreaInUse, kWriteReverbRegisters};
    if (c.cleared) expected.push_back(kClearReverbWorkArea);
    expected.push_back(kSpuWriteRegister);
    ASSERT_EQ(targets(run), expected);
    EXPECT_EQ(run.calls[0].a[0], area_start(mode));
    EXPECT_EQ(run.calls[1].a[0], kLocalRecord);
    if (c.cleared) {
      EXPECT_EQ(run.calls[2].a[0], mode);
      // The preset is in, the master enable off and the depth 0 while it clears.
      EXPECT_EQ(s.reg0_at_clear, preset_value(mode, 0));
      EXPECT_EQ(s.control_at_clear, c.control & ~0x80u);
      EXPECT_EQ(s.depth_at_clear, 0u);
    }
    const auto& w = run.calls.back();
    EXPECT_EQ(w.a[0], 209u);
    EXPECT_EQ(w.a[1], area_start(mode));
    EXPECT_EQ(w.a[2], 0u);
  }
  HwHarness h(all());
  machine(h, 5, 0xC0FF);
  request(h, {0x1F, 0x108, 0x10, 0x20, 64, 99});
  Stubs s;
  stub_callees(h, s);
  const auto report = h.call_restarting(kSetReverbAttributes, {kRequest});
  EXPECT_GT(report.restarts, 0u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SpuReverbAttributes, DelayAndFeedbackInTheEchoModes) {
  struct Case {
    const char* name;
    uint32_t current_mode, mask;
    int32_t d, f;
    uint32_t written_mask;  // the writer's selection; 0 = no write
  } cases[] = {
      {"delay 127 in mode 7", 7, 0x8, 127, 0, 0x0C011C00u},
      {"delay 100 in mode 8", 8, 0x8, 100, 0, 0x0C011C00u},
      {"a negative delay truncates toward zero", 7, 0x8, -5, 0, 0x0C011C00u},
      {"delay and feedback 127 in mode 8", 8, 0x18, 100, 127, 0x0C011C80u},
      {"feedback 64 in mode 7", 7, 0x10, 0, 64, 0x80u},
      {"feedback in mode 5 is ignored", 5, 0x10, 0, 64, 0},
      {"delay in mode 6 is ignored", 6, 0x8, 64, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    machine(h, c.current_mode, 0xC0FF);
    request(h, {c.mask, 3, 0x1234, 0x5678, static_cast<uint32_t>(c.d), static_cast<uint32_t>(c.f)});
    Stubs s;
    stub_callees(h, s);
    const HwRun run = h.call(kSetReverbAttributes, {kRequest});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0u);
    const bool echo = c.written_mask != 0;
    const bool delay = echo && (c.mask & 0x8) != 0, feedback = echo && (c.mask & 0x10) != 0;
    EXPECT_EQ(h.read32(kReverbDelay), delay ? static_cast<uint32_t>(c.d) : 0x55u);
    EXPECT_EQ(h.read32(kReverbFeedback), feedback ? static_cast<uint32_t>(c.f) : 0x66u);
    if (echo) {
      ASSERT_EQ(targets(run), std::vector<uint32_t>{kWriteReverbRegisters});
      EXPECT_EQ(h.read32(kLocalRecord), c.written_mask);
      expect_config(h, values(c.current_mode, delay, c.d, feedback, c.f), c.written_mask);
    } else {
      EXPECT_TRUE(run.calls.empty());
      for (uint32_t i = 0; i < 32; i++) EXPECT_EQ(h.read16(kConfig + 2 * i), kUntouched) << i;
    }
    // Mode, work area, depth and master enable are left alone.
    EXPECT_EQ(h.read32(kReverbMode), c.current_mode);
    EXPECT_EQ(h.read32(kReverbStart), 0xABCDu);
    EXPECT_EQ(h.read16(kOutLeft), 0x1111u);
    EXPECT_EQ(h.read16(kControl), 0xC0FFu);
  }
}

TEST(SpuReverbAttributes, DepthAloneAndRefusals) {
  struct Case {
    const char* name;
    uint32_t mask, mode, overlap;
    uint32_t result, left, right;
    size_t calls;
  } cases[] = {
      {"both depths", 0x6, 0, 0, 0, 0x1234, 0x5678, 0},
      {"left only", 0x2, 0, 0, 0, 0x1234, 0x2222, 0},
      {"right only", 0x4, 0, 0, 0, 0x1111, 0x5678, 0},
      {"nothing selected", 0x20, 0, 0, 0, 0x1111, 0x2222, 0},
      {"mode 12", 0x7, 12, 0, 0xFFFFFFFFu, 0x1111, 0x2222, 0},
      {"mode 12 with the clear flag", 0x1, 0x10C, 0, 0xFFFFFFFFu, 0x1111, 0x2222, 0},
      {"mode 4 overlaps", 0x1F, 4, 1, 0xFFFFFFFFu, 0x1111, 0x2222, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    machine(h, 7, 0xC0FF);
    request(h, {c.mask, c.mode, 0x1234, 0x5678, 40, 50});
    Stubs s;
    s.overlap = c.overlap;
    stub_callees(h, s);
    const HwRun run = h.call(kSetReverbAttributes, {kRequest});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(h.read16(kOutLeft), c.left);
    EXPECT_EQ(h.read16(kDepthLeft), c.left);
    EXPECT_EQ(h.read16(kOutRight), c.right);
    EXPECT_EQ(h.read16(kDepthRight), c.right);
    EXPECT_EQ(run.calls.size(), c.calls);
    if (c.calls == 1) {
      EXPECT_EQ(run.calls[0].a[0], area_start(c.mode));
    }
    // Nothing else changed.
    EXPECT_EQ(h.read32(kReverbMode), 7u);
    EXPECT_EQ(h.read32(kReverbStart), 0xABCDu);
    EXPECT_EQ(h.read32(kReverbDelay), 0x55u);
    EXPECT_EQ(h.read32(kReverbFeedback), 0x66u);
    EXPECT_EQ(h.read16(kControl), 0xC0FFu);
    for (uint32_t i = 0; i < 32; i++) EXPECT_EQ(h.read16(kConfig + 2 * i), kUntouched) << i;
  }
}

TEST(SpuReverbAttributes, RegisterWriterSelection) {
  constexpr uint32_t kRecord = 0x80170000u;
  struct Case {
    const char* name;
    uint32_t mask;
  } cases[] = {{"mask 0: all 32", 0}, {"bits 0 and 31", 0x80000001u}, {"the echo's seven", 0x0C011C80u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all());
    machine(h, 0, 0);
    h.write32(kRecord, c.mask);
    std::array<uint32_t, 32> v{};
    for (uint32_t i = 0; i < 32; i++) {
      v[i] = 0x8000u + 0x101u * i;
      h.write16(kRecord + 4 + 2 * i, v[i]);
    }
    const HwRun run = h.call(kWriteReverbRegisters, {kRecord});
    ASSERT_TRUE(run.completed) << run.missing;
    expect_config(h, v, c.mask);
  }
}

TEST(SpuReverbAttributes, DepthOnlySetter) {
  struct Case {
    uint32_t mask, left, right;
  } cases[] = {{0, 0x1234, 0x5678}, {0x2, 0x1234, 0x2222}, {0x4, 0x1111, 0x5678}, {0x6, 0x1234, 0x5678},
               {0x19, 0x1111, 0x2222}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    HwHarness h(all());
    machine(h, 3, 0xC0FF);
    request(h, {c.mask, 9, 0x1234, 0x5678, 1, 1});
    const HwRun run = h.call(kSetReverbOutputVolume, {kRequest});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(h.read16(kOutLeft), c.left);
    EXPECT_EQ(h.read16(kDepthLeft), c.left);
    EXPECT_EQ(h.read16(kOutRight), c.right);
    EXPECT_EQ(h.read16(kDepthRight), c.right);
    EXPECT_EQ(h.read32(kReverbMode), 3u);
    EXPECT_EQ(h.read16(kConfig), kUntouched);
  }
}

}  // namespace spu_reverb_attributes_test
