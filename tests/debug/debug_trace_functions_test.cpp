// Function-entry tracing and dispatch commands against guest programs run
// interpreted and compiled, and the server's own entry rings with records
// given to their writers.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "debug/debug_server.h"
#include "debug/debug_trace_util.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/hooks.h"
#include "runtime/core/psx_bios_backend.h"
#include "tests/debug/debug_trace_test_util.h"
#include "tests/support/core_machine.h"
#include "tests/support/guest_run.h"
#include "debug/debug_hooks.h"
#include "tests/support/test_paths.h"


using nlohmann::json;
using trace_test::cmd;
using trace_test::export_text;
using trace_test::raw;

namespace {

class FnTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_core();
    fntrace_reset_for_tests();
    debug_trace_start();
    cmd(R"({"cmd":"fn_clear"})");
  }
  void TearDown() override { fntrace_reset_for_tests(); }
};

}  // namespace

// Two host functions in a dispatch table: the first continues at the second,
// which jumps to an address with no code.
void table_first(CPUState* ctx) { ctx->pc = 0xBFC70600u; }
void table_second(CPUState* ctx) {
  ctx->gpr[31] = 0xBFC70604u;
  ctx->pc = 0x1F000100u;
}
const PsxDispatchEntry kTable[] = {{0x1FC70500u, 0, table_first}, {0x1FC70600u, 0, table_second}};

TEST_F(FnTrace, ArmedByCommandRecordsTheDispatcherAndTheUnknownTarget) {
  test_support::ScopedEnv fail_fast("PSX_FAIL_FAST_UNKNOWN_DISPATCH", "0");
  CPUState ctx{};
  test_support::reset_core(&ctx);
  fntrace_reset_for_tests();
  debug_install_hooks();
  json a = cmd(R"({"cmd":"fntrace_arm","id":3,"target":"0xFFFFFFFF"})");
  EXPECT_EQ(a["id"], 3);
  EXPECT_EQ(a["target"], "0xFFFFFFFF");
  EXPECT_EQ(a["armed"], 0) << "record-all leaves the arm list as it was";
  const uint64_t hits = cmd(R"({"cmd":"dispatch_stats"})")["static_hits"];
  const uint64_t misses = cmd(R"({"cmd":"dispatch_stats"})")["miss_total"];
  ctx.gpr[29] = 0x801FFF00u;
  ctx.gpr[4] = 0x11u;
  psx_dispatch_impl_table(&ctx, 0xBFC70500u, 0, kTable, 2);
  json d = cmd(R"({"cmd":"fntrace_dump"})");
  ASSERT_EQ(d["total"], 3);
  EXPECT_EQ(d["seq_lo"], 0) << "the newest form reports no range";
  const json& e = d["entries"];
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0]["seq"], 2) << "newest first";
  EXPECT_EQ(e[0]["target"], "0x1F000100");
  EXPECT_EQ(e[0]["ra"], "0xBFC70604");
  EXPECT_EQ(e[1]["target"], "0xBFC70600");
  EXPECT_EQ(e[2]["target"], "0xBFC70500");
  EXPECT_EQ(e[2]["a0"], "0x00000011");
  EXPECT_EQ(e[2]["sp"], "0x801FFF00");
  json s = cmd(R"({"cmd":"dispatch_stats"})");
  EXPECT_EQ(s["static_hits"].get<uint64_t>(), hits + 2);
  EXPECT_EQ(s["miss_total"].get<uint64_t>(), misses + 1);
  json u = cmd(R"({"cmd":"unknown_dispatch_log","tail":1})");
  ASSERT_EQ(u["entries"].size(), 1u);
  EXPECT_EQ(u["entries"][0]["addr"], "0x1F000100");
  EXPECT_EQ(u["entries"][0]["ra"], "0xBFC70604");
  // Armed by address only: the other targets are not recorded.
  cmd(R"({"cmd":"fntrace_arm","target":"0"})");
  cmd(R"({"cmd":"fntrace_clear"})");
  cmd(R"({"cmd":"fntrace_arm","target":"0xBFC70600"})");
  psx_dispatch_impl_table(&ctx, 0xBFC70500u, 0, kTable, 2);
  json only = cmd(R"({"cmd":"fntrace_dump"})");
  ASSERT_EQ(only["entries"].size(), 1u);
  EXPECT_EQ(only["entries"][0]["target"], "0xBFC70600");
  EXPECT_EQ(only["armed"], 1);
}

TEST_F(FnTrace, ArmListCommands) {
  EXPECT_EQ(cmd(R"({"cmd":"fntrace_arm"})")["error"], "missing target");
  EXPECT_EQ(cmd(R"({"cmd":"fntrace_arm","target":"80010000"})")["armed"], 1);
  EXPECT_EQ(cmd(R"({"cmd":"fntrace_arm","target":"0x80010000"})")["armed"], 1) << "no duplicates";
  EXPECT_EQ(cmd(R"({"cmd":"fntrace_arm","target":2147549188})")["target"], "0x80010004");
  json l = cmd(R"({"cmd":"fntrace_armed"})");
  EXPECT_EQ(l["count"], 2);
  EXPECT_EQ(l["targets"], json::array({"0x80010000", "0x80010004"}));
  json z = cmd(R"({"cmd":"fntrace_arm","target":"0"})");
  EXPECT_FALSE(z.contains("armed"));
  EXPECT_EQ(cmd(R"({"cmd":"fntrace_armed"})")["count"], 0);
  for (int i = 0; i < 40; ++i) {
    char line[96];
    snprintf(line, sizeof line, R"({"cmd":"fntrace_arm","target":"0x%X"})", 0x80020000 + i * 4);
    cmd(line);
  }
  EXPECT_EQ(cmd(R"({"cmd":"fntrace_armed"})")["count"], 32) << "the arm list holds 32";
  EXPECT_TRUE(cmd(R"({"cmd":"fntrace_arm_clear"})")["ok"]);
  EXPECT_EQ(cmd(R"({"cmd":"fntrace_armed"})")["count"], 0);
}

TEST_F(FnTrace, RangeFormClampsToTheRecordsHeld) {
  CPUState ctx{};
  fntrace_arm(0xFFFFFFFFu);
  for (uint32_t i = 0; i < 10; ++i) fntrace_record(&ctx, 0x80030000u + i * 4);
  struct Case {
    const char* request;
    uint64_t lo, hi;
    size_t entries;
  } cases[] = {
      {R"({"cmd":"fntrace_dump","seq_lo":"3"})", 3, 10, 7},
      {R"({"cmd":"fntrace_dump","seq_hi":"0"})", 0, 10, 10},
      {R"({"cmd":"fntrace_dump","seq_hi":"99"})", 0, 10, 10},
      {R"({"cmd":"fntrace_dump","seq_lo":"8","seq_hi":"4"})", 4, 4, 0},
      {R"({"cmd":"fntrace_dump","seq_lo":"2","seq_hi":"5","target_lo":"0x80030008"})", 2, 5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    json d = cmd(c.request);
    EXPECT_EQ(d["seq_lo"].get<uint64_t>(), c.lo);
    EXPECT_EQ(d["seq_hi"].get<uint64_t>(), c.hi);
    EXPECT_EQ(d["entries"].size(), c.entries);
  }
  json d = cmd(R"({"cmd":"fntrace_dump","seq_lo":"2","seq_hi":"4"})");
  EXPECT_EQ(d["entries"][0]["target"], "0x80030008");
  EXPECT_TRUE(cmd(R"({"cmd":"fntrace_clear"})")["ok"]);
  EXPECT_EQ(cmd(R"({"cmd":"fntrace_dump"})")["total"], 0);
}

TEST_F(FnTrace, EntryAndExitRingsFormatInjectedRecordsAndAnswerEmpty) {
  json s = cmd(R"({"cmd":"fn_stats"})");
  EXPECT_EQ(s["entry_total"], 0);
  EXPECT_EQ(s["entry_capacity"], 262144);
  EXPECT_EQ(cmd(R"({"cmd":"fn_entry_dump"})")["entries"].size(), 0u);
  EXPECT_EQ(export_text(debug_freeze_dump_fn_entry, 65536), "[]");
  for (uint32_t i = 0; i < 3; ++i) {
    FnEntryRecord r{};
    r.func = 0x80040000u + i * 0x10;
    r.ra = 0x80050000u;
    r.a0 = i;
    r.depth = i;
    r.frame = 7;
    r.exit_seq = i;
    debug_fn_entry_append(r);
    FnExitRecord x{};
    x.func = r.func;
    x.v0 = 0xABCD0000u + i;
    x.entry_seq = i;
    debug_fn_exit_append(x);
  }
  EXPECT_EQ(raw(R"({"cmd":"fn_entry_dump","id":4,"count":1})"),
            "{\"id\":4,\"ok\":true,\"total\":3,\"oldest\":0,\"seq_lo\":0,\"seq_hi\":3,\"entries\":[{\"seq\":0,\"func\":"
            "\"0x80040000\",\"ra\":\"0x80050000\",\"a0\":\"0x00000000\",\"a1\":\"0x00000000\",\"a2\":\"0x00000000\","
            "\"a3\":\"0x00000000\",\"t1\":\"0x00000000\",\"s0\":\"0x00000000\",\"s1\":\"0x00000000\",\"s2\":"
            "\"0x00000000\",\"s3\":\"0x00000000\",\"depth\":0,\"frame\":7,\"exit_seq\":0}],\"emitted\":1}\n");
  json f = cmd(R"({"cmd":"fn_entry_dump","addr_lo":"0x80040010","addr_hi":"0x80040020"})");
  ASSERT_EQ(f["entries"].size(), 1u);
  EXPECT_EQ(f["entries"][0]["func"], "0x80040010");
  json x = cmd(R"({"cmd":"fn_exit_dump","seq_lo":"2"})");
  ASSERT_EQ(x["entries"].size(), 1u);
  EXPECT_EQ(x["entries"][0]["v0"], "0xABCD0002");
  json t = cmd(R"({"cmd":"fn_entry_tail","count":2})");
  ASSERT_EQ(t["entries"].size(), 2u);
  EXPECT_EQ(t["entries"][1]["seq"], 2);
  EXPECT_FALSE(t["entries"][0].contains("depth"));
  std::string e = export_text(debug_freeze_dump_fn_entry, 2);
  json ej = json::parse(e);
  ASSERT_EQ(ej.size(), 2u);
  EXPECT_EQ(ej[0]["seq"], 1);
  EXPECT_EQ(cmd(R"({"cmd":"fn_stats"})")["exit_total"], 3);
  cmd(R"({"cmd":"fn_clear"})");
  EXPECT_EQ(cmd(R"({"cmd":"fn_stats"})")["entry_total"], 0);
  EXPECT_EQ(cmd(R"({"cmd":"fn_entry_tail"})")["entries"].size(), 0u);
}

TEST_F(FnTrace, FilterAndDispatchCommands) {
  json f = cmd(R"({"cmd":"fn_filter"})");
  EXPECT_EQ(f["lo"], "0x00000000");
  EXPECT_EQ(f["hi"], "0xFFFFFFFF");
  EXPECT_EQ(f["active"], 1);
  f = cmd(R"({"cmd":"fn_filter","lo":"0x80010000"})");
  EXPECT_EQ(f["lo"], "0x80010000");
  EXPECT_EQ(f["hi"], "0xFFFFFFFF");
  EXPECT_EQ(cmd(R"({"cmd":"fn_disable"})")["active"], 0);
  EXPECT_EQ(cmd(R"({"cmd":"fn_stats"})")["filter_lo"], "0x80010000");
  json c = cmd(R"({"cmd":"dispatch_check"})");
  EXPECT_EQ(c["addr"], "0x00000000");
  EXPECT_EQ(c["found"], false);
  EXPECT_EQ(raw(R"({"cmd":"dispatch_tail","id":2,"count":9})"),
            "{\"id\":2,\"ok\":true,\"total\":0,\"count\":0,\"addrs\":[\n]}\n\n");
  uint64_t before = cmd(R"({"cmd":"dispatch_stats"})")["miss_total"];
  psx_unknown_dispatch_record(0x80123450u, 0x00123450u, 1, 2, 3);
  psx_unknown_dispatch_record(0x80123450u, 0x00123450u, 1, 2, 3);
  psx_unknown_dispatch_record(0x80123460u, 0x00123460u, 1, 2, 3);
  EXPECT_EQ(cmd(R"({"cmd":"dispatch_stats"})")["miss_total"].get<uint64_t>(), before + 3);
  json t = cmd(R"({"cmd":"unknown_dispatch_log","tail":2})");
  ASSERT_EQ(t["entries"].size(), 2u);
  EXPECT_EQ(t["entries"][1]["phys"], "0x00123460");
  json s = cmd(R"({"cmd":"unknown_dispatch_log"})");
  ASSERT_GE(s["summary"].size(), 2u);
  // Largest count first; a second summary only reports what came after.
  uint64_t first = s["summary"][0]["count"];
  for (const json& e : s["summary"]) EXPECT_LE(e["count"].get<uint64_t>(), first);
}

namespace {
int s_route_ring = 0;
// The freeze-dump entry for the ring under test, shaped like an exporter.
int routed_export(int fd, uint32_t n) { return debug_server_freeze_dump_json(s_route_ring, fd, static_cast<int>(n)); }
}  // namespace

// A freeze dump asks for each ring by number; every ring must reach its own
// exporter, so a swapped or missing route shows as a different text.
TEST_F(FnTrace, FreezeDumpRoutesEachRingToItsExporter) {
  FnEntryRecord r{};
  r.func = 0x80040000u;
  r.frame = 3;
  debug_fn_entry_append(r);
  const struct {
    int ring;
    int (*exporter)(int, uint32_t);
  } cases[] = {
      {kFreezeRingWriteTraceAll, debug_freeze_dump_wtrace_all},
      {kFreezeRingWriteTrace, debug_freeze_dump_wtrace},
      {kFreezeRingThreadTrace, debug_freeze_dump_thread_trace},
      {kFreezeRingRestoreTrace, debug_freeze_dump_restore_trace},
      {kFreezeRingFnEntry, debug_freeze_dump_fn_entry},
      {kFreezeRingDirtyBlock, debug_freeze_dump_dirty_block},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ring);
    s_route_ring = c.ring;
    EXPECT_EQ(export_text(routed_export, 64), export_text(c.exporter, 64));
  }
  s_route_ring = kFreezeRingFnEntry;
  const std::string fn = export_text(routed_export, 64);
  EXPECT_NE(fn.find("\"0x80040000\""), std::string::npos) << fn;
  s_route_ring = kFreezeRingSioPc;
  EXPECT_EQ(export_text(routed_export, 64), "[]") << "a ring without an exporter answers empty";
}

namespace {

// The guest ELF's code symbols (name to address), read from its symbol
// table so the test follows whatever the mipsel compiler laid out.
std::map<std::string, uint32_t> guest_functions(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto rd32 = [&](size_t o) -> uint32_t {
    if (o + 4 > f.size()) throw std::runtime_error("truncated ELF");
    return f[o] | (f[o + 1] << 8) | (f[o + 2] << 16) | ((uint32_t)f[o + 3] << 24);
  };
  std::map<std::string, uint32_t> out;
  if (f.size() < 52) return out;
  const uint32_t shoff = rd32(32), shnum = f[48] | (f[49] << 8);
  for (uint32_t i = 0; i < shnum; i++) {
    const size_t s = shoff + i * 40;
    if (rd32(s + 4) != 2) continue;
    const uint32_t off = rd32(s + 16), size = rd32(s + 20), link = rd32(s + 24);
    const uint32_t stroff = rd32(shoff + link * 40 + 16);
    for (uint32_t p = off; p + 16 <= off + size; p += 16)
      if ((f.at(p + 12) & 0xF) <= 2 && (f.at(p + 12) & 0xF) != 1 && rd32(p + 4))  // functions and asm labels
        out[reinterpret_cast<const char*>(f.data() + stroff + rd32(p))] = rd32(p + 4);
  }
  return out;
}

std::string hex32(uint32_t v) {
  char b[16];
  snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

// Every loop of the run, nested calls included, goes through the real
// dispatcher with no BIOS rows: the interpreter hands each call of code it
// did not load itself to a nested loop, so each function entry is a dispatch.
const PsxDispatchEntry kGuestNoRows[1] = {{0xFFFFFFFFu, 0, nullptr}};
void guest_dispatch(CPUState* ctx, uint32_t pc) { psx_dispatch_impl_table(ctx, pc, 0, kGuestNoRows, 0); }
void guest_dispatch_call(CPUState* ctx, uint32_t pc, uint32_t ret) {
  psx_dispatch_impl_table(ctx, pc, ret, kGuestNoRows, 0);
}
const PsxBiosImage kGuestImage{};
const PsxBiosBackend kGuestBackend{&kGuestImage, guest_dispatch, guest_dispatch_call, nullptr, 0};

}  // namespace

// The guest program's compiled form, the one the compiled runner variant
// and the differential tests run.
TESSARIN_COMPILED_PROGRAM(recomp_recomp_sort)

TEST_F(FnTrace, ArmedByCommandListsTheFunctionsOfAGuestProgramInterpretedAndCompiled) {
  const std::string elf = std::string(TESSARIN_GUEST_DIR) + "/recomp_sort.elf";
  const std::map<std::string, uint32_t> fns = guest_functions(elf);
  ASSERT_TRUE(fns.count("main") && fns.count("_exit") && fns.count("fib")) << "symbols of " << elf;
  std::vector<std::map<std::string, int>> runs;
  for (const test_support::CompiledProgram* compiled : {(const test_support::CompiledProgram*)nullptr,
                                                        &recomp_recomp_sort::compiled}) {
    SCOPED_TRACE(compiled ? "compiled" : "interpreted");
    // Loads the image and runs crt0 once (its .bss cleared, the stack set).
    test_support::GuestMachine m = test_support::run_guest_program(elf, nullptr);
    ASSERT_TRUE(m.finished);
    fntrace_reset_for_tests();
    debug_trace_start();
    // The loaded image is plain RAM again, not code written at run time.
    std::vector<uint32_t> zero(dirty_ram_get_bitmap_word_count(), 0);
    dirty_ram_set_bitmap_words(zero.data(), (uint32_t)zero.size());
    // Compiled code returns each call to the dispatcher loop, as the
    // interpreter hands each call to a nested one.
    std::vector<PsxGameDispatchEntry> rows;
    if (compiled) {
      compiled->install();
      rows.assign(compiled->rows, compiled->rows + *compiled->row_count);
      for (PsxGameDispatchEntry& r : rows)
        if (r.pc == fns.at("_exit")) r.range_count = 0;
      psx_game_tables_install(rows.data(), (uint32_t)rows.size(), compiled->ranges, *compiled->range_count);
    }
    psx_bios_activate(&kGuestBackend);
    json a = cmd(R"({"cmd":"fntrace_arm","target":"0xFFFFFFFF"})");
    ASSERT_FALSE(a.contains("error")) << a.dump();
    CPUState& ctx = m.cpu;
    ctx.gpr[29] = 0x801FFF00u;
    ctx.gpr[31] = fns.at("_exit");
    const uint64_t hits = g_dispatch_static_hits;
    g_psx_last_fn_entry = 0;
    psx_dispatch_impl_table(&ctx, fns.at("main"), fns.at("_exit"), kGuestNoRows, 0);
    psx_bios_active = nullptr;
    psx_game_tables_install(nullptr, 0, nullptr, 0);
    EXPECT_EQ(g_dispatch_static_hits, hits) << "no BIOS row ran";
    EXPECT_EQ(g_psx_last_fn_entry != 0, compiled != nullptr) << "compiled code ran only in the compiled run";
    const uint64_t total = cmd(R"({"cmd":"fntrace_dump","count":1})")["total"];
    cmd(R"({"cmd":"fntrace_arm","target":"0"})");
    ASSERT_GT(total, 2u);
    ASSERT_LT(total, uint64_t{FNTRACE_RING_SIZE}) << "the whole run is held";
    // Every record, read in ranges of the 256 one reply holds.
    std::map<std::string, int> seen;
    uint64_t read = 0;
    for (uint64_t lo = 0; lo < total; lo += 256) {
      char req[96];
      snprintf(req, sizeof req, R"({"cmd":"fntrace_dump","seq_lo":"%llu","seq_hi":"%llu"})", (unsigned long long)lo,
               (unsigned long long)(lo + 256));
      json d = cmd(req);
      for (const json& e : d["entries"]) {
        ASSERT_EQ(e.size(), 10u) << e.dump();
        ++read;
        const uint32_t target = std::stoul(e["target"].get<std::string>(), nullptr, 16);
        for (const auto& [name, addr] : fns)
          if (addr == target) seen[name]++;
        if (target == fns.at("main")) {
          EXPECT_EQ(e["ra"], hex32(fns.at("_exit"))) << "entered with its return address";
        }
      }
    }
    EXPECT_EQ(read, total);
    std::string d = "entries by symbol:";
    for (const auto& [name, n] : seen) d += " " + name + "=" + std::to_string(n);
    EXPECT_EQ(seen["main"], 1) << d;
    EXPECT_GT(seen["fib"], 1) << "every recursive call is a dispatch; " << d;
    EXPECT_GE(seen["my_qsort.constprop.0"] + seen["my_qsort"], 1);
    EXPECT_GE(seen["deep_switch"], 1);
    runs.push_back(seen);
  }
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0], runs[1]) << "both forms enter the same functions as often";
}
