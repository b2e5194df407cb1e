// SIO0 save-state block: layout, round trip, the older rumble-less size, and
// refusal of records whose sizes or indices are out of range.
#include <algorithm>
#include <cstring>

#include "sio_fixture.h"
#include "tests/support/record_builder.h"

using namespace sio_test;

namespace {

std::vector<uint8_t> snap() {
  std::vector<uint8_t> s(sio_snapshot_bytes());
  EXPECT_EQ(sio_snapshot_write(s.data()), 1);
  return s;
}

void put32(std::vector<uint8_t>& b, size_t off, int32_t v) {
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// A port with something in every part of the block: analog pad mid-exchange
// with a rumble map, a card command saved in a slot, a byte shifting.
void busy_port(SioTest& t) {
  sio_set_pad_connected(0, 1);
  sio_set_pad_connected(1, 1);
  sio_set_pad_analog(1, 1, 0x80, 0x80, 0x80, 0x80);
  sio_request_pad_type(0, 1);
  g_sio.pad_rumble_map[1][0] = 0x00;
  g_sio.pad_rumble_map[1][3] = 0x01;
  g_sio.pad_rumble_small[1] = 0x42;
  g_sio.pad_rumble_large[0] = 0x17;
  g_sio.mc_slots[1].state = 10;
  g_sio.mc_slots[1].data_idx = 100;
  g_sio.mc_slots[1].data[5] = 0xAB;
  g_sio.mc_flag = 0x00;
  g_sio.mc_state = 14;
  g_sio.mc_data_idx = 77;
  g_sio.mc_data[127] = 0xCD;
  sio_write(0x1F80104A, 0x3003);
  sio_write(0x1F801040, 0x01);
  sio_write(0x1F801040, 0x42);
  sio_write(0x1F801048, 0x000D);
  sio_write(0x1F80104E, 0x0088);
}

}  // namespace

TEST_F(SioTest, SnapshotLayout) {
  EXPECT_EQ(sio_snapshot_bytes(), 557u);
  uint32_t ends[5];
  sio_snapshot_section_ends(ends);
  EXPECT_EQ(std::vector<uint32_t>(ends, ends + 5), (std::vector<uint32_t>{10, 38, 475, 533, 557}));
  EXPECT_EQ(sio_snapshot_write(nullptr), 1);

  busy_port(*this);
  auto s = snap();
  EXPECT_EQ(s[0], 0x42) << "last byte written";
  EXPECT_EQ(s[2] | s[3] << 8, sio_peek_stat());
  EXPECT_EQ(s[4] | s[5] << 8, 0x000D);
  EXPECT_EQ(s[6] | s[7] << 8, 0x3003);
  EXPECT_EQ(s[8] | s[9] << 8, 0x0088);
  EXPECT_EQ(s[11], 1) << "port 1 analog";
  EXPECT_EQ(s[12], 3) << "both connected";
  EXPECT_EQ(s[34] | s[35] << 8, 0x0001) << "type request of port 0";
  EXPECT_EQ(s[36] | s[37] << 8, 0xFFFF) << "no request on port 1, sign-extended";
  EXPECT_EQ(s[38], 14) << "card state";
  EXPECT_EQ(s[51 + 127], 0xCD);
  EXPECT_EQ(s[179], 77) << "data index";
  EXPECT_EQ(s[184], 0x00) << "FLAG";
  EXPECT_EQ(s[328], 10) << "saved state of slot 1";
  EXPECT_EQ(s[328 + 9 + 5], 0xAB);
  EXPECT_EQ(s[328 + 137], 100) << "saved data index of slot 1";
  EXPECT_EQ(s[479], 1) << "shift active";
  EXPECT_EQ(s[483], 0x01) << "byte in the shifter";
  EXPECT_EQ(s[488], 1) << "a byte waits";
  EXPECT_EQ(s[492], 0x42);
  EXPECT_EQ(s[541 + 6], 0x00) << "port 1 rumble map byte 0";
  EXPECT_EQ(s[541 + 9], 0x01);
  EXPECT_EQ(s[554], 0x42) << "small motor of port 1";
  EXPECT_EQ(s[555], 0x17) << "large motor of port 0";
}

// Every field of the block set to its own value, and the bytes the layout
// says they make; reading those bytes into a fresh port gives them back.
TEST_F(SioTest, SnapshotBytesFollowTheBlockLayout) {
  test_support::RecordBuilder want;
  g_sio.sio_tx_data = 0x11, g_sio.sio_rx_data = 0x22;
  g_sio.sio_stat = 0x3344, g_sio.sio_mode = 0x5566, g_sio.sio_ctrl = 0x7788, g_sio.sio_baud = 0x99AA;
  want.u8(0x11).u8(0x22).u16(0x3344).u16(0x5566).u16(0x7788).u16(0x99AA);
  g_sio.pad_analog[0] = 0, g_sio.pad_analog[1] = 1, g_sio.pad_connected = 2;
  g_sio.pad_state = 0x01020304, g_sio.selected_slot = 1;
  want.at(10).u8(0).u8(1).u8(2).u32(0x01020304).u32(1);
  for (int i = 0; i < 8; ++i) g_sio.pad_response[i] = static_cast<uint8_t>(0xB0 + i);
  want.at(21).bytes(g_sio.pad_response, 8);
  g_sio.pad_response_len = 7, g_sio.pad_response_idx = 3, g_sio.pad_current_cmd = 0x42;
  g_sio.pad_in_config[0] = 1, g_sio.pad_in_config[1] = 0, g_sio.pad_type_req[0] = -1, g_sio.pad_type_req[1] = 1;
  want.at(29).u8(7).u8(3).u8(0x42).u8(1).u8(0).at(34).u16(0xFFFF).u16(0x0001);
  g_sio.mc_state = 10, g_sio.mc_slot = 1, g_sio.mc_cmd = 0x52;
  g_sio.mc_sector = 0x03FF, g_sio.mc_sector_msb = 0x03, g_sio.mc_sector_lsb = 0xFF;
  for (int i = 0; i < 128; ++i) g_sio.mc_data[i] = static_cast<uint8_t>(i * 7);
  g_sio.mc_data_idx = 57, g_sio.mc_checksum = 0xC5, g_sio.mc_flag = 0x08;
  want.at(38).u32(10).u32(1).u8(0x52).u16(0x03FF).u8(0x03).u8(0xFF).at(51).bytes(g_sio.mc_data, 128);
  want.at(179).u32(57).u8(0xC5).u8(0x08);
  for (int k = 0; k < 2; ++k) {
    McSlotRecord& r = g_sio.mc_slots[k];
    r.state = 12 + k, r.cmd = static_cast<uint8_t>(0x57 - k), r.sector = static_cast<uint16_t>(0x0123 + k);
    r.sector_msb = static_cast<uint8_t>(0x01 + k), r.sector_lsb = static_cast<uint8_t>(0x23 + k);
    for (int i = 0; i < 128; ++i) r.data[i] = static_cast<uint8_t>(255 - i - k);
    r.data_idx = 100 + k, r.checksum = static_cast<uint8_t>(0x3C + k), r.flag = static_cast<uint8_t>(k);
    want.at(185 + 143 * k).u32(r.state).u8(r.cmd).u16(r.sector).u8(r.sector_msb).u8(r.sector_lsb);
    want.bytes(r.data, 128).u32(r.data_idx).u8(r.checksum).u8(r.flag);
  }
  g_sio.active_device = 2, g_sio.g_sio_timing_active = 1, g_sio.sio_shift_active = 1, g_sio.sio_shift_byte = 0x81;
  g_sio.sio_shift_remaining = 300, g_sio.sio_tx_buffered = 1, g_sio.sio_tx_buffer = 0x43;
  want.at(471).u32(2).u32(1).u32(1).u8(0x81).u32(300).u32(1).u8(0x43);
  const int32_t timers[] = {1, 0, 1, 171, 1, 2, 5, 7, 12, 2};
  int32_t* const timer_fields[] = {&g_sio.sio_shift_ack_irq_en, &g_sio.sio_tx_buffer_ack_irq_en,
                                   &g_sio.sio_pending_ack,      &g_sio.sio_ack_remaining,
                                   &g_sio.sio_pending_ack_irq_en, &g_sio.sio_bus_owner,
                                   &g_sio.sio_bus_byte_index,   &g_sio.sio_irq_pending,
                                   &g_sio.sio_irq_countdown,    &g_sio.sio_ack_visible_reads};
  want.at(493);
  for (int i = 0; i < 10; ++i) {
    *timer_fields[i] = timers[i];
    want.u32(static_cast<uint32_t>(timers[i]));
  }
  g_sio.sio_irq_pending_source = 2, g_sio.sio_irq_pending_slot = 1;
  g_sio.sio_irq_pending_delay = 9, g_sio.sio_irq_pending_mc_state = 11;
  g_sio.sio_irq_pending_byte_seq = 0x00ABCDEF;
  want.at(533).u8(2).u8(1).u8(9).u8(11).u32(0x00ABCDEF);
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < 6; ++i) g_sio.pad_rumble_map[p][i] = static_cast<uint8_t>(0x10 * p + i);
  g_sio.pad_rumble_small[0] = 0x61, g_sio.pad_rumble_small[1] = 0x62;
  g_sio.pad_rumble_large[0] = 0x71, g_sio.pad_rumble_large[1] = 0x72;
  want.at(541).bytes(&g_sio.pad_rumble_map[0][0], 12).u8(0x61).u8(0x62).u8(0x71).u8(0x72);
  ASSERT_EQ(want.size(), 557u);
  EXPECT_EQ(test_support::first_difference(snap(), want.data()), -1);

  sio_init();
  ASSERT_EQ(sio_snapshot_read(want.data().data(), 557), 1);
  EXPECT_EQ(test_support::first_difference(snap(), want.data()), -1);
  EXPECT_EQ(g_sio.pad_type_req[0], -1) << "sign-extended request read back";
  EXPECT_EQ(sio_trace_seq, 0x00ABCDEFu) << "the byte trace goes on from the saved sequence";
}

TEST_F(SioTest, SnapshotRoundTrip) {
  busy_port(*this);
  step(1500);  // the first byte reached the pad on port 1, the second is shifting
  ASSERT_EQ(g_sio.pad_state, 1);
  auto a = snap();
  sio_init();
  g_sio.pad_active_logical = 0;
  ASSERT_EQ(sio_snapshot_read(a.data(), a.size()), 1);
  EXPECT_EQ(snap(), a);
  EXPECT_EQ(g_sio.pad_active_logical, 1) << "the exchange's port follows the selected slot";

  // The two runs go on identically.
  step(2000);
  auto b = snap();
  ASSERT_EQ(sio_snapshot_read(a.data(), a.size()), 1);
  step(2000);
  EXPECT_EQ(snap(), b);
}

// sio_init puts the port, the controller engine and the card engine's saved
// records back to power-on, and leaves the selected slot, the card engine's
// live command data, the next interrupt's notes and the counters alone.
TEST_F(SioTest, InitClearsTheDevicesAndKeepsWhatAResetLeaves) {
  busy_port(*this);
  step(1500);
  const auto a = snap();
  const uint32_t writes = sio_get_tx_writes();
  ASSERT_EQ(a[17], 1) << "port 1 selected";
  ASSERT_EQ(a[184], 0x00) << "live FLAG differs from power-on";
  ASSERT_NE(a[533], 0) << "an interrupt note was taken";
  sio_init();
  const auto b = snap();
  const auto bytes = [](const std::vector<uint8_t>& v, size_t from, size_t to) {
    return std::vector<uint8_t>(v.begin() + from, v.begin() + to);
  };
  EXPECT_EQ(bytes(b, 0, 10), (std::vector<uint8_t>{0, 0xFF, 0x05, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(bytes(b, 10, 17), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0})) << "pads digital, none connected";
  EXPECT_EQ(bytes(b, 17, 21), bytes(a, 17, 21)) << "selected slot kept";
  EXPECT_EQ(bytes(b, 38, 42), (std::vector<uint8_t>{0, 0, 0, 0})) << "card engine idle";
  EXPECT_EQ(bytes(b, 42, 185), bytes(a, 42, 185)) << "card slot, command, sector, data, FLAG kept";
  for (size_t slot = 185; slot < 471; slot += 143) {
    std::vector<uint8_t> power_on(143, 0);
    power_on[142] = 0x08;
    EXPECT_EQ(bytes(b, slot, slot + 143), power_on) << "saved record at " << slot;
  }
  EXPECT_EQ(bytes(b, 471, 483), std::vector<uint8_t>(12, 0)) << "no device, no shift";
  EXPECT_EQ(b[483], a[483]) << "last byte shifted kept";
  EXPECT_EQ(bytes(b, 484, 492), std::vector<uint8_t>(8, 0));
  EXPECT_EQ(b[492], a[492]) << "last byte buffered kept";
  EXPECT_EQ(bytes(b, 493, 533), std::vector<uint8_t>(40, 0)) << "nothing in flight";
  EXPECT_EQ(bytes(b, 533, 541), bytes(a, 533, 541)) << "interrupt notes kept";
  std::vector<uint8_t> rumble(16, 0);
  std::fill(rumble.begin(), rumble.begin() + 12, 0xFF);
  EXPECT_EQ(bytes(b, 541, 557), rumble);
  EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFFFu);
  EXPECT_EQ(sio_get_tx_writes(), writes) << "counters kept";
}

TEST_F(SioTest, SnapshotWithoutRumbleGetsDefaultMap) {
  busy_port(*this);
  auto a = snap();
  sio_init();
  ASSERT_EQ(sio_snapshot_read(a.data(), 541), 1);
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(std::vector<uint8_t>(g_sio.pad_rumble_map[p], g_sio.pad_rumble_map[p] + 6),
              (std::vector<uint8_t>{0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));
    uint8_t small = 9, large = 9;
    sio_get_pad_rumble(p, &small, &large);
    EXPECT_EQ(small, 0);
    EXPECT_EQ(large, 0);
  }
  auto b = snap();
  EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.begin() + 541),
            std::vector<uint8_t>(b.begin(), b.begin() + 541));
}

TEST_F(SioTest, SnapshotRefusesBadRecordsWhole) {
  busy_port(*this);
  auto good = snap();
  constexpr size_t kNoField = ~size_t{0};
  struct Case {
    const char* name;
    size_t offset;  // kNoField: a size test only
    int32_t value;
    size_t size;
  } cases[] = {
      {"556 bytes", kNoField, 0, 556},
      {"558 bytes", kNoField, 0, 558},
      {"data index past the sector", 179, 129, 557},
      {"negative data index", 179, -1, 557},
      {"data index 128 while streaming", 179, 128, 557},
      {"card state beyond the protocol", 38, 23, 557},
      {"selected slot 2", 17, 2, 557},
      {"card slot 5", 42, 5, 557},
      {"device 3", 471, 3, 557},
      {"saved data index of slot 0", 185 + 137, 200, 557},
      {"saved state of slot 1", 328, -4, 557},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bad(good);
    bad.resize(c.size > bad.size() ? c.size : bad.size());
    if (c.offset != kNoField) {
      if (c.offset == 179 && c.value == 128) put32(bad, 38, 14);  // a data-phase state
      put32(bad, c.offset, c.value);
    }
    sio_init();
    sio_set_pad_connected(0, 1);
    auto before = snap();
    EXPECT_EQ(sio_snapshot_read(bad.data(), c.size), 0);
    EXPECT_EQ(snap(), before) << "a refused record changes nothing";
  }
  // A type request outside -1..1 is refused too.
  std::vector<uint8_t> bad(good);
  bad[34] = 5;
  EXPECT_EQ(sio_snapshot_read(bad.data(), bad.size()), 0);
  EXPECT_EQ(sio_snapshot_read(nullptr, 557), 0);
}

TEST_F(SioTest, SnapshotWithLongReplyLoadsIdle) {
  sio_set_pad_connected(0, 1);
  auto s = snap();
  s[13] = 2;  // replying
  s[29] = 9;  // longer than the reply buffer
  s[30] = 3;
  s[31] = 0x42;
  ASSERT_EQ(sio_snapshot_read(s.data(), s.size()), 1);
  EXPECT_EQ(g_sio.pad_state, 0);
  EXPECT_EQ(g_sio.pad_response_len, 0);
  EXPECT_EQ(g_sio.pad_response_idx, 0);
  EXPECT_EQ(g_sio.pad_current_cmd, 0);
}

// Only a restored record can arm the older interrupt countdown; it counts
// register reads and ticks, not cycles.
TEST_F(SioTest, RestoredLegacyCountdownRaisesInterrupt) {
  auto s = snap();
  put32(s, 521, 1);  // armed
  put32(s, 525, 3);  // three steps
  ASSERT_EQ(sio_snapshot_read(s.data(), s.size()), 1);
  EXPECT_EQ(sio_cycles_to_irq(255), 3u);
  sio_read(kMode);
  sio_tick(0);
  EXPECT_EQ(i_stat & 0x80, 0u);
  sio_read(kBaud);
  EXPECT_EQ(i_stat & 0x80, 0x80u);
  EXPECT_EQ(sio_peek_stat() & 0x0285, 0x0285);
  EXPECT_EQ(g_sio.sio_irq_pending, 0);
  EXPECT_EQ(stat() & 0x80, 0x80);
  EXPECT_EQ(stat() & 0x80, 0x80);
  EXPECT_EQ(stat() & 0x80, 0);
}
