// SIO0 save-state block: layout, round trip, the older rumble-less size, and
// refusal of records whose sizes or indices are out of range.
#include <cstring>

#include "sio_fixture.h"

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
  pad_rumble_map[1][0] = 0x00;
  pad_rumble_map[1][3] = 0x01;
  pad_rumble_small[1] = 0x42;
  pad_rumble_large[0] = 0x17;
  mc_slots[1].state = 10;
  mc_slots[1].data_idx = 100;
  mc_slots[1].data[5] = 0xAB;
  mc_flag = 0x00;
  mc_state = 14;
  mc_data_idx = 77;
  mc_data[127] = 0xCD;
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

TEST_F(SioTest, SnapshotRoundTrip) {
  busy_port(*this);
  step(1500);  // the first byte reached the pad on port 1, the second is shifting
  ASSERT_EQ(pad_state, 1);
  auto a = snap();
  sio_init();
  pad_active_logical = 0;
  ASSERT_EQ(sio_snapshot_read(a.data(), a.size()), 1);
  EXPECT_EQ(snap(), a);
  EXPECT_EQ(pad_active_logical, 1) << "the exchange's port follows the selected slot";

  // The two runs go on identically.
  step(2000);
  auto b = snap();
  ASSERT_EQ(sio_snapshot_read(a.data(), a.size()), 1);
  step(2000);
  EXPECT_EQ(snap(), b);
}

TEST_F(SioTest, SnapshotWithoutRumbleGetsDefaultMap) {
  busy_port(*this);
  auto a = snap();
  sio_init();
  ASSERT_EQ(sio_snapshot_read(a.data(), 541), 1);
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(std::vector<uint8_t>(pad_rumble_map[p], pad_rumble_map[p] + 6),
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
  EXPECT_EQ(pad_state, 0);
  EXPECT_EQ(pad_response_len, 0);
  EXPECT_EQ(pad_response_idx, 0);
  EXPECT_EQ(pad_current_cmd, 0);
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
  EXPECT_EQ(sio_irq_pending, 0);
  EXPECT_EQ(stat() & 0x80, 0x80);
  EXPECT_EQ(stat() & 0x80, 0x80);
  EXPECT_EQ(stat() & 0x80, 0);
}
