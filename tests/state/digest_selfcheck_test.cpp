// State digests on a machine built in the test process, and the self-check's
// switches and input mash.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/bios_threads.h"
#include "runtime/core/memory.h"
#include "runtime/devices/crc32.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/spu.h"
#include "state/netplay_state_digest.h"
#include "state/psx_selfcheck.h"
#include "tests/support/core_machine.h"

namespace {

// Which of the sixteen words differ.
std::vector<std::string> changed(const StateDigestParts& a, const StateDigestParts& b) {
  static const char* names[16] = {"cpu", "clk", "tim", "ram", "dirty", "core", "av", "aux",
                                  "cd", "spad", "dma", "sioR", "sioP", "sioM", "sioT", "sio_tail"};
  const auto* wa = reinterpret_cast<const uint32_t*>(&a);
  const auto* wb = reinterpret_cast<const uint32_t*>(&b);
  std::vector<std::string> out;
  for (int i = 0; i < 16; ++i)
    if (wa[i] != wb[i]) out.push_back(names[i]);
  return out;
}

class Digests : public ::testing::Test {
 protected:
  void SetUp() override { test_support::reset_core(&ctx_); }
  StateDigestParts now() {
    StateDigestParts d{};
    state_digest_all(&ctx_, &d);
    return d;
  }
  CPUState ctx_;
};

TEST_F(Digests, EachPartChangesOnlyItsWords) {
  const StateDigestParts base = now();
  EXPECT_TRUE(changed(now(), base).empty()) << "taking digests changes nothing";
  EXPECT_EQ(base.ram, crc32_compute(memory_get_ram_ptr(), 0x200000));
  const uint32_t words[5] = {base.cpu, base.clk, base.tim, base.ram, base.dirty};
  EXPECT_EQ(base.core, crc32_compute(words, sizeof words));

  struct Case {
    const char* name;
    void (*change)(CPUState*);
    std::vector<std::string> words;
  } cases[] = {
      {"a RAM byte", [](CPUState*) { memory_get_ram_ptr()[0x12345] ^= 1; }, {"ram", "core"}},
      {"COP0 register 5", [](CPUState* c) { c->cop0[5] ^= 1; }, {}},
      {"COP0 SR", [](CPUState* c) { c->cop0[12] ^= 2; }, {"cpu", "core"}},
      {"a GTE control register", [](CPUState* c) { c->cop2_ctrl[7] ^= 1; }, {"cpu", "core"}},
      {"the resume PC", [](CPUState* c) { c->pc ^= 4; }, {"cpu", "core"}},
      {"the scratchpad", [](CPUState*) { memory_get_scratchpad_ptr()[9] ^= 1; }, {"spad"}},
      {"SPU RAM", [](CPUState*) { spu_get_ram_ptr()[0x2000] ^= 1; }, {"aux"}},
      {"the load timing fields", [](CPUState* c) { c->muldiv_ready_cycle += 5; }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::reset_core(&ctx_);
    const StateDigestParts before = now();
    c.change(&ctx_);
    EXPECT_EQ(changed(before, now()), c.words);
  }
}

TEST_F(Digests, AContextWithoutItsResumePcMatchesAnother) {
  CPUState a = ctx_, b = ctx_;
  a.pc = 0x80010000u;
  b.pc = 0x80020000u;
  EXPECT_NE(netplay_core_digest(&a), netplay_core_digest(&b));
  a.pc = b.pc = 0;
  EXPECT_EQ(netplay_core_digest(&a), netplay_core_digest(&b));
  EXPECT_EQ(netplay_core_digest(nullptr), 0u);
  EXPECT_EQ(netplay_master_digest(nullptr), 0u);
  StateDigestParts d{};
  d.ram = 7;
  netplay_core_digest_parts(nullptr, &d);
  EXPECT_EQ(d.ram, 0u);
}

TEST_F(Digests, TheSerialPortRecordSplitsIntoItsFiveParts) {
  uint32_t parts[5];
  const size_t n = netplay_sio_digest_parts(parts);
  EXPECT_EQ(n, netplay_sio_digest_parts(nullptr));
  std::vector<uint8_t> record(n);
  sio_snapshot_write(record.data());
  uint32_t ends[5];
  sio_snapshot_section_ends(ends);
  ASSERT_EQ(ends[4], n);
  uint32_t from = 0;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(parts[i], crc32_compute(record.data() + from, ends[i] - from)) << i;
    from = ends[i];
  }
  EXPECT_EQ(netplay_sio_digest(), crc32_compute(record.data(), ends[3]));
}

TEST(DigestsSpu, RegistersOnlyLeavesSpuRamOut) {
  // The switch is read once per process: the child reads it.
  EXPECT_EXIT(
      {
        test_support::ScopedEnv only("PSX_RB_SPU_DIG_REGS_ONLY", "1");
        CPUState c;
        test_support::reset_core(&c);
        const uint32_t before = netplay_aux_digest();
        spu_get_ram_ptr()[0x3000] ^= 1;
        std::exit(netplay_aux_digest() == before ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "REGS-ONLY");
  EXPECT_EXIT(
      {
        test_support::ScopedEnv only("PSX_RB_SPU_DIG_REGS_ONLY", "10");
        CPUState c;
        test_support::reset_core(&c);
        const uint32_t before = netplay_aux_digest();
        spu_get_ram_ptr()[0x3000] ^= 1;
        std::exit(netplay_aux_digest() != before ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

class SelfCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    psx_threads_reset_for_tests();
    psx_selfcheck_reset_for_test();
    test_support::reset_core(&ctx_);
  }
  void TearDown() override { psx_selfcheck_reset_for_test(); }
  std::string init(const std::vector<std::pair<const char*, const char*>>& env) {
    std::vector<std::unique_ptr<test_support::ScopedEnv>> set;
    for (const auto& e : env) set.push_back(std::make_unique<test_support::ScopedEnv>(e.first, e.second));
    psx_threads_reset_for_tests();  // the scheduler switch is cached
    testing::internal::CaptureStderr();
    psx_selfcheck_init(&ctx_, 1, 2);
    return testing::internal::GetCapturedStderr();
  }
  // The mash's button words for `frames` frames (no window starts: hold).
  std::vector<uint16_t> presses(int frames) {
    std::vector<uint16_t> out;
    for (int f = 0; f < frames; ++f) {
      psx_selfcheck_finish_frame(1);
      uint16_t b = 0;
      EXPECT_EQ(psx_selfcheck_mash_override(&b), 1);
      uint16_t again = 0;
      psx_selfcheck_mash_override(&again);
      EXPECT_EQ(again, b) << "one draw per frame";
      out.push_back(b);
    }
    return out;
  }
  CPUState ctx_;
};

TEST_F(SelfCheck, SwitchesAreClampedAndOffMeansOff) {
  EXPECT_EQ(init({}), "");
  EXPECT_EQ(psx_selfcheck_enabled(), 0);
  struct Case {
    std::vector<std::pair<const char*, const char*>> env;
    const char* line;
  } cases[] = {
      {{{"PSX_RB_SELFCHECK", "1"}},
       "tessarin: selfcheck enabled interval=600 span=32 fault=0 prime=1 mash=0 rate=75 seed=12648430\n"},
      {{{"PSX_RB_SELFCHECK", "1"}, {"PSX_RB_SELFCHECK_SPAN", "2"}, {"PSX_RB_SELFCHECK_INTERVAL", "5"},
        {"PSX_RB_SELFCHECK_PRIME", "9"}},
       "tessarin: selfcheck enabled interval=120 span=4 fault=0 prime=4 mash=0 rate=75 seed=12648430\n"},
      {{{"PSX_RB_SELFCHECK", "1"}, {"PSX_RB_SELFCHECK_SPAN", "500"}, {"PSX_RB_SELFCHECK_MASH", "1"},
        {"PSX_RB_SELFCHECK_MASH_RATE", "0"}, {"PSX_RB_SELFCHECK_MASH_SEED", "0"}, {"PSX_RB_SELFCHECK_FAULT", "1"}},
       "tessarin: selfcheck enabled interval=600 span=120 fault=1 prime=1 mash=1 rate=1 seed=1\n"},
  };
  for (const Case& c : cases) {
    psx_selfcheck_reset_for_test();
    EXPECT_EQ(init(c.env), c.line);
    EXPECT_EQ(psx_selfcheck_enabled(), 1);
    EXPECT_EQ(psx_selfcheck_replay_input(), 0);
  }
  psx_selfcheck_reset_for_test();
  EXPECT_EQ(init({{"PSX_RB_SELFCHECK", "1"}, {"PSX_HLE_SCHEDULER", "0"}}),
            "tessarin: selfcheck disabled \xE2\x80\x94 requires the HLE scheduler (rewind longjmp)\n");
  EXPECT_EQ(psx_selfcheck_enabled(), 0);
  psx_threads_reset_for_tests();
}

TEST_F(SelfCheck, AMashSeedFixesThePressSequence) {
  init({{"PSX_RB_SELFCHECK", "1"}, {"PSX_RB_SELFCHECK_MASH", "1"}, {"PSX_RB_SELFCHECK_MASH_SEED", "1"}});
  const std::vector<uint16_t> first = presses(300);
  psx_selfcheck_reset_for_test();
  init({{"PSX_RB_SELFCHECK", "1"}, {"PSX_RB_SELFCHECK_MASH", "1"}, {"PSX_RB_SELFCHECK_MASH_SEED", "1"}});
  EXPECT_EQ(presses(300), first);
  psx_selfcheck_reset_for_test();
  init({{"PSX_RB_SELFCHECK", "1"}, {"PSX_RB_SELFCHECK_MASH", "1"}, {"PSX_RB_SELFCHECK_MASH_SEED", "2"}});
  EXPECT_NE(presses(300), first);
  // Only the twelve buttons and Start, never Select; words repeat for at most 3 frames.
  int run = 1, longest = 1, released = 0;
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(~first[i] & 0x0001, 0) << "select is never pressed";
    EXPECT_EQ(~first[i] & 0x0006, 0);
    if (first[i] == 0xFFFF) ++released;
    if (i && first[i] == first[i - 1]) longest = std::max(longest, ++run);
    else run = 1;
  }
  EXPECT_GT(released, 0);
  EXPECT_LT(released, 200) << "75% of draws press something";
  EXPECT_LE(longest, 8);
}

TEST_F(SelfCheck, EveryDrawPressesAtFullRate) {
  init({{"PSX_RB_SELFCHECK", "1"}, {"PSX_RB_SELFCHECK_MASH", "1"}, {"PSX_RB_SELFCHECK_MASH_RATE", "100"}});
  for (uint16_t b : presses(200)) EXPECT_NE(b, 0xFFFF);
}

TEST_F(SelfCheck, NoMashWithoutTheSwitch) {
  init({{"PSX_RB_SELFCHECK", "1"}});
  psx_selfcheck_finish_frame(1);
  uint16_t b = 0x1234;
  EXPECT_EQ(psx_selfcheck_mash_override(&b), 0);
  EXPECT_EQ(b, 0x1234);
}

}  // namespace
