// Memory-card image files: creation in the formatted layout, sector access,
// crash-safe rewriting and the card-management interface.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "runtime/devices/memcard.h"
#include "tests/support/test_paths.h"
#include "tests/support/unprivileged.h"

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::temp_dir;

namespace {

void write_bytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint8_t frame_xor(const uint8_t* f) {
  uint8_t x = 0;
  for (int i = 0; i < 127; ++i) x ^= f[i];
  return x;
}

// Checks a whole image against the formatted layout, frame by frame.
void expect_formatted(const std::vector<uint8_t>& img) {
  ASSERT_EQ(img.size(), 131072u);
  const uint8_t* f0 = img.data();
  EXPECT_EQ(f0[0], 0x4D);
  EXPECT_EQ(f0[1], 0x43);
  for (int i = 2; i < 127; ++i) ASSERT_EQ(f0[i], 0) << "frame 0 byte " << i;
  EXPECT_EQ(f0[127], 0x0E);
  for (int k = 1; k <= 15; ++k) {
    const uint8_t* f = img.data() + k * 128;
    EXPECT_EQ(f[0], 0xA0) << "directory frame " << k;
    for (int i = 1; i < 8; ++i) EXPECT_EQ(f[i], 0) << k;
    EXPECT_EQ(f[8], 0xFF);
    EXPECT_EQ(f[9], 0xFF);
    for (int i = 10; i < 127; ++i) EXPECT_EQ(f[i], 0) << k;
    EXPECT_EQ(f[127], 0xA0);
  }
  for (int k = 16; k <= 35; ++k) {
    const uint8_t* f = img.data() + k * 128;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f[i], 0xFF) << k;
    for (int i = 4; i < 8; ++i) EXPECT_EQ(f[i], 0) << k;
    EXPECT_EQ(f[8], 0xFF);
    EXPECT_EQ(f[9], 0xFF);
    for (int i = 10; i < 128; ++i) EXPECT_EQ(f[i], 0) << k;
  }
  for (int k = 36; k <= 62; ++k)
    for (int i = 0; i < 128; ++i) ASSERT_EQ(img[k * 128 + i], 0) << "frame " << k;
  EXPECT_EQ(0, std::memcmp(img.data() + 63 * 128, f0, 128));
  for (int k = 0; k < 64; ++k)
    EXPECT_EQ(img[k * 128 + 127], frame_xor(img.data() + k * 128)) << "checksum of frame " << k;
  for (size_t i = 64 * 128; i < img.size(); ++i) ASSERT_EQ(img[i], 0xFF) << "byte " << i;
}

std::vector<uint8_t> sector_of(uint8_t v) { return std::vector<uint8_t>(128, v); }

}  // namespace

TEST(MemcardFiles, MissingFilesAreCreatedFormatted) {
  fs::path dir = temp_dir() / "cards" / "nested";
  memcard_init_slots(dir.c_str(), nullptr);
  for (int n = 1; n <= 2; ++n) {
    fs::path p = dir / ("card" + std::to_string(n) + ".mcd");
    ASSERT_TRUE(fs::exists(p)) << p;
    SCOPED_TRACE(p.string());
    expect_formatted(read_file(p));
  }
  EXPECT_EQ(memcard_is_present(0), 1);
  EXPECT_EQ(memcard_is_present(1), 1);
  // No temporary files are left beside the cards.
  EXPECT_EQ(platform_list_files(dir, "*").size(), 2u);
}

TEST(MemcardFiles, FormatMatchesFileAndKnownChecksums) {
  std::vector<uint8_t> img(131072);
  memcard_format(img.data());
  expect_formatted(img);
  EXPECT_EQ(img[0 * 128 + 127], 0x0E);
  EXPECT_EQ(img[1 * 128 + 127], 0xA0);
  EXPECT_EQ(img[16 * 128 + 127], 0x00);
  EXPECT_EQ(img[63 * 128 + 127], 0x0E);

  fs::path p = temp_dir() / "f.mcd";
  EXPECT_EQ(memcard_format_file(p.c_str()), 0);
  EXPECT_EQ(read_file(p), img);
  EXPECT_EQ(memcard_format_file(""), -1);
  EXPECT_EQ(memcard_format_file(nullptr), -1);
}

TEST(MemcardFiles, WrongSizedFileLeavesSlotEmptyAndUntouched) {
  // A short file, and a longer one (another card format with a header), are
  // not cards: the slot stays empty and the file is never rewritten.
  for (size_t size : {size_t{100}, size_t{131072 + 3904}}) {
    SCOPED_TRACE(size);
    fs::path dir = temp_dir();
    std::vector<uint8_t> other(size, 0x5A);
    write_bytes(dir / "card2.mcd", other);
    memcard_init_slots(dir.c_str(), nullptr);
    EXPECT_EQ(memcard_is_present(0), 1);
    EXPECT_EQ(memcard_is_present(1), 0);
    uint8_t buf[128] = {};
    EXPECT_EQ(memcard_write_sector(1, 0, buf), -1);
    memcard_flush_all();
    EXPECT_EQ(read_file(dir / "card2.mcd"), other);
    EXPECT_EQ(memcard_reload_bound(), 0);
    EXPECT_EQ(memcard_is_present(1), 0);
  }
}

TEST(MemcardFiles, SettingsDisableSlotsAndNameFiles) {
  fs::path dir = temp_dir();
  fs::path own = dir / "elsewhere" ;
  fs::create_directories(own);
  std::string own_card = (own / "mine.bin").string();
  memcard_slot_config cfg[2] = {{nullptr, 0}, {own_card.c_str(), 1}};
  memcard_init_slots((dir / "folder").c_str(), cfg);
  EXPECT_EQ(memcard_is_present(0), 0);
  EXPECT_FALSE(fs::exists(dir / "folder" / "card1.mcd"));
  EXPECT_EQ(memcard_is_present(1), 1);
  EXPECT_TRUE(fs::exists(own_card));
  EXPECT_FALSE(fs::exists(dir / "folder" / "card2.mcd"));
  char path[512];
  int present = -1, dirty = -1;
  uint8_t two[2];
  ASSERT_EQ(memcard_debug_info(1, path, sizeof(path), two, &present, &dirty), 0);
  EXPECT_EQ(std::string(path), own_card);
  EXPECT_EQ(two[0], 0x4D);
  EXPECT_EQ(two[1], 0x43);
  EXPECT_EQ(present, 1);
  EXPECT_EQ(dirty, 0);
  EXPECT_EQ(memcard_debug_info(2, path, sizeof(path), two, &present, &dirty), -1);

  // Without a folder and without settings nothing is bound.
  memcard_init_slots(nullptr, nullptr);
  EXPECT_EQ(memcard_is_present(0), 0);
  EXPECT_EQ(memcard_is_present(1), 0);
}

TEST(MemcardFiles, PathThatDoesNotFitIsRefused) {
  fs::path dir = temp_dir();
  std::string long_name = (dir / std::string(505, 'x')).string();  // > 511 characters
  ASSERT_GT(long_name.size(), 511u);
  memcard_slot_config cfg[2] = {{long_name.c_str(), 1}, {nullptr, 1}};
  memcard_init_slots(dir.c_str(), cfg);
  EXPECT_EQ(memcard_is_present(0), 0);
  EXPECT_EQ(memcard_is_present(1), 1);
  // Nothing was created under a cut name.
  EXPECT_EQ(platform_list_files(dir, "x*").size(), 0u);

  // A folder so long that "cardN.mcd" no longer fits.
  std::string long_dir = "/tmp/" + std::string(500, 'd');
  memcard_init_slots(long_dir.c_str(), nullptr);
  EXPECT_EQ(memcard_is_present(0), 0);
  EXPECT_EQ(memcard_is_present(1), 0);

  memcard_init_slots(dir.c_str(), nullptr);
  std::string too_long = std::string(600, 'p');
  EXPECT_EQ(memcard_rebind_paths("/tmp/ok.mcd", too_long.c_str()), -1);
  char path[512];
  memcard_debug_info(0, path, sizeof(path), nullptr, nullptr, nullptr);
  EXPECT_EQ(std::string(path), (dir / "card1.mcd").string()) << "a refused rebind changes nothing";
}

TEST(MemcardFiles, SectorAccessBounds) {
  memcard_init_slots(temp_dir().c_str(), nullptr);
  struct Case {
    int slot, sector;
    int expect;
  } cases[] = {{0, 0, 0}, {1, 1023, 0}, {0, 1024, -1}, {0, -1, -1}, {2, 0, -1}, {-1, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << " sector " << c.sector);
    uint8_t buf[128];
    std::memset(buf, 0xEE, sizeof(buf));
    EXPECT_EQ(memcard_read_sector(c.slot, c.sector, buf), c.expect);
    if (c.expect < 0) {
      EXPECT_EQ(buf[0], 0xEE) << "a refused read leaves the buffer alone";
    }
    auto data = sector_of(0x11);
    EXPECT_EQ(memcard_write_sector(c.slot, c.sector, data.data()), c.expect);
  }
  // A refused write does not mark the card dirty.
  memcard_init_slots(temp_dir().c_str(), nullptr);
  auto data = sector_of(0x22);
  EXPECT_EQ(memcard_write_sector(0, 1024, data.data()), -1);
  int dirty = -1;
  memcard_debug_info(0, nullptr, 0, nullptr, nullptr, &dirty);
  EXPECT_EQ(dirty, 0);
}

TEST(MemcardFiles, WriteFlushRewritesFileAndFailureKeepsOldCard) {
  fs::path dir = temp_dir();
  memcard_init_slots(dir.c_str(), nullptr);
  fs::path card = dir / "card1.mcd";
  auto before = read_file(card);

  auto data = sector_of(0x33);
  ASSERT_EQ(memcard_write_sector(0, 70, data.data()), 0);
  // An injected write failure: the old file stays whole and the card stays dirty.
  platform_atomic_replace_fail_after(4096);
  memcard_flush(0);
  EXPECT_EQ(read_file(card), before);
  int dirty = 0;
  memcard_debug_info(0, nullptr, 0, nullptr, nullptr, &dirty);
  EXPECT_EQ(dirty, 1);
  EXPECT_EQ(platform_list_files(dir, ".*").size(), 0u) << "temporary file removed";

  // The next flush succeeds.
  memcard_flush_all();
  auto after = read_file(card);
  ASSERT_EQ(after.size(), 131072u);
  EXPECT_EQ(0, std::memcmp(after.data() + 70 * 128, data.data(), 128));
  memcard_debug_info(0, nullptr, 0, nullptr, nullptr, &dirty);
  EXPECT_EQ(dirty, 0);
  uint8_t back[128];
  ASSERT_EQ(memcard_read_sector(0, 70, back), 0);
  EXPECT_EQ(0, std::memcmp(back, data.data(), 128));
}

TEST(MemcardFiles, ImportReportsFailedWrite) {
  fs::path dir = temp_dir();
  memcard_init_slots(dir.c_str(), nullptr);
  std::vector<uint8_t> img(131072, 0x77);
  auto before = read_file(dir / "card2.mcd");

  platform_atomic_replace_fail_after(0);
  EXPECT_EQ(memcard_import_raw(1, img.data()), -1);
  EXPECT_EQ(read_file(dir / "card2.mcd"), before);
  std::vector<uint8_t> exported(131072);
  ASSERT_EQ(memcard_export_raw(1, exported.data()), 0);
  EXPECT_EQ(exported, before) << "a failed import leaves the card as it was";

  EXPECT_EQ(memcard_import_raw(1, img.data()), 0);
  EXPECT_EQ(read_file(dir / "card2.mcd"), img);
  ASSERT_EQ(memcard_export_raw(1, exported.data()), 0);
  EXPECT_EQ(exported, img);

  EXPECT_EQ(memcard_import_raw(2, img.data()), -1);
  EXPECT_EQ(memcard_import_raw(0, nullptr), -1);
  EXPECT_EQ(memcard_export_raw(0, nullptr), -1);
}

TEST(MemcardFiles, DebugReadBuffer) {
  memcard_init_slots(temp_dir().c_str(), nullptr);
  struct Case {
    int slot;
    size_t offset, length, expect;
  } cases[] = {{0, 131000, 200, 72}, {0, 0, 16, 16},      {0, 131072, 4, 0},
               {0, 5, 0, 0},         {2, 0, 16, 0},       {1, 131071, 1000, 1}};
  std::vector<uint8_t> dest(256);
  for (const Case& c : cases) {
    EXPECT_EQ(memcard_debug_read_buffer(c.slot, c.offset, c.length, dest.data()), c.expect)
        << "slot " << c.slot << " offset " << c.offset << " length " << c.length;
  }
  ASSERT_EQ(memcard_debug_read_buffer(0, 0, 2, dest.data()), 2u);
  EXPECT_EQ(dest[0], 0x4D);
  EXPECT_EQ(memcard_debug_read_buffer(0, 0, 2, nullptr), 0u);
}

TEST(MemcardFiles, EnsureDirStripsSeparators) {
  fs::path base = temp_dir();
  std::string with_slashes = (base / "a" / "b").string() + "///";
  memcard_ensure_dir(with_slashes.c_str());
  EXPECT_TRUE(fs::is_directory(base / "a" / "b"));
  std::string with_backslashes = base.string() + "\\c\\d\\\\";
  memcard_ensure_dir(with_backslashes.c_str());
  EXPECT_TRUE(fs::is_directory(base / "c" / "d"));
  EXPECT_EQ(platform_list_files(base, "*\\*").size(), 0u);
}

TEST(MemcardFiles, SummaryCountsUsedBlocks) {
  fs::path p = temp_dir() / "s.mcd";
  std::vector<uint8_t> img(131072);
  memcard_format(img.data());
  img[1 * 128] = 0x51;  // first block of a file
  img[2 * 128] = 0x52;  // middle block
  img[5 * 128] = 0x53;  // last block
  write_bytes(p, img);
  memcard_summary s;
  ASSERT_EQ(memcard_summary_path(p.c_str(), &s), 0);
  EXPECT_EQ(s.exists, 1);
  EXPECT_EQ(s.valid, 1);
  EXPECT_EQ(s.used, 3);
  EXPECT_EQ(s.total, 15);
  EXPECT_EQ(s.bytes_read, 131072);
  EXPECT_EQ(s.block_used[0], 1);
  EXPECT_EQ(s.block_used[1], 1);
  EXPECT_EQ(s.block_used[2], 0);
  EXPECT_EQ(s.block_used[4], 1);
  EXPECT_GT(s.mtime, 0);

  write_bytes(p, std::vector<uint8_t>(1000, 0));
  ASSERT_EQ(memcard_summary_path(p.c_str(), &s), 0);
  EXPECT_EQ(s.exists, 1);
  EXPECT_EQ(s.valid, 0);
  EXPECT_EQ(s.bytes_read, 1000);

  ASSERT_EQ(memcard_summary_path((p.string() + ".none").c_str(), &s), 0);
  EXPECT_EQ(s.exists, 0);
  EXPECT_EQ(s.total, 15);
  EXPECT_EQ(memcard_summary_path(p.c_str(), nullptr), -1);
}

TEST(MemcardFiles, RebindAndReload) {
  fs::path dir = temp_dir();
  memcard_init_slots((dir / "one").c_str(), nullptr);
  auto data = sector_of(0x44);
  ASSERT_EQ(memcard_write_sector(0, 100, data.data()), 0);
  ASSERT_EQ(memcard_rebind_dir((dir / "two" / "deeper").c_str()), 0);
  auto moved = read_file(dir / "two" / "deeper" / "card1.mcd");
  ASSERT_EQ(moved.size(), 131072u);
  EXPECT_EQ(moved[100 * 128], 0x44);
  EXPECT_TRUE(fs::exists(dir / "two" / "deeper" / "card2.mcd"));
  EXPECT_EQ(memcard_rebind_dir(""), -1);
  EXPECT_EQ(memcard_rebind_dir(nullptr), -1);

  // Rebind slot 1 to a short file and slot 0 to a missing one, then reload.
  write_bytes(dir / "short.mcd", std::vector<uint8_t>(10, 1));
  std::vector<uint8_t> full(131072, 0x66);
  write_bytes(dir / "full.mcd", full);
  ASSERT_EQ(memcard_rebind_paths((dir / "full.mcd").c_str(), (dir / "short.mcd").c_str()), 0);
  EXPECT_EQ(memcard_reload_bound(), 0);
  EXPECT_EQ(memcard_is_present(0), 1);
  EXPECT_EQ(memcard_is_present(1), 0);
  uint8_t back[128];
  ASSERT_EQ(memcard_read_sector(0, 9, back), 0);
  EXPECT_EQ(back[0], 0x66);
  ASSERT_EQ(memcard_rebind_paths((dir / "missing.mcd").c_str(), nullptr), 0);
  memcard_reload_bound();
  EXPECT_EQ(memcard_is_present(0), 0);
}

// A process killed while it rewrites its card leaves a whole card: the old
// content or the new one. A card that is a link keeps being a link to a whole
// card.
class MemcardKill : public ::testing::TestWithParam<bool> {};

TEST_P(MemcardKill, KilledDuringFlushLeavesValidCard) {
  const bool linked = GetParam();
  fs::path dir = temp_dir();
  const fs::path card = dir / "card1.mcd";
  fs::path stored = card;
  if (linked) {
    fs::create_directories(dir / "saves");
    stored = dir / "saves" / "real.mcd";
    ASSERT_EQ(memcard_format_file(stored.c_str()), 0);
    fs::create_symlink("saves/real.mcd", card);
  }
  memcard_init_slots(dir.c_str(), nullptr);
  std::vector<uint8_t> formatted(131072);
  memcard_format(formatted.data());
  ASSERT_EQ(read_file(stored), formatted);

  for (int round = 0; round < 12; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ready[0]);
      memcard_init_slots(dir.c_str(), nullptr);
      uint8_t fill[128];
      for (unsigned i = 1;; ++i) {
        std::memset(fill, static_cast<int>(i & 0xFF), sizeof(fill));
        for (int s = 0; s < 1024; ++s) memcard_write_sector(0, s, fill);
        memcard_flush(0);
        if (i == 1) {
          char c = 1;
          (void)!::write(ready[1], &c, 1);
        }
      }
    }
    ::close(ready[1]);
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(300 + 1700 * round));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(fs::is_symlink(card), linked) << "round " << round;
    auto img = read_file(stored);
    ASSERT_EQ(img.size(), 131072u) << "round " << round;
    bool uniform = true;
    for (uint8_t b : img) uniform = uniform && b == img[0];
    EXPECT_TRUE(uniform || img == formatted) << "torn card after kill in round " << round;
    // The card still loads.
    memcard_init_slots(dir.c_str(), nullptr);
    EXPECT_EQ(memcard_is_present(0), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(MemcardFiles, MemcardKill, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "LinkedCard" : "PlainCard"; });

namespace {

fs::file_type type_of(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type();
}

std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec))
    if (e.path().filename().string().find(".tmp") != std::string::npos) out.push_back(e.path().string());
  return out;
}

}  // namespace

// Something is at the card's path but it cannot be read as a card file: the
// slot stays empty, one warning names the path, and nothing is ever written
// there (no blank card replaces a save on an unplugged drive).
TEST(MemcardFiles, SomethingUnreadableAtTheCardPathIsNeverReplaced) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& card)> make;
    const char* why;
  };
  const Case cases[] = {
      {"link to a missing file", [](const fs::path& card) { fs::create_symlink("gone.mcd", card); },
       "symbolic link whose target is missing"},
      {"link into an unmounted drive",
       [](const fs::path& card) { fs::create_symlink(card.parent_path() / "usb" / "card.mcd", card); },
       "symbolic link whose target is missing"},
      {"FIFO", [](const fs::path& card) { ASSERT_EQ(::mkfifo(card.c_str(), 0644), 0); }, "a FIFO"},
      {"folder", [](const fs::path& card) { fs::create_directory(card); }, "a folder"},
      {"link to a device", [](const fs::path& card) { fs::create_symlink("/dev/zero", card); }, "a device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = temp_dir();
    const fs::path card = dir / "card1.mcd";
    c.make(card);
    const fs::file_type before = type_of(card);
    testing::internal::CaptureStderr();
    memcard_init_slots(dir.c_str(), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(memcard_is_present(0), 0);
    EXPECT_EQ(memcard_is_present(1), 1) << "the other slot is not affected";
    EXPECT_NE(err.find("memory card 1: cannot read " + card.string()), std::string::npos) << err;
    EXPECT_NE(err.find(c.why), std::string::npos) << err;
    EXPECT_NE(err.find("no card is inserted"), std::string::npos) << err;
    uint8_t sector[128] = {1};
    EXPECT_EQ(memcard_write_sector(0, 3, sector), -1);
    memcard_flush_all();
    EXPECT_EQ(memcard_rebind_paths(nullptr, nullptr), 0);
    EXPECT_EQ(type_of(card), before) << "left as it was";
    EXPECT_FALSE(fs::exists(dir / "gone.mcd"));
    EXPECT_FALSE(fs::exists(dir / "usb"));
    EXPECT_TRUE(leftovers(dir).empty());
  }
}

// A card the player may not read (a user without the override root has).
TEST(MemcardFiles, CardWithoutReadPermissionIsNeverReplaced) {
  const fs::path dir = temp_dir();
  const fs::path card = dir / "card1.mcd";
  std::vector<uint8_t> saves(131072, 0x5A);
  write_bytes(card, saves);
  ASSERT_EQ(::chmod(card.c_str(), 0), 0);
  ::chmod(dir.c_str(), 0777);
  const auto run = test_support::run_unprivileged([&]() -> std::string {
    memcard_init_slots(dir.c_str(), nullptr);
    if (memcard_is_present(0)) return "slot 1 holds a card it could not read";
    memcard_flush_all();
    return {};
  });
  if (!run.ran) GTEST_SKIP() << run.skip_reason;
  EXPECT_EQ(run.result, "");
  EXPECT_NE(run.err.find("memory card 1: cannot read " + card.string() + ": Permission denied"), std::string::npos)
      << run.err;
  ::chmod(card.c_str(), 0600);
  EXPECT_EQ(read_file(card), saves) << "the saves were not replaced by a blank card";
  EXPECT_TRUE(leftovers(dir).empty());
}

// A save that cannot be written is reported once, kept in memory, tried again
// at the next write, and reported as lost at the end while it stays unsaved.
TEST(MemcardFiles, UnwritableFolderKeepsTheCardInMemoryAndReportsIt) {
  const fs::path dir = temp_dir() / "cards";
  memcard_init_slots(dir.c_str(), nullptr);
  const fs::path card = dir / "card1.mcd";
  const auto before = read_file(card);
  ASSERT_EQ(::chmod(card.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
  const auto run = test_support::run_unprivileged([&]() -> std::string {
    memcard_init_slots(dir.c_str(), nullptr);
    if (!memcard_is_present(0)) return "the card did not load";
    uint8_t a[128], b[128], back[128];
    std::memset(a, 0x11, sizeof a);
    std::memset(b, 0x22, sizeof b);
    if (memcard_write_sector(0, 5, a) != 0) return "write refused";
    memcard_flush(0);
    if (memcard_write_sector(0, 6, b) != 0) return "second write refused";
    memcard_flush(0);
    if (memcard_read_sector(0, 5, back) != 0 || std::memcmp(back, a, 128) != 0) return "the first save was dropped";
    if (memcard_read_sector(0, 6, back) != 0 || std::memcmp(back, b, 128) != 0) return "the second save was dropped";
    int dirty = 0;
    memcard_debug_info(0, nullptr, 0, nullptr, nullptr, &dirty);
    if (!dirty) return "the card counts as saved";
    memcard_flush_all();
    if (memcard_report_unsaved() != 1) return "the unsaved card was not counted";
    return {};
  });
  ::chmod(dir.c_str(), 0755);
  if (!run.ran) GTEST_SKIP() << run.skip_reason;
  EXPECT_EQ(run.result, "");
  const std::string failed = "memory card 1: save failed: cannot create ";
  const size_t first = run.err.find(failed);
  EXPECT_NE(first, std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(failed, first + 1), std::string::npos) << "reported once, not at every save:\n" << run.err;
  EXPECT_NE(run.err.find("memory card 1 could not be saved"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("memory card 2"), std::string::npos) << run.err;
  EXPECT_EQ(read_file(card), before);
}

// A read-only card is refused, not overwritten (a rename would not need its
// write permission); once writable again the kept data is saved.
TEST(MemcardFiles, ReadOnlyCardIsRefusedUntilItIsWritableAgain) {
  const fs::path dir = temp_dir();
  memcard_init_slots(dir.c_str(), nullptr);
  const fs::path card = dir / "card1.mcd";
  const auto before = read_file(card);
  ASSERT_EQ(::chmod(card.c_str(), 0444), 0);
  memcard_init_slots(dir.c_str(), nullptr);
  ASSERT_EQ(memcard_is_present(0), 1) << "a read-only card still loads";
  const auto data = sector_of(0x3C);
  testing::internal::CaptureStderr();
  ASSERT_EQ(memcard_write_sector(0, 40, data.data()), 0);
  memcard_flush(0);
  memcard_flush(0);
  memcard_flush_all();
  const int unsaved = memcard_report_unsaved();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(unsaved, 1);
  EXPECT_EQ(read_file(card), before);
  struct stat st;
  ASSERT_EQ(::stat(card.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u) << "the card was not made writable";
  EXPECT_NE(err.find("memory card 1: save failed: cannot write " + card.string() + ": it is read-only"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("save failed", err.find("save failed") + 1), std::string::npos) << "reported once:\n" << err;
  EXPECT_NE(err.find("memory card 1 could not be saved"), std::string::npos) << err;

  ASSERT_EQ(::chmod(card.c_str(), 0644), 0);
  testing::internal::CaptureStderr();
  memcard_flush_all();
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("memory card 1: saved to " + card.string() + " again"), std::string::npos) << err;
  EXPECT_EQ(memcard_report_unsaved(), 0);
  const auto after = read_file(card);
  ASSERT_EQ(after.size(), 131072u);
  EXPECT_EQ(0, std::memcmp(after.data() + 40 * 128, data.data(), 128));
  ASSERT_EQ(::stat(card.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// Saves to a card that is a link land in the link's target; the link stays.
TEST(MemcardFiles, LinkedCardIsSavedThroughTheLink) {
  const fs::path dir = temp_dir();
  fs::create_directories(dir / "sync");
  ASSERT_EQ(memcard_format_file((dir / "sync" / "mine.mcd").c_str()), 0);
  fs::create_symlink(dir / "sync" / "mine.mcd", dir / "card1.mcd");
  memcard_init_slots(dir.c_str(), nullptr);
  ASSERT_EQ(memcard_is_present(0), 1);
  const auto data = sector_of(0x71);
  ASSERT_EQ(memcard_write_sector(0, 200, data.data()), 0);
  memcard_flush(0);
  EXPECT_TRUE(fs::is_symlink(dir / "card1.mcd"));
  const auto saved = read_file(dir / "sync" / "mine.mcd");
  ASSERT_EQ(saved.size(), 131072u);
  EXPECT_EQ(0, std::memcmp(saved.data() + 200 * 128, data.data(), 128));
  EXPECT_TRUE(leftovers(dir).empty());
}

// Both slots on one file (by any name): the second slot is refused, so one
// slot's saves cannot overwrite the other's.
TEST(MemcardFiles, BothSlotsOnOneFileRefuseTheSecond) {
  struct Case {
    const char* name;
    std::function<std::string(const fs::path& dir)> second;  // slot 2's path; slot 1's is dir/one.mcd
  };
  const Case cases[] = {
      {"same name", [](const fs::path& dir) { return (dir / "one.mcd").string(); }},
      {"another spelling", [](const fs::path& dir) { return (dir / "." / "one.mcd").string(); }},
      {"a link to it",
       [](const fs::path& dir) {
         fs::create_symlink("one.mcd", dir / "alias.mcd");
         return (dir / "alias.mcd").string();
       }},
      {"a hard link",
       [](const fs::path& dir) {
         memcard_format_file((dir / "one.mcd").c_str());
         fs::create_hard_link(dir / "one.mcd", dir / "hard.mcd");
         return (dir / "hard.mcd").string();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = temp_dir();
    const std::string one = (dir / "one.mcd").string();
    const std::string two = c.second(dir);
    memcard_slot_config cfg[2] = {{one.c_str(), 1}, {two.c_str(), 1}};
    testing::internal::CaptureStderr();
    memcard_init_slots(dir.c_str(), cfg);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(memcard_is_present(0), 1);
    EXPECT_EQ(memcard_is_present(1), 0);
    EXPECT_NE(err.find("memory card 2: " + two + " is the same file as memory card 1"), std::string::npos) << err;
    const auto data = sector_of(0x19);
    ASSERT_EQ(memcard_write_sector(0, 64, data.data()), 0);
    EXPECT_EQ(memcard_write_sector(1, 64, sector_of(0x91).data()), -1);
    memcard_flush_all();
    const auto saved = read_file(one);
    ASSERT_EQ(saved.size(), 131072u);
    EXPECT_EQ(0, std::memcmp(saved.data() + 64 * 128, data.data(), 128));
  }
  // Two different files are two cards.
  const fs::path dir = temp_dir();
  const std::string one = (dir / "one.mcd").string(), two = (dir / "two.mcd").string();
  memcard_slot_config cfg[2] = {{one.c_str(), 1}, {two.c_str(), 1}};
  memcard_init_slots(dir.c_str(), cfg);
  EXPECT_EQ(memcard_is_present(0), 1);
  EXPECT_EQ(memcard_is_present(1), 1);
}
