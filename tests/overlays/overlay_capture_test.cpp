// Capture files: the snapshot text against a golden file and against Python's
// own JSON, Base64 and FNV-1a readers, the content store and its colliding
// names, the latest file's ordering, the history, the DMA log's bound, the
// preserve path before a CD-ROM transfer, and the entries of routines that the
// interpreter reaches by a call it follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "overlays/overlay_autocompile.h"
#include "overlays/overlay_bootstrap.h"
#include "overlays/overlay_capture.h"
#include "overlays/overlay_loader.h"
#include "platform/process.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interpreter.h"
#include "runtime/core/memory.h"
#include "runtime/devices/crc32.h"
#include "tests/overlays/overlay_fixture.h"
#include "tests/support/core_machine.h"
#include "tests/support/test_paths.h"

namespace {
namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void set_bit(std::vector<uint32_t>& bits, uint32_t addr) {
  const uint32_t w = (addr & 0x1FFFFFu) >> 2;
  bits[w >> 5] |= 1u << (w & 31);
}

// Runs python3 with a script and arguments; its exit status and output.
int python(const std::string& code, const std::vector<std::string>& args, std::string* out) {
  const std::string interpreter =
      platform_find_executable("/usr/bin/python3").empty() ? "python3" : "/usr/bin/python3";
  std::vector<std::string> argv = {interpreter, "-c", code};
  argv.insert(argv.end(), args.begin(), args.end());
  PlatformChild child;
  std::string error;
  if (!platform_spawn_piped(argv, platform_environment_with({}), "", 0, &child, &error)) {
    *out = error;
    return -1;
  }
  char buf[4096];
  ssize_t n;
  while ((n = ::read(child.output_fd, buf, sizeof buf)) > 0) out->append(buf, static_cast<size_t>(n));
  ::close(child.output_fd);
  return platform_wait_child(child.pid);
}

struct Synthetic {
  std::vector<uint8_t> ram = std::vector<uint8_t>(0x200000, 0);
  std::vector<uint32_t> dispatch = std::vector<uint32_t>(16384, 0), exec = std::vector<uint32_t>(16384, 0),
                        pages = std::vector<uint32_t>(16, 0);
  std::string text(uint32_t floor) {
    return overlay_capture_snapshot_text(ram.data(), dispatch.data(), exec.data(), pages.data(), 16, floor);
  }
  void mark_page(uint32_t addr) { pages[(addr >> 12) >> 5] |= 1u << ((addr >> 12) & 31); }
};

// Pages 0xF000-0x10FFF run across the kernel boundary; 0x30000 is the image
// end; one window ends at the top of RAM.
Synthetic golden_input() {
  Synthetic s;
  const uint8_t code[] = {0x21, 0x10, 0x85, 0x00, 0x08, 0x00, 0xE0, 0x03};
  std::memcpy(&s.ram[0xF000], code, sizeof code);
  std::memcpy(&s.ram[0x10000], code, sizeof code);
  std::memcpy(&s.ram[0x2F000], code, sizeof code);
  std::memcpy(&s.ram[0x30000], code, sizeof code);
  s.ram[0x1FFFFF] = 0x5A;
  for (uint32_t a : {0xF000u, 0xF004u, 0x10000u, 0x10004u, 0x2F000u, 0x30000u, 0x1FF000u}) set_bit(s.exec, a);
  for (uint32_t a : {0xF000u, 0x10000u, 0x30000u}) set_bit(s.dispatch, a);
  for (uint32_t a : {0xF000u, 0x10000u, 0x2F000u, 0x30000u, 0x1FF000u}) s.mark_page(a);
  s.mark_page(0x50000);  // marked without any PC inside: no window
  return s;
}

TEST(CaptureText, MatchesTheGoldenFile) {
  Synthetic s = golden_input();
  const std::string text = s.text(0x30000);
  const fs::path golden = fs::path(TESSARIN_SOURCE_DIR) / "tests/overlays/golden/capture_v2.json";
  EXPECT_EQ(text, slurp(golden)) << "layout changed; the compile command reads this format";
}

TEST(CaptureText, EmptySnapshot) {
  Synthetic s;
  EXPECT_EQ(s.text(0x30000), "[\n\n]\n");
}

TEST(CaptureText, PythonReadsWindowsBytesAndNames) {
  Synthetic s = golden_input();
  const std::string text = s.text(0x30000);
  const fs::path dir = test_support::temp_dir();
  ASSERT_EQ(overlay_capture_set_path((dir / "caps.json").c_str()), 1);
  const uint64_t hash = overlay_capture_commit_text(text, 1, "shutdown-or-manual");
  ASSERT_NE(hash, 0u);
  overlay_capture_wait_pending();
  // An independent reader: windows, Base64, and the FNV-1a store name.
  const std::string code = R"PY(
import json, base64, sys, os
path, store = sys.argv[1], sys.argv[2]
data = open(path, 'rb').read()
h = 0x14650FB0739D0383
for b in data:
    h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
assert os.path.exists(os.path.join(store, '%016X.json' % h)), 'store name'
ws = json.loads(data)
for w in ws:
    raw = base64.b64decode(w['bytes_b64'], validate=True)
    assert len(raw) == w['size'], 'size'
    assert w['schema'] == 'tessarin overlay capture v2'
    assert w['seeds'] == w['dispatch_entry_pcs'] and w['function_entry_pcs'] == []
    print(w['load_addr'], w['size'], raw[:4].hex(), raw[-1:].hex(), ','.join(w['executed_pcs']))
)PY";
  std::string out;
  ASSERT_EQ(python(code, {(dir / "caps.json").string(), (dir / "caps.json.d").string()}, &out), 0) << out;
  EXPECT_EQ(out,
            "0x8000F000 4100 21108500 00 0x8000F000,0x8000F004,0x80010000\n"
            "0x80010000 4100 21108500 00 0x80010000,0x80010004\n"
            "0x8002F000 4100 21108500 00 0x8002F000,0x80030000\n"
            "0x80030000 4100 21108500 00 0x80030000\n"
            "0x801FF000 4096 00000000 5a 0x801FF000\n");
  overlay_capture_reset_for_tests();
  std::error_code ec;
  fs::remove_all(dir, ec);
}

class CaptureStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    overlay_capture_reset_for_tests();
    dir = test_support::temp_dir();
    latest = dir / "overlay_captures.json";
    ASSERT_EQ(overlay_capture_set_path(latest.c_str()), 1);
  }
  void TearDown() override {
    overlay_capture_reset_for_tests();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir, latest;
};

TEST_F(CaptureStoreTest, CollidingNamesGetASuffixAndIdenticalFilesAreReused) {
  const fs::path store = dir / "store";
  fs::create_directories(store);
  const uint64_t h = 0x0123456789ABCDEFull;
  const std::string first = overlay_capture_store_name(store.string(), h, "A");
  EXPECT_EQ(fs::path(first).filename(), "0123456789ABCDEF.json");
  std::ofstream(first) << "A";
  EXPECT_EQ(overlay_capture_store_name(store.string(), h, "A"), first) << "same contents: reused";
  const std::string second = overlay_capture_store_name(store.string(), h, "B");
  EXPECT_EQ(fs::path(second).filename(), "0123456789ABCDEF-1.json");
  std::ofstream(second) << "B";
  EXPECT_EQ(fs::path(overlay_capture_store_name(store.string(), h, "C")).filename(), "0123456789ABCDEF-2.json");
}

TEST_F(CaptureStoreTest, OlderSnapshotNeverReplacesTheLatest) {
  ASSERT_NE(overlay_capture_commit_text("[\n\n]\n", 5, "autocap"), 0u);
  ASSERT_NE(overlay_capture_commit_text("[\n 1\n]\n", 3, "preserve-outgoing"), 0u);
  EXPECT_EQ(slurp(latest), "[\n\n]\n");
  // Both reached the store.
  int stored = 0;
  for (const auto& e : fs::directory_iterator(dir / "overlay_captures.json.d")) stored += e.is_regular_file();
  EXPECT_EQ(stored, 2);
}

TEST_F(CaptureStoreTest, HistoryRecordsEachNewCaptureOnce) {
  ASSERT_GE(overlay_capture_configure_history(1, nullptr, "SLUS 123/x"), 0);
  ASSERT_NE(overlay_capture_commit_text("[\n  {\"a\": \"b c\"}\n]\n", 1, "autocap"), 0u);
  ASSERT_NE(overlay_capture_commit_text("[\n  {\"a\": \"b c\"}\n]\n", 2, "autocap"), 0u);
  ASSERT_NE(overlay_capture_commit_text("[\n\n]\n", 3, "shutdown-or-manual"), 0u);
  std::ifstream in(dir / "overlay_captures.addendum.jsonl");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("{\"schema\":\"tessarin overlay capture addendum v1\",\"game\":\"SLUS_123_x\",", 0), 0u)
      << lines[0];
  EXPECT_NE(lines[0].find("\"sequence\":1,\"reason\":\"autocap\""), std::string::npos);
  EXPECT_NE(lines[0].find("\"captures\":[{\"a\":\"b c\"}]}"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("\"sequence\":2,\"reason\":\"shutdown-or-manual\""), std::string::npos);
}

TEST_F(CaptureStoreTest, PersistedCopiesGiveVersionTwoLines) {
  const fs::path persist = dir / "persist";
  fs::create_directories(persist);
  overlay_capture_configure_history(1, persist.c_str(), "GAME");
  const uint64_t h = overlay_capture_commit_text("[\n\n]\n", 1, "autocap");
  ASSERT_NE(h, 0u);
  const std::string line = slurp(dir / "overlay_captures.addendum.jsonl");
  EXPECT_NE(line.find("addendum v2"), std::string::npos);
  int copies = 0;
  for (const auto& e : fs::directory_iterator(persist)) {
    copies++;
    EXPECT_EQ(slurp(e.path()), "[\n\n]\n");
    EXPECT_NE(line.find(e.path().filename().string()), std::string::npos);
  }
  EXPECT_EQ(copies, 1);
}

TEST_F(CaptureStoreTest, StoreIsPrunedOldestFirstAtStartUp) {
  const fs::path store = dir / "overlay_captures.json.d";
  fs::create_directories(store);
  const auto now = fs::file_time_type::clock::now();
  for (int i = 0; i < 5; ++i) {
    const fs::path f = store / ("000000000000000" + std::to_string(i) + ".json");
    std::ofstream(f) << std::string(1000, 'x');
    fs::last_write_time(f, now - std::chrono::hours(10 - i));  // 0 is the oldest
  }
  std::ofstream(store / "notes.txt") << std::string(5000, 'y');  // not a capture: kept
  overlay_capture_set_caps_for_tests(2500, 0);
  ASSERT_EQ(overlay_capture_set_path(latest.c_str()), 1);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(fs::exists(store / ("000000000000000" + std::to_string(i) + ".json")), i >= 3) << i;
  EXPECT_TRUE(fs::exists(store / "notes.txt"));
}

TEST_F(CaptureStoreTest, HistoryStopsGrowingAtItsCapWithOneMessage) {
  overlay_capture_set_caps_for_tests(0, 300);
  overlay_capture_configure_history(1, nullptr, "GAME");
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 6; ++i) {
    const std::string text = "[\n  {\"n\": " + std::to_string(i) + "}\n]\n";
    EXPECT_NE(overlay_capture_commit_text(text, static_cast<uint64_t>(i + 1), "autocap"), 0u) << "captures go on";
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  const uint64_t size = fs::file_size(dir / "overlay_captures.addendum.jsonl");
  EXPECT_LT(size, 300u + 400u) << "at most one line past the cap";
  EXPECT_NE(err.find("reached 300 bytes; no more lines are recorded\n"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one message, nothing else: " << err;
  EXPECT_EQ(slurp(latest), "[\n  {\"n\": 5}\n]\n");
}

TEST(CapturePath, TooLongIsRefused) {
  EXPECT_EQ(overlay_capture_set_path(std::string(768, 'a').c_str()), 0);
  overlay_capture_reset_for_tests();
}

class CaptureDmaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_core(&ctx);
    overlay_capture_reset_for_tests();
    dir = test_support::temp_dir();
    ASSERT_EQ(overlay_capture_set_path((dir / "caps.json").c_str()), 1);
    overlay_capture_set_enabled(1);
    fntrace_mark_game_started(&ctx);
    const uint8_t one = 0;
    overlay_capture_on_dma(0x1F0000, 1, &one);  // the game has started: capture is active
  }
  void TearDown() override {
    overlay_capture_reset_for_tests();
    test_support::reset_core();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  static void mark_exec(uint32_t addr) {
    const uint32_t w = (addr & 0x1FFFFFu) >> 2;
    g_dirty_ram_exec_pc_bitmap[w >> 5] |= 1u << (w & 31);
    g_dirty_ram_exec_page_bitmap[(addr >> 12) >> 5] |= 1u << ((addr >> 12) & 31);
  }
  CPUState ctx{};
  fs::path dir;
};

TEST_F(CaptureDmaTest, TransferOverExecutedCodePreservesItWithItsNeighbour) {
  mark_exec(0x40000);  // overwritten page
  mark_exec(0x41000);  // neighbour
  mark_exec(0x60000);  // far away: not part of it
  overlay_capture_before_dma(0x80040000u, 0x800);
  overlay_capture_wait_pending();
  const std::string text = slurp(dir / "caps.json");
  EXPECT_NE(text.find("\"load_addr\": \"0x80040000\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"size\": 8196"), std::string::npos) << "neighbour page included";
  EXPECT_EQ(text.find("0x80060000"), std::string::npos);
  // The overwritten page's marks start afresh; the neighbour keeps its own.
  EXPECT_EQ(g_dirty_ram_exec_pc_bitmap[(0x40000 >> 2) >> 5], 0u);
  EXPECT_NE(g_dirty_ram_exec_pc_bitmap[(0x41000 >> 2) >> 5], 0u);
}

TEST_F(CaptureDmaTest, TransferOverUnexecutedPagesTakesNothing) {
  mark_exec(0x41000);  // a neighbour only
  overlay_capture_before_dma(0x80040000u, 0x1000);
  overlay_capture_wait_pending();
  EXPECT_FALSE(fs::exists(dir / "caps.json"));
  EXPECT_NE(g_dirty_ram_exec_pc_bitmap[(0x41000 >> 2) >> 5], 0u) << "nothing cleared";
}

TEST_F(CaptureDmaTest, DmaLogStaysBounded) {
  std::vector<uint8_t> block(0x10000, 0xA5);
  for (uint32_t i = 0; i < 600; ++i) {
    block[0] = static_cast<uint8_t>(i);
    overlay_capture_on_dma(0x1000u * i, static_cast<uint32_t>(block.size()), block.data());
  }
  EXPECT_LE(overlay_capture_dma_log_bytes(), 16u << 20);
  EXPECT_GT(overlay_capture_count(), 200);
}

TEST_F(CaptureDmaTest, RegionCrcCoversTheLoggedBlocksInside) {
  const uint8_t a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
  overlay_capture_on_dma(0x1000, 4, a);
  overlay_capture_on_dma(0x1008, 4, b);
  overlay_capture_on_dma(0x2000, 4, a);  // outside
  const uint8_t expected[16] = {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 0, 0, 0, 0};
  EXPECT_EQ(overlay_capture_get_region_crc(0x1000, 16), crc32_compute(expected, sizeof expected));
  const uint8_t cut[10] = {1, 2, 3, 4, 0, 0, 0, 0, 5, 6};
  EXPECT_EQ(overlay_capture_get_region_crc(0x1000, 10), crc32_compute(cut, sizeof cut)) << "cut at the end";
}

TEST_F(CaptureDmaTest, ShutdownWritesAFinalSnapshotOfExecutedPages) {
  mark_exec(0x70000);
  g_dirty_ram_dispatch_pc_bitmap[(0x70000 >> 2) >> 5] |= 1u << ((0x70000 >> 2) & 31);
  overlay_autocapture_shutdown();
  overlay_capture_wait_pending();
  overlay_capture_write_json();
  const std::string text = slurp(dir / "caps.json");
  EXPECT_NE(text.find("\"load_addr\": \"0x80070000\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"dispatch_entry_pcs\": [\"0x80070000\"]"), std::string::npos);
}

}  // namespace

namespace {

// Automatic capture with a real compile command: enough new interpreted code
// makes a capture and a compile run; the same capture again, with nothing new
// registered since, doubles the back-off and starts nothing.
TEST_F(CaptureDmaTest, AutomaticCaptureRequestsACompileOnceForTheSameCapture) {
  autocompile_reset_for_tests();
  const fs::path script = dir / "compile.py";
  std::ofstream(script) << "print('PSX_SHARD_RESULT ok=0 failed=0 skipped=0')\n";
  autocompile_configure_argv(
      {platform_find_executable("/usr/bin/python3").empty() ? "python3" : "/usr/bin/python3", script.string()},
      dir.c_str());
  overlay_autocapture_set_enabled(1);
  // Frames until the capture was handed on (a compile run or a futile one).
  auto one_capture = [&](uint32_t handed_on) {
    mark_exec(0x40000);
    g_dirty_ram_insns_run += 200000;
    s_frame_count += 400;
    for (int i = 0; i < 12000; ++i) {  // at most a minute
      overlay_autocapture_tick();
      autocompile_poll_main();
      s_frame_count++;
      AutocompileCounters c{};
      autocompile_get_counters(&c);
      uint32_t triggers = 0, futile = 0;
      overlay_autocapture_get_status(nullptr, &triggers, nullptr);
      overlay_autocapture_get_futility(nullptr, &futile);
      if (c.state == 0 && triggers + futile >= handed_on) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  one_capture(1);
  uint32_t triggers = 0, backoff = 0, futile = 0;
  overlay_autocapture_get_status(nullptr, &triggers, nullptr);
  EXPECT_EQ(triggers, 1u);
  EXPECT_NE(slurp(dir / "caps.json").find("0x80040000"), std::string::npos);
  AutocompileCounters c{};
  autocompile_get_counters(&c);
  EXPECT_EQ(c.runs, 1u);

  one_capture(2);
  overlay_autocapture_get_status(nullptr, &triggers, nullptr);
  overlay_autocapture_get_futility(&backoff, &futile);
  autocompile_get_counters(&c);
  EXPECT_EQ(triggers, 1u);
  EXPECT_EQ(futile, 1u);
  EXPECT_EQ(backoff, 2u);
  EXPECT_EQ(c.runs, 1u) << "no second run for the same capture";
  autocompile_reset_for_tests();
}

// A caller that reaches its routine through a register (JALR), as a program
// calls through a function pointer; the interpreter follows the call without
// a dispatch. The capture still lists the routine as a dispatch entry, so that
// the compile command, which takes dispatch entries and JAL targets as
// functions, compiles it.
class CapturedEntriesTest : public overlay_test::OverlayTest {};

TEST_F(CapturedEntriesTest, RoutineCalledThroughJalrIsADispatchEntry) {
  constexpr uint32_t kCaller = 0x80100400u;
  const uint32_t caller[] = {OV_ADDIU(29, 29, -8), OV_SW(31, 4, 29),    OV_LUI(8, OV_SUM_ENTRY >> 16),
                             OV_R(0, 8, 0, 31, 0, 0x09) /* jalr t0 */, OV_NOP, OV_LW(31, 4, 29),
                             OV_ADDIU(29, 29, 8),  OV_JR(31),           OV_NOP};
  place(overlay_test::routine_sum());
  for (uint32_t i = 0; i < sizeof caller / 4; ++i) ctx.write_word(kCaller + 4 * i, caller[i]);
  call(kCaller, 3, 4);
  ASSERT_EQ(ctx.gpr[2], 70u) << "sum(3, 4) through the caller";
  const std::string text =
      overlay_capture_snapshot_text(memory_get_ram_ptr(), g_dirty_ram_dispatch_pc_bitmap, g_dirty_ram_exec_pc_bitmap,
                                    g_dirty_ram_exec_page_bitmap, 16, g_overlay_region_floor);
  const size_t window = text.find("\"load_addr\": \"0x80100000\"");
  ASSERT_NE(window, std::string::npos) << text.substr(0, 2000);
  const size_t at = text.find("\"dispatch_entry_pcs\": [", window);
  ASSERT_NE(at, std::string::npos);
  const std::string entries = text.substr(at, text.find(']', at) - at);
  EXPECT_NE(entries.find("\"0x80100000\""), std::string::npos) << "the JALR target: " << entries;
  EXPECT_NE(entries.find("\"0x80100400\""), std::string::npos) << "the dispatched caller: " << entries;
  // The return into the caller is no entry.
  EXPECT_EQ(entries.find("\"0x80100414\""), std::string::npos) << entries;
}

}  // namespace
