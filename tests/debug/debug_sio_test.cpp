// Serial-port and memory-card commands after a mipsel-built guest
// (tests/guest/sio_session.c) has read the pad and written and read back a
// sector of a real 128 KiB card image, with the acknowledge interrupt on.
#include <fstream>

#include "runtime/devices/card_read_summary.h"
#include "runtime/devices/memcard.h"
#include "runtime/devices/sio.h"
#include "debug/debug_server.h"
#include "tests/debug/debug_devices_support.h"
#include "tests/runtime/core/interp_fixture.h"

using debug_test::hex;
using debug_test::run;
using nlohmann::json;

namespace {

class DebugSio : public interp_test::InterpTest {
 protected:
  void TearDown() override {
    memcard_init(nullptr);
    InterpTest::TearDown();
  }
  void run_session() {
    dir_ = test_support::temp_dir();
    memcard_init(dir_.c_str());
    ASSERT_EQ(memcard_is_present(0), 1);
    card_read_summary_reset();
    uint32_t main_pc = 0, exit_pc = 0;
    ASSERT_TRUE(debug_test::load_guest("sio_session", &main_pc, &exit_pc));
    const SioTraceRecord* ring = nullptr;
    uint32_t next = 0;
    trace_before_ = sio_get_trace(&ring, &next);
    sio_set_pad_connected(0, 1);
    sio_set_pad_state(0xFFFFu & ~0x0008u);  // Start held (active low)
    ctx.gpr[29] = 0x801FFF00u;
    ctx.gpr[31] = exit_pc;
    ASSERT_TRUE(run_to(main_pc, exit_pc, 1000000)) << std::hex << ctx.pc;
    ASSERT_EQ(ctx.gpr[2], 0u) << "the session's failing step";
  }
  std::filesystem::path dir_;
  uint32_t trace_before_ = 0;
};

TEST_F(DebugSio, StateTraceAndAckRingAfterTheGuestReadsThePad) {
  ASSERT_NO_FATAL_FAILURE(run_session());
  EXPECT_EQ(ram_word(0x801F0004u), 0xFFF7u);

  json j = run(R"({"cmd":"sio_state","id":1})");
  EXPECT_EQ(j["sio_stat"], hex(sio_peek_stat(), 4));
  EXPECT_EQ(j["sio_ctrl"], hex(sio_peek_ctrl(), 4));
  EXPECT_EQ(j["pad_buttons"], "0xFFF7");
  EXPECT_EQ(j["tx_writes"], static_cast<int>(sio_get_tx_writes()));
  EXPECT_GE(j["tx_writes"].get<int>(), 5);

  // Byte trace: a pad read is 01 42 00 00 00 answered by the digital pad's
  // FF 41 5A then the two button bytes.
  const SioTraceRecord* ring = nullptr;
  uint32_t next = 0;
  const uint32_t total = sio_get_trace(&ring, &next);
  ASSERT_GE(total, 5u);
  j = run(R"({"cmd":"sio_trace","count":5})");
  EXPECT_EQ(j["total"], total);
  EXPECT_EQ(j["count"], 5);
  ASSERT_EQ(j["entries"].size(), 5u);
  EXPECT_EQ(j["entries"][4]["seq"], total - 1);
  EXPECT_EQ(j["entries"][4]["rx"], "0x47");  // the card's end of a read
  EXPECT_EQ(run(R"({"cmd":"sio_trace","count":0})")["entries"].size(), 1u);
  // The pad read was the session's first five bytes.
  j = run("{\"cmd\":\"sio_trace_window\",\"before\":0,\"after\":4,\"seq\":" + std::to_string(trace_before_) + "}");
  ASSERT_EQ(j["emitted"], 5);
  std::vector<std::string> tx, rx;
  for (const auto& e : j["entries"]) {
    tx.push_back(e["tx"]);
    rx.push_back(e["rx"]);
  }
  EXPECT_EQ(tx, (std::vector<std::string>{"0x01", "0x42", "0x00", "0x00", "0x00"}));
  EXPECT_EQ(rx, (std::vector<std::string>{"0xFF", "0x41", "0x5A", "0xF7", "0xFF"}));

  // The window around a byte number: only numbers still held, bounded by the
  // trace's end.
  j = run(R"({"cmd":"sio_trace_window","seq":0,"before":8,"after":16})");
  EXPECT_EQ(j["seq"], 0);
  EXPECT_EQ(j["emitted"], std::min<uint32_t>(total, 17));
  EXPECT_EQ(j["entries"][0]["seq"], 0);
  j = run(R"({"cmd":"sio_trace_window","seq":3,"before":2,"after":-1})");
  ASSERT_EQ(j["emitted"], 3);
  EXPECT_EQ(j["entries"][0]["seq"], 1);
  EXPECT_EQ(j["entries"][2]["seq"], 3);
  EXPECT_EQ(run(R"({"cmd":"sio_trace_window","id":5})"), json::parse(R"({"id":5,"ok":false,"error":"missing seq"})"));

  // ACK ring: the pad acknowledges every byte but the last of each read.
  const SioIrqRecord* irqs = nullptr;
  const uint32_t irq_total = sio_get_irq_ring(&irqs, &next);
  ASSERT_GE(irq_total, 4u);
  // The newest acknowledges are the card's; the pad's came first.
  j = run(R"({"cmd":"sio_irq_dump","count":4,"src":1})");
  EXPECT_EQ(j["total"], irq_total);
  EXPECT_EQ(j["shown"], 4);
  EXPECT_EQ(j["emitted"], 4);
  for (const auto& e : j["entries"]) EXPECT_EQ(e["src"], "card");
  j = run(R"({"cmd":"sio_irq_dump","count":4,"src":2})");
  EXPECT_EQ(j["shown"], 4);
  EXPECT_EQ(j["emitted"], 0);
  j = run(R"({"cmd":"sio_irq_dump","count":65536,"src":2})");
  EXPECT_EQ(j["shown"], std::min<uint32_t>(irq_total, kSioIrqCap));
  ASSERT_GE(j["emitted"].get<int>(), 4);
  for (const auto& e : j["entries"]) EXPECT_EQ(e["src"], "pad");
  const uint32_t b = irqs[(irq_total - 1) % kSioIrqCap].byte_seq;
  j = run(std::string(R"({"cmd":"sio_irq_window","before":0,"after":-1,"byte_seq":)") + std::to_string(b) + "}");
  ASSERT_GE(j["emitted"].get<int>(), 1);
  for (const auto& e : j["entries"]) EXPECT_EQ(e["byte_seq"], b);
  EXPECT_EQ(run(R"({"cmd":"sio_irq_window"})")["error"], "missing byte_seq");

  // Arm audit, by device (the cycle-paced port records none of these bytes).
  uint32_t audit[21];
  sio_get_card_arm_audit(audit);
  j = run(R"({"cmd":"sio_arm_audit"})");
  EXPECT_EQ(j["by_device"]["pad"]["tx_total"], audit[7]);
  EXPECT_EQ(j["by_device"]["pad"]["armed"], audit[8]);
  EXPECT_EQ(j["by_device"]["card"]["tx_total"], audit[0]);
  EXPECT_EQ(j["by_device"]["card"]["armed"], audit[1]);
  EXPECT_EQ(j["by_device"]["none"]["ctrl_last"], hex(audit[18], 4));
}

TEST_F(DebugSio, CardCommandsAfterTheGuestWritesAndReadsASector) {
  ASSERT_NO_FATAL_FAILURE(run_session());
  std::vector<uint8_t> pattern(128);
  for (int i = 0; i < 128; ++i) pattern[i] = static_cast<uint8_t>(i * 3 + 1);

  json j = run(R"({"cmd":"mc_status"})");
  EXPECT_EQ(j["slot0"]["present"], true);
  EXPECT_EQ(j["slot0"]["magic"], "MC");  // a freshly formatted card
  EXPECT_EQ(j["slot0"]["magic_hex"], "4D43");
  char path[1024];
  uint8_t magic[2];
  int present = 0, dirty = 0;
  memcard_debug_info(0, path, sizeof path, magic, &present, &dirty);
  EXPECT_EQ(j["slot0"]["path"], path);
  EXPECT_EQ(j["slot0"]["dirty"], dirty != 0);

  // The sector the guest wrote, from the card's own buffer.
  j = run(R"({"cmd":"card_buffer_dump","slot":0,"offset":640,"len":128})");
  EXPECT_EQ(j["len"], 128);
  std::string want;
  char pair[3];
  for (uint8_t b : pattern) {
    snprintf(pair, sizeof pair, "%02x", b);
    want += pair;
  }
  EXPECT_EQ(j["hex"], want);
  EXPECT_EQ(run(R"({"cmd":"card_buffer_dump","offset":131000,"len":999})")["len"], 72);
  struct Refusal {
    const char* request;
    const char* error;
  } refusals[] = {
      {R"({"cmd":"card_buffer_dump","slot":2})", "bad slot"},
      {R"({"cmd":"card_buffer_dump","offset":-1})", "bad offset"},
      {R"({"cmd":"card_buffer_dump","offset":131073})", "bad offset"},
      {R"({"cmd":"card_buffer_dump","len":0})", "bad len"},
      {R"({"cmd":"card_buffer_dump","offset":131072})", "slot empty or read failed"},
  };
  for (const Refusal& r : refusals) EXPECT_EQ(run(r.request)["error"], r.error) << r.request;

  // Transactions: the write then the read, oldest first.
  j = run(R"({"cmd":"card_txn_dump","count":2,"slot":0})");
  ASSERT_EQ(j["entries"].size(), 2u);
  EXPECT_EQ(j["emitted"], 2);
  const auto& wr = j["entries"][0];
  const auto& rd = j["entries"][1];
  EXPECT_EQ(wr["cmd"], "0x57");
  EXPECT_EQ(rd["cmd"], "0x52");
  EXPECT_EQ(wr["sector"], "0x0005");
  EXPECT_EQ(rd["end_reason"], "success");
  EXPECT_EQ(rd["live"], false);
  EXPECT_EQ(rd["tx"].size(), std::min(rd["bytes"].get<size_t>(), size_t{256}));
  EXPECT_EQ(rd["tx"][0], "0x81");
  EXPECT_EQ(rd["rx"].back(), "0x47");
  EXPECT_TRUE(run(R"({"cmd":"card_txn_dump","slot":1})")["entries"].empty());

  // The read summary holds the guest's read of sector 5.
  j = run(R"({"cmd":"card_read_summary"})");
  ASSERT_GE(j["count"].get<int>(), 1);
  EXPECT_EQ(j["cap"], 32);
  EXPECT_EQ(j["entries"][0]["sector"], 5);
  EXPECT_EQ(j["entries"][0]["data_peek"], "0104070A0D101316191C1F2225282B2E");
  EXPECT_EQ(run(R"({"cmd":"card_read_summary_reset","id":3})"), json::parse(R"({"id":3,"ok":true})"));
  EXPECT_EQ(run(R"({"cmd":"card_read_summary"})")["count"], 0);

  // Guest stores of card data bytes: the read loop stored each into RAM.
  j = run(R"({"cmd":"card_data_writes","count":4096})");
  EXPECT_GE(j["avail"].get<int>(), 1);
  EXPECT_EQ(j["count"], j["entries"].size());
  EXPECT_EQ(run(R"({"cmd":"card_data_writes_reset"})")["ok"], true);
  EXPECT_EQ(run(R"({"cmd":"card_data_writes"})")["total_seq"], 0);

  j = run(R"({"cmd":"card_handoff","count":0})");
  EXPECT_EQ(j["count"], 0);
  EXPECT_TRUE(j["entries"].empty());
  j = run(R"({"cmd":"card_trace_dump","count":70000,"addr_lo":"0x0"})");
  EXPECT_EQ(j["count"], 65536);
  EXPECT_EQ(j["filtered"], 1);
  EXPECT_TRUE(run(R"({"cmd":"card_mgr_trace"})")["entries"].empty());
}

TEST_F(DebugSio, EventBlockSnapshotWalksTheTableInRam) {
  debug_server_set_cpu(&ctx);
  // A table of three blocks at 0x80020000.
  put(0x80000120u, {0x80020000u, 3u * 28u});
  for (uint32_t i = 0; i < 3; ++i)
    put(0x80020000u + 28u * i, {0xF0000001u + i, 0x2000u, 0x0004u + i, 0x1000u, 0x80030000u + 16u * i, 0, 0});
  ctx.gpr[4] = 0x11u;
  ctx.gpr[2] = 0x22u;
  json j = run(R"({"cmd":"evcb_snapshot"})");
  const auto& snap = j["snapshot"];
  EXPECT_EQ(snap["evcb_base"], "0x80020000");
  EXPECT_EQ(snap["entry_count"], 3);
  EXPECT_EQ(snap["seq"], 18446744073709551615ull);
  EXPECT_EQ(snap["a0"], "0x00000011");
  EXPECT_EQ(snap["v0"], "0x00000022");
  ASSERT_EQ(snap["entries"].size(), 3u);
  EXPECT_EQ(snap["entries"][2]["class"], "0xF0000003");
  EXPECT_EQ(snap["entries"][2]["fhandler"], "0x80030020");
  struct SizeCase {
    uint32_t size;
    unsigned count;
  } sizes[] = {{20, 0}, {1000, 32}, {923, 32}, {56, 2}};
  for (const SizeCase& c : sizes) {
    put(0x80000124u, {c.size});
    j = run(R"({"cmd":"evcb_snapshot"})");
    EXPECT_EQ(j["snapshot"]["entry_count"], c.count) << c.size;
    EXPECT_EQ(j["snapshot"]["entries"].size(), c.count) << c.size;
  }
  // A table at the end of RAM: blocks past it are not read.
  put(0x80000120u, {0x801FFFE0u, 3u * 28u});
  j = run(R"({"cmd":"evcb_snapshot"})");
  EXPECT_EQ(j["snapshot"]["entry_count"], 3);
  EXPECT_EQ(j["snapshot"]["entries"][1]["class"], "0x00000000");
  debug_server_set_cpu(nullptr);
  EXPECT_EQ(run(R"({"cmd":"evcb_snapshot"})")["error"], "no cpu ptr");
  j = run(R"({"cmd":"evcb_walk_stats"})");
  EXPECT_EQ(j["ring_cap"], 4096);
  EXPECT_EQ(j["max_entries"], 32);
  EXPECT_EQ(j["total"], 0);
  EXPECT_TRUE(run(R"({"cmd":"evcb_walk_dump","count":0})")["snapshots"].empty());
}

TEST_F(DebugSio, FixedAnswersOfTheTracesTheSystemDoesNotKeep) {
  json j = run(R"({"cmd":"sio_burst_stats"})");
  EXPECT_EQ(j["calls"], 0);
  EXPECT_EQ(j["last_break_reason"], "n/a");
  for (const char* c : {R"({"cmd":"sio_ctrl_reg_trace"})", R"({"cmd":"sio_ctrl_reg_window","byte_seq":3})",
                        R"({"cmd":"sio_pc_trace","addr_lo":"0x80010000"})", R"({"cmd":"sio_pc_window","byte_seq":5})"}) {
    j = run(c);
    EXPECT_EQ(j["total"], 0) << c;
    EXPECT_TRUE(j["entries"].empty()) << c;
  }
  EXPECT_EQ(run(R"({"cmd":"sio_pc_window","byte_seq":5})")["byte_seq"], 5);
  EXPECT_EQ(run(R"({"cmd":"sio_pc_window"})")["error"], "missing byte_seq");
  EXPECT_EQ(run(R"({"cmd":"sio_ctrl_reg_window"})")["error"], "missing byte_seq");
  EXPECT_EQ(run(R"({"cmd":"sio_ctrl_reg_clear","id":2})"), json::parse(R"({"id":2,"ok":true})"));
  EXPECT_EQ(run(R"({"cmd":"sio_ctrl_reg_trace"})")["available"], 0);
}

}  // namespace
