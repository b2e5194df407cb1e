// Instruction freeze in the interpreter, the freeze target and capture frame,
// and the freeze check's summary and histogram.
#include <fstream>
#include <string>

#include "debug/debug_trace_util.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interp_probes.h"
#include "tests/debug/debug_trace_test_util.h"
#include "tests/support/core_machine.h"
#include "tests/support/guest_run.h"

using nlohmann::json;
using trace_test::cmd;

namespace {
std::string elf_of(const char* name) { return std::string(TESSARIN_GUEST_DIR) + "/" + name + ".elf"; }

uint32_t elf_entry(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char h[28] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  return h[24] | (h[25] << 8) | (h[26] << 16) | (static_cast<uint32_t>(h[27]) << 24);
}
}  // namespace

TEST(InsnFreeze, FreezesAtTheNthInterpretedExecution) {
  const std::string elf = elf_of("recomp_sort");
  char line[128];
  // The program's entry runs once: the first execution freezes with nth 1,
  // never with nth 2.
  struct Case {
    int nth;
    int frozen;
  } cases[] = {{1, 1}, {2, 0}};
  for (const Case& c : cases) {
    snprintf(line, sizeof line, R"({"cmd":"insn_freeze","addr":"0x%08X","nth":%d})", elf_entry(elf), c.nth);
    json a = cmd(line);
    char phys[16];
    snprintf(phys, sizeof phys, "0x%08X", elf_entry(elf) & 0x1FFFFFFFu);
    EXPECT_EQ(a["freeze_addr"], phys);
    test_support::GuestMachine m = test_support::run_guest_program(elf, nullptr, 50'000'000);
    ASSERT_TRUE(m.finished);
    json s = cmd(R"({"cmd":"insn_freeze_status"})");
    EXPECT_EQ(s["count"], 1) << c.nth;
    EXPECT_EQ(s["frozen"], c.frozen) << c.nth;
  }
  json k = cmd(R"({"cmd":"insn_freeze","nth":3})");
  EXPECT_EQ(k["nth"], 3);
  EXPECT_EQ(cmd(R"({"cmd":"insn_freeze_status"})")["count"], 0) << "each call starts a new count";
  EXPECT_EQ(cmd(R"({"cmd":"insn_freeze","addr":"0x80010000"})")["nth"], 1);
  g_insn_freeze_addr = 0;
}

TEST(InsnFreeze, TargetSnapshotAndCaptureFrame) {
  EXPECT_EQ(cmd(R"({"cmd":"insn_freeze_target","target":"0x80012345"})")["freeze_on_target"], "0x80012345");
  json s = cmd(R"({"cmd":"insn_freeze_snapshot"})");
  EXPECT_EQ(s["valid"], 0);
  EXPECT_EQ(s["target"], "0x80012345");
  EXPECT_EQ(s["regs"].size(), 32u);
  const uint32_t cur = static_cast<uint32_t>(s_frame_count);
  EXPECT_EQ(cmd(R"({"cmd":"capture_freeze","frame":0})")["frozen"], 0);
  char line[96];
  snprintf(line, sizeof line, R"({"cmd":"capture_freeze","frame":%u})", cur == 0 ? 1 : cur);
  json c = cmd(line);
  EXPECT_EQ(c["frozen"], cur == 0 ? 0 : 1);
  EXPECT_EQ(cmd(R"({"cmd":"capture_freeze","frame":-1})")["freeze_frame"], cur == 0 ? 1 : cur) << "kept";
}

TEST(FreezeCheck, SummaryAndHistogramOfRecentFunctions) {
  debug_trace_start();
  cmd(R"({"cmd":"fn_clear"})");
  json e = cmd(R"({"cmd":"freeze_check"})");
  EXPECT_EQ(e["hist"].size(), 0u);
  EXPECT_EQ(e["recent_total"], 0);
  EXPECT_EQ(e["paused"], 0);
  EXPECT_EQ(cmd(R"({"cmd":"freeze_check","window":0})")["window"], 1);
  EXPECT_EQ(cmd(R"({"cmd":"freeze_check","window":100000})")["window"], 65536);
  auto enter = [](uint32_t f) {
    FnEntryRecord r{};
    r.func = f;
    debug_fn_entry_append(r);
  };
  // 16 functions twice, then a 17th: not counted.
  for (int k = 0; k < 2; ++k)
    for (uint32_t i = 0; i < 16; ++i) enter(0x80010000u + i * 16);
  enter(0x80020000u);
  json h = cmd(R"({"cmd":"freeze_check","window":33})");
  ASSERT_EQ(h["hist"].size(), 16u);
  for (const json& x : h["hist"]) EXPECT_EQ(x["count"], 2);
  EXPECT_EQ(h["recent_func_max"], "0x80020000");
  EXPECT_EQ(h["recent_total"], 33);
  // 17 functions once each: the 17th replaces the first.
  cmd(R"({"cmd":"fn_clear"})");
  for (uint32_t i = 0; i < 17; ++i) enter(0x80030000u + i * 16);
  enter(0x80030010u);
  h = cmd(R"({"cmd":"freeze_check","window":18})");
  ASSERT_EQ(h["hist"].size(), 16u);
  EXPECT_EQ(h["hist"][0]["func"], "0x80030010") << "the highest count first";
  EXPECT_EQ(h["hist"][1]["func"], "0x80030100") << "the 17th took the first slot; equal counts keep their order";
  EXPECT_EQ(h["fn_entry_total"], 18);
  cmd(R"({"cmd":"fn_clear"})");
}
