// The compile side end to end: a mipsel guest program runs its run-time
// routines under the interpreter, the capture of what it ran goes through
// `recomp overlay` on the gcc and the tcc tier, and the libraries it builds
// run the same program natively with the interpreter's results, cycle for
// cycle, also under shadow verification. The program changes its routines'
// page (a byte of sum, self's own word), which clears the interpreter's marks
// of that page; the capture here carries the marks the routines leave when
// they run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <string>

#include "config/config_loader.h"
#include "overlays/overlay_autocompile.h"
#include "overlays/overlay_capture.h"
#include "platform/process.h"
#include "tests/overlays/overlay_fixture.h"

namespace overlay_test {
namespace {

namespace fs = std::filesystem;
using namespace overlay_internal;

struct ToolRun {
  int status = -1;
  std::string out;
};

ToolRun run_tool(const std::vector<std::string>& argv) {
  ToolRun r;
  PlatformChild child;
  std::string error;
  if (!platform_spawn_piped(argv, platform_environment_with({}), "", 0, &child, &error)) {
    r.out = error;
    return r;
  }
  char buf[4096];
  ssize_t n;
  while ((n = ::read(child.output_fd, buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
  ::close(child.output_fd);
  r.status = platform_wait_child(child.pid);
  return r;
}

class CompiledOverlayTest : public GuestOverlayTest, public ::testing::WithParamInterface<const char*> {
 public:
  // What the interpreter marks while it runs the routines: every word of
  // each (each routine runs all its paths in the program) as executed, each
  // entry as entered by the dispatcher.
  void mark_routines() {
    auto mark = [](std::vector<uint32_t>& bits, uint32_t a) {
      const uint32_t w = (a & 0x1FFFFFu) >> 2;
      bits[w >> 5] |= 1u << (w & 31);
    };
    std::vector<Routine> routines = all_routines();
    Routine helper;
    helper.entry = OV_HELPER_ENTRY;
    helper.words = OV_HELPER_WORDS;
    routines.push_back(helper);
    for (const Routine& r : routines) {
      mark(dispatch_, r.entry);
      for (size_t i = 0; i < r.words.size(); ++i) mark(exec_, r.entry + 4 * static_cast<uint32_t>(i));
      const uint32_t page = (r.entry & 0x1FFFFFu) >> 12;
      pages_[page >> 5] |= 1u << (page & 31);
    }
  }
  // The capture of everything the interpreter ran, as the capture module writes it.
  fs::path write_capture() {
    const std::string text = overlay_capture_snapshot_text(memory_get_ram_ptr(), dispatch_.data(), exec_.data(),
                                                           pages_.data(), 16, g_overlay_region_floor);
    const fs::path p = work / "overlay_captures.json";
    std::ofstream(p) << text;
    return p;
  }
  fs::path write_game_toml() {
    const fs::path p = work / "game.toml";
    std::ofstream(p) << "[game]\nname = \"T\"\nid = \"" << kGame
                     << "\"\nexe = \"x.exe\"\nload_address = \"0x80010000\"\ntext_size = \"0x1000\"\n"
                     << "[recompiler]\nseeds = \"s\"\n";
    return p;
  }
  // Outside the cache root, which every reset of the fixture removes.
  fs::path work;
  std::vector<uint32_t> exec_ = std::vector<uint32_t>(16384), dispatch_ = std::vector<uint32_t>(16384),
                        pages_ = std::vector<uint32_t>(16);
};

TEST_P(CompiledOverlayTest, CapturedRoutinesRunNativelyWithTheInterpretersResults) {
  const std::string tier = GetParam();
  std::string tcc;
  if (tier == "tcc") {
    tcc = platform_find_executable("tcc");
    if (tcc.empty()) GTEST_SKIP() << "tcc is not installed";
  }
  work = fs::temp_directory_path() / ("tessarin_overlay_compile_" + std::to_string(::getpid()) + "_" + tier);
  fs::create_directories(work);
  const GuestOutcome interpreted = run_host_program();
  ASSERT_TRUE(interpreted.finished);
  mark_routines();
  const fs::path captures = write_capture();
  const fs::path game_toml = write_game_toml();
  const uint32_t hash = TessarinV4::overlay_codegen_config_hash(TessarinV4::load_game_config(game_toml));

  for (const bool diff : {false, true}) {
    SCOPED_TRACE(diff ? "shadow verification" : "native");
    // A fresh core and an empty cache root, which the command fills.
    TearDown();
    SetUp();
    std::vector<std::string> argv = {std::string(TESSARIN_BINARY_DIR) + "/tools/recomp/recomp", "overlay",
                                     "--captures", captures.string(), "--game-toml", game_toml.string(),
                                     "--runtime-include", std::string(TESSARIN_SOURCE_DIR) + "/overlays",
                                     "--out-dir", root.string(), "--compiler", tier};
    if (!tcc.empty()) {
      argv.push_back("--tcc");
      argv.push_back(tcc);
    }
    const ToolRun run = run_tool(argv);
    ASSERT_EQ(run.status, 0) << run.out << "compiler log:\n"
                             << [&] {
                                  std::ifstream in(root / kGame / "overlay_compile.log");
                                  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                                }();
    EXPECT_NE(run.out.find("PSX_SHARD_PUBLISHED " + root.string()), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("failed=0 skipped=0\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.back(), '\n');
    test_support::ScopedEnv env("PSX_OVERLAY_DIFF", diff ? "1" : nullptr);
    overlay_loader_init(root.c_str(), kGame, hash);
    const GuestOutcome native = run_host_program();
    ASSERT_TRUE(native.finished);
    EXPECT_EQ(native.out, interpreted.out);
    EXPECT_EQ(std::memcmp(native.cpu.gpr, interpreted.cpu.gpr, sizeof native.cpu.gpr), 0);
    EXPECT_EQ(native.cpu.hi, interpreted.cpu.hi);
    EXPECT_EQ(native.cpu.lo, interpreted.cpu.lo);
    if (!diff) {
      EXPECT_EQ(native.cycles, interpreted.cycles) << "the library charges what the interpreter charges";
      EXPECT_GT(s_disp_native, 3u) << overlay_loader_last_msg() << " libraries " << s_nloaded_paths;
    } else {
      uint64_t checked = 0, divergences = 0;
      uint32_t first = 0;
      overlay_loader_get_shadow_summary(&checked, &divergences, &first);
      EXPECT_GT(checked, 0u);
      // Every routine verifies exactly, those with a nested guest call too.
      char dump[8192];
      overlay_loader_dump_shadow(dump, sizeof dump);
      EXPECT_EQ(divergences, 0u) << dump;
      EXPECT_EQ(first, 0u) << dump;
    }
  }
  std::error_code ec;
  fs::remove_all(work, ec);
}

// The loop as the game runs it: the default command of the toolchain folder
// in the background, its announced library mapped on the publication worker
// and registered by the per-frame poll, then run natively.
TEST_P(CompiledOverlayTest, BackgroundCompileRegistersThePublishedLibrary) {
  const std::string tier = GetParam();
  const fs::path tools = fs::path(TESSARIN_BINARY_DIR) / "overlay_toolchain";
  if (tier == "tcc" && !fs::exists(tools / "tcc" / "tcc")) GTEST_SKIP() << "no tcc in the toolchain folder";
  work = fs::temp_directory_path() / ("tessarin_overlay_publish_" + std::to_string(::getpid()) + "_" + tier);
  fs::create_directories(work);
  const GuestOutcome interpreted = run_host_program();
  ASSERT_TRUE(interpreted.finished);
  mark_routines();
  const fs::path captures = write_capture();
  const fs::path game_toml = write_game_toml();
  const uint32_t hash = TessarinV4::overlay_codegen_config_hash(TessarinV4::load_game_config(game_toml));
  TearDown();
  SetUp();
  overlay_loader_init(root.c_str(), kGame, hash);
  ASSERT_EQ(s_nloaded_paths, 0);

  autocompile_reset_for_tests();
  autocompile_set_cache_paths(root.c_str(), captures.c_str());
  std::vector<std::string> argv = {(tools / "python" / "python3").string(), (tools / "compile_overlays.py").string(),
                                   "--captures", captures.string(), "--game-toml", game_toml.string(),
                                   "--recompiler", (tools / "tessarin-game").string(), "--runtime-include",
                                   (tools / "include").string(), "--out-dir", root.string(), "--compiler", tier};
  if (tier == "tcc") {
    argv.push_back("--tcc");
    argv.push_back((tools / "tcc" / "tcc").string());
  }
  autocompile_configure_argv(argv, work.c_str());
  EXPECT_EQ(autocompile_degraded_reason(), nullptr);
  ASSERT_EQ(autocompile_request(), 1);
  AutocompileCounters c{};
  for (int i = 0; i < 3000; ++i) {  // frames, at most 30 s
    autocompile_poll_main();
    autocompile_get_counters(&c);
    if (c.state == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(c.state, 0);
  EXPECT_EQ(c.last_exit, 0);
  EXPECT_EQ(c.fails, 0u);
  EXPECT_EQ(c.shard_ok, 1u);
  EXPECT_EQ(c.prepare_count, 1);
  EXPECT_EQ(s_nloaded_paths, 1) << "registered by the poll, before any guest code asked for it";
  char status[4096];
  autocompile_status_json(status, sizeof status);
  EXPECT_NE(std::string(status).find("\"publish_prepare_count\":1"), std::string::npos) << status;

  const GuestOutcome native = run_host_program();
  ASSERT_TRUE(native.finished);
  EXPECT_EQ(native.out, interpreted.out);
  EXPECT_EQ(native.cycles, interpreted.cycles);
  EXPECT_GT(s_disp_native, 3u);
  autocompile_reset_for_tests();
  std::error_code ec;
  fs::remove_all(work, ec);
}

// A long routine of straight-line ALU work with loads, stores, multiplies and
// divides between, in a loop: native and interpreted from the same state end
// with the same CPU words, load-delay state, RAM and cycle count.
TEST_P(CompiledOverlayTest, LongRoutineMatchesTheInterpreterWordForWord) {
  const std::string tier = GetParam();
  std::string tcc;
  if (tier == "tcc" && (tcc = platform_find_executable("tcc")).empty()) GTEST_SKIP() << "tcc is not installed";
  constexpr uint32_t kEntry = 0x80120000u, kData = 0x80180000u;
  std::vector<uint32_t> words = {OV_LUI(16, kData >> 16), OV_ADDIU(8, 0, 3)};
  const uint32_t loop = static_cast<uint32_t>(words.size());
  for (uint32_t i = 0; i < 300; ++i) {
    const uint32_t r = 9 + i % 7;
    if (i % 50 == 49) words.push_back(OV_R(0, r, 9 + (i + 2) % 7, 0, 0, 0x18));  // mult
    else if (i % 50 == 24) words.push_back(OV_R(0, r, 8, 0, 0, 0x1B));           // divu
    else if (i % 50 == 25) words.push_back(OV_R(0, 0, 0, r, 0, 0x12));           // mflo
    else if (i % 37 == 36) words.push_back(OV_SW(r, (i % 32) * 4, 16));
    else if (i % 11 == 10) words.push_back(OV_LW(r, (i % 32) * 4, 16));
    else if (i % 13 == 12) words.push_back(OV_I(0x20, 16, r, (i % 64)));  // lb
    else if (i % 3 == 0) words.push_back(OV_ADDU(r, r, 9 + (i + 1) % 7));
    else if (i % 3 == 1) words.push_back(OV_XOR(r, r, 8));
    else words.push_back(OV_ADDIU(r, r, static_cast<int>(i & 0xFF)));
  }
  words.push_back(OV_ADDIU(8, 8, -1));
  words.push_back(OV_I(0x05, 8, 0, static_cast<int>(loop) - static_cast<int>(words.size()) - 1));
  words.push_back(OV_NOP);
  words.push_back(OV_JR(31));
  words.push_back(OV_ADDIU(2, 9, 0));
  auto prepare = [&] {
    for (size_t i = 0; i < words.size(); ++i) ctx.write_word(kEntry + 4 * static_cast<uint32_t>(i), words[i]);
    for (uint32_t i = 0; i < 64; ++i) ctx.write_word(kData + 4 * i, 0x01010101u * i + 0x80u);
  };
  struct End {
    CPUState cpu;
    uint64_t cycles;
    std::vector<uint8_t> data;
  };
  auto finish = [&] {
    psx_cyc_batch_flush();
    End e{ctx, psx_get_cycle_count(), std::vector<uint8_t>(memory_get_ram_ptr() + (kData & 0x1FFFFFu),
                                                          memory_get_ram_ptr() + (kData & 0x1FFFFFu) + 256)};
    return e;
  };
  prepare();
  call(kEntry, 5, 7);
  const End interp = finish();

  work = fs::temp_directory_path() / ("tessarin_overlay_long_" + std::to_string(::getpid()) + "_" + tier);
  fs::create_directories(work);
  for (size_t i = 0; i < words.size(); ++i) {
    const uint32_t a = ((kEntry & 0x1FFFFFu) >> 2) + static_cast<uint32_t>(i);
    exec_[a >> 5] |= 1u << (a & 31);
    pages_[(a >> 10) >> 5] |= 1u << ((a >> 10) & 31);
  }
  const uint32_t e = (kEntry & 0x1FFFFFu) >> 2;
  dispatch_[e >> 5] |= 1u << (e & 31);
  const fs::path captures = write_capture();
  const fs::path game_toml = write_game_toml();
  const uint32_t hash = TessarinV4::overlay_codegen_config_hash(TessarinV4::load_game_config(game_toml));
  TearDown();
  SetUp();
  std::vector<std::string> argv = {std::string(TESSARIN_BINARY_DIR) + "/tools/recomp/recomp", "overlay",
                                   "--captures", captures.string(), "--game-toml", game_toml.string(),
                                   "--runtime-include", std::string(TESSARIN_SOURCE_DIR) + "/overlays",
                                   "--out-dir", root.string(), "--compiler", tier};
  if (!tcc.empty()) {
    argv.push_back("--tcc");
    argv.push_back(tcc);
  }
  const ToolRun run = run_tool(argv);
  ASSERT_EQ(run.status, 0) << run.out;
  overlay_loader_init(root.c_str(), kGame, hash);
  prepare();
  call(kEntry, 5, 7);
  const End native = finish();
  EXPECT_EQ(s_disp_native, 1u);
  EXPECT_EQ(std::memcmp(native.cpu.gpr, interp.cpu.gpr, sizeof native.cpu.gpr), 0);
  EXPECT_EQ(native.cpu.hi, interp.cpu.hi);
  EXPECT_EQ(native.cpu.lo, interp.cpu.lo);
  EXPECT_EQ(native.cpu.pc, interp.cpu.pc);
  EXPECT_EQ(std::memcmp(native.cpu.load_absorb, interp.cpu.load_absorb, sizeof native.cpu.load_absorb), 0);
  EXPECT_EQ(native.cpu.absorb_reg, interp.cpu.absorb_reg);
  EXPECT_EQ(native.cpu.last_load_reg, interp.cpu.last_load_reg);
  EXPECT_EQ(native.cpu.pending_load_reg, interp.cpu.pending_load_reg);
  EXPECT_EQ(native.cpu.pending_absorb, interp.cpu.pending_absorb);
  EXPECT_EQ(native.cpu.muldiv_ready_cycle, interp.cpu.muldiv_ready_cycle);
  EXPECT_EQ(native.data, interp.data);
  EXPECT_EQ(native.cycles, interp.cycles);
  std::error_code ec;
  fs::remove_all(work, ec);
}

INSTANTIATE_TEST_SUITE_P(Tiers, CompiledOverlayTest, ::testing::Values("gcc", "tcc"));

}  // namespace
}  // namespace overlay_test
