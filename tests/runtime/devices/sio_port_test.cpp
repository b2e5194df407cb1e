// SIO0 port: registers, byte timing, the acknowledge interrupt, the transmit
// buffer, the pacing step, deselection and the synchronous controller mode.
#include <cstring>

#include "sio_fixture.h"

using namespace sio_test;

namespace {
std::vector<uint8_t> snapshot() {
  std::vector<uint8_t> s(sio_snapshot_bytes());
  EXPECT_EQ(sio_snapshot_write(s.data()), 1);
  return s;
}
}  // namespace

TEST_F(SioTest, RegistersAfterInit) {
  EXPECT_EQ(sio_read(kStat), 0x0005u);
  EXPECT_EQ(sio_read(kData), 0xFFu);
  EXPECT_EQ(sio_read(kMode), 0u);
  EXPECT_EQ(sio_read(kCtrl), 0u);
  EXPECT_EQ(sio_read(kBaud), 0u);
  // Mode and baud are stored and returned; status writes and holes are ignored.
  sio_write(kMode, 0x1234000D);
  sio_write(kBaud, 0x0088);
  sio_write(kStat, 0xFFFF);
  sio_write(0x1F801042, 0xFFFF);
  EXPECT_EQ(sio_read(kMode), 0x000Du);
  EXPECT_EQ(sio_read(kBaud), 0x0088u);
  EXPECT_EQ(sio_read(kStat), 0x0005u);
  EXPECT_EQ(sio_read(0x1F801042), 0u);
  EXPECT_EQ(sio_read(0x1F80104C), 0u);
  // The uncached mirror reaches the same registers.
  EXPECT_EQ(sio_read(0xBF801048), 0x000Du);
}

TEST_F(SioTest, ByteTimingAndAcknowledgeInterrupt) {
  struct Case {
    uint16_t ctrl;
    bool irq;
  } cases[] = {{0x0003, false}, {0x1003, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ctrl " << std::hex << c.ctrl);
    SetUp();
    const uint32_t irqs_before = sio_get_irq_ring(nullptr, nullptr);
    sio_set_pad_connected(0, 1);
    select(c.ctrl);
    sio_write(kData, 0x01);
    EXPECT_EQ(sio_peek_stat() & 0x0005, 0);
    step(1087);
    EXPECT_EQ(sio_peek_stat() & 0x0005, 0) << "still shifting one cycle before the end";
    step(1);
    EXPECT_EQ(sio_peek_stat(), 0x0007);
    EXPECT_EQ(sio_peek_rx_data(), 0xFF);
    step(169);
    EXPECT_EQ(sio_peek_stat() & 0x0080, 0);
    EXPECT_EQ(i_stat & 0x80, 0u);
    step(1);
    EXPECT_EQ(sio_peek_stat() & 0x0080, 0x0080);
    EXPECT_EQ((sio_peek_stat() & 0x0200) != 0, c.irq);
    EXPECT_EQ((i_stat & 0x80) != 0, c.irq);
    const SioIrqRecord* ring = nullptr;
    uint32_t next = 0;
    uint32_t seq = sio_get_irq_ring(&ring, &next);
    EXPECT_EQ(seq - irqs_before, c.irq ? 1u : 0u);
    if (c.irq) {
      ASSERT_NE(ring, nullptr);
      const SioIrqRecord& r = ring[(next + kSioIrqCap - 1) % kSioIrqCap];
      EXPECT_EQ(r.istat_before & 0x80, 0u);
      EXPECT_EQ(r.istat_after & 0x80, 0x80u);
      EXPECT_EQ(r.source, 2);
    }
  }
}

TEST_F(SioTest, AcknowledgeVisibleForTwoStatusReads) {
  sio_set_pad_connected(0, 1);
  select(0x1003);
  sio_write(kData, 0x01);
  step(1088 + 170);
  EXPECT_EQ(stat() & 0x80, 0x80);
  EXPECT_EQ(stat() & 0x80, 0x80);
  EXPECT_EQ(stat() & 0x80, 0);
  EXPECT_EQ(sio_peek_stat() & 0x200, 0x200) << "the interrupt request stays until acknowledged";

  sio_write(kData, 0x42);
  step(1088 + 170);
  EXPECT_EQ(sio_peek_stat() & 0x280, 0x280);
  sio_write(kCtrl, 0x1013);
  EXPECT_EQ(sio_peek_stat() & 0x280, 0) << "control bit 4 clears bits 7 and 9 at once";
  EXPECT_EQ(stat() & 0x80, 0);
}

TEST_F(SioTest, TransmitBufferHoldsOneByte) {
  sio_set_pad_connected(0, 1);
  select(0x0003);
  sio_write(kData, 0x01);
  const uint64_t buffered = g_sio_counters.s_pace_tx_writes_buffered;
  sio_write(kData, 0x42);
  EXPECT_EQ(sio_peek_stat() & 0x0004, 0);
  EXPECT_EQ(g_sio.sio_tx_buffered, 1);
  EXPECT_EQ(g_sio_counters.s_pace_tx_writes_buffered - buffered, 1u);
  int64_t pace0[16], pace[16];
  sio_get_pace_state(pace0);
  const uint32_t writes = sio_get_tx_writes();
  sio_write(kData, 0x99);  // lost: one byte shifts, one waits
  sio_get_pace_state(pace);
  EXPECT_EQ(pace[10] - pace0[10], 1) << "dropped writes";
  step(1088);
  EXPECT_EQ(sio_peek_rx_data(), 0xFF);
  EXPECT_EQ(g_sio.sio_shift_active, 1);
  EXPECT_EQ(g_sio.sio_shift_byte, 0x42);
  EXPECT_EQ(g_sio.sio_tx_buffered, 0);
  step(1088);
  EXPECT_EQ(sio_peek_rx_data(), 0x41) << "the buffered command reached the pad";
  EXPECT_EQ(g_sio.sio_shift_active, 0);
  EXPECT_EQ(sio_get_tx_writes() - writes, 1u);
}

TEST_F(SioTest, GatedWriteChangesOnlyTheRecordOfIt) {
  sio_set_pad_connected(0, 1);
  select(0x0002);
  const uint32_t gated = sio_get_tx_gated(), writes = sio_get_tx_writes(), seq = sio_get_seq();
  auto before = snapshot();
  sio_write(kData, 0x01);
  auto after = snapshot();
  EXPECT_EQ(after[0], 0x01) << "the last byte written is kept";
  after[0] = before[0];
  EXPECT_EQ(before, after);
  EXPECT_EQ(sio_get_tx_gated() - gated, 1u);
  EXPECT_EQ(sio_get_tx_writes() - writes, 1u);
  EXPECT_EQ(sio_get_last_ctrl_on_tx(), 0x0002);
  EXPECT_EQ(sio_get_seq(), seq) << "no byte was routed";
}

TEST_F(SioTest, CyclesToNextEvent) {
  sio_set_pad_connected(0, 1);
  EXPECT_EQ(sio_cycles_to_irq(255), 0xFFFFFFFFu);
  select(0x1003);
  sio_write(kData, 0x01);
  EXPECT_EQ(sio_cycles_to_irq(0x7F), 0xFFFFFFFFu) << "interrupt 7 masked";
  EXPECT_EQ(sio_cycles_to_irq(255), 1088u);
  step(688);
  EXPECT_EQ(sio_cycles_to_irq(255), 400u);
  step(400);
  EXPECT_EQ(sio_cycles_to_irq(0x80), 170u);
}

// The pacing step handles the earlier of the two timers only.
TEST_F(SioTest, PacingStepTable) {
  struct Case {
    const char* name;
    int shift;      // -1: no shift active
    int ack;        // -1: no acknowledge scheduled
    int n;
    bool completed, fired;
    int shift_left, ack_left;  // after the step (-1: not checked)
  } cases[] = {
      {"ack first, rest of step dropped", 100, 50, 200, false, true, 50, -1},
      {"both due together: shift only", 100, 100, 100, true, false, -1, 0},
      {"shift first", 100, 150, 100, true, false, -1, 50},
      {"ack due inside a shorter step", 100, 60, 60, false, true, 40, -1},
      {"ack already due", 100, 0, 10, false, true, 100, -1},
      {"shift already due", 0, 30, 10, true, false, -1, 30},
      {"ack alone", -1, 30, 40, false, true, -1, -1},
      {"ack alone, partial", -1, 30, 20, false, false, -1, 10},
      {"shift alone", 100, -1, 150, true, false, -1, -1},
      {"shift alone, partial", 100, -1, 40, false, false, 60, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    select(0x0003);  // nothing connected: the shifted byte is answered by nobody
    g_sio.sio_stat = 0;
    g_sio.sio_shift_active = c.shift >= 0;
    g_sio.sio_shift_remaining = c.shift >= 0 ? c.shift : 0;
    g_sio.sio_shift_byte = 0x55;
    g_sio.sio_pending_ack = c.ack >= 0;
    g_sio.sio_ack_remaining = c.ack >= 0 ? c.ack : 0;
    g_sio.g_sio_timing_active = 1;
    const uint64_t completes = g_sio_counters.s_pace_shift_completes;
    sio_advance(c.n);
    EXPECT_EQ(g_sio_counters.s_pace_shift_completes != completes, c.completed);
    EXPECT_EQ((g_sio.sio_stat & 0x80) != 0, c.fired);
    if (c.shift_left >= 0) {
      EXPECT_EQ(g_sio.sio_shift_active, 1);
      EXPECT_EQ(g_sio.sio_shift_remaining, c.shift_left);
    }
    if (c.ack_left >= 0) {
      EXPECT_EQ(g_sio.sio_pending_ack, 1);
      EXPECT_EQ(g_sio.sio_ack_remaining, c.ack_left);
    }
  }
  // A due acknowledge left by a simultaneous shift end fires on the next step.
  SetUp();
  select(0x0003);
  g_sio.sio_stat = 0;
  g_sio.sio_shift_active = 1;
  g_sio.sio_shift_remaining = 100;
  g_sio.sio_pending_ack = 1;
  g_sio.sio_ack_remaining = 100;
  g_sio.g_sio_timing_active = 1;
  sio_advance(100);
  EXPECT_EQ(g_sio.sio_stat & 0x80, 0);
  sio_advance(1);
  EXPECT_EQ(g_sio.sio_stat & 0x80, 0x80);
}

TEST_F(SioTest, TickWithZeroCyclesNeverSteps) {
  select(0x0003);
  for (int remaining : {5, 0}) {
    g_sio.sio_shift_active = 1;
    g_sio.sio_shift_remaining = remaining;
    g_sio.sio_pending_ack = 1;
    g_sio.sio_ack_remaining = 0;
    g_sio.g_sio_timing_active = 1;
    g_sio.sio_stat = 0;
    sio_tick(0);
    sio_read(kStat);
    EXPECT_EQ(g_sio.sio_shift_active, 1);
    EXPECT_EQ(g_sio.sio_shift_remaining, remaining);
    EXPECT_EQ(g_sio.sio_pending_ack, 1);
    EXPECT_EQ(g_sio.sio_stat & 0x80, 0);
  }
}

TEST_F(SioTest, DeselectionFiresOrKeepsCardAcknowledge) {
  auto dir = test_support::temp_dir();
  memcard_init_slots(dir.c_str(), nullptr);

  // Deselection that keeps transmit enable: fired at once.
  select(0x1003);
  sio_write(kData, 0x81);
  step(1088);
  ASSERT_EQ(g_sio.sio_pending_ack, 1);
  sio_write(kCtrl, 0x1001);
  EXPECT_EQ(i_stat & 0x80, 0x80u);
  EXPECT_EQ(sio_peek_stat() & 0x80, 0x80);
  EXPECT_EQ(g_sio.sio_pending_ack, 0);

  // Kept for 16 cycles while the previous interrupt is still pending.
  i_stat = 0;
  select(0x1003);
  sio_write(kData, 0x81);
  step(1088);
  i_stat |= 0x80;
  const uint32_t irqs = sio_get_irq_ring(nullptr, nullptr);
  sio_write(kCtrl, 0x1001);
  EXPECT_EQ(g_sio.sio_pending_ack, 1);
  EXPECT_EQ(g_sio.sio_ack_remaining, 16);
  EXPECT_EQ(sio_get_irq_ring(nullptr, nullptr), irqs);
  step(16);
  EXPECT_EQ(sio_get_irq_ring(nullptr, nullptr), irqs) << "retried while bit 7 stays set";
  i_stat = 0;
  step(16);
  EXPECT_EQ(sio_get_irq_ring(nullptr, nullptr), irqs + 1);
  EXPECT_EQ(i_stat & 0x80, 0x80u);

  // A controller acknowledge is dropped.
  i_stat = 0;
  sio_set_pad_connected(0, 1);
  select(0x1003);
  sio_write(kData, 0x01);
  step(1088);
  ASSERT_EQ(g_sio.sio_pending_ack, 1);
  sio_write(kCtrl, 0x1001);
  EXPECT_EQ(g_sio.sio_pending_ack, 0);
  step(1000);
  EXPECT_EQ(i_stat & 0x80, 0u);

  // Dropping transmit enable with the selection cancels whatever is in flight.
  memcard_init_slots(dir.c_str(), nullptr);
  select(0x1003);
  sio_write(kData, 0x81);
  step(1088);
  ASSERT_EQ(g_sio.sio_pending_ack, 1);
  deselect();
  EXPECT_EQ(g_sio.sio_pending_ack, 0);
  EXPECT_EQ(sio_cycles_to_irq(255), 0xFFFFFFFFu);
  EXPECT_EQ(i_stat & 0x80, 0u);
}

TEST_F(SioTest, CardAcknowledgeWaitsForInterruptController) {
  auto dir = test_support::temp_dir();
  memcard_init_slots(dir.c_str(), nullptr);
  select(0x1003);
  sio_write(kData, 0x81);
  step(1088);
  i_stat |= 0x80;
  step(170);
  EXPECT_EQ(sio_peek_stat() & 0x200, 0) << "held back";
  EXPECT_EQ(g_sio.sio_pending_ack, 1);
  EXPECT_EQ(g_sio.sio_ack_remaining, 16);
  for (int i = 0; i < 5; ++i) step(16);
  EXPECT_EQ(sio_peek_stat() & 0x200, 0);
  i_stat = 0;
  step(16);
  EXPECT_EQ(sio_peek_stat() & 0x200, 0x200);
  EXPECT_EQ(i_stat & 0x80, 0x80u);

  // A controller acknowledge is raised regardless.
  deselect();
  sio_set_pad_connected(0, 1);
  i_stat = 0x80;
  select(0x1003);
  const uint32_t irqs = sio_get_irq_ring(nullptr, nullptr);
  sio_write(kData, 0x01);
  step(1088 + 170);
  EXPECT_EQ(sio_get_irq_ring(nullptr, nullptr), irqs + 1);
}

TEST_F(SioTest, ResetReturnsPortToPowerOn) {
  sio_set_pad_connected(0, 1);
  select(0x1003);
  sio_write(kMode, 0x0D);
  sio_write(kBaud, 0x88);
  sio_write(kData, 0x01);
  step(500);
  sio_write(kCtrl, 0x0040);
  EXPECT_EQ(sio_peek_stat(), 0x0005);
  EXPECT_EQ(sio_read(kMode), 0u);
  EXPECT_EQ(sio_read(kBaud), 0u);
  EXPECT_EQ(sio_read(kCtrl), 0u);
  EXPECT_EQ(g_sio.sio_shift_active, 0);
  EXPECT_EQ(sio_cycles_to_irq(255), 0xFFFFFFFFu);
  EXPECT_EQ(sio_get_pad_connected(0), 1) << "connections survive a port reset";
}

TEST_F(SioTest, SynchronousControllerMode) {
  ::setenv("PSX_SIO_PAD_SYNC_RX", "1", 1);
  psx_switches_reload();
  uint32_t audit0[21];
  sio_get_card_arm_audit(audit0);
  sio_set_pad_connected(0, 1);
  select(0x1003);
  sio_write(kData, 0x01);
  EXPECT_EQ(sio_peek_rx_data(), 0xFF);
  EXPECT_EQ(g_sio.sio_shift_active, 0) << "answered at once";
  EXPECT_EQ(sio_peek_stat() & 0x85, 0);
  EXPECT_EQ(sio_cycles_to_irq(255), 1258u);
  step(1257);
  EXPECT_EQ(i_stat & 0x80, 0u);
  step(1);
  EXPECT_EQ(i_stat & 0x80, 0x80u);
  sio_write(kData, 0x42);
  EXPECT_EQ(sio_peek_rx_data(), 0x41);
  uint32_t audit[21];
  sio_get_card_arm_audit(audit);
  EXPECT_EQ(audit[7 + 0] - audit0[7 + 0], 2u) << "controller bytes";
  EXPECT_EQ(audit[7 + 1] - audit0[7 + 1], 2u) << "acknowledges scheduled";
  deselect();

  // Card bytes keep the timed path.
  memcard_init_slots(test_support::temp_dir().c_str(), nullptr);
  select(0x1003);
  sio_write(kData, 0x81);
  EXPECT_EQ(g_sio.sio_shift_active, 1);
  step(1088);
  EXPECT_EQ(sio_peek_rx_data(), 0xFF);
  EXPECT_EQ(g_sio.active_device, 2);
}
