// Event ring, device trace, parity trace and the (empty) starvation ring.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "frontend/host_frame.h"
#include "platform/fs.h"
#include "state/device_trace.h"
#include "state/event_ring.h"
#include "state/parity_trace.h"
#include "state/starvation_ring.h"
#include "tests/support/test_paths.h"

namespace {

TEST(EventRing, WrapAroundAndExports) {
  event_ring_clear();
  for (int i = 0; i < 65537; i++) event_ring_record_aux(9, i & 0xFF, uint32_t(i));
  EXPECT_EQ(event_ring_total(), 65537u);
  EventRingRecord r{};
  EXPECT_FALSE(event_ring_get(0, &r));  // overwritten
  ASSERT_TRUE(event_ring_get(65536, &r));
  EXPECT_EQ(r.seq, 65536u);
  EXPECT_EQ(r.aux, 65536u);
  EXPECT_EQ(r.kind, 9);
  EXPECT_EQ(r.mode, 1);  // static code: no overlay call, no interpreter
  ASSERT_TRUE(event_ring_get(1, &r));
  EXPECT_EQ(r.seq, 1u);

  auto dir = test_support::temp_dir();
  const std::string path = (dir / "event_ring.json").string();
  EXPECT_EQ(event_ring_dump_file(path.c_str()), 65536);
  std::ifstream in(path);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first.rfind("[{\"seq\":1,", 0), 0u) << first;
  EXPECT_NE(first.find("\"kind\":\"ENQ\",\"mode\":\"STATIC\""), std::string::npos);
  EXPECT_NE(first.find("\"detail\":1,\"aux\":\"0x00000001\"}"), std::string::npos) << first;
  EXPECT_EQ(event_ring_dump_file((dir / "no" / "such" / "x.json").string().c_str()), -1);
  EXPECT_FALSE(std::filesystem::exists(dir / "no"));

  char buf[4096];
  int n = event_ring_dump_json(buf, sizeof buf, 3);
  EXPECT_EQ(n, int(strlen(buf)));
  const std::string json(buf);
  EXPECT_EQ(json.rfind("{\"total\":65537,\"events\":[{\"seq\":65534,", 0), 0u) << json;
  EXPECT_EQ(json.substr(json.size() - 2), "]}");
  // A small buffer stops before a record when fewer than 600 bytes remain.
  char small[1000];
  event_ring_dump_json(small, sizeof small, 100);
  const std::string cut(small);
  EXPECT_EQ(cut.substr(cut.size() - 2), "]}");
  EXPECT_LT(cut.size(), sizeof small);

  event_ring_clear();
  EXPECT_EQ(event_ring_total(), 0u);
  event_ring_record(1, 0);
  ASSERT_TRUE(event_ring_get(0, &r));
  EXPECT_EQ(r.aux, 0u);
  EXPECT_STREQ(event_ring_kind_str(11), "NONE");
  EXPECT_STREQ(event_ring_mode_str(0), "UNKNOWN");
}

TEST(DeviceTrace, ArmedOnlyAndWrapAround) {
  device_trace_arm(0);
  device_trace_reset();
  device_trace_note(2, 5);
  EXPECT_EQ(device_trace_total(), 0u);
  device_trace_arm(1);
  EXPECT_EQ(device_trace_is_armed(), 1);
  s_frame_count = 0x100000007ull;
  const uint64_t n = DEVICE_TRACE_SIZE + 3;
  for (uint64_t i = 0; i < n; i++) device_trace_note(int(i % 11), uint32_t(i));
  EXPECT_EQ(device_trace_total(), n);
  std::vector<DeviceTraceRecord> out(4);
  ASSERT_EQ(device_trace_get(out.data(), 4), 4);
  EXPECT_EQ(out[0].seq, n - 4);  // newest four, oldest first
  EXPECT_EQ(out[3].seq, n - 1);
  EXPECT_EQ(out[3].detail, uint32_t(n - 1));
  EXPECT_EQ(out[3].frame, 7u);
  EXPECT_EQ(device_trace_get(nullptr, 4), 0);
  EXPECT_EQ(device_trace_get(out.data(), 0), 0);
  std::unique_ptr<DeviceTraceRecord[]> all(new DeviceTraceRecord[DEVICE_TRACE_SIZE + 10]);
  EXPECT_EQ(device_trace_get(all.get(), DEVICE_TRACE_SIZE + 10), DEVICE_TRACE_SIZE);
  EXPECT_EQ(all[0].seq, 3u);
  EXPECT_STREQ(device_source_str(2), "cdrom");
  EXPECT_STREQ(device_source_str(10), "pio");
  EXPECT_STREQ(device_source_str(11), "?");
  device_trace_arm(0);
  device_trace_reset();
  s_frame_count = 0;
}

// A small guest memory for the parity trace's read callback.
struct FakeRam {
  std::map<uint32_t, uint32_t> words;
  static uint32_t read(void* ctx, uint32_t addr) {
    auto* self = static_cast<FakeRam*>(ctx);
    auto it = self->words.find(addr);
    return it == self->words.end() ? 0 : it->second;
  }
};

class ParityTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    parity_trace_reset();
    ram.words[0x108] = 0x80001000;  // process control block
    ram.words[0x80001000] = 0x80002000;  // current thread
  }
  void TearDown() override {
    parity_trace_arm(0);
    parity_trace_config(0, 0, 136, 0, nullptr, 0);
    parity_trace_reset();
  }
  FakeRam ram;
};

TEST_F(ParityTrace, WatchedThreadAndTrigger) {
  const uint32_t watch[] = {0x80003000, 0x80003010};
  parity_trace_config(0x80002000, 0xDEAD, 136, 4, watch, 2);
  parity_trace_arm(1);
  ram.words[0x80002000 + 136] = 0x80010040;
  ram.words[0x80002004] = 7;
  ram.words[0x80003000] = 0x11;
  parity_trace_record(0, 0x80010000, 0x80010008, 0x801FFF00, 0x80010000, FakeRam::read, &ram);
  ram.words[0x80001000] = 0x80009000;  // another thread is current
  parity_trace_record(0, 0x80011000, 0, 0, 0xDEAD, FakeRam::read, &ram);
  EXPECT_EQ(parity_trace_total(), 1u);
  ram.words[0x80001000] = 0x80002000;
  parity_trace_record(3, 0x80012000, 0, 0, 0xDEAD, FakeRam::read, &ram);
  EXPECT_EQ(parity_trace_is_frozen(), 1);
  parity_trace_record(0, 0x80013000, 0, 0, 1, FakeRam::read, &ram);
  EXPECT_EQ(parity_trace_total(), 2u);
  ParityTraceRecord out[4];
  ASSERT_EQ(parity_trace_get(out, 4), 2);
  EXPECT_EQ(out[0].current_tcb, 0x80002000u);
  EXPECT_EQ(out[0].watched_epc, 0x80010040u);
  EXPECT_EQ(out[0].watched_state, 7u);
  EXPECT_EQ(out[0].watch_value[0], 0x11u);
  EXPECT_STREQ(parity_kind_str(out[1].kind), "trigger");
  EXPECT_STREQ(parity_kind_str(out[0].kind), "dispatch");
  parity_trace_reset();
  EXPECT_EQ(parity_trace_is_frozen(), 0);
  EXPECT_EQ(parity_trace_total(), 0u);
}

TEST_F(ParityTrace, WriteNotesOverlapWatchedWords) {
  const uint32_t watch[] = {0x80003000, 0x80003010, 0x80003020, 0x80003030, 0x80003040, 0x80003050, 0x80003060};
  parity_trace_config(0, 0, 136, 0, watch, 7);  // only the first six are used
  parity_trace_arm(1);
  parity_trace_note_write(0x00002FFF, 2, 0x80010100);  // covers the word's first byte
  parity_trace_note_write(0x0000300E, 2, 0x80010200);  // ends just before word 1
  parity_trace_note_write(0xA0003013, 2, 0x80010300);  // covers word 1's last byte (KSEG1 alias)
  parity_trace_note_write(0x00003060, 4, 0x80010400);  // seventh address: not watched
  parity_trace_note_write(0x00003040, 0, 0x80010500);  // size 0 counts as 1
  parity_trace_record(0, 0, 0, 0, 0, FakeRam::read, &ram);
  ParityTraceRecord r;
  ASSERT_EQ(parity_trace_get(&r, 1), 1);
  EXPECT_EQ(r.watch_writer_pc[0], 0x80010100u);
  EXPECT_EQ(r.watch_writer_pc[1], 0x80010300u);
  EXPECT_EQ(r.watch_writer_pc[4], 0x80010500u);
  EXPECT_EQ(r.watch_writer_pc[5], 0u);
  EXPECT_EQ(r.watch_write_tcb[0], 0u);  // no thread was known when it was written

  parity_trace_note_read(0x80003012, 0x80010600, 0xABCD);
  parity_trace_note_read(0x80009000, 0x80010700, 1);  // nothing watched there
  EXPECT_EQ(parity_trace_reads_total(), 1u);
  ASSERT_EQ(parity_trace_reads_get(&r, 1), 1);
  EXPECT_EQ(r.pc, 0xABCDu);
  EXPECT_EQ(r.watched_epc, 0x80003012u);
  EXPECT_EQ(r.detail, 0x80010600u);
  EXPECT_EQ(r.watch_value[1], 0x80010600u);
  EXPECT_EQ(r.watch_writer_pc[1], 0x80010300u);
  EXPECT_EQ(r.watch_value[0], 0u);
}

TEST_F(ParityTrace, NothingWithoutArmingOrCallback) {
  parity_trace_arm(0);
  parity_trace_record(0, 1, 2, 3, 4, FakeRam::read, &ram);
  EXPECT_EQ(parity_trace_total(), 0u);
  parity_trace_arm(1);
  parity_trace_record(0, 1, 2, 3, 4, nullptr, nullptr);
  EXPECT_EQ(parity_trace_total(), 0u);
  EXPECT_EQ(parity_trace_is_armed(), 1);
}

TEST(StarvationRing, DoesNothing) {
  starvation_ring_reset();
  starvation_ring_record(1, 2, 3, 4);
  starvation_watchdog_check();
  starvation_ring_pc_sample();
  starvation_watchdog_heartbeat();
  EXPECT_EQ(starvation_ring_total(), 0u);
  StarvationRingRecord r{};
  EXPECT_EQ(starvation_ring_get(0, &r), 0);
}

}  // namespace

namespace {

// Virtual size of this process in KiB.
long vm_size_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7));
  return -1;
}

// Runs in a fresh process: the rings must not exist before their first use.
[[noreturn]] void check_lazy_rings() {
  const long start = vm_size_kib();
  event_ring_record(1, 0);
  const long after_event = vm_size_kib();
  device_trace_arm(1);
  const long after_device = vm_size_kib();
  parity_trace_arm(1);
  const long after_parity = vm_size_kib();
  const bool ok = after_event - start >= 2 * 1024 && after_device - after_event >= 30 * 1024 &&
                  after_parity - after_device >= 20 * 1024;
  std::exit(ok ? 0 : 1);
}

TEST(TraceRings, LargeRingsAreAllocatedOnFirstUse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(check_lazy_rings(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
