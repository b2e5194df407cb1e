// Serial-port and memory-card commands after a mipsel-built guest
// (tests/guest/sio_session.c) has read the pad and written and read back a
// sector of a real 128 KiB card image, with the acknowledge interrupt on.
#include <fstream>

#include "runtime/devices/card_read_summary.h"
#include "runtime/devices/memcard.h"
#include "runtime/devices/sio.h"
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
