// The mod runtime: start-up and commit from a mods folder, the plan's guarded
// writes into guest memory, and disc sectors patched as the drive reads them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "mods/mod_hooks.h"
#include "mods/mod_packages.h"
#include "mods/mod_runtime.h"
#include "mods/mod_runtime_state.h"
#include "runtime/core/hooks.h"
#include "runtime/core/memory.h"
#include "runtime/devices/iso_reader_c.h"
#include "tests/support/core_machine.h"
#include "tests/support/test_paths.h"
#include "tests/support/unprivileged.h"
#include "tests/mods/mod_test_files.h"

namespace {

using namespace TessarinV4;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using namespace mod_test_files;

const char* kGame = "QRTV-51806";

std::string hex(const Bytes& b) {
  static const char k[] = "0123456789abcdef";
  std::string out;
  for (uint8_t v : b) {
    out += k[v >> 4];
    out += k[v & 15];
  }
  return out;
}

struct ModRuntime : ::testing::Test {
  fs::path root;
  fs::path disc;
  void SetUp() override {
    test_support::reset_core();
    mod_runtime_state() = RuntimeMods();
    root = test_support::temp_dir() / "mods";
    disc = test_support::temp_dir() / "stock.bin";
    write_bytes(disc, raw_image(8));
  }
  void TearDown() override { mod_runtime_state() = RuntimeMods(); }

  // A package of the game with one feature "f", enabled in state.toml.
  void install(const std::string& id, const std::string& body, bool enable = true) {
    const fs::path manifest = root / "packages" / id / "1.0.0" / "manifest.toml";
    write_file(manifest, "format_version = 5\nid = \"" + id + "\"\nversion = \"1.0.0\"\nname = \"P\"\n\n[[target]]\ngame_id = \"" +
                             kGame + "\"\ndisc_sha256 = \"" + stock_sha() + "\"\n\n[[feature]]\nid = \"f\"\nname = \"F\"\n" + body);
    ModPackage read;
    std::string why;
    ASSERT_TRUE(ModPackageManager::read_manifest(manifest, read, &why)) << why;
    if (enable) {
      std::string state = fs::exists(root / "state.toml") ? slurp(root / "state.toml") : "format_version = 2\n";
      state += "\n[[feature]]\npackage_id = \"" + id + "\"\nid = \"f\"\nenabled = true\n";
      write_file(root / "state.toml", state);
    }
  }
  static std::string stock_sha() {
    const Bytes image = raw_image(8);
    return fingerprint_bytes(image.data(), image.size());
  }
  bool start(std::string* why, uint32_t entry = 0x80010000) {
    return mod_runtime_initialize(root, kGame, entry, fs::path(), *why) && mod_runtime_commit(disc, *why);
  }
};

std::string patch(const char* target, const char* where, uint64_t at, const char* expected, const char* replace) {
  return std::string("\n[[patch]]\nfeature = \"f\"\ntarget = \"") + target + "\"\n" + where + " = " + std::to_string(at) +
         "\nexpected = \"" + expected + "\"\nreplace = \"" + replace + "\"\n";
}

// ---- start-up and commit -----------------------------------------------------

TEST_F(ModRuntime, CommitInstallsThePlanWithItsSectorIndexes) {
  write_bytes(root / "packages" / "p" / "1.0.0" / "over.bin", Bytes(2352 + 1, 0xEE));
  const std::string overlay = "\n[[overlay]]\nfeature = \"f\"\ntarget = \"disc_raw\"\noffset = " + std::to_string(2 * 2352) +
                              "\nfile = \"over.bin\"\nsha256 = \"" + fingerprint_bytes(Bytes(2353, 0xEE).data(), 2353) +
                              "\"\n";
  install("p", patch("main_exe", "address", 0x80010000, "00", "01") +
                   patch("disc_raw", "offset", 3 * 2352 + 5, "0808", "aaaa") +
                   patch("disc_user", "offset", 4 * 2048 + 100, "7c", "bb") + overlay);
  std::string why;
  ASSERT_TRUE(start(&why)) << why;
  const RuntimeMods& s = mod_runtime_state();
  ASSERT_TRUE(s.plan.ok);
  EXPECT_EQ(s.plan.plan_id.size(), 64u);
  EXPECT_EQ(mod_runtime_fingerprint(), s.plan.plan_id);
  EXPECT_EQ(s.plan.writes.size(), 3u);
  EXPECT_EQ(s.raw_write_index.size(), 1u);
  EXPECT_EQ(s.raw_write_index.count(3), 1u);
  EXPECT_EQ(s.user_write_index.count(4), 1u);
  // 2353 bytes from the first byte of sector 2 end on the first byte of sector 3.
  EXPECT_EQ(s.raw_overlay_index.size(), 2u);
  EXPECT_EQ(s.raw_overlay_index.count(2), 1u);
  EXPECT_EQ(s.raw_overlay_index.count(3), 1u);
  EXPECT_TRUE(mod_runtime_effective_disc_path().empty());
  EXPECT_TRUE(s.last_error.empty());
  EXPECT_EQ(s.disc_sha256, fingerprint_bytes(raw_image(8).data(), 8 * 2352));
}

TEST_F(ModRuntime, WithoutInitialisationCommitInstallsNothing) {
  install("p", patch("main_exe", "address", 0x80010000, "00", "01"));
  std::string why;
  EXPECT_TRUE(mod_runtime_commit(disc, why));
  EXPECT_FALSE(mod_runtime_state().plan.ok);
  EXPECT_TRUE(mod_runtime_fingerprint().empty());
  EXPECT_TRUE(mod_runtime_effective_disc_path().empty());
}

TEST_F(ModRuntime, AFailedResolutionKeepsTheInstalledPlan) {
  install("p", patch("main_exe", "address", 0x80010000, "00", "01"));
  std::string why;
  ASSERT_TRUE(start(&why)) << why;
  const std::string installed = mod_runtime_fingerprint();
  install("q", "\n[[dependency]]\nid = \"missing\"\n");
  ASSERT_TRUE(mod_runtime_state().manager.scan(&why)) << why;
  ASSERT_TRUE(mod_runtime_state().manager.set_feature_enabled("q", "f", true, &why)) << why;
  EXPECT_FALSE(mod_runtime_commit(disc, why));
  EXPECT_NE(why.find("missing"), std::string::npos) << why;
  EXPECT_EQ(mod_runtime_fingerprint(), installed);
  EXPECT_FALSE(mod_runtime_state().last_resolution.ok);
  EXPECT_EQ(mod_runtime_state().last_error, why);
}

TEST_F(ModRuntime, OverlaysAreCheckedAgainstTheStockRange) {
  const Bytes image = raw_image(8);
  const Bytes stock(image.begin() + 2352, image.begin() + 2352 + 16);
  write_bytes(root / "packages" / "p" / "1.0.0" / "over.bin", Bytes(16, 0x11));
  const std::string sha = fingerprint_bytes(Bytes(16, 0x11).data(), 16);
  struct Case {
    const char* name;
    std::string expected;
    const char* error;
  } cases[] = {
      {"matching", fingerprint_bytes(stock.data(), stock.size()), ""},
      {"different", std::string(64, '0'), "p/f: stock overlay range checksum failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mod_runtime_state() = RuntimeMods();
    install("p", "\n[[overlay]]\nfeature = \"f\"\ntarget = \"disc_raw\"\noffset = 2352\nfile = \"over.bin\"\nsha256 = \"" + sha +
                     "\"\nexpected_sha256 = \"" + c.expected + "\"\n", false);
    write_file(root / "state.toml", "format_version = 2\n[[feature]]\npackage_id = \"p\"\nid = \"f\"\nenabled = true\n");
    std::string why;
    EXPECT_EQ(start(&why), !*c.error) << why;
    EXPECT_EQ(why, c.error);
    EXPECT_EQ(mod_runtime_state().plan.ok, !*c.error);
  }
}

TEST_F(ModRuntime, TheDiscIsFingerprintedOncePerPath) {
  install("p", "");
  std::string why;
  ASSERT_TRUE(start(&why)) << why;
  const std::string first = mod_runtime_state().disc_sha256;
  write_bytes(disc, raw_image(2));
  ASSERT_TRUE(mod_runtime_commit(disc, why)) << why;
  EXPECT_EQ(mod_runtime_state().disc_sha256, first) << "an unchanged path keeps its hash";
}

TEST_F(ModRuntime, AnUnchangedStateFileIsNotRewritten) {
  install("p", "");
  std::string why;
  ASSERT_TRUE(mod_runtime_initialize(root, kGame, 0x80010000, fs::path(), why)) << why;
  ASSERT_TRUE(mod_runtime_state().manager.save_state(&why)) << why;
  struct stat before {};
  ASSERT_EQ(::stat((root / "state.toml").c_str(), &before), 0);
  ASSERT_TRUE(mod_runtime_commit(disc, why)) << why;
  struct stat after {};
  ASSERT_EQ(::stat((root / "state.toml").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino) << "the file was replaced";
}

TEST_F(ModRuntime, AReadOnlyProgramFolderWithoutModsStillLaunches) {
  const fs::path program = test_support::temp_dir() / "program";
  fs::create_directories(program);
  ASSERT_EQ(::chmod(program.c_str(), 0555), 0);
  const test_support::UnprivilegedRun run = test_support::run_unprivileged([&]() -> std::string {
    std::string why;
    if (!mod_runtime_initialize(program / "mods", kGame, 0x80010000, fs::path(), why)) return "initialize: " + why;
    if (!mod_runtime_commit(disc, why)) return "commit: " + why;
    if (fs::exists(program / "mods")) return "a mods folder was made";
    return "";
  });
  ::chmod(program.c_str(), 0755);
  if (!run.ran) GTEST_SKIP() << run.skip_reason;
  EXPECT_EQ(run.result, "") << run.err;
}

TEST_F(ModRuntime, NetplayClearingDropsThePlanButKeepsSelections) {
  install("p", patch("main_exe", "address", 0x80010000, "00", "01"));
  std::string why = "old";
  ASSERT_TRUE(start(&why)) << why;
  mod_runtime_enable_disc_patches();
  EXPECT_TRUE(mod_runtime_clear_for_netplay(why));
  EXPECT_EQ(why, "");
  const RuntimeMods& s = mod_runtime_state();
  EXPECT_FALSE(s.plan.ok);
  EXPECT_FALSE(s.disc_patches_enabled);
  EXPECT_EQ(s.manager.selections.count("p"), 1u);
  EXPECT_FALSE(s.disc_sha256.empty());
}

// ---- guest memory ----------------------------------------------------------------

ModResolution::Write main_write(uint32_t address, Bytes expected, Bytes replacement) {
  ModResolution::Write w;
  w.target = ModPatchTarget::main_exe;
  w.address = address;
  w.expected = std::move(expected);
  w.replacement = std::move(replacement);
  return w;
}

struct GuestWrites : ::testing::Test {
  static constexpr uint32_t kEntry = 0x80010000;
  void SetUp() override {
    test_support::reset_core();
    auto& s = mod_runtime_state();
    s = RuntimeMods();
    s.initialized = true;
    s.entry_address = kEntry & 0x1FFFFFFF;
    s.plan.ok = true;
    s.plan.plan_id = "plan";
    for (uint32_t i = 0; i < 16; ++i) psx_write_byte(0x80020000 + i, i);
  }
  void TearDown() override { mod_runtime_state() = RuntimeMods(); }
  Bytes ram(uint32_t address, size_t n) {
    Bytes out;
    for (size_t i = 0; i < n; ++i) out.push_back(uint8_t(psx_read_byte(address + uint32_t(i))));
    return out;
  }
};

TEST_F(GuestWrites, TheEntryPointThroughAnySegmentAppliesThePlanOnce) {
  for (const uint32_t pc : {0x00010000u, 0x80010000u, 0xA0010000u}) {
    SetUp();
    auto& s = mod_runtime_state();
    s.plan.writes = {main_write(0x80020000, {0, 1}, {0xA0, 0xA1}), main_write(0x00020001, {1, 2}, {0xB1, 0xB2})};
    mod_runtime_on_dispatch(0x80010004);
    EXPECT_EQ(ram(0x80020000, 3), (Bytes{0, 1, 2})) << "not the entry point";
    mod_runtime_on_dispatch(pc);
    EXPECT_EQ(ram(0x80020000, 3), (Bytes{0xA0, 0xB1, 0xB2})) << std::hex << pc << ": later writes win";
    EXPECT_TRUE(s.exe_writes_settled);
    psx_write_byte(0x80020000, 0x55);
    mod_runtime_on_dispatch(pc);
    EXPECT_EQ(ram(0x80020000, 1), (Bytes{0x55})) << "a settled plan is not applied again";
  }
}

TEST_F(GuestWrites, OneMismatchingGuardRejectsTheWholePlan) {
  auto& s = mod_runtime_state();
  s.plan.writes = {main_write(0x80020000, {0, 1}, {0xA0, 0xA1}), main_write(0x80020004, {4, 9}, {0xB4, 0xB5})};
  testing::internal::CaptureStderr();
  mod_runtime_on_dispatch(kEntry);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ram(0x80020000, 6), (Bytes{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(err, "tessarin: mod plan plan rejected at 0x80020005 (expected-byte guard failed; booting unmodified)\n");
  EXPECT_TRUE(s.exe_writes_settled);
}

TEST_F(GuestWrites, SparseFieldsWriteOnlyTheirBytes) {
  auto& s = mod_runtime_state();
  ModResolution::Write w = main_write(0x80020000, {0, 1, 2, 3}, {});
  w.fields = {{1, {0xC1}}, {3, {0xC3}}};
  w.replacement = {9, 9, 9, 9};  // ignored when fields are given
  s.plan.writes = {w};
  mod_runtime_on_dispatch(kEntry);
  EXPECT_EQ(ram(0x80020000, 4), (Bytes{0, 0xC1, 2, 0xC3}));
}

TEST_F(GuestWrites, APlanOfDiscWritesOnlyReportsAndWritesNoMemory) {
  auto& s = mod_runtime_state();
  ModResolution::Write w = main_write(0x20000, {0}, {1});
  w.target = ModPatchTarget::disc_user;
  s.plan.writes = {w};
  testing::internal::CaptureStdout();
  mod_runtime_on_dispatch(kEntry);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "tessarin: applied mod plan plan\n");
  EXPECT_EQ(ram(0x80020000, 1), (Bytes{0}));
}

TEST_F(GuestWrites, StateLoadsReapplyOrRejectByTheirBytes) {
  struct Case {
    const char* name;
    bool applied_first;   // the entry point applied the plan (else rejected it)
    Bytes loaded;         // bytes 0x80020000.. after the state load
    Bytes after;          // what the runtime leaves there
    bool settled_after;
  } cases[] = {
      {"applied, state with the plan's bytes", true, {0xA0, 0xA1}, {0xA0, 0xA1}, true},
      {"applied, state with stock bytes", true, {0, 1}, {0xA0, 0xA1}, true},
      {"applied, state with other bytes: written unchecked", true, {7, 7}, {0xA0, 0xA1}, true},
      {"rejected, state with stock bytes", false, {0, 1}, {0xA0, 0xA1}, true},
      {"rejected, state with the plan's bytes", false, {0xA0, 0xA1}, {0xA0, 0xA1}, true},
      {"rejected, state with mixed bytes", false, {0xA0, 1}, {0xA0, 0xA1}, true},
      {"rejected, state with other bytes", false, {7, 1}, {7, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    auto& s = mod_runtime_state();
    s.plan.writes = {main_write(0x80020000, {0, 1}, {0xA0, 0xA1})};
    if (!c.applied_first) psx_write_byte(0x80020001, 0x77);
    mod_runtime_on_dispatch(kEntry);
    ASSERT_TRUE(s.exe_writes_settled);
    for (size_t i = 0; i < c.loaded.size(); ++i) psx_write_byte(0x80020000 + uint32_t(i), c.loaded[i]);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    mod_runtime_on_savestate_loaded();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ram(0x80020000, 2), c.after);
    if (c.after == Bytes{0xA0, 0xA1})
      EXPECT_EQ(out, "tessarin: reapplied mod plan plan after savestate restore\n");
    else
      EXPECT_EQ(err, "tessarin: mod plan plan rejected after savestate restore at 0x80020000 (expected-byte guard failed)\n");
    // A plan applied once is written again at every load from then on.
    psx_write_byte(0x80020000, 0x33);
    mod_runtime_on_savestate_loaded();
    EXPECT_EQ(ram(0x80020000, 1)[0], c.settled_after ? 0xA0 : 0x33);
  }
}

TEST_F(GuestWrites, NothingRunsBeforeInitialisation) {
  auto& s = mod_runtime_state();
  s.plan.writes = {main_write(0x80020000, {0}, {0xA0})};
  s.initialized = false;
  mod_runtime_on_dispatch(kEntry);
  mod_runtime_on_savestate_loaded();
  EXPECT_EQ(ram(0x80020000, 1), (Bytes{0}));
}

// ---- disc sectors ------------------------------------------------------------------

struct DiscSectors : ModRuntime {
  void* image = nullptr;
  void SetUp() override {
    ModRuntime::SetUp();
    psx_hooks_reset();
    mods_install_hooks();
  }
  void TearDown() override {
    if (image) iso_close(image);
    psx_hooks_reset();
    ModRuntime::TearDown();
  }
  void open_image() {
    image = iso_open(disc.string().c_str());
    ASSERT_NE(image, nullptr);
  }
  Bytes raw(uint32_t lba) {
    Bytes b(2352);
    EXPECT_EQ(iso_read_raw_sector(image, lba, b.data(), 2352), 1);
    return b;
  }
  Bytes user(uint32_t lba) {
    Bytes b(2048);
    EXPECT_EQ(iso_read_sector(image, lba, b.data()), 1);
    return b;
  }
};

TEST_F(DiscSectors, WritesAndOverlaysReachTheReadsOfTheirSpace) {
  // Sector 2 is Form 1, sector 3 Form 2.
  const Bytes stock = raw_image(8);
  auto at = [&](uint32_t lba, size_t i) { return stock[size_t(lba) * 2352 + i]; };
  write_bytes(root / "packages" / "p" / "1.0.0" / "over.bin", Bytes(2048 + 200, 0xEE));
  const std::string overlay = "\n[[overlay]]\nfeature = \"f\"\ntarget = \"disc_user\"\noffset = " + std::to_string(4 * 2048 + 1948) +
                              "\nfile = \"over.bin\"\nsha256 = \"" + fingerprint_bytes(Bytes(2248, 0xEE).data(), 2248) +
                              "\"\n";
  install("p", patch("disc_user", "offset", 2 * 2048 + 100, hex({at(2, 124)}).c_str(), "d2") +
                   patch("disc_user", "offset", 3 * 2048 + 100, hex({at(3, 124)}).c_str(), "d3") +
                   patch("disc_raw", "offset", 2 * 2352 + 7, hex({at(2, 7)}).c_str(), "e2") + overlay);
  std::string why;
  ASSERT_TRUE(start(&why)) << why;
  open_image();
  EXPECT_EQ(user(2)[100], at(2, 124)) << "before patching is enabled the stock bytes are read";
  mod_runtime_enable_disc_patches();

  EXPECT_EQ(user(2)[100], 0xD2);
  Bytes r = raw(2);
  EXPECT_EQ(r[124], 0xD2) << "Form 1 raw read gets the user write";
  EXPECT_EQ(r[7], 0xE2);
  EXPECT_EQ(user(2)[7], at(2, 31)) << "a raw write leaves user reads alone";
  EXPECT_EQ(user(3)[100], 0xD3);
  EXPECT_EQ(raw(3)[124], at(3, 124)) << "Form 2 raw read gets no user write";
  // The overlay: the tail of sector 4, all of 5, the head of 6.
  const Bytes s4 = user(4), s5 = user(5), s6 = user(6);
  EXPECT_EQ(s4[1947], at(4, 24 + 1947));
  EXPECT_EQ(s4[1948], 0xEE);
  EXPECT_EQ(s5, Bytes(2048, 0xEE));
  EXPECT_EQ(s6[99], 0xEE);
  EXPECT_EQ(s6[100], at(6, 124));
  EXPECT_EQ(raw(4)[24 + 2047], 0xEE) << "Form 1 raw read gets the user overlay";
}

TEST_F(DiscSectors, TheFirstGuardMismatchSwitchesPatchingOff) {
  const Bytes stock = raw_image(8);
  auto at = [&](uint32_t lba, size_t i) { return stock[size_t(lba) * 2352 + i]; };
  install("p", patch("disc_raw", "offset", 2 * 2352 + 7, hex({at(2, 7)}).c_str(), "e2") +
                   patch("disc_user", "offset", 2 * 2048 + 100, hex({uint8_t(at(2, 124) + 1)}).c_str(), "d2") +
                   patch("disc_user", "offset", 4 * 2048, hex({at(4, 24)}).c_str(), "d4"));
  std::string why;
  ASSERT_TRUE(start(&why)) << why;
  open_image();
  mod_runtime_enable_disc_patches();
  testing::internal::CaptureStderr();
  const Bytes r = raw(2);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r[7], 0xE2) << "the raw pass had passed its guards";
  EXPECT_EQ(r[124], at(2, 124));
  EXPECT_EQ(err, "tessarin: disc mod plan " + mod_runtime_fingerprint() +
                     " rejected at LBA 2+100 (expected-byte guard failed; disc overlay disabled)\n");
  EXPECT_EQ(user(4)[0], at(4, 24)) << "no sector is patched after a mismatch";
  EXPECT_EQ(raw(2)[7], at(2, 7));
}

TEST_F(DiscSectors, ShortOrMissingBuffersAreLeftAlone) {
  install("p", patch("disc_user", "offset", 2040, "10", "01"));
  std::string why;
  ASSERT_TRUE(start(&why)) << why;
  mod_runtime_enable_disc_patches();
  uint8_t small[16] = {};
  EXPECT_EQ(mod_runtime_patch_disc_sector(0, 0, nullptr, 2048), 0);
  EXPECT_EQ(mod_runtime_patch_disc_sector(0, 0, small, 0), 0);
  // A guard that does not fit in the buffer is skipped, not read past its end.
  EXPECT_EQ(mod_runtime_patch_disc_sector(0, 0, small, 16), 0);
  EXPECT_FALSE(mod_runtime_state().disc_guard_failed);
}

}  // namespace
