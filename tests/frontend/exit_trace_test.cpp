// The exit trace: the tail of the function trace and the stack around sp, as
// JSON that python's json.tool accepts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "frontend/shutdown.h"
#include "runtime/core/fntrace.h"
#include "runtime/devices/memcard.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

// Guest words for the stack: the address with its top bits flipped.
uint32_t fake_read(uint32_t addr) { return addr ^ 0xA5000000u; }

class ExitTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    ring_.resize(1024);
    for (uint32_t i = 0; i < ring_.size(); ++i)
      ring_[i] = FnTraceRecord{i + 7, 0x80010000u + 4 * i, 0x80020000u + i, 0xA0 + i, 0xA1 + i, 0, 0, 0,
                               0x801FF000u + i};
    saved_ring_ = g_fntrace_ring;
    saved_seq_ = g_fntrace_seq;
    // Only indices below 1024 are touched by the counters used here.
    g_fntrace_ring = ring_.data();
    ctx_ = CPUState{};
    ctx_.read_word = fake_read;
    ctx_.pc = 0x80011234u;
    ctx_.gpr[31] = 0x80015678u;
    ctx_.gpr[29] = 0x801FFF02u;
  }
  void TearDown() override {
    g_fntrace_ring = saved_ring_;
    g_fntrace_seq = saved_seq_;
  }
  std::string write(uint64_t seq, bool check_json = false) {
    g_fntrace_seq = seq;
    const fs::path p = test_support::temp_dir() / ("trace_" + std::to_string(seq) + ".json");
    EXPECT_TRUE(write_exit_trace(ctx_, p));
    if (check_json) {
      const std::string cmd = "python3 -m json.tool '" + p.string() + "' > /dev/null 2>&1";
      EXPECT_EQ(std::system(cmd.c_str()), 0) << "json.tool rejects " << p;
    }
    return frontend_test::read_text(p);
  }
  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t pos = 0; (pos = text.find(what, pos)) != std::string::npos; pos += what.size()) ++n;
    return n;
  }
  std::vector<FnTraceRecord> ring_;
  FnTraceRecord* saved_ring_ = nullptr;
  uint64_t saved_seq_ = 0;
  CPUState ctx_{};
};

TEST_F(ExitTrace, TailHoldsTheLastEntriesOldestFirst) {
  struct Case {
    uint64_t seq;
    size_t entries;
    uint64_t first;
  } cases[] = {{0, 0, 0}, {5, 5, 0}, {128, 128, 0}, {1000, 128, 872}};
  for (const auto& c : cases) {
    // Both array shapes (empty tail, full tail) go through json.tool.
    const std::string t = write(c.seq, c.seq == 0 || c.seq == 1000);
    EXPECT_EQ(count(t, "{\"seq\":"), c.entries) << c.seq;
    EXPECT_NE(t.find("\"fntrace_seq\": " + std::to_string(c.seq) + ",\n"), std::string::npos) << c.seq;
    if (c.entries == 0) continue;
    const uint64_t last = c.seq - 1;
    EXPECT_NE(t.find("{\"seq\":" + std::to_string(c.first) + ","), std::string::npos) << c.seq;
    EXPECT_EQ(t.find("{\"seq\":" + std::to_string(c.first - 1) + ","), std::string::npos) << c.seq;
    char line[256];
    const FnTraceRecord& e = ring_[last];
    std::snprintf(line, sizeof line,
                  "    {\"seq\":%llu,\"frame\":%u,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"a0\":"
                  "\"0x%08X\",\"a1\":\"0x%08X\"}\n  ],",
                  (unsigned long long)last, e.frame, e.pc, e.ra, e.sp, e.a0, e.a1);
    EXPECT_NE(t.find(line), std::string::npos) << "last entry, without a comma:\n" << line << "\n" << t;
  }
}

TEST_F(ExitTrace, RegistersAndStackWindowAroundSp) {
  const std::string t = write(3, true);
  EXPECT_EQ(t.rfind("{\n  \"final_pc\": \"0x80011234\",\n  \"final_ra\": \"0x80015678\",\n  \"final_sp\": "
                    "\"0x801FFF02\",\n",
                    0),
            0u)
      << t;
  // B = (sp - 64) with the low two bits cleared; 40 words from B.
  EXPECT_EQ(count(t, "{\"addr\":"), 40u);
  EXPECT_NE(t.find("    {\"addr\":\"0x801FFEC0\",\"val\":\"0x251FFEC0\"},\n"), std::string::npos) << t;
  EXPECT_NE(t.find("    {\"addr\":\"0x801FFF5C\",\"val\":\"0x251FFF5C\"}\n  ]\n}\n"), std::string::npos) << t;
  EXPECT_EQ(t.find("0x801FFEBC"), std::string::npos);
}

TEST_F(ExitTrace, AFileThatCannotBeCreatedIsSkipped) {
  EXPECT_FALSE(write_exit_trace(ctx_, test_support::temp_dir() / "no" / "such" / "folder" / "t.json"));
}

}  // namespace

// The end of a run is not clean while a memory card's data could not be saved.
TEST(RunExitStatus, OneWhileAMemoryCardCouldNotBeSaved) {
  const fs::path dir = test_support::temp_dir();
  memcard_init_slots(dir.c_str(), nullptr);
  EXPECT_EQ(run_exit_status(), 0);
  ASSERT_EQ(::chmod((dir / "card2.mcd").c_str(), 0444), 0);
  const std::vector<uint8_t> sector(128, 0x42);
  ASSERT_EQ(memcard_write_sector(1, 9, sector.data()), 0);
  testing::internal::CaptureStderr();
  shutdown_runtime();
  const int status = run_exit_status();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("memory card 2 could not be saved"), std::string::npos) << err;
  ASSERT_EQ(::chmod((dir / "card2.mcd").c_str(), 0644), 0);
  memcard_flush_all();
  EXPECT_EQ(run_exit_status(), 0) << "saved at last";
}
