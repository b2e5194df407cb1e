// Loading overlay libraries: every check of a library against its manifest,
// each with its own broken fixture and message, duplicates, the tier order of
// candidates, each file mapped as its own library, and on-demand loading's
// choice between libraries, also for code that arrives after start-up.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "machine/machine.h"
#include "platform/dynlib.h"
#include "tests/overlays/overlay_fixture.h"

namespace overlay_test {
namespace {

namespace fs = std::filesystem;
using namespace overlay_internal;

struct Rejection {
  const char* name;
  LibraryOptions opt;
  std::vector<Routine> routines;
  std::string message;  // with %s for the library path
};

LibraryOptions with(void (*edit)(LibraryOptions&)) {
  LibraryOptions o;
  edit(o);
  return o;
}

std::vector<Rejection> rejections() {
  return {
      {"abi 20", with([](LibraryOptions& o) { o.abi = 20; }), all_routines(),
       "ABI/flavor mismatch in %s: library=0x14 runtime=0x15 \xE2\x80\x94 rejecting without pathname deletion"},
      {"pair id differs", with([](LibraryOptions& o) { o.exported_pair_id = 1; }), all_routines(),
       "library/manifest pair mismatch in %s -- rejecting without deleting (publication may be in progress)"},
      {"pair export without a P line", with([](LibraryOptions& o) { o.manifest_pair = false; }), all_routines(),
       "library/manifest pair mismatch in %s -- rejecting without deleting (publication may be in progress)"},
      {"P line without the pair export", with([](LibraryOptions& o) { o.export_pair = false; }), all_routines(),
       "library/manifest pair mismatch in %s -- rejecting without deleting (publication may be in progress)"},
      {"no overlay_init", with([](LibraryOptions& o) { o.export_init = false; }), all_routines(),
       "no overlay_init in %s"},
      {"lower-case hex export", with([](LibraryOptions& o) { o.lowercase_exports = true; }), {routine_call()},
       "manifest/export mismatch in %s: missing func_801000A0 -- rejecting whole library"},
      {"a function missing", with([](LibraryOptions& o) { o.unexported = {OV_SELF_ENTRY}; }), all_routines(),
       "manifest/export mismatch in %s: missing func_80100100 -- rejecting whole library"},
      {"no cycle flush", with([](LibraryOptions& o) { o.export_flush = false; }), all_routines(),
       "no ABI-v11 cycle flush export in %s"},
  };
}

// The last-message buffer keeps 255 characters.
std::string cut(const std::string& s) { return s.substr(0, 255); }

std::string fill(const std::string& fmt, const std::string& path) {
  std::string s = fmt;
  const size_t at = s.find("%s");
  if (at != std::string::npos) s.replace(at, 2, path);
  return s;
}

TEST_F(OverlayTest, EveryRejectionHasItsFixtureAndMessage) {
  init();
  int n = 0;
  for (const Rejection& r : rejections()) {
    char name[32];
    std::snprintf(name, sizeof name, "00100000_%08X.so", ++n);
    const fs::path lib = build("gcc", name, r.routines, r.opt);
    EXPECT_EQ(load_one_dll(lib.c_str(), nullptr), 0) << r.name;
    EXPECT_EQ(overlay_loader_last_msg(), cut(fill(r.message, lib.string()))) << r.name;
    EXPECT_EQ(s_cand_n, 0) << r.name;
    EXPECT_TRUE(fs::exists(lib)) << r.name;
  }
  EXPECT_EQ(s_ndlls, 0);
  EXPECT_EQ(s_nloaded_paths, 0);
  EXPECT_GT(s_load_total_us, 0u) << "rejections after the manifest check are timed";
}

TEST_F(OverlayTest, LibrariesThatCannotBeMappedAreRejected) {
  init();
  // No manifest.
  const fs::path lib = build("gcc", "00100000_00000001.so", all_routines());
  fs::remove(fs::path(lib).replace_extension(".ranges"));
  EXPECT_EQ(load_one_dll(lib.c_str(), nullptr), 0);
  EXPECT_EQ(overlay_loader_last_msg(),
            "no/empty manifest " + fs::path(lib).replace_extension(".ranges").string() +
                " \xE2\x80\x94 library left to interpreter");
  // Not a library.
  const fs::path junk = folder("gcc") / "00100000_00000002.so";
  std::ofstream(junk) << "not an ELF file";
  ::chmod(junk.c_str(), 0644);
  std::ofstream(fs::path(junk).replace_extension(".ranges")) << manifest_text(all_routines(), {});
  EXPECT_EQ(load_one_dll(junk.c_str(), nullptr), 0);
  EXPECT_EQ(std::string(overlay_loader_last_msg()).rfind("dlopen(" + junk.string() + ") failed: ", 0), 0u)
      << overlay_loader_last_msg();
  // Outside the cache root.
  std::string error;
  const fs::path elsewhere = root.parent_path() / (root.filename().string() + "_elsewhere");
  const fs::path outside =
      build_library(elsewhere, "00100000_00000003.so", all_routines(), Compiler::kGcc, {}, &error);
  ASSERT_FALSE(outside.empty()) << error;
  EXPECT_EQ(load_one_dll(outside.c_str(), nullptr), 0);
  EXPECT_NE(std::string(overlay_loader_last_msg()).find("not below the cache root"), std::string::npos)
      << overlay_loader_last_msg();
  fs::remove_all(elsewhere);
  // Writable by others.
  const fs::path shared = build("gcc", "00100000_00000004.so", all_routines());
  ::chmod(shared.c_str(), 0666);
  EXPECT_EQ(load_one_dll(shared.c_str(), nullptr), 0);
  EXPECT_NE(std::string(overlay_loader_last_msg()).find("writable by group or others"), std::string::npos);
  EXPECT_EQ(s_cand_n, 0);
}

TEST_F(OverlayTest, LoadedLibraryRegistersEveryFunction) {
  place_all();
  init();
  LibraryOptions opt;
  opt.extra_exports = {0x80130000u};
  const fs::path lib = build("gcc", "00100000_00000001.so", all_routines(), opt);
  ASSERT_EQ(load_one_dll(lib.c_str(), nullptr), 4);
  EXPECT_EQ(overlay_loader_last_msg(), "loaded " + lib.string() + " -> 4 candidates (1 no-manifest)");
  EXPECT_EQ(s_no_manifest, 1u) << "an export without a record is counted, not registered";
  EXPECT_EQ(s_ndlls, 1);
  EXPECT_EQ(s_valid_count, 4) << "RAM holds every routine";
  EXPECT_EQ(s_loaded_pair_n, 1);
  for (int i = 0; i < s_cand_n; ++i) {
    EXPECT_EQ(s_cand[i].tier, 2);
    EXPECT_EQ(s_cand[i].owner, 0);
    EXPECT_EQ(s_cand[i].state, kValid);
    EXPECT_EQ(overlay_loader_is_candidate(s_cand[i].entry), 1);
  }
  EXPECT_NE(overlay_watch_bitmap[0x100000 >> 17] & (1u << ((0x100000 >> 12) & 31)), 0u)
      << "the code pages are watched";
  // A second copy of the same publication is an alias: nothing is added.
  const fs::path copy = build("gcc", "00100000_00000002.so", all_routines(), opt);
  EXPECT_EQ(load_one_dll(copy.c_str(), nullptr), -1);
  EXPECT_EQ(overlay_loader_last_msg(),
            "validated duplicate overlay pair in " + copy.string() + " -- reusing canonical candidate bundle");
  EXPECT_EQ(s_pair_aliases, 1u);
  EXPECT_EQ(s_cand_n, 4);
  EXPECT_EQ(s_nloaded_paths, 2) << "the alias's path counts as loaded";
  EXPECT_EQ(s_ndlls, 1);
}

TEST_F(OverlayTest, RecordInPhysicalFormIsSkippedAndThePairNotRecorded) {
  init();
  LibraryOptions opt;
  opt.physical_ranges = true;
  // The first record with physical R lines, the last one valid.
  std::vector<Routine> both = {routine_self(), routine_sum()};
  std::string text = manifest_text({routine_self()}, opt);
  LibraryOptions plain;
  plain.provenance.clear();
  plain.manifest_pair = false;
  text += manifest_text({routine_sum()}, plain);
  const fs::path lib = build("gcc", "00100000_00000001.so", both);
  std::ofstream(fs::path(lib).replace_extension(".ranges")) << text;
  EXPECT_EQ(load_one_dll(lib.c_str(), nullptr), 1);
  EXPECT_EQ(s_cand_n, 1);
  EXPECT_EQ(s_cand[0].entry, OV_SUM_ENTRY & 0x1FFFFFFFu);
  EXPECT_EQ(s_loaded_pair_n, 0) << "not every record became a candidate";
}

TEST_F(OverlayTest, ShortfallRefusesTheWholeLibrary) {
  const fs::path indexed = build("gcc", "00100000_00000001.so", all_routines());
  init();
  s_cand_n = kCandCap - 3;  // three slots left for four functions
  EXPECT_EQ(load_one_dll(indexed.c_str(), nullptr), 0);
  EXPECT_EQ(overlay_loader_last_msg(),
            cut("*** CANDIDATE TABLE SHORTFALL (32768): suppressing " + indexed.string() +
                " (4 manifest candidates, 3 slots remain); native coverage is falling back to the interpreter"));
  EXPECT_EQ(s_cache_idx[0].suppressed, 1);
  EXPECT_EQ(s_cand_overflow, 4u);
  // A library outside the index meets the check before registration.
  std::string error;
  const fs::path loose = build_library(folder("gcc") / "sub", "00100000_00000002.so", all_routines(), Compiler::kGcc,
                                       {}, &error);
  ASSERT_FALSE(loose.empty()) << error;
  EXPECT_EQ(load_one_dll(loose.c_str(), nullptr), 0);
  EXPECT_EQ(overlay_loader_last_msg(),
            cut("*** CANDIDATE TABLE SHORTFALL (32768): rejecting complete " + loose.string() +
                " pair (4 manifest candidates); native coverage is falling back to the interpreter"));
  EXPECT_EQ(s_cand_n, kCandCap - 3) << "nothing registered in part";
  s_cand_n = 0;
}

// The gcc build heads an entry's chain whichever was loaded first.
TEST_F(OverlayTest, GccCandidateHeadsTheChainOverTcc) {
  if (!have_tcc()) GTEST_SKIP() << "tcc is not installed";
  place_all();
  const fs::path tcc = build("tcc", "00100000_00000001.so", all_routines(), {}, Compiler::kTcc);
  const fs::path gcc = build("gcc", "00100000_00000002.so", all_routines());
  init();
  ASSERT_EQ(load_one_dll(tcc.c_str(), nullptr), 4);
  ASSERT_EQ(load_one_dll(gcc.c_str(), nullptr), 4);
  const uint32_t sum = OV_SUM_ENTRY & 0x1FFFFFFFu;
  int head = -1;
  for (uint32_t i = 0; i < kIdxSlots; ++i)
    if (s_idx[i].entry == sum) head = s_idx[i].first;
  ASSERT_GE(head, 0);
  EXPECT_EQ(s_cand[head].tier, 2);
  ASSERT_GE(s_cand[head].next, 0);
  EXPECT_EQ(s_cand[s_cand[head].next].tier, 1);
  // The native call goes to the gcc function.
  call(OV_SUM_ENTRY, 3, 4);
  EXPECT_EQ(ctx.gpr[2], 70u);
  EXPECT_EQ(s_nring[0].addr, sum);
  EXPECT_EQ(s_disp_native, 1u);
}

TEST_F(OverlayTest, OnDemandLoadingPrefersTheGccTier) {
  if (!have_tcc()) GTEST_SKIP() << "tcc is not installed";
  place_all();
  build("tcc", "00100000_00000001.so", all_routines(), {}, Compiler::kTcc);
  const fs::path gcc = build("gcc", "00100000_00000002.so", all_routines());
  init();
  call(OV_SUM_ENTRY, 3, 4);
  EXPECT_EQ(ctx.gpr[2], 70u);
  ASSERT_EQ(s_nloaded_paths, 1);
  EXPECT_STREQ(s_loaded_paths[0], gcc.c_str());
  EXPECT_EQ(s_last_file_found, 1);
  EXPECT_EQ(s_disp_native, 1u);
}

TEST_F(OverlayTest, OnDemandLoadingMatchesTheBytesInRam) {
  // Two libraries compiled for different code at the same address: the one
  // whose recorded bytes are in RAM is loaded.
  Routine other = routine_sum();
  other.words[4] = OV_ADDIU(2, 2, 9);
  build("gcc", "00100000_00000001.so", {other});
  const fs::path right = build("gcc", "00100000_00000002.so", {routine_sum()});
  place(routine_sum());
  init();
  call(OV_SUM_ENTRY, 3, 4);
  EXPECT_EQ(ctx.gpr[2], 70u);
  ASSERT_EQ(s_nloaded_paths, 1);
  EXPECT_STREQ(s_loaded_paths[0], right.c_str());
  // A miss is cached until a generation changes.
  ctx.write_word(0x80100400u, OV_JR(31));
  ctx.write_word(0x80100404u, OV_NOP);
  call(0x80100400u);
  const MissSlot& m = s_lazy_miss_cache[(0x100400u >> 2) & (kMissSlots - 1)];
  EXPECT_EQ(m.phys, 0x100400u);
  EXPECT_EQ(m.loader_gen, s_lazy_loader_gen);
  EXPECT_EQ(m.watched_gen, s_lazy_watched_code_gen);
  const uint32_t before = s_lazy_watched_code_gen;
  ctx.write_word(OV_SUM_ENTRY + 16, OV_ADDIU(2, 2, 7));  // a store into watched code
  EXPECT_EQ(s_lazy_watched_code_gen, before + 1) << "every earlier miss is void";
}

TEST_F(OverlayTest, FailedLoadMarksTheLibraryAndTriesTheNext) {
  place_all();
  const fs::path newer = build("gcc", "00100000_00000002.so", all_routines());
  LibraryOptions noinit;
  noinit.export_init = false;
  const fs::path broken = build("gcc", "00100000_00000009.so", all_routines(), noinit);
  init();
  call(OV_SUM_ENTRY, 3, 4);
  EXPECT_EQ(ctx.gpr[2], 70u);
  int broken_index = -1;
  for (int i = 0; i < s_cache_idx_count; ++i)
    if (broken == s_cache_idx[i].path) broken_index = i;
  ASSERT_GE(broken_index, 0);
  EXPECT_EQ(s_cache_idx[broken_index].load_failed, 1) << "the greater path was tried first and failed";
  ASSERT_EQ(s_nloaded_paths, 1);
  EXPECT_STREQ(s_loaded_paths[0], newer.c_str());
}

// Libraries are mapped through their open descriptor, whose number the next
// open reuses once the descriptor is closed; the dynamic loader, which finds
// loaded objects by the name they were opened under, must still map each new
// file rather than hand back the library loaded before under that name.
TEST_F(OverlayTest, EachLibraryFileMapsItsOwnCode) {
  const fs::path first = build("gcc", "00100000_00000001.so", {routine_sum()});
  const fs::path second = build("gcc", "00100000_00000002.so", {routine_rec()});
  init();
  std::string error;
  void* a = overlay_open_library(first.c_str(), &error);
  ASSERT_NE(a, nullptr) << error;
  void* b = overlay_open_library(second.c_str(), &error);
  ASSERT_NE(b, nullptr) << error;
  EXPECT_NE(a, b);
  EXPECT_NE(platform_library_symbol(a, "func_80100000"), nullptr);
  EXPECT_NE(platform_library_symbol(b, "func_80100200"), nullptr) << "the second file's own function";
  EXPECT_EQ(platform_library_symbol(b, "func_80100000"), nullptr);
  // The same file opened twice is one library with two references.
  void* again = overlay_open_library(first.c_str(), &error);
  EXPECT_EQ(again, a) << error;
  platform_library_close(again);
  EXPECT_NE(platform_library_symbol(a, "func_80100000"), nullptr) << "still mapped";
  platform_library_close(b);
  platform_library_close(a);
}

// Two libraries for two routines of one overlay, both in the cache at
// start-up: each is loaded on demand when its routine is first called, and
// both run natively.
TEST_F(OverlayTest, OnDemandLoadingLoadsEachLibraryOfARegion) {
  place_all();
  const fs::path first = build("gcc", "00100000_00000001.so", {routine_sum()});
  const fs::path second = build("gcc", "00100000_00000002.so", {routine_rec()});
  init();
  call(OV_SUM_ENTRY, 3, 4);
  EXPECT_EQ(ctx.gpr[2], 70u);
  call(OV_REC_ENTRY, 5);
  EXPECT_EQ(ctx.gpr[2], 5u);
  EXPECT_EQ(s_nloaded_paths, 2) << overlay_loader_last_msg();
  for (int i = 0; i < s_cache_idx_count; ++i) EXPECT_EQ(s_cache_idx[i].load_failed, 0) << s_cache_idx[i].path;
  // sum once, rec at each of its six levels (its recursion re-enters natively).
  EXPECT_EQ(s_disp_native, 7u) << overlay_loader_last_msg();
}

// Start-up finds the cache's libraries before the machine is built, and the
// machine's memory starts empty. When the routine's address first holds other
// code, the library does not match and the miss is remembered; once the
// routine's own bytes are stored there (as the disc's DMA stores them), the
// next call loads the library and runs it natively.
TEST_F(OverlayTest, LibraryFoundAtStartUpLoadsWhenItsCodeArrivesAfterTheMachineIsBuilt) {
  build("gcc", "00100000_00000001.so", {routine_sum()});
  init();
  ASSERT_EQ(machine_build(MachineConfig{}, &ctx), 1);
  EXPECT_NE(overlay_watch_bitmap[0x100000 >> 17] & (1u << ((0x100000 >> 12) & 31)), 0u)
      << "the indexed code pages are watched again";
  Routine other = routine_sum();
  other.words[4] = OV_ADDIU(2, 2, 9);
  place(other);
  call(OV_SUM_ENTRY, 3, 4);
  EXPECT_EQ(ctx.gpr[2], 72u);
  EXPECT_EQ(s_nloaded_paths, 0);
  place(routine_sum());
  call(OV_SUM_ENTRY, 3, 4);
  EXPECT_EQ(ctx.gpr[2], 70u);
  EXPECT_EQ(s_nloaded_paths, 1) << overlay_loader_last_msg();
  EXPECT_EQ(s_disp_native, 1u);
}

}  // namespace
}  // namespace overlay_test
