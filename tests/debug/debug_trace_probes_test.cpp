// PC probes, I/O traces and the range and probe list parsers.
#include <cstring>
#include <random>
#include <string>

#include "debug/debug_probe.h"
#include "debug/debug_server.h"
#include "tests/debug/debug_trace_test_util.h"

using nlohmann::json;
using trace_test::cmd;
using trace_test::raw;

namespace {
class Probes : public ::testing::Test {
 protected:
  void SetUp() override {
    debug_trace_start();
    cmd(R"({"cmd":"pc_probe_clear"})");
    cmd(R"({"cmd":"mmio_clear"})");
    cmd(R"({"cmd":"rtrace_clear"})");
    cmd(R"({"cmd":"probe_clear"})");
  }
};
}  // namespace

TEST_F(Probes, ArmingTakesPresetsAndListsWithoutDuplicates) {
  struct Case {
    const char* request;
    int n_pcs, sample_max;
  } cases[] = {
      {R"({"cmd":"pc_probe_arm","tq_intro":2})", 8, 32},
      {R"({"cmd":"pc_probe_arm","tq_intro":4,"pcs":"0x80044580,0x80010000"})", 10, 32},
      {R"({"cmd":"pc_probe_arm","tq_intro":7})", 9, 32},
      {R"({"cmd":"pc_probe_arm","tq_intro":-1,"n":100})", 9, 64},
      {R"({"cmd":"pc_probe_arm","pcs":"0100","n":0})", 1, 1},
  };
  for (const Case& c : cases) {
    json r = cmd(c.request);
    EXPECT_EQ(r["n_pcs"], c.n_pcs) << c.request;
    EXPECT_EQ(r["sample_max"], c.sample_max) << c.request;
  }
  EXPECT_EQ(debug_pc_probe_pc(0), 0x40u) << "octal token";
  json e = cmd(R"({"cmd":"pc_probe_arm","pcs":"0"})");
  EXPECT_EQ(e["error"], "pc_probe_arm needs pcs=... and/or tq_intro=1..5");
  EXPECT_EQ(cmd(R"({"cmd":"pc_probe_dump"})")["armed"], 0);
  std::string many;
  for (int i = 1; i <= 20; ++i) many += std::to_string(i * 16) + " ";
  cmd(std::string(R"({"cmd":"pc_probe_arm","pcs":")") + many + "\"}");
  EXPECT_EQ(debug_pc_probe_count(), 16) << "at most 16 slots";
  json d = cmd(R"({"cmd":"pc_probe_dump"})");
  EXPECT_EQ(d["armed"], 1);
  ASSERT_EQ(d["slots"].size(), 16u);
  EXPECT_EQ(d["slots"][0]["pc"], "0x00000010");
  EXPECT_EQ(d["samples"].size(), 0u);
}

TEST_F(Probes, IoTracesAnswerEmptyAndListInjectedRecords) {
  json r = cmd(R"({"cmd":"rtrace_ranges"})");
  ASSERT_EQ(r["count"], 2);
  EXPECT_EQ(r["ranges"][0]["lo"], "0x1F801800");
  EXPECT_EQ(r["ranges"][1]["hi"], "0x1F801078");
  for (int i = 2; i < 8; ++i) EXPECT_EQ(cmd(R"({"cmd":"rtrace_arm","lo":"0x9F801100","hi":"0x1F801110"})")["slot"], i);
  EXPECT_EQ(cmd(R"({"cmd":"rtrace_arm","lo":"1","hi":"2"})")["error"], "max ranges reached");
  EXPECT_EQ(cmd(R"({"cmd":"rtrace_ranges"})")["ranges"][2]["lo"], "0x1F801100");
  json s = cmd(R"({"cmd":"rtrace_stats"})");
  EXPECT_EQ(s["oldest_seq"], 0);
  EXPECT_EQ(s["newest_seq"], 0);
  EXPECT_EQ(s["ranges"], 8);
  debug_server_trace_mmio_write(0x1F801070, 1, 4);
  EXPECT_EQ(cmd(R"({"cmd":"mmio_dump"})")["total"], 0) << "the hooks record nothing";
  for (uint32_t i = 0; i < 3; ++i) {
    IoTraceRecord rec{};
    rec.addr = 0x1F801800 + i;
    rec.frame = i;
    rec.w = 1;
    debug_mmio_rtrace_append(rec);
  }
  EXPECT_EQ(cmd(R"({"cmd":"rtrace_dump","addr":"0x1F801801"})")["entries"].size(), 1u);
  EXPECT_EQ(cmd(R"({"cmd":"rtrace_dump","newest":1,"count":1})")["entries"][0]["seq"], 2);
  EXPECT_EQ(cmd(R"({"cmd":"rtrace_dump","frame_lo":1,"frame_hi":1})")["emitted"], 1);
  cmd(R"({"cmd":"rtrace_clear"})");
  EXPECT_EQ(cmd(R"({"cmd":"rtrace_stats"})")["ranges"], 8) << "clearing keeps the ranges";
  EXPECT_EQ(cmd(R"({"cmd":"probe_trace","count":-5})")["entries"].size(), 0u);
  ProbeTraceRecord p{};
  p.pc = 0x80010000;
  debug_probe_trace_append(p);
  std::string pt = raw(R"({"cmd":"probe_trace"})");
  EXPECT_EQ(pt.substr(pt.size() - 4), "]}\n\n");
  EXPECT_EQ(json::parse(pt)["entries"][0]["pc"], "0x80010000");
}

TEST(TraceRangeParser, Table) {
  struct Case {
    const char* text;
    int capacity;
    int result;
    std::vector<TraceRange> stored;
  } cases[] = {
      {" 0x1000 , 0x2000 ; 0x3000,0x4000 ", 8, 2, {{0x1000, 0x2000}, {0x3000, 0x4000}}},
      {"", 8, 0, {}},
      {"   \t", 8, 0, {}},
      {"0x2000,0x1000", 8, -1, {}},
      {"0x1000,0x2000;", 8, -1, {{0x1000, 0x2000}}},
      {"0x1000,0x2000;0x3000,0x4000", 1, -2, {{0x1000, 0x2000}}},
      {"0xA0001000,0x80002000", 8, 1, {{0x1000, 0x2000}}},
      {"-1,5", 8, -1, {}},
      {"1,", 8, -1, {}},
      {"1 2", 8, -1, {}},
      {"0x100000000,0x100000001", 8, -1, {}},
      {"10,20 x", 8, -1, {{10, 20}}},
      {"010,0x20", 8, 1, {{8, 0x20}}},
  };
  for (const Case& c : cases) {
    TraceRange out[8] = {};
    EXPECT_EQ(psx_debug_parse_trace_ranges(c.text, out, c.capacity), c.result) << c.text;
    for (size_t i = 0; i < c.stored.size(); ++i) {
      EXPECT_EQ(out[i].lo, c.stored[i].lo) << c.text;
      EXPECT_EQ(out[i].hi, c.stored[i].hi) << c.text;
    }
  }
  TraceRange one;
  EXPECT_EQ(psx_debug_parse_trace_ranges(nullptr, &one, 1), -1);
  EXPECT_EQ(psx_debug_parse_trace_ranges("1,2", nullptr, 1), -1);
  EXPECT_EQ(psx_debug_parse_trace_ranges("1,2", &one, -1), -1);
}

// Random texts from the parsers' alphabet: no crash, and the result always
// within the capacity (the bounded run the fuzz target repeats at length).
TEST(TraceRangeParser, RandomTextsStayInBounds) {
  std::mt19937 rng(1234);
  const char alphabet[] = "0123456789abcdefxX,; \t-+\n";
  for (int i = 0; i < 20000; ++i) {
    std::string text(rng() % 64, ' ');
    for (char& ch : text) ch = alphabet[rng() % (sizeof alphabet - 1)];
    TraceRange out[4];
    int r = psx_debug_parse_trace_ranges(text.c_str(), out, 4);
    ASSERT_TRUE(r >= -2 && r <= 4) << text;
    for (int k = 0; k < r; ++k) ASSERT_LT(out[k].lo, out[k].hi);
    pc_probe_parse_list(text.c_str());
    ASSERT_LE(debug_pc_probe_count(), 16);
  }
}
