// Thread and interrupt-context commands over the core's rings filled by a
// guest program and by real thread switches, and the server's own thread,
// restore and saved-register traces (empty, then injected records).
#include <map>
#include <string>

#include "debug/debug_thread_trace.h"
#include "debug/debug_trace_util.h"
#include "platform/switches.h"
#include "runtime/core/bios_threads.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "tests/debug/debug_trace_test_util.h"
#include "tests/support/core_machine.h"
#include "tests/support/guest_run.h"

using nlohmann::json;
using trace_test::cmd;
using trace_test::export_text;
using trace_test::raw;

namespace {
std::string elf_of(const char* name) { return std::string(TESSARIN_GUEST_DIR) + "/" + name + ".elf"; }
}  // namespace

TEST(ThreadRings, InterruptEntriesOfAGuestProgramAreListed) {
  test_support::GuestMachine m = test_support::run_guest_program(elf_of("recomp_irq"), nullptr);
  ASSERT_TRUE(m.finished);
  ASSERT_FALSE(m.deliveries.empty());
  json r = cmd(R"({"cmd":"irqctx_ring","count":4096})");
  EXPECT_EQ(r["total"].get<uint64_t>(), g_irqctx_seq);
  const json& e = r["entries"];
  ASSERT_GE(e.size(), m.deliveries.size());
  // The newest entries are this run's deliveries, oldest first.
  const size_t off = e.size() - m.deliveries.size();
  for (size_t i = 0; i < m.deliveries.size(); ++i) {
    char epc[16];
    snprintf(epc, sizeof epc, "0x%08X", m.deliveries[i].epc);
    EXPECT_EQ(e[off + i]["real_epc"], epc) << i;
    EXPECT_EQ(e[off + i]["cycle"].get<uint64_t>(), m.deliveries[i].cycle) << i;
  }
  EXPECT_EQ(cmd(R"({"cmd":"irqctx_ring","count":0})")["entries"].size(), 1u) << "count 0 is the newest one";
  EXPECT_EQ(cmd(R"({"cmd":"irqctx_ring","frame_lo":2000000000})")["emitted"], 0);
}

namespace {
uint32_t out_word(const test_support::GuestMachine& m, uint32_t addr) {
  const uint8_t* p = m.ram.data() + (addr & 0x1FFFFFu);
  return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
}
std::string hex32(uint32_t v) {
  char b[16];
  snprintf(b, sizeof b, "0x%08X", v);
  return b;
}
}  // namespace

// thread_irq changes to its second BIOS thread twice (each time the thread
// changes back) between vertical blanks its own handler takes; the thread
// switches run on fibers, as the HLE scheduler's escape needs the program's
// scheduler loop.
TEST(ThreadRings, SwitchesAndVerticalBlanksOfAGuestProgramWithTwoThreads) {
  test_support::ScopedEnv fibers("PSX_HLE_SCHEDULER", "0");
  psx_switches_reload();
  psx_threads_reset_for_tests();
  fntrace_reset_for_tests();
  const uint64_t ctx_before = g_thread_ctx_ring_seq;
  test_support::GuestMachine m = test_support::run_guest_program(elf_of("thread_irq"), nullptr);
  psx_threads_reset_for_tests();
  ASSERT_TRUE(m.finished);
  const uint32_t tcb0 = out_word(m, 0x110), tcb1 = tcb0 + 192;
  EXPECT_EQ(out_word(m, 0x801F0000u + 11 * 4), 1u) << "the thread ran once per change";
  EXPECT_EQ(out_word(m, 0x801F0000u + 12 * 4), 2u);
  EXPECT_EQ(out_word(m, 0x801F0000u + 10 * 4), tcb0) << "the main thread is current again";
  ASSERT_GE(m.deliveries.size(), 3u);
  EXPECT_EQ(m.deliveries.size(), out_word(m, 0x801F0000u + 9 * 4)) << "every delivery reached the handler";

  // Switches: each change saves the thread it leaves and restores the one it
  // enters, both named by their TCB.
  const uint64_t switches = g_thread_ctx_ring_seq - ctx_before;
  ASSERT_GE(switches, 8u);
  json t = cmd(R"({"cmd":"thread_ctx_ring","count":256})");
  EXPECT_EQ(t["total"].get<uint64_t>(), g_thread_ctx_ring_seq);
  const json& te = t["entries"];
  ASSERT_GE(te.size(), switches);
  std::map<std::string, int> ops;
  std::string order;
  for (size_t i = te.size() - switches; i < te.size(); ++i) {
    const std::string who = te[i]["tcb"] == hex32(tcb0) ? "main" : te[i]["tcb"] == hex32(tcb1) ? "thread" : "?";
    ops[te[i]["op"].get<std::string>() + " " + who]++;
    if (te[i]["op"] == "save") order += who + ",";
  }
  EXPECT_EQ(ops["save main"], 2) << t.dump();
  EXPECT_EQ(ops["save thread"], 2) << t.dump();
  EXPECT_GE(ops["restore thread"], 2);
  EXPECT_GE(ops["restore main"], 2);
  EXPECT_EQ(ops.count("save ?") + ops.count("restore ?"), 0u);
  EXPECT_EQ(order, "main,thread,main,thread,");

  // Interrupt entries: the newest are this run's vertical blanks, with the
  // line raised in the status they latched.
  json r = cmd(R"({"cmd":"irqctx_ring","count":4096})");
  const json& re = r["entries"];
  ASSERT_GE(re.size(), m.deliveries.size());
  const size_t off = re.size() - m.deliveries.size();
  for (size_t i = 0; i < m.deliveries.size(); ++i) {
    EXPECT_EQ(re[off + i]["real_epc"], hex32(m.deliveries[i].epc)) << i;
    EXPECT_EQ(re[off + i]["cycle"].get<uint64_t>(), m.deliveries[i].cycle) << i;
    EXPECT_EQ(std::stoul(re[off + i]["istat"].get<std::string>(), nullptr, 16) & 1u, 1u) << i;
  }

  // The dispatch that started the second thread, on the thread's own stack.
  json d = cmd(R"({"cmd":"disp_ring","count":4096})");
  const uint32_t thread_sp = out_word(m, tcb1 + 8 + 4 * 29);
  bool started = false;
  for (const json& e : d["entries"])
    if (e["sp"] == hex32(thread_sp) || (std::stoul(e["sp"].get<std::string>(), nullptr, 16) >> 16) == (thread_sp >> 16))
      started = true;
  EXPECT_TRUE(started) << d.dump().substr(0, 600);
  json s = cmd(R"({"cmd":"sp_ring","count":64})");
  bool domain = false;
  for (const json& e : s["entries"])
    if ((std::stoul(e["new_sp"].get<std::string>(), nullptr, 16) >> 16) == (thread_sp >> 16)) domain = true;
  EXPECT_TRUE(domain) << "a new stack domain on the thread's stack: " << s.dump();
  // The run counts the program wrote to the traced word.
  json w = cmd(R"({"cmd":"d44_ring"})");
  ASSERT_GE(w["entries"].size(), 2u);
  const json& we = w["entries"];
  EXPECT_EQ(we[we.size() - 2]["new"], "0x00000001");
  EXPECT_EQ(we[we.size() - 1]["new"], "0x00000002");
  EXPECT_EQ(we[we.size() - 1]["old"], "0x00000001");
}

TEST(ThreadRings, SwitchesDispatchesAndTheWatchedWord) {
  CPUState ctx{};
  test_support::reset_core(&ctx);
  fntrace_reset_for_tests();
  const uint64_t before = g_thread_ctx_ring_seq;
  ctx.gpr[29] = 0x801F0000u;
  psx_save_context_to_tcb(&ctx, 0x80100000u, 0x80011000u);
  ctx.gpr[29] = 0x801E0000u;
  psx_save_context_to_tcb(&ctx, 0x80100100u, 0x80012000u);
  psx_restore_context_from_tcb(&ctx, 0x80100000u);
  std::string text = raw(R"({"cmd":"thread_ctx_ring","count":3})");
  EXPECT_EQ(text.substr(text.size() - 2), "\n\n") << "the reply carries its own line feed";
  json t = json::parse(text);
  EXPECT_EQ(t["total"].get<uint64_t>(), before + 3);
  ASSERT_EQ(t["entries"].size(), 3u);
  EXPECT_EQ(t["entries"][0]["op"], "save");
  EXPECT_EQ(t["entries"][1]["tcb"], "0x80100100");
  EXPECT_EQ(t["entries"][2]["op"], "restore");
  EXPECT_EQ(t["entries"][2]["resume_pc"], "0x80011000");
  EXPECT_EQ(cmd(R"({"cmd":"thread_ctx_ring","count":-4})")["entries"].size(), 0u);
  // Dispatches: the tail numbers its entries, and a stack change far away is
  // a new stack domain.
  ctx.gpr[29] = 0x801FFF00u;
  fntrace_record(&ctx, 0x80010000u);
  ctx.gpr[29] = 0x800F0000u;
  fntrace_record(&ctx, 0x80010100u);
  json d = cmd(R"({"cmd":"disp_ring","count":2})");
  ASSERT_EQ(d["entries"].size(), 2u);
  EXPECT_EQ(d["entries"][1]["seq"].get<uint64_t>(), d["total"].get<uint64_t>() - 1);
  EXPECT_EQ(d["entries"][1]["target"], "0x80010100");
  json s = cmd(R"({"cmd":"sp_ring","count":0})");
  ASSERT_EQ(s["entries"].size(), 1u);
  EXPECT_EQ(s["entries"][0]["new_sp"], "0x800F0000");
  EXPECT_EQ(s["entries"][0]["prev_sp"], "0x801FFF00");
  for (uint32_t v = 0; v < 40; ++v) psx_write_word(0x80079D44u, v);
  json w = cmd(R"({"cmd":"d44_ring"})");
  ASSERT_EQ(w["entries"].size(), 32u) << "the newest 32";
  EXPECT_EQ(w["entries"][31]["new"], "0x00000027");
  EXPECT_EQ(w["entries"][31]["old"], "0x00000026");
}

TEST(ThreadTrace, EmptyThenInjectedRecordsFilteredAndExported) {
  cmd(R"({"cmd":"thread_trace_clear"})");
  json e = cmd(R"({"cmd":"thread_trace"})");
  EXPECT_EQ(e["total"], 0);
  EXPECT_EQ(e["entries"].size(), 0u);
  EXPECT_EQ(e["oldest_seq"], 0);
  EXPECT_EQ(export_text(debug_freeze_dump_thread_trace, 65536), "[]");
  for (uint32_t i = 0; i < 6; ++i) {
    ThreadTraceRecord r{};
    r.kind = i % 2 ? 8 : 33;
    r.current_tcb = 0x100 + i;
    r.target_tcb = 0x200;
    r.frame = i;
    debug_thread_trace_append(r);
  }
  struct Case {
    const char* request;
    std::vector<uint64_t> seqs;
  } cases[] = {
      {R"({"cmd":"thread_trace","count":2})", {4, 5}},
      {R"({"cmd":"thread_trace","count":2,"newest":1})", {5, 4}},
      {R"({"cmd":"thread_trace","kind":"8","count":2})", {1, 3}},
      {R"({"cmd":"thread_trace","tcb":"0x103"})", {3}},
      {R"({"cmd":"thread_trace","frame_hi":"1"})", {0, 1}},
      {R"({"cmd":"thread_trace","frame_lo":"0","count":1})", {5}},
      {R"({"cmd":"thread_trace","seq_lo":"4"})", {4, 5}},
      {R"({"cmd":"thread_trace","seq_lo":"99"})", {}},
      {R"({"cmd":"thread_trace","count":0})", {}},
  };
  for (const Case& c : cases) {
    json j = cmd(c.request);
    std::vector<uint64_t> got;
    for (const json& x : j["entries"]) got.push_back(x["seq"]);
    EXPECT_EQ(got, c.seqs) << c.request;
  }
  json one = cmd(R"({"cmd":"thread_trace","count":1})")["entries"][0];
  EXPECT_EQ(one["name"], "switch_to");
  EXPECT_EQ(one.size(), 43u);
  json x = json::parse(export_text(debug_freeze_dump_thread_trace, 2));
  ASSERT_EQ(x.size(), 2u);
  EXPECT_EQ(x[1]["name"], "switch_to");
  EXPECT_EQ(x[0]["name"], "deferred_switch_stale");
  EXPECT_EQ(thread_kind_name(14), std::string("unknown"));
  cmd(R"({"cmd":"thread_trace_clear"})");
  EXPECT_EQ(cmd(R"({"cmd":"thread_trace"})")["total"], 0);
}

TEST(RestoreTrace, WindowByByteNumberAndExporter) {
  cmd(R"({"cmd":"restore_trace_clear"})");
  EXPECT_EQ(cmd(R"({"cmd":"restore_trace"})")["available"], 0);
  EXPECT_EQ(export_text(debug_freeze_dump_restore_trace, 65536), "[]");
  EXPECT_EQ(cmd(R"({"cmd":"restore_trace_window"})")["error"], "missing byte_seq");
  for (uint32_t b : {0u, 5u, 21u, 22u}) {
    RestoreTraceRecord r{};
    r.kind = 2;
    r.jmp = 1;
    r.byte_seq = b;
    debug_restore_trace_append(r);
  }
  EXPECT_EQ(cmd(R"({"cmd":"restore_trace_window","byte_seq":5})")["emitted"], 3) << "window 0 to 21";
  EXPECT_EQ(cmd(R"({"cmd":"restore_trace_window","byte_seq":5,"after":-3,"before":0})")["emitted"], 1);
  json r = cmd(R"({"cmd":"restore_trace","count":2})");
  ASSERT_EQ(r["entries"].size(), 2u);
  EXPECT_EQ(r["entries"][0]["name"], "rfe_escape");
  EXPECT_EQ(cmd(R"({"cmd":"restore_trace","count":0})")["entries"].size(), 0u);
  json x = json::parse(export_text(debug_freeze_dump_restore_trace, 3));
  ASSERT_EQ(x.size(), 3u);
  EXPECT_FALSE(x[0].contains("v0"));
}

TEST(SregTrace, DumpFindAndStats) {
  cmd(R"({"cmd":"sreg_trace_clear"})");
  json f = cmd(R"({"cmd":"sreg_trace_find"})");
  EXPECT_EQ(f["found"], false);
  EXPECT_FALSE(f.contains("available"));
  EXPECT_EQ(cmd(R"({"cmd":"sreg_trace_stats"})")["capacity"], 262144);
  const uint32_t funcs[] = {0x80010000, 0x800223E0, 0x80010000, 0x8005B40C, 0x80010000};
  for (uint32_t i = 0; i < 5; ++i) {
    SregTraceRecord r{};
    r.func = funcs[i];
    r.tcb = 0x80100000;
    r.frame = 10 + i;
    r.s0 = i == 3 ? 0 : 1;
    debug_sreg_trace_append(r);
  }
  EXPECT_EQ(cmd(R"({"cmd":"sreg_trace_dump","func_hi":"0x80010000"})")["emitted"], 0);
  EXPECT_EQ(cmd(R"({"cmd":"sreg_trace_dump","frame_hi":"10"})")["emitted"], 1);
  EXPECT_EQ(cmd(R"({"cmd":"sreg_trace_dump","count":0})")["emitted"], 1);
  json found = cmd(R"({"cmd":"sreg_trace_find","window":1})");
  EXPECT_EQ(found["found"], true);
  EXPECT_EQ(found["match_seq"], 3) << "the yield point with s0 and s1 zero";
  EXPECT_EQ(found["entries"].size(), 3u);
  json any = cmd(R"({"cmd":"sreg_trace_find","yield_only":0,"zero":0,"newest":1,"window":0})");
  EXPECT_EQ(any["match_seq"], 4);
  EXPECT_EQ(any["entries"].size(), 1u);
  EXPECT_EQ(cmd(R"({"cmd":"sreg_trace_stats"})")["total"], 5);
}
