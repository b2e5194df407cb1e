// The voice attribute setter: every attribute of the selected voices in its
// order (the note's pitch over the raw one, the single envelope fields over
// the raw words), the volume modes through the game's tables, the envelope
// field limits and modes, the base-note table, the closing delay; and the
// envelope level read.
#include <gtest/gtest.h>

#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace voice_attributes_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kRegs = 0x80150000u;  // a register block in RAM stands in for the SPU's
constexpr uint32_t kSpu = 0x1F801C00u;
constexpr uint32_t kReq = 0x80140000u;
constexpr uint32_t kLeftTable = 0x80011DA4u, kRightTable = 0x80011DC4u;
constexpr uint32_t kLeftCase = 0x8008C8BCu, kRightCase = 0x8008C99Cu;  // case j at + 8j
constexpr uint32_t kNoteReturn = 0x8008C844u, kStartReturn = 0x8008CA34u, kLoopReturn = 0x8008CA54u;
constexpr uint32_t kFrameSp = HwHarness::kStackTop - 56;

// Request fields.
enum : uint32_t {
  kVoices = 0, kMask = 4, kLeft = 8, kRight = 10, kLeftMode = 12, kRightMode = 14, kPitch = 20, kNote = 22,
  kBaseNote = 24, kStart = 28, kLoop = 32, kAttackMode = 36, kSustainMode = 40, kReleaseMode = 44, kAttack = 48,
  kDecay = 50, kSustain = 52, kRelease = 54, kSustainLevel = 56, kEnv1 = 58, kEnv2 = 60
};

std::vector<const HwFunction*> all() { return test_support::hw_part("game/spu_library/voice_attributes"); }

uint32_t reg(uint32_t voice, uint32_t off) { return kRegs + 16 * voice + off; }

// The tables as the game has them (reversed: entry k leads to case 6 - k),
// the register block in RAM filled with a pattern, the base notes at their
// start-up value, a cleared request and the two callees stubbed: the pitch
// conversion answers 0x0A00 + its call count.
struct Setter {
  HwHarness h{all()};
  uint32_t pitches = 0;
  explicit Setter(bool reversed = false, uint32_t base = kRegs) {
    for (uint32_t k = 0; k < 7; k++) {
      const uint32_t j = reversed ? 6 - k : k;
      h.write32(kLeftTable + 4 * k, kLeftCase + 8 * j);
      h.write32(kRightTable + 4 * k, kRightCase + 8 * j);
    }
    h.write32(kSpuRegisterBasePtr, base);
    for (uint32_t a = 0; a < 24 * 16; a += 2) h.write16(kRegs + a, 0xEE00 | a);
    for (uint32_t v = 0; v < 24; v++) h.write16(kSpuBaseNotes + 2 * v, 0xC000);
    for (uint32_t a = 0; a < 64; a += 4) h.write32(kReq + a, 0);
    h.stub(kNoteToPitch, [this](CPUState& c) { c.gpr[v0] = 0x0A00 + ++pitches; });
    h.stub(kSpuWriteAddress, [](CPUState& c) { c.gpr[v0] = c.gpr[a1]; });
  }
  HwRun run(uint32_t voices, uint32_t mask) {
    h.write32(kReq + kVoices, voices);
    h.write32(kReq + kMask, mask);
    HwRun r = h.call(kSetVoiceAttributes, {kReq});
    EXPECT_TRUE(r.completed) << r.missing;
    EXPECT_TRUE(r.kept.empty()) << r.kept[0];
    EXPECT_EQ(r.reg(v0), 0u);
    return r;
  }
};

// Every field of a request with mask 0 (all attributes).
void full_request(HwHarness& h) {
  h.write16(kReq + kLeft, 0x1234);  // a sweep: 4660 is limited to 127
  h.write16(kReq + kLeftMode, 3);
  h.write16(kReq + kRight, 0xFFFB);  // a sweep: -5 is limited to 0
  h.write16(kReq + kRightMode, 7);
  h.write16(kReq + kPitch, 0x1111);
  h.write16(kReq + kNote, 0x3C20);
  h.write16(kReq + kBaseNote, 0x4810);
  h.write32(kReq + kStart, 0x1000);
  h.write32(kReq + kLoop, 0x2000);
  h.write32(kReq + kAttackMode, 5);
  h.write32(kReq + kSustainMode, 7);
  h.write32(kReq + kReleaseMode, 7);
  h.write16(kReq + kAttack, 200);
  h.write16(kReq + kDecay, 20);
  h.write16(kReq + kSustain, 50);
  h.write16(kReq + kRelease, 40);
  h.write16(kReq + kSustainLevel, 9);
  h.write16(kReq + kEnv1, 0xAAAA);
  h.write16(kReq + kEnv2, 0x5555);
}

TEST(SpuVoiceAttributes, EveryAttributeOfTheSelectedVoices) {
  Setter s;
  full_request(s.h);
  const HwRun run = s.run(0xFF800020u, 0);  // voices 5 and 23; bits 24-31 are ignored
  for (uint32_t v : {5u, 23u}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(s.h.read16(reg(v, 0)), 0xA07Fu);
    EXPECT_EQ(s.h.read16(reg(v, 2)), 0xE000u);
    EXPECT_EQ(s.h.read16(reg(v, 4)), v == 5 ? 0x0A01u : 0x0A02u);  // the note's pitch over the raw one
    EXPECT_EQ(s.h.read16(reg(v, 6)), 0xEE06u + 16 * v);  // the address writer's (stubbed)
    // 0xAAAA, attack 0xFF, decay 15, level 9; 0x5555, sustain 50 with mode 0x300, release 31 exponential.
    EXPECT_EQ(s.h.read16(reg(v, 8)), 0xFFF9u);
    EXPECT_EQ(s.h.read16(reg(v, 10)), 0xCCBFu);
    EXPECT_EQ(s.h.read16(reg(v, 12)), 0xEE0Cu + 16 * v);
    EXPECT_EQ(s.h.read16(reg(v, 14)), 0xEE0Eu + 16 * v);
    EXPECT_EQ(s.h.read16(kSpuBaseNotes + 2 * v), 0x4810u);
  }
  for (uint32_t v = 0; v < 24; v++) {
    if (v == 5 || v == 23) continue;
    for (uint32_t off = 0; off < 16; off += 2) EXPECT_EQ(s.h.read16(reg(v, off)), 0xEE00u + 16 * v + off) << v;
    EXPECT_EQ(s.h.read16(kSpuBaseNotes + 2 * v), 0xC000u) << v;
  }
  struct Call {
    uint32_t target, a0, a1, a2, a3, ra;
  } want[] = {
      {kNoteToPitch, 0x48, 0x10, 0x3C, 0x20, kNoteReturn},  // the base note written a moment before
      {kSpuWriteAddress, 5 * 8 | 3, 0x1000, 0, 0, kStartReturn},
      {kSpuWriteAddress, 5 * 8 | 7, 0x2000, 0, 0, kLoopReturn},
      {kNoteToPitch, 0x48, 0x10, 0x3C, 0x20, kNoteReturn},
      {kSpuWriteAddress, 23 * 8 | 3, 0x1000, 0, 0, kStartReturn},
      {kSpuWriteAddress, 23 * 8 | 7, 0x2000, 0, 0, kLoopReturn},
  };
  ASSERT_EQ(run.calls.size(), 6u);
  for (size_t i = 0; i < 6; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(run.calls[i].target, want[i].target);
    EXPECT_EQ(run.calls[i].a[0], want[i].a0);
    EXPECT_EQ(run.calls[i].a[1], want[i].a1);
    if (want[i].target == kNoteToPitch) {
      EXPECT_EQ(run.calls[i].a[2], want[i].a2);
      EXPECT_EQ(run.calls[i].a[3], want[i].a3);
    }
    EXPECT_EQ(run.calls[i].ra, want[i].ra);
  }
  // The closing delay's words in the frame: the count and 13 x 13.
  EXPECT_EQ(s.h.read32(kFrameSp + 16), 2u);
  EXPECT_EQ(s.h.read32(kFrameSp + 20), 169u);
}

TEST(SpuVoiceAttributes, RegisterWriteOrderOnTheSpu) {
  Setter s(false, kSpu);
  full_request(s.h);
  const HwRun run = s.run(1u << 1, 0);
  std::vector<std::pair<uint32_t, uint32_t>> writes;
  for (const auto& w : run.io_writes) {
    const uint32_t a = w.addr & 0x1FFFFFFFu;
    if (a >= kSpu + 16 && a < kSpu + 32) writes.push_back({a - kSpu - 16, w.value & 0xFFFF});
  }
  // Raw pitch, the note's pitch, the volumes, the raw envelope words, then
  // attack, decay, sustain, release and sustain level merged one by one.
  const std::vector<std::pair<uint32_t, uint32_t>> want = {
      {4, 0x1111}, {4, 0x0A01}, {0, 0xA07F},  {2, 0xE000},  {8, 0xAAAA},  {10, 0x5555},
      {8, 0xFFAA}, {8, 0xFFFA}, {10, 0xCC95}, {10, 0xCCBF}, {8, 0xFFF9},
  };
  EXPECT_EQ(writes, want);
}

TEST(SpuVoiceAttributes, VolumeModesThroughTheTables) {
  constexpr uint32_t kNone = 0xFFFFFFFFu;  // the register keeps its value
  struct Case {
    const char* name;
    uint32_t mask, mode, volume, written;
    bool reversed;
  } cases[] = {
      {"mode 0 is direct", 0x5, 0, 0xFFFF, 0x7FFF, false},
      {"mode 1", 0x5, 1, 100, 0x8064, false},
      {"mode 2", 0x5, 2, 100, 0x9064, false},
      {"mode 3", 0x5, 3, 100, 0xA064, false},
      {"mode 4", 0x5, 4, 100, 0xB064, false},
      {"mode 5", 0x5, 5, 100, 0xC064, false},
      {"mode 6", 0x5, 6, 100, 0xD064, false},
      {"mode 7", 0x5, 7, 100, 0xE064, false},
      {"mode 8 is direct", 0x5, 8, 0x8123, 0x0123, false},
      {"mode 0x8000 is direct", 0x5, 0x8000, 0x0123, 0x0123, false},
      {"mode 0xFFFF is direct", 0x5, 0xFFFF, 0x0123, 0x0123, false},
      {"rate -5 gives 0", 0x5, 3, 0xFFFB, 0xA000, false},
      {"rate 300 gives 127", 0x5, 3, 300, 0xA07F, false},
      {"rate 128 gives 127", 0x5, 3, 128, 0xA07F, false},
      {"rate 127", 0x5, 3, 127, 0xA07F, false},
      {"mode not selected", 0x1, 3, 300, 300, false},
      {"mode alone writes nothing", 0x4, 3, 300, kNone, false},
      {"all attributes", 0, 2, 100, 0x9064, false},
      {"the table decides the case", 0x5, 1, 100, 0xE064, true},
      {"the table decides the case, last", 0x5, 7, 100, 0x8064, true},
  };
  for (const Case& c : cases) {
    for (uint32_t side = 0; side < 2; side++) {
      SCOPED_TRACE(testing::Message() << c.name << (side ? " (right)" : " (left)"));
      Setter s(c.reversed);
      s.h.write16(kReq + (side ? kRight : kLeft), c.volume);
      s.h.write16(kReq + (side ? kRightMode : kLeftMode), c.mode);
      s.h.write16(kReq + (side ? kLeft : kRight), 0x0777);
      s.h.write16(kReq + (side ? kLeftMode : kRightMode), 1);
      s.run(1u << 9, side && c.mask ? c.mask << 1 : c.mask);
      const uint32_t mine = reg(9, side ? 2 : 0), other = reg(9, side ? 0 : 2);
      EXPECT_EQ(s.h.read16(mine), c.written == kNone ? (0xEE00u | (mine - kRegs)) : c.written);
      if (c.mask != 0) {
        EXPECT_EQ(s.h.read16(other), 0xEE00u | (other - kRegs));
      }
    }
  }
}

TEST(SpuVoiceAttributes, EnvelopeFieldsLimitsAndModes) {
  constexpr uint32_t kEnv1Before = 0x1234, kEnv2Before = 0x1234;
  struct Case {
    const char* name;
    uint32_t mask, field, value, mode_field, mode, env1, env2;
  } cases[] = {
      {"attack 200, exponential", 0x900, kAttack, 200, kAttackMode, 5, 0xFF34, kEnv2Before},
      {"attack mode not selected", 0x800, kAttack, 200, kAttackMode, 5, 0x7F34, kEnv2Before},
      {"attack 10, linear", 0x900, kAttack, 10, kAttackMode, 4, 0x0A34, kEnv2Before},
      {"attack mode alone", 0x100, kAttack, 10, kAttackMode, 5, kEnv1Before, kEnv2Before},
      {"decay 16 gives 15", 0x1000, kDecay, 16, 0, 0, 0x12F4, kEnv2Before},
      {"decay 7", 0x1000, kDecay, 7, 0, 0, 0x1274, kEnv2Before},
      {"sustain mode not selected", 0x2000, kSustain, 60, kSustainMode, 1, kEnv1Before, 0x4F34},
      {"sustain mode 1", 0x2200, kSustain, 60, kSustainMode, 1, kEnv1Before, 0x0F34},
      {"sustain mode 5", 0x2200, kSustain, 60, kSustainMode, 5, kEnv1Before, 0x8F34},
      {"sustain mode 7", 0x2200, kSustain, 60, kSustainMode, 7, kEnv1Before, 0xCF34},
      {"sustain mode 3", 0x2200, kSustain, 60, kSustainMode, 3, kEnv1Before, 0x4F34},
      {"sustain 200 gives 127", 0x2200, kSustain, 200, kSustainMode, 1, kEnv1Before, 0x1FF4},
      {"sustain mode alone", 0x200, kSustain, 60, kSustainMode, 5, kEnv1Before, kEnv2Before},
      {"release 40, exponential", 0x4400, kRelease, 40, kReleaseMode, 7, kEnv1Before, 0x123F},
      {"release mode 3 is linear", 0x4400, kRelease, 5, kReleaseMode, 3, kEnv1Before, 0x1205},
      {"release mode not selected", 0x4000, kRelease, 5, kReleaseMode, 7, kEnv1Before, 0x1205},
      {"release mode alone", 0x400, kRelease, 5, kReleaseMode, 7, kEnv1Before, kEnv2Before},
      {"sustain level 20 gives 15", 0x8000, kSustainLevel, 20, 0, 0, 0x123F, kEnv2Before},
      {"sustain level 3", 0x8000, kSustainLevel, 3, 0, 0, 0x1233, kEnv2Before},
      {"raw word 1", 0x20000, kEnv1, 0xBEEF, 0, 0, 0xBEEF, kEnv2Before},
      {"raw word 2", 0x40000, kEnv2, 0xBEEF, 0, 0, kEnv1Before, 0xBEEF},
      {"raw pitch", 0x10, kPitch, 0xBEEF, 0, 0, kEnv1Before, kEnv2Before},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Setter s;
    s.h.write16(reg(0, 8), kEnv1Before);
    s.h.write16(reg(0, 10), kEnv2Before);
    s.h.write16(kReq + c.field, c.value);
    if (c.mode_field) s.h.write32(kReq + c.mode_field, c.mode);
    const HwRun run = s.run(1, c.mask);
    EXPECT_TRUE(run.calls.empty());
    EXPECT_EQ(s.h.read16(reg(0, 8)), c.env1);
    EXPECT_EQ(s.h.read16(reg(0, 10)), c.env2);
    EXPECT_EQ(s.h.read16(reg(0, 4)), c.field == kPitch ? c.value : 0xEE04u);
    EXPECT_EQ(s.h.read16(reg(0, 0)), 0xEE00u);
    EXPECT_EQ(s.h.read16(reg(0, 2)), 0xEE02u);
  }
}

TEST(SpuVoiceAttributes, BaseNoteThenNote) {
  Setter s;
  s.h.write16(kReq + kNote, 0xFFFF);
  HwRun run = s.run(1u << 7, 0x20);
  ASSERT_EQ(run.calls.size(), 1u);  // the start-up base note 0xC000
  EXPECT_EQ(run.calls[0].a[0], 0xC0u);
  EXPECT_EQ(run.calls[0].a[1], 0u);
  EXPECT_EQ(run.calls[0].a[2], 0xFFu);
  EXPECT_EQ(run.calls[0].a[3], 0xFFu);
  EXPECT_EQ(s.h.read16(reg(7, 4)), 0x0A01u);

  s.h.write16(kReq + kBaseNote, 0x3C7F);
  run = s.run(1u << 7, 0x40);  // the table entry alone
  EXPECT_TRUE(run.calls.empty());
  EXPECT_EQ(s.h.read16(kSpuBaseNotes + 14), 0x3C7Fu);
  for (uint32_t off = 0; off < 16; off += 2) EXPECT_EQ(s.h.read16(reg(7, off)), off == 4 ? 0x0A01u : 0xEE70u + off);

  s.h.write16(kReq + kNote, 0x4001);
  run = s.run(1u << 7, 0x20);  // a later call uses the new base note
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].a[0], 0x3Cu);
  EXPECT_EQ(run.calls[0].a[1], 0x7Fu);
  EXPECT_EQ(run.calls[0].a[2], 0x40u);
  EXPECT_EQ(run.calls[0].a[3], 0x01u);
  EXPECT_EQ(s.h.read16(reg(7, 4)), 0x0A02u);
}

TEST(SpuVoiceAttributes, NoVoiceSelectedStillDelays) {
  for (uint32_t voices : {0u, 0xFF000000u}) {
    SCOPED_TRACE(voices);
    Setter s;
    full_request(s.h);
    const HwRun run = s.run(voices, 0);
    EXPECT_TRUE(run.calls.empty());
    for (uint32_t a = 0; a < 24 * 16; a += 2) EXPECT_EQ(s.h.read16(kRegs + a), 0xEE00u | a);
    for (uint32_t v = 0; v < 24; v++) EXPECT_EQ(s.h.read16(kSpuBaseNotes + 2 * v), 0xC000u);
    EXPECT_EQ(s.h.read32(kFrameSp + 16), 2u);
    EXPECT_EQ(s.h.read32(kFrameSp + 20), 169u);
  }
}

TEST(SpuVoiceAttributes, RestartsEndTheSame) {
  Setter s;
  full_request(s.h);
  s.h.write32(kReq + kVoices, 0x00810001u);
  s.h.write32(kReq + kMask, 0);
  s.h.stub(kNoteToPitch, 0x0ABC);  // the same answer in every run
  const auto report = s.h.call_restarting(kSetVoiceAttributes, {kReq});
  EXPECT_GT(report.restarts, 24u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(SpuVoiceAttributes, EnvelopeLevelRead) {
  struct Case {
    uint32_t voice, level;
  } cases[] = {{0, 0x0000}, {3, 0x4321}, {23, 0x7FFF}, {30, 0x8001}};  // 30: the voice is not checked
  for (const Case& c : cases) {
    SCOPED_TRACE(c.voice);
    HwHarness h(all());
    h.write32(kSpuRegisterBasePtr, kRegs);
    h.write16(kRegs + 16 * c.voice + 12, c.level);
    h.write32(kReq, 0xAAAAAAAAu);
    h.write32(kReq + 4, 0xBBBBBBBBu);
    const HwRun run = h.call(kVoiceEnvelopeLevel, {c.voice, kReq + 2});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.level);
    EXPECT_EQ(h.read32(kReq), 0xAAAAu | c.level << 16);
    EXPECT_EQ(h.read32(kReq + 4), 0xBBBBBBBBu);
  }
}

}  // namespace voice_attributes_test
