// CD-ROM and DMA commands after a mipsel-built guest driver
// (tests/guest/cdrom_read.c) read 100 sectors of a real disc image by DMA:
// every reply against the drive's and the DMA controller's own getters and
// the sector bytes on disc.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "runtime/core/dma.h"
#include "runtime/devices/cdrom.h"
#include "tests/debug/debug_devices_support.h"
#include "tests/runtime/core/interp_fixture.h"
#include "tests/support/disc_fixtures.h"
#include "tests/support/test_paths.h"

using debug_test::hex;
using debug_test::run;
using nlohmann::json;

namespace {

std::string lower_hex(const uint8_t* p, size_t n) {
  std::string s;
  char pair[3];
  for (size_t i = 0; i < n; ++i) {
    snprintf(pair, sizeof pair, "%02x", p[i]);
    s += pair;
  }
  return s;
}

class DebugCdrom : public interp_test::InterpTest {
 protected:
  void TearDown() override {
    cdrom_init("");
    InterpTest::TearDown();
  }
  // Runs the guest driver to its end; false when it did not finish cleanly.
  void run_driver() {
    const auto& disc = test_support::disc_set();
    ASSERT_GE(disc.data_sectors, 116u);
    cdrom_init(disc.cue.c_str());
    ASSERT_EQ(cdrom_has_disc(), 1);
    const std::vector<uint8_t> bin = test_support::guest_binary("cdrom_read");
    ASSERT_GE(bin.size(), 64u);
    for (size_t i = 0; i + 4 <= bin.size(); i += 4) {
      uint32_t w;
      std::memcpy(&w, bin.data() + i, 4);
      put(0x80010000u + static_cast<uint32_t>(i), {w});
    }
    const uint32_t exit_pc = test_support::guest_exit_pc(bin);
    ASSERT_NE(exit_pc, 0u);
    uint32_t main_pc = 0;
    for (uint32_t a = 0x80010000u; a < exit_pc && !main_pc; a += 4)
      if (ram_word(a) >> 26 == 3) main_pc = 0x80000000u | (ram_word(a) & 0x03FFFFFFu) << 2;
    ASSERT_NE(main_pc, 0u);
    ctx.gpr[29] = 0x801FFF00u;
    ctx.gpr[31] = exit_pc;
    ASSERT_TRUE(run_to(main_pc, exit_pc, 100000000));
    ASSERT_EQ(ctx.gpr[2], 0u) << "the driver's failing step";
    ASSERT_EQ(ram_word(0x801F0004u), 100u);
    std::ifstream f(disc.iso, std::ios::binary);
    iso_.assign(std::istreambuf_iterator<char>(f), {});
  }
  std::vector<uint8_t> iso_;
};

TEST_F(DebugCdrom, InspectionCommandsAfterAGuestDmaRead) {
  ASSERT_NO_FATAL_FAILURE(run_driver());

  // Drive state: the snapshot's own values.
  CdromDebugState s{};
  cdrom_debug_snapshot(&s);
  json j = run(R"({"cmd":"cdrom_state","id":2})");
  EXPECT_EQ(j["id"], 2);
  EXPECT_EQ(j["seq"], s.seq);
  EXPECT_EQ(j["has_disc"], 1);
  EXPECT_EQ(j["stat"], hex(s.stat, 2));
  EXPECT_EQ(j["mode"], hex(s.mode, 2));
  EXPECT_EQ(j["reading"], s.reading);
  EXPECT_EQ(j["read_msf"], json::array({s.read_min, s.read_sec, s.read_sect}));
  EXPECT_EQ(j["seek_msf"], json::array({0, 2, 16}));
  EXPECT_EQ(j["last_sector"]["lba"], s.last_lba);
  EXPECT_EQ(j["last_sector"]["size"], s.last_size);
  EXPECT_EQ(j["pending"]["cmd"], hex(s.pending_cmd, 2));
  EXPECT_EQ(j["int1_pended"], s.int1_pended);
  EXPECT_EQ(j["i_stat"], hex(s.i_stat, 8));
  EXPECT_EQ(j["read_hold_cycles"], 0);
  ASSERT_GE(s.last_lba, 115);
  ASSERT_EQ(s.last_size, 2048);

  // Sector dump: the disc's bytes of the last sector, from an offset.
  const size_t base = static_cast<size_t>(s.last_lba) * 2048;
  ASSERT_LE(base + 2048, iso_.size());
  j = run(R"({"cmd":"cdrom_sector_dump","offset":100,"len":64})");
  EXPECT_EQ(j["len"], 64);
  EXPECT_EQ(j["offset"], 100);
  EXPECT_EQ(j["hex"], lower_hex(&iso_[base + 100], 64));
  EXPECT_EQ(j["last"]["lba"], s.last_lba);
  struct DumpCase {
    const char* request;
    unsigned len;
  } dumps[] = {
      {R"({"cmd":"cdrom_sector_dump","offset":2000,"len":100})", 48},  // clipped at the sector's end
      {R"({"cmd":"cdrom_sector_dump","offset":2048})", 0},             // at the end: nothing
      {R"({"cmd":"cdrom_sector_dump","offset":9999})", 0},
      {R"({"cmd":"cdrom_sector_dump","offset":-5,"len":0})", 1},       // negative offset 0, len at least 1
      {R"({"cmd":"cdrom_sector_dump","len":100000})", 2048},           // len at most 2,340
  };
  for (const DumpCase& c : dumps) {
    j = run(c.request);
    EXPECT_EQ(j["len"], c.len) << c.request;
    EXPECT_EQ(j["hex"].get<std::string>().size(), 2 * c.len) << c.request;
  }
  EXPECT_EQ(run(R"({"cmd":"cdrom_sector_dump","len":2340})")["hex"], lower_hex(&iso_[base], 2048));

  // Sector history: newest first, stored bytes equal to the disc's.
  const CdromSectorRecord* sectors = nullptr;
  const uint64_t sector_total = cdrom_debug_get_sector_history(&sectors);
  j = run(R"({"cmd":"cdrom_sector_history","count":5})");
  EXPECT_EQ(j["total"], sector_total);
  EXPECT_EQ(j["oldest"], 0);
  ASSERT_EQ(j["entries"].size(), 5u);
  EXPECT_EQ(j["emitted"], 5);
  EXPECT_EQ(j["entries"][0]["seq"], sector_total - 1);
  for (const auto& e : j["entries"]) {
    const int lba = e["lba"];
    const unsigned n = e["bytes_len"];
    ASSERT_LE(n, 128u);
    EXPECT_EQ(e["hex"], lower_hex(&iso_[static_cast<size_t>(lba) * 2048], n)) << lba;
  }
  // The LBA filter reads hex text; a bare decimal number names the same LBA.
  j = run(R"({"cmd":"cdrom_sector_history","lba":"0x10","count":8192})");
  ASSERT_GE(j["entries"].size(), 1u);
  for (const auto& e : j["entries"]) EXPECT_EQ(e["lba"], 16);
  EXPECT_EQ(run(R"({"cmd":"cdrom_sector_history","lba":16,"count":8192})")["entries"], j["entries"]);

  // Command history, newest first: Pause last, Init first.
  const CdromCommandRecord* cmds = nullptr;
  const uint64_t cmd_total = cdrom_debug_get_command_history(&cmds);
  j = run(R"({"cmd":"cdrom_command_history"})");
  EXPECT_EQ(j["total"], cmd_total);
  ASSERT_EQ(j["entries"].size(), cmd_total);
  EXPECT_EQ(j["entries"][0]["cmd"], "0x09");
  EXPECT_EQ(j["entries"].back()["cmd"], "0x0A");
  bool saw_setloc = false;
  for (const auto& e : j["entries"])
    if (e["cmd"] == "0x02") {
      saw_setloc = true;
      EXPECT_EQ(e["params"], json::array({"0x00", "0x02", "0x16"}));
      EXPECT_EQ(e["kind"], "exec");
    }
  EXPECT_TRUE(saw_setloc);
  // Frame bounds: every command ran in frame 0; lo above hi lists nothing.
  EXPECT_EQ(run(R"({"cmd":"cdrom_command_history","frame_hi":0})")["emitted"], static_cast<int>(cmd_total));
  j = run(R"({"cmd":"cdrom_command_history","frame_lo":5,"frame_hi":2})");
  EXPECT_EQ(j["emitted"], 0);
  EXPECT_TRUE(j["entries"].empty());

  // Register trace: oldest first, the newest `count`, each its own number.
  const CdromTraceRecord* trace = nullptr;
  const uint64_t trace_total = cdrom_debug_get_trace(&trace);
  ASSERT_GT(trace_total, 1000u);
  j = run(R"({"cmd":"cdrom_trace_dump","count":100})");
  EXPECT_EQ(j["total"], trace_total);
  EXPECT_EQ(j["oldest"], trace_total > 65536 ? trace_total - 65536 : 0);
  ASSERT_EQ(j["entries"].size(), 100u);
  EXPECT_EQ(j["entries"][0]["seq"], trace_total - 100);
  EXPECT_EQ(j["entries"][99]["seq"], trace_total - 1);
  const CdromTraceRecord& last = trace[(trace_total - 1) % 65536];
  EXPECT_EQ(j["entries"][99]["addr"], hex(last.addr, 8));
  EXPECT_EQ(j["entries"][99]["pc"], hex(last.pc, 8));
  // The biggest request stays one valid object within its buffer.
  j = run(R"({"cmd":"cdrom_trace_dump","count":70000})");
  EXPECT_EQ(j["emitted"], std::min<uint64_t>(trace_total, 65536));

  // Timing records and statistics.
  const uint64_t timing_total = cdrom_timing_total();
  j = run(R"({"cmd":"cdrom_timing_dump","tail":10})");
  EXPECT_EQ(j["total"], timing_total);
  ASSERT_EQ(j["entries"].size(), std::min<uint64_t>(timing_total, 10));
  CdromTimingRecord tr{};
  ASSERT_EQ(cdrom_timing_record(timing_total - 1, &tr), 1);
  EXPECT_EQ(j["entries"].back()["seq"], tr.seq);
  EXPECT_EQ(j["entries"].back()["due"], tr.due);
  EXPECT_EQ(j["entries"].back()["lba"], tr.lba);
  EXPECT_EQ(j["entries"].back()["data"], tr.flags & 1u);
  EXPECT_TRUE(run(R"({"cmd":"cdrom_timing_dump","lba_lo":100000})")["entries"].empty());
  j = run(R"({"cmd":"cdrom_timing"})");
  EXPECT_EQ(j["ok"], true);
  EXPECT_TRUE(j.contains("latency_upper_cycles"));
  EXPECT_EQ(j["late_bins"].size(), 5u);

  // The DMA controller's log of the 100 transfers.
  j = run(R"({"cmd":"cd_read_log","tail":-1})");
  EXPECT_EQ(j["total"], cd_dma_log_get_total());
  EXPECT_EQ(j["count"], 100);
  ASSERT_EQ(j["entries"].size(), 100u);
  for (const auto& e : j["entries"]) {
    EXPECT_EQ(e["lba"], 16);  // the Setloc target
    EXPECT_EQ(e["size"], 2048);
  }
  j = run(R"({"cmd":"cd_read_log","tail":0})");
  EXPECT_EQ(j["count"], 0);
  EXPECT_TRUE(j["entries"].empty());
  EXPECT_EQ(run(R"({"cmd":"cd_read_log","max_entries":3})")["entries"].size(), 3u);
  EXPECT_TRUE(run(R"({"cmd":"cd_read_log","lba_hi":15})")["entries"].empty());

  // Bursts and the instant-load budget.
  j = run(R"({"cmd":"cdrom_bursts","count":500})");
  EXPECT_EQ(j["total"], cdrom_get_burst_total());
  EXPECT_LE(j["bursts"].size(), 128u);
  const int rate = cdrom_get_instant_rate();
  EXPECT_EQ(run(R"({"cmd":"cdrom_instant_rate"})")["instant_max_per_frame"], rate);
  EXPECT_EQ(run(R"({"cmd":"cdrom_instant_rate","n":0})")["instant_max_per_frame"], rate);
  EXPECT_EQ(run(R"({"cmd":"cdrom_instant_rate","n":5000})")["instant_max_per_frame"], 4096);
  EXPECT_EQ(cdrom_get_instant_rate(), 4096);
  EXPECT_EQ(run(R"({"cmd":"cdrom_instant_rate","n":7})")["instant_max_per_frame"], 7);
  cdrom_set_instant_rate(rate);
  j = run(R"({"cmd":"cd_overwrite"})");
  EXPECT_EQ(j["overwrites"], 0);
  EXPECT_EQ(j["last"]["frame"], 0);

  // The DMA controller: registers, trace and the CD-ROM transfer history.
  DmaDebugState ds{};
  dma_debug_get_state(&ds);
  j = run(R"({"cmd":"dma_state"})");
  EXPECT_EQ(j["dpcr"], hex(ds.dpcr, 8));
  EXPECT_EQ(j["dicr"], hex(ds.dicr, 8));
  ASSERT_EQ(j["channels"].size(), 7u);
  for (int c = 0; c < 7; ++c) {
    EXPECT_EQ(j["channels"][c]["ch"], c);
    EXPECT_EQ(j["channels"][c]["madr"], hex(ds.madr[c], 8));
    EXPECT_EQ(j["channels"][c]["chcr"], hex(ds.chcr[c], 8));
    EXPECT_EQ(j["channels"][c]["active"], 0) << "nothing in flight after the driver ended";
  }
  const DmaTraceRecord* dtrace = nullptr;
  const uint64_t dtotal = dma_debug_get_trace(&dtrace);
  ASSERT_GE(dtotal, 200u);  // a start and a completion per sector
  j = run(R"({"cmd":"dma_trace_dump","count":4})");
  EXPECT_EQ(j["total"], dtotal);
  ASSERT_EQ(j["entries"].size(), 4u);
  const DmaTraceRecord& dlast = dtrace[(dtotal - 1) % DMA_TRACE_SIZE];
  EXPECT_EQ(j["entries"][3]["seq"], dtotal - 1);
  EXPECT_EQ(j["entries"][3]["kind"], "complete");
  EXPECT_EQ(j["entries"][3]["ch"], 3);
  EXPECT_EQ(j["entries"][3]["madr"], hex(dlast.madr, 8));

  const DmaCdromHistoryRecord* hist = nullptr;
  ASSERT_EQ(dma_debug_get_cdrom_history(&hist), 100u);
  j = run(R"({"cmd":"dma_cdrom_history","count":8192})");
  EXPECT_EQ(j["total"], 100);
  ASSERT_EQ(j["emitted"], 100);
  for (int k = 0; k < 100; ++k) {
    const auto& e = j["entries"][k];
    EXPECT_EQ(e["seq"], k);
    EXPECT_EQ(e["requested_words"], 512);
    EXPECT_EQ(e["moved_words"], 512);
    EXPECT_EQ(e["completed"], 1);
    EXPECT_EQ(e["lba"], 16);
    ASSERT_EQ(e["first_words"].size(), 16u);
    ASSERT_EQ(e["last_words"].size(), 16u);
    // The words moved are the disc's bytes of sector 16 + k.
    uint32_t w0, wlast;
    std::memcpy(&w0, &iso_[(16u + k) * 2048u], 4);
    std::memcpy(&wlast, &iso_[(16u + k) * 2048u + 2044u], 4);
    EXPECT_EQ(e["first_words"][0], hex(w0, 8)) << k;
    EXPECT_EQ(e["last_words"][15], hex(wlast, 8)) << k;
  }
  struct HistCase {
    const char* request;
    std::vector<int> seqs;
  } hcases[] = {
      {R"({"cmd":"dma_cdrom_history","count":3})", {0, 1, 2}},
      {R"({"cmd":"dma_cdrom_history","count":3,"newest":1})", {97, 98, 99}},
      {R"({"cmd":"dma_cdrom_history","frame_lo":1})", {}},
  };
  for (const HistCase& c : hcases) {
    j = run(c.request);
    std::vector<int> got;
    for (const auto& e : j["entries"]) got.push_back(e["seq"]);
    EXPECT_EQ(got, c.seqs) << c.request;
    EXPECT_EQ(j["emitted"], static_cast<int>(c.seqs.size())) << c.request;
  }
  EXPECT_EQ(run(R"({"cmd":"dma_trace_clear","id":6})"), json::parse(R"({"id":6,"ok":true})"));
  EXPECT_EQ(run(R"({"cmd":"dma_trace_dump"})")["total"], 0);

  // The clear commands empty their rings.
  for (const char* c : {"cdrom_trace", "cdrom_command_history", "cdrom_sector_history"}) {
    const std::string clear = std::string(R"({"cmd":")") + c + R"(_clear","id":4})";
    EXPECT_EQ(run(clear), json::parse(R"({"id":4,"ok":true})")) << c;
  }
  EXPECT_EQ(run(R"({"cmd":"cdrom_trace_dump"})")["total"], 0);
  EXPECT_EQ(run(R"({"cmd":"cdrom_command_history"})")["entries"].size(), 0u);
  EXPECT_EQ(run(R"({"cmd":"cdrom_sector_history"})")["total"], 0);
}

}  // namespace
