// Memory-card protocol through the port: read, write and identify with the
// FLAG transitions, bad checksums and sectors, absent cards, the transaction
// log, the read summary, the data-write watch, and a snapshot taken mid-read.
#include <cstring>

#include "sio_fixture.h"

using namespace sio_test;

namespace {

class SioCardTest : public SioTest {
 protected:
  void SetUp() override {
    SioTest::SetUp();
    dir_ = test_support::temp_dir();
    memcard_init_slots(dir_.c_str(), nullptr);
  }

  std::vector<Answer> on_card(int slot, const std::vector<uint8_t>& bytes) {
    select(slot ? 0x3003 : 0x1003);
    auto a = exchange(bytes);
    deselect();
    return a;
  }

  static std::vector<uint8_t> read_cmd(uint16_t sector) {
    // Header, 128 data bytes and the checksum and end bytes, all sent as 0 but the header.
    std::vector<uint8_t> b(10 + 128 + 2, 0x00);
    b[0] = 0x81;
    b[1] = 0x52;
    b[4] = uint8_t(sector >> 8);
    b[5] = uint8_t(sector);
    return b;
  }
  static std::vector<uint8_t> write_cmd(uint16_t sector, const std::vector<uint8_t>& data,
                                        int checksum_delta = 0) {
    std::vector<uint8_t> b(6 + 128 + 4, 0x00);
    b[0] = 0x81;
    b[1] = 0x57;
    b[4] = uint8_t(sector >> 8);
    b[5] = uint8_t(sector);
    uint8_t chk = b[4] ^ b[5];
    for (int i = 0; i < 128; ++i) {
      b[6 + i] = data[i];
      chk ^= data[i];
    }
    b[134] = static_cast<uint8_t>(chk + checksum_delta);
    return b;
  }
  static std::vector<uint8_t> identify_cmd() { return {0x81, 0x53, 0, 0, 0, 0, 0, 0}; }

  std::filesystem::path dir_;
};

std::vector<uint8_t> pattern(uint8_t seed) {
  std::vector<uint8_t> d(128);
  for (int i = 0; i < 128; ++i) d[i] = static_cast<uint8_t>(seed + i * 7);
  return d;
}

}  // namespace

namespace {
const SioCardTxn& last_txn() {
  const SioCardTxn* ring = nullptr;
  uint32_t idx = 0;
  sio_get_card_txns(&ring, &idx, nullptr);
  return ring[(idx + kSioTxnCap - 1) % kSioTxnCap];
}
}  // namespace

TEST_F(SioCardTest, ReadSectorZeroOfFormattedCard) {
  const uint32_t done0 = sio_get_mc_read_done(), reads0 = sio_get_mc_read_count();
  const uint32_t txns0 = sio_get_card_txns(nullptr, nullptr, nullptr);
  auto a = on_card(0, read_cmd(0));
  ASSERT_EQ(a.size(), 140u);
  auto got = bytes_of(a);
  const std::vector<uint8_t> head = {0xFF, 0x08, 0x5A, 0x5D, 0x00, 0x00, 0x5C, 0x5D, 0x00, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 10), head);
  EXPECT_EQ(got[10], 0x4D);
  EXPECT_EQ(got[11], 0x43);
  EXPECT_EQ(got[137], 0x0E);
  EXPECT_EQ(got[138], 0x00) << "checksum";
  EXPECT_EQ(got[139], 0x47);
  std::vector<bool> acks(140, true);
  acks[139] = false;
  EXPECT_EQ(acks_of(a), acks);
  EXPECT_EQ(sio_get_mc_read_done() - done0, 1u);
  EXPECT_EQ(sio_get_mc_read_count() - reads0, 1u);

  // The transaction log closed the command as completed.
  int open = -1;
  ASSERT_EQ(sio_get_card_txns(nullptr, nullptr, &open) - txns0, 1u);
  EXPECT_EQ(open, 0);
  const SioCardTxn& t = last_txn();
  EXPECT_EQ(t.close_code, 1);
  EXPECT_EQ(t.cmd, 0x52);
  EXPECT_EQ(t.sector, 0);
  EXPECT_EQ(t.byte_count, 140);
  EXPECT_EQ(t.sent[1], 0x52);
  EXPECT_EQ(t.answered[10], 0x4D);
  EXPECT_EQ(t.acks, 1);

  const CardReadSummaryRecord* rs = nullptr;
  ASSERT_EQ(card_read_summary_get(&rs), 1u);
  EXPECT_EQ(rs[0].sector, 0);
  EXPECT_EQ(rs[0].cmd, 0x52);
  EXPECT_EQ(rs[0].first_bytes[0], 0x4D);
  EXPECT_EQ(rs[0].first_bytes[1], 0x43);
}

TEST_F(SioCardTest, WriteIdentifyAndFlag) {
  EXPECT_EQ(bytes_of(on_card(0, identify_cmd())),
            (std::vector<uint8_t>{0xFF, 0x08, 0x5A, 0x5D, 0x04, 0x00, 0x00, 0x80}));
  auto data = pattern(3);
  auto a = on_card(0, write_cmd(5, data));
  auto got = bytes_of(a);
  ASSERT_EQ(got.size(), 138u);
  const std::vector<uint8_t> head = {0xFF, 0x08, 0x5A, 0x5D, 0x00, 0x00, 0x05};
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 7), head);
  for (int i = 7; i < 135; ++i) EXPECT_EQ(got[i], 0x00) << i;
  EXPECT_EQ(got[135], 0x5C);
  EXPECT_EQ(got[136], 0x5D);
  EXPECT_EQ(got[137], 0x47);
  EXPECT_FALSE(a.back().ack);
  // Written through to the file at once.
  auto file = test_support::read_file(dir_ / "card1.mcd");
  ASSERT_EQ(file.size(), 131072u);
  EXPECT_EQ(0, std::memcmp(file.data() + 5 * 128, data.data(), 128));
  // The FLAG belongs to the card that was written.
  EXPECT_EQ(bytes_of(on_card(0, identify_cmd())),
            (std::vector<uint8_t>{0xFF, 0x00, 0x5A, 0x5D, 0x04, 0x00, 0x00, 0x80}));
  EXPECT_EQ(bytes_of(on_card(1, identify_cmd())),
            (std::vector<uint8_t>{0xFF, 0x08, 0x5A, 0x5D, 0x04, 0x00, 0x00, 0x80}));
  // Read back through the protocol.
  auto r = bytes_of(on_card(0, read_cmd(5)));
  EXPECT_EQ(std::vector<uint8_t>(r.begin() + 10, r.begin() + 138), data);
}

TEST_F(SioCardTest, BadChecksumAndBadSector) {
  auto before = test_support::read_file(dir_ / "card1.mcd");
  auto got = bytes_of(on_card(0, write_cmd(9, pattern(1), 1)));
  EXPECT_EQ(got.back(), 0x4E);
  EXPECT_EQ(test_support::read_file(dir_ / "card1.mcd"), before);
  uint8_t sector[128];
  ASSERT_EQ(memcard_read_sector(0, 9, sector), 0);
  EXPECT_EQ(0, std::memcmp(sector, before.data() + 9 * 128, 128));

  got = bytes_of(on_card(0, write_cmd(1024, pattern(1))));
  EXPECT_EQ(got.back(), 0xFF);

  got = bytes_of(on_card(0, read_cmd(1024)));
  for (int i = 10; i < 138; ++i) ASSERT_EQ(got[i], 0xFF) << i;
  EXPECT_EQ(got[138], 0x04) << "checksum of msb 04, lsb 00 and 128 bytes FF";
  EXPECT_EQ(got[139], 0xFF);
}

TEST_F(SioCardTest, AbsentCardAndBadCommand) {
  memcard_slot_config cfg[2] = {{nullptr, 1}, {nullptr, 0}};
  memcard_init_slots(dir_.c_str(), cfg);
  const uint32_t probes0 = sio_get_mc_probe_count(), acks0 = sio_get_mc_ack_count();
  auto a = on_card(1, {0x81, 0x52, 0x00});
  EXPECT_EQ(bytes_of(a), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(acks_of(a), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(sio_get_mc_probe_count() - probes0, 1u);
  EXPECT_EQ(sio_get_mc_ack_count() - acks0, 0u);

  a = on_card(0, {0x81, 0x41, 0x00});
  EXPECT_EQ(bytes_of(a), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(acks_of(a), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(last_txn().close_code, 5);
  EXPECT_EQ(last_txn().cmd, 0x41);
}

TEST_F(SioCardTest, TwoCommandsInOneSelection) {
  const uint32_t txns0 = sio_get_card_txns(nullptr, nullptr, nullptr);
  const uint32_t aborts0 = sio_get_mc_abort_count();
  select(0x1003);
  auto first = bytes_of(exchange(identify_cmd()));
  auto second = bytes_of(exchange(identify_cmd()));
  deselect();
  EXPECT_EQ(first, second);
  EXPECT_EQ(sio_get_card_txns(nullptr, nullptr, nullptr) - txns0, 2u);
  EXPECT_EQ(sio_get_mc_abort_count(), aborts0);
}

TEST_F(SioCardTest, ReadSummaryKeepsFirst32) {
  for (int i = 0; i < 33; ++i) on_card(0, read_cmd(static_cast<uint16_t>(i)));
  const CardReadSummaryRecord* rs = nullptr;
  EXPECT_EQ(card_read_summary_get(&rs), 32u);
  EXPECT_EQ(rs[31].sector, 31);
  EXPECT_EQ(rs[31].seq, 31u);
  card_read_summary_reset();
  on_card(0, read_cmd(40));
  EXPECT_EQ(card_read_summary_get(&rs), 1u);
  EXPECT_EQ(rs[0].sector, 40);
}

TEST_F(SioCardTest, DataWriteWatch) {
  card_data_writes_arm(0x5A, 10, 3, 0);
  EXPECT_EQ(card_data_writes_check(0x100, 0x11, 1), 0);
  EXPECT_EQ(card_data_writes_check(0x104, 0x125A, 2), 1);
  EXPECT_EQ(card_data_writes_check(0x108, 0x5A, 1), 0) << "disarmed after one record";
  const CardDataWriteRecord* ring = nullptr;
  uint64_t seq = 0;
  uint32_t head = 0;
  ASSERT_EQ(card_data_writes_get(&ring, &seq, &head), 1u);
  EXPECT_EQ(ring[0].addr, 0x104u);
  EXPECT_EQ(ring[0].value, 0x125Au);
  EXPECT_EQ(ring[0].size, 2);
  EXPECT_EQ(ring[0].data_idx, 3);
  EXPECT_EQ(head, 1u);

  // A data-register read while a read command streams arms the watch.
  card_data_writes_reset();
  auto cmd = read_cmd(0);
  select(0x1003);
  exchange(std::vector<uint8_t>(cmd.begin(), cmd.begin() + 11));  // first data byte read
  EXPECT_EQ(card_data_writes_check(0x2000, 0x4D, 1), 1);
  deselect();
  ASSERT_EQ(card_data_writes_get(&ring, nullptr, nullptr), 1u);
  EXPECT_EQ(ring[0].mc_state, 10);
  EXPECT_EQ(ring[0].data_idx, 1);
}

// A snapshot taken in the middle of a read, in the middle of a byte's shift,
// resumes exactly: same answers, same acknowledge timing, same end state.
TEST_F(SioCardTest, SnapshotMidReadResumesExactly) {
  auto cmd = read_cmd(0);
  const size_t cut = 10 + 57;  // state 10, data index 57
  select(0x1003);
  exchange(std::vector<uint8_t>(cmd.begin(), cmd.begin() + cut));
  ASSERT_EQ(g_sio.mc_state, 10);
  ASSERT_EQ(g_sio.mc_data_idx, 57);
  sio_write(kData, cmd[cut]);
  step(500);
  std::vector<uint8_t> snap(sio_snapshot_bytes());
  ASSERT_EQ(sio_snapshot_write(snap.data()), 1);

  auto finish = [&]() {
    std::vector<Answer> out;
    step(588);
    out.push_back({static_cast<uint8_t>(sio_read(kData)), false});
    step(170);
    out.back().ack = (sio_peek_stat() & 0x80) != 0;
    i_stat = 0;
    sio_write(kCtrl, 0x1013);
    auto rest = exchange(std::vector<uint8_t>(cmd.begin() + cut + 1, cmd.end()));
    out.insert(out.end(), rest.begin(), rest.end());
    deselect();
    std::vector<uint8_t> end(sio_snapshot_bytes());
    sio_snapshot_write(end.data());
    return std::make_pair(out, end);
  };
  auto [first, first_end] = finish();

  sio_init();
  sio_set_pad_connected(1, 1);
  ASSERT_EQ(sio_snapshot_read(snap.data(), snap.size()), 1);
  i_stat = 0;
  auto [second, second_end] = finish();
  EXPECT_EQ(bytes_of(first), bytes_of(second));
  EXPECT_EQ(acks_of(first), acks_of(second));
  EXPECT_EQ(first_end, second_end);
  EXPECT_EQ(first[0].byte, 0x00) << "data byte 57 of the formatted header frame";
  EXPECT_EQ(first.back().byte, 0x47);
}
