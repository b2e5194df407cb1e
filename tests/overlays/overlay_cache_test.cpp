// The overlay cache on disk: the manifest grammar, the structural test,
// library names, path checks, and the cache scan with its ABI sweep.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "overlays/overlay_cache.h"
#include "tests/overlays/overlay_fixture.h"
#include "tests/support/core_machine.h"

namespace overlay_test {
namespace {

namespace fs = std::filesystem;
using namespace overlay_internal;

struct ManifestCase {
  const char* name;
  std::string text;
  int count;  // -1: rejected
  int provenance = 0;
  int pair_present = 0;
};

std::string line(char c, size_t n) { return std::string(n, c); }

// A record of 16 ranges of 4 bytes each, 8 bytes apart, optionally one more.
std::string many_ranges(int n) {
  std::string t = "F 80100000 1\n";
  char b[40];
  for (int i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "R %08X 4\n", 0x80100000u + 8u * static_cast<unsigned>(i));
    t += b;
  }
  return t;
}

const ManifestCase kManifestCases[] = {
    {"complete", "# tessarin overlay provenance hosted-v1\nP 0123456789ABCDEF\nF 80100000 5A0C33E1\nR 80100000 180\n",
     1, 1, 1},
    {"no provenance, no pair", "F 80100000 1\nR 80100000 10\n", 1},
    {"orphan provenance", "# tessarin overlay provenance orphan-v1\nF 80100000 1\nR 80100000 10\n", 1, 2},
    {"provenance with CR LF", "# tessarin overlay provenance hosted-v1\r\nF 80100000 1\r\nR 80100000 10\r\n", 1, 1},
    {"unknown provenance", "# tessarin overlay provenance hosted-v2\nF 80100000 1\nR 80100000 10\n", 1, -1},
    {"two identical provenance lines",
     "# tessarin overlay provenance hosted-v1\n# tessarin overlay provenance hosted-v1\nF 80100000 1\nR 80100000 10\n",
     1, -1},
    {"only record in physical form", "F 80100000 1\nR 00100000 180\n", -1},
    {"physical record before a valid last one", "F 80100000 1\nR 00100000 10\nF 80100100 2\nR 80100100 10\n", 2},
    {"F line with a third field", "F 80100000 1 2\nR 80100000 10\n", -1},
    {"F glued to its digits is a comment", "F80100000 1\nF 80100100 2\nR 80100100 10\n", 1},
    {"F glued to its digits alone", "F80100000 1\nR 80100000 10\n", -1},
    {"ranges before the first F are ignored unchecked", "R 0 0\nR zz\nF 80100000 1\nR 80100000 10\n", 1},
    {"R with length 0", "F 80100000 1\nR 80100000 0\n", -1},
    {"line of 129 characters", "#" + line('x', 128) + "\nF 80100000 1\nR 80100000 10\n", -1},
    {"128 characters then CR LF", "#" + line('x', 127) + "\r\nF 80100000 1\nR 80100000 10\n", 1},
    {"line of 160 bytes even with an early CR", "#\r" + line('x', 158) + "\nF 80100000 1\nR 80100000 10\n", -1},
    {"two P lines", "P 1\nP 1\nF 80100000 1\nR 80100000 10\n", -1},
    {"duplicate physical entry", "F 80100000 1\nR 80100000 10\nF 00100000 2\nR 80100000 10\n", -1},
    {"lower-case letters are not records", "f 80100000 1\nF 80100100 2\nR 80100100 10\nr 80100000 0\n", 1},
    {"nine hex digits", "F 080100000 1\nR 80100000 10\n", -1},
    {"P with sixteen digits", "P FFFFFFFFFFFFFFFF\nF 80100000 1\nR 80100000 10\n", 1, 0, 1},
    {"P with seventeen digits", "P 1FFFFFFFFFFFFFFFF\nF 80100000 1\nR 80100000 10\n", -1},
    {"field followed by other text", "F 80100000 1x\nR 80100000 10\n", -1},
    {"missing field", "F 80100000\nR 80100000 10\n", -1},
    {"NUL byte in a comment", std::string("# a") + std::string(1, '\0') + "b\nF 80100000 1\nR 80100000 10\n", -1},
    {"high byte in a comment", "# caf\xC3\xA9\nF 80100000 1\nR 80100000 10\n", -1},
    {"last line without LF", "F 80100000 1\nR 80100000 10", 1},
    {"blanks of every kind", " \tF\t80100000\v 1 \f\nR 80100000    10  \t\n", 1},
    {"entry outside its ranges", "F 80100000 1\nR 80100010 10\n", -1},
    {"range past 2 MiB", "F 801FFFF0 1\nR 801FFFF0 20\n", -1},
    {"unaligned range on the last record", "F 80100000 1\nR 80100002 10\n", -1},
    {"overlapping ranges on the last record", "F 80100000 1\nR 80100000 10\nR 80100008 10\n", -1},
    {"sixteen ranges", many_ranges(16), 1},
    {"seventeen ranges", many_ranges(17), -1},
    {"no F record", "# just a comment\nP 1\n", -1},
    {"empty", "", -1},
};

class ManifestTable : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestTable, ParsesOrRejects) {
  const ManifestCase& c = GetParam();
  int count = 7, pair_present = 7, provenance = 7;
  uint64_t pair = 7;
  ManifestEntry* rec = parse_manifest_text(c.text.data(), c.text.size(), &count, &pair, &pair_present, &provenance);
  if (c.count < 0) {
    EXPECT_EQ(rec, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(pair, 0u);
    EXPECT_EQ(provenance, 0);
    return;
  }
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(count, c.count);
  EXPECT_EQ(provenance, c.provenance);
  EXPECT_EQ(pair_present, c.pair_present);
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(rec[i].valid, 1);
    EXPECT_EQ(rec[i].entry & 0xE0000000u, 0x80000000u) << "entries are kept in KSEG0 form";
  }
  std::free(rec);
}

INSTANTIATE_TEST_SUITE_P(Overlay, ManifestTable, ::testing::ValuesIn(kManifestCases),
                         [](const ::testing::TestParamInfo<ManifestCase>& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST(OverlayManifest, FieldsOfTheCompleteExample) {
  const std::string t =
      "# tessarin overlay provenance hosted-v1\nP 0123456789ABCDEF\nF 00100000 5A0C33E1\nR 80100000 180\n"
      "R 80100200 8\n";
  int count = 0, present = 0, prov = 0;
  uint64_t pair = 0;
  ManifestEntry* rec = parse_manifest_text(t.data(), t.size(), &count, &pair, &present, &prov);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(pair, 0x0123456789ABCDEFull);
  EXPECT_EQ(rec[0].entry, 0x80100000u) << "a physical entry becomes KSEG0";
  EXPECT_EQ(rec[0].crc, 0x5A0C33E1u);
  ASSERT_EQ(rec[0].nranges, 2);
  EXPECT_EQ(rec[0].start[0], 0x80100000u);
  EXPECT_EQ(rec[0].len[0], 0x180u);
  EXPECT_EQ(rec[0].start[1], 0x80100200u);
  EXPECT_EQ(rec[0].len[1], 8u);
  std::free(rec);
  // The outputs are optional.
  rec = parse_manifest_text(t.data(), t.size(), nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(rec, nullptr);
  std::free(rec);
  EXPECT_EQ(parse_manifest("/nonexistent/x.ranges", &count, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(count, 0);
}

TEST(OverlayManifest, StructuralTest) {
  auto rec = [](uint32_t entry, std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
    ManifestEntry m{};
    m.entry = entry;
    m.valid = 1;
    for (auto [s, l] : ranges) {
      m.start[m.nranges] = s;
      m.len[m.nranges++] = l;
    }
    return m;
  };
  struct Case {
    const char* what;
    ManifestEntry m;
    int want;
  } cases[] = {
      {"one range", rec(0x80100000, {{0x80100000, 0x10}}), 1},
      {"entry on the last word", rec(0x8010000C, {{0x80100000, 0x10}}), 1},
      {"entry past the last word", rec(0x80100010, {{0x80100000, 0x10}}), 0},
      {"entry not word-aligned", rec(0x80100002, {{0x80100000, 0x10}}), 0},
      {"entry above 2 MiB", rec(0x80200000, {{0x80100000, 0x10}}), 0},
      {"physical-form start", rec(0x80100000, {{0x00100000, 0x10}}), 0},
      {"length below 4", rec(0x80100000, {{0x80100000, 0}}), 0},
      {"length not a multiple of 4", rec(0x80100000, {{0x80100000, 6}}), 0},
      {"range past RAM", rec(0x801FFFF0, {{0x801FFFF0, 0x20}}), 0},
      {"overlapping ranges", rec(0x80100000, {{0x80100000, 0x10}, {0x8010000C, 4}}), 0},
      {"entry in the second range", rec(0x80100100, {{0x80100000, 0x10}, {0x80100100, 4}}), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(man_structurally_valid(&c.m), c.want) << c.what;
  ManifestEntry invalid = rec(0x80100000, {{0x80100000, 0x10}});
  invalid.valid = 0;
  EXPECT_EQ(man_structurally_valid(&invalid), 0);
  EXPECT_EQ(man_structurally_valid(nullptr), 0);
}

TEST(OverlayCacheNames, LibraryFileNameGrammar) {
  struct Case {
    const char* name;
    int ok;
    uint32_t region, crc;
  } cases[] = {
      {"00100000_DEADBEEF.so", 1, 0x00100000, 0xDEADBEEF},
      {"00100000_deadbeef.so", 1, 0x00100000, 0xDEADBEEF},
      {"0001aBcD_01234567_89ABCDEF.so", 1, 0x0001ABCD, 0x01234567},
      {"00100000_DEADBEEF.SO", 0, 0, 0},
      {"00100000_DEADBEEF.dll", 0, 0, 0},
      {"00100_DEADBEEF.so", 0, 0, 0},
      {"00100000-DEADBEEF.so", 0, 0, 0},
      {"00100000_DEADBEEG.so", 0, 0, 0},
      {"00100000_DEADBEEF_0123456G.so", 0, 0, 0},
      {"00100000_DEADBEEF-01234567.so", 0, 0, 0},
      {"x00100000_DEADBEEF.so", 0, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t region = 1, crc = 1;
    EXPECT_EQ(psx_overlay_cache_name_parse(c.name, &region, &crc), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(region, c.region) << c.name;
      EXPECT_EQ(crc, c.crc) << c.name;
    }
  }
  EXPECT_EQ(psx_overlay_cache_name_parse(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(psx_overlay_cache_name_parse("00100000_DEADBEEF.so", nullptr, nullptr), 1);
}

TEST(OverlayCachePaths, ComponentsAndEqualityCompareBytes) {
  EXPECT_EQ(cache_path_equal("/x/cache/a.so", "/x/cache/a.so"), 1);
  EXPECT_EQ(cache_path_equal("/x/Cache/a.so", "/x/cache/a.so"), 0);
  EXPECT_EQ(cache_path_equal("/x/cache\\a.so", "/x/cache/a.so"), 0);
  EXPECT_EQ(path_component_eq("/a/gcc/b", "gcc"), 1);
  EXPECT_EQ(path_component_eq("//gcc//", "gcc"), 1);
  EXPECT_EQ(path_component_eq("/a/GCC/b", "gcc"), 0);
  EXPECT_EQ(path_component_eq("/a/gccx/b", "gcc"), 0);
  EXPECT_EQ(path_component_eq("", "gcc"), 0);
  char out[16];
  EXPECT_EQ(overlay_path_canonicalize("/", out, 2), 1);
  EXPECT_STREQ(out, "/");
  EXPECT_EQ(overlay_path_canonicalize("/", out, 1), 0);
  EXPECT_EQ(overlay_path_canonicalize("", out, sizeof out), 0);
  EXPECT_EQ(overlay_path_canonicalize("/nonexistent/path", out, sizeof out), 0);
}

// Path checks below the cache root: after realpath, byte for byte, "/" only.
TEST_F(OverlayTest, CacheRootCheckIsCaseAndSeparatorExact) {
  const fs::path cache = root / "cache";
  make_private_dir(cache);
  overlay_loader_init((cache.string() + "/").c_str(), kGame, kConfigHash);
  char canon[768];
  ASSERT_EQ(overlay_path_canonicalize(cache.c_str(), canon, sizeof canon), 1);
  const std::string c = canon;
  EXPECT_EQ(cache_path_has_root((c + "/a/b.so").c_str()), 1);
  EXPECT_EQ(cache_path_has_root(c.c_str()), 0) << "the root itself is not below it";
  EXPECT_EQ(cache_path_has_root((c + "x/b.so").c_str()), 0);
  EXPECT_EQ(cache_path_has_root((c + "\\b.so").c_str()), 0) << "a backslash is a file name character";
  std::string upper = c;
  upper[upper.size() - 5] = 'C';  // ".../Cache"
  EXPECT_EQ(cache_path_has_root((upper + "/b.so").c_str()), 0) << "case counts";
}

TEST_F(OverlayTest, ScanIndexesBothTiersAndMarksCleanFolders) {
  build("gcc", "00100000_00000001.so", all_routines());
  build("tcc", "00100000_00000002_0000ABCD.so", {routine_sum()}, {}, have_tcc() ? Compiler::kTcc : Compiler::kGcc);
  init();
  ASSERT_EQ(s_cache_idx_count, 2);
  EXPECT_EQ(s_cache_idx[0].tier, 2);
  EXPECT_EQ(s_cache_idx[0].region, 0x00100000u);
  EXPECT_EQ(s_cache_idx[0].name_crc, 1u);
  EXPECT_EQ(s_cache_idx[0].manifest_count, 4);
  EXPECT_EQ(s_cache_idx[0].lazy_count, 4);
  EXPECT_EQ(s_cache_idx[0].has_manifest, 1);
  EXPECT_GT(s_cache_idx[0].write_time, 0u);
  EXPECT_EQ(s_cache_idx[1].tier, 1);
  EXPECT_EQ(s_lazy_man_n, 5);
  EXPECT_TRUE(fs::exists(folder("gcc") / ".abi_00000015.ok"));
  EXPECT_TRUE(fs::exists(folder("tcc") / ".abi_00000015.ok"));
  EXPECT_EQ(overlay_loader_is_candidate(OV_SUM_ENTRY & 0x1FFFFFFFu), 1) << "indexed entries are known before loading";
  EXPECT_EQ(s_nloaded_paths, 0) << "nothing is loaded at start-up";
  // A rescan adds only new files and keeps the first write time.
  const uint64_t first = s_cache_idx[0].write_time;
  build("gcc", "00100000_00000003.so", {routine_self()});
  overlay_loader_rescan();
  EXPECT_EQ(s_cache_idx_count, 3);
  EXPECT_EQ(s_cache_idx[0].write_time, first);
}

TEST_F(OverlayTest, AbiSweepDropsStaleLibrariesKeepsTheFilesAndSweepsAgain) {
  build("gcc", "00100000_00000001.so", {routine_sum()});
  LibraryOptions stale;
  stale.abi = 20;
  const fs::path old = build("gcc", "00100000_00000002.so", {routine_self()}, stale);
  init();
  EXPECT_EQ(s_cache_idx_count, 1);
  EXPECT_STREQ(overlay_loader_last_msg(),
               ("abi preflight: rejected 1 stale library(s), kept 1 in " + folder("gcc").string()).c_str());
  EXPECT_FALSE(fs::exists(folder("gcc") / ".abi_00000015.ok"));
  EXPECT_TRUE(fs::exists(old)) << "the loader deletes nothing";
  s_last_msg[0] = '\0';
  overlay_loader_rescan();
  EXPECT_EQ(s_cache_idx_count, 1);
  EXPECT_NE(std::string(overlay_loader_last_msg()).find("abi preflight: rejected 1"), std::string::npos)
      << "no marker: the next scan sweeps again";
}

TEST_F(OverlayTest, MarkerSkipsTheSweep) {
  LibraryOptions stale;
  stale.abi = 20;
  build("gcc", "00100000_00000002.so", {routine_self()}, stale);
  std::ofstream(folder("gcc") / ".abi_00000015.ok").close();
  init();
  EXPECT_EQ(s_cache_idx_count, 1) << "a folder swept clean before is not swept again";
}

// A library's constructors run when it is mapped: the sweep must not map
// anything from a folder someone else could have written to.
TEST_F(OverlayTest, FolderOthersCanWriteIsRefusedBeforeAnythingIsMapped) {
  const fs::path flag = root / "constructor_ran";
  LibraryOptions opt;
  build("gcc", "00100000_00000001.so", {routine_sum()}, opt);
  // A second library whose constructor leaves a file behind.
  const fs::path src = root / "ctor.c";
  std::ofstream(src) << "#include <stdio.h>\n__attribute__((constructor)) static void ran(void) {\n  FILE* f = fopen(\""
                     << flag.string() << "\", \"w\");\n  if (f) fclose(f);\n}\nint overlay_abi(void) { return 21; }\n";
  const fs::path lib = folder("gcc") / "00100000_00000002.so";
  ASSERT_EQ(std::system(("cc -shared -fPIC -o '" + lib.string() + "' '" + src.string() + "'").c_str()), 0);
  ::chmod(folder("gcc").c_str(), 0775);
  init();
  EXPECT_EQ(s_cache_idx_count, 0);
  EXPECT_FALSE(fs::exists(flag)) << "no library of the folder was mapped";
  EXPECT_STREQ(overlay_loader_last_msg(),
               ("refusing cache folder " + folder("gcc").string() +
                ": writable by group or others -- its libraries stay interpreted")
                   .c_str());
  // The same folder made private again is indexed and swept.
  ::chmod(folder("gcc").c_str(), 0755);
  overlay_loader_rescan();
  EXPECT_EQ(s_cache_idx_count, 2);
  EXPECT_TRUE(fs::exists(flag)) << "and only now was mapped";
}

TEST_F(OverlayTest, OtherIdentityTagIsReportedWhenNothingOfOursExists) {
  std::string error;
  const fs::path other = cache_folder(root, kGame, "gcc", 0x00000001u);
  ASSERT_FALSE(build_library(other, "00100000_00000001.so", {routine_sum()}, Compiler::kGcc, {}, &error).empty())
      << error;
  init();
  EXPECT_EQ(s_cache_idx_count, 0);
  char own[64], theirs[64];
  std::snprintf(own, sizeof own, "cg10_a4319b6f_gc%08x_f0", kConfigHash);
  std::snprintf(theirs, sizeof theirs, "cg10_a4319b6f_gc%08x_f0", 1u);
  const std::string msg = overlay_loader_last_msg();
  EXPECT_EQ(msg.rfind(std::string("*** OVERLAY CACHE HASH MISMATCH: this build reads gcc/") + own +
                          " but shards exist under gcc/" + theirs + ".",
                      0),
            0u)
      << msg;
}

TEST_F(OverlayTest, InventoryListsTheIndex) {
  LibraryOptions resident;
  resident.resident = true;
  build("gcc", "00100000_00000001.so", all_routines(), resident);
  test_support::ScopedEnv env("PSX_OVERLAY_CACHE_INVENTORY", "1");
  ::testing::internal::CaptureStderr();
  init();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "overlay cache scan: 1 shared library file(s) indexed [arch=linux-x64]\n"
            "  [0] 00100000_00000001.so (region=0x00100000, functions=4, BIOS-resident)\n");
}

TEST_F(OverlayTest, ResidentLibrariesArePreloaded) {
  LibraryOptions resident;
  resident.resident = true;
  const fs::path lib = build("gcc", "00100000_00000001.so", all_routines(), resident);
  build("gcc", "00100000_00000002.so", {Routine{0x80120000u, routine_sum().words}});
  init();
  EXPECT_EQ(s_nloaded_paths, 1);
  EXPECT_STREQ(s_loaded_paths[0], lib.c_str());
  EXPECT_EQ(s_cand_n, 4);
  EXPECT_STREQ(overlay_loader_last_msg(), "preloaded 1 exact-guarded BIOS resident shard(s), 4 candidates");
  EXPECT_EQ(s_valid_count, 0) << "RAM does not hold the routines yet";
}

TEST_F(OverlayTest, FifoCompanionFilesDoNotBlockTheScan) {
  const fs::path a = build("gcc", "00100000_00000001.so", all_routines());
  const fs::path b = build("gcc", "00120000_00000002.so", {Routine{0x80120000u, routine_sum().words}});
  // A FIFO as the resident marker of one library and as the manifest of the other.
  fs::path marker = a, manifest = b;
  ASSERT_EQ(::mkfifo(marker.replace_extension(".resident").c_str(), 0600), 0);
  fs::remove(manifest.replace_extension(".ranges"));
  ASSERT_EQ(::mkfifo(manifest.c_str(), 0600), 0);
  init();
  ASSERT_EQ(s_cache_idx_count, 2);
  for (int i = 0; i < 2; ++i) {
    const bool is_a = std::strcmp(s_cache_idx[i].path, a.c_str()) == 0;
    EXPECT_EQ(s_cache_idx[i].bios_resident, 0) << s_cache_idx[i].path;
    EXPECT_EQ(s_cache_idx[i].has_manifest, is_a ? 1 : 0) << s_cache_idx[i].path;
  }
}

}  // namespace
}  // namespace overlay_test
