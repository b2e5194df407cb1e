// Save-state slots on temporary folders: names, requests, saves at the safe
// point with their thumbnails, the deferral, failed writes, the one-time
// migration of older states, and the start-up load request.
#include "state/savestate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "runtime/core/bios_threads.h"
#include "runtime/core/display_info.h"
#include "runtime/core/hooks.h"
#include "runtime/core/memory.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "state/boot_state.h"
#include "state/netplay_state_digest.h"
#include "tests/state/state_program_support.h"
#include "tests/support/core_machine.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kBios = 0x0BADF00Du;
constexpr uint32_t kEntry = 0x80010000u;

std::vector<uint8_t> file_bytes(const fs::path& p) {
  std::vector<uint8_t> out;
  platform_read_file(p, out, 64u << 20);
  return out;
}

void put_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
  ASSERT_TRUE(platform_atomic_replace(p, bytes.data(), bytes.size(), false));
}

class Slots : public ::testing::Test {
 protected:
  void SetUp() override {
    psx_threads_reset_for_tests();
    test_support::reset_core(&ctx_);
    savestate_reset_for_test();
    dir_ = test_support::temp_dir();
    ctx_.pc = 0x80010200u;
  }
  void TearDown() override {
    savestate_reset_for_test();
    savestate_set_clock_for_test(nullptr);
  }
  std::string slot_path(int slot) {
    char buf[700];
    EXPECT_EQ(savestate_slot_path(slot, buf, sizeof buf), 1);
    return buf;
  }
  StateDigestParts digests() {
    StateDigestParts d{};
    state_digest_all(&ctx_, &d);
    return d;
  }
  CPUState ctx_;
  fs::path dir_;
};

TEST_F(Slots, NamesFoldersAndRequests) {
  struct Case {
    const char* root;  // relative to the test folder; null: none
    const char* token;
    uint32_t disc;
    const char* expected;  // relative to the test folder
  } cases[] = {
      {"saves", "vedodazu", 0, "saves/vedodazu/state_80010000_slot03.pst"},
      {"saves//", "scph1001", 0, "saves/scph1001/state_80010000_slot03.pst"},
      {"saves", "vedodazu", 2, "saves/vedodazu/state_80010000_disc2_slot03.pst"},
      {"plain", "", 0, "plain/state_80010000_slot03.pst"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    savestate_reset_for_test();
    savestate_set_disc_scope(c.disc);
    const std::string root = (dir_ / c.root).string();
    savestate_configure(root.c_str(), kBios, kEntry, c.token, 0);
    EXPECT_EQ(slot_path(3), (dir_ / c.expected).lexically_normal().string());
    EXPECT_TRUE(fs::is_directory(fs::path(slot_path(3)).parent_path()));
  }
  // Without a root the files are relative to the working folder.
  savestate_reset_for_test();
  savestate_configure("", kBios, kEntry, "vedodazu", 0);
  EXPECT_EQ(slot_path(11), "state_80010000_slot11.pst");

  savestate_reset_for_test();
  testing::internal::CaptureStderr();
  EXPECT_EQ(savestate_request_save(0), 0);
  EXPECT_EQ(savestate_request_load(0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "savestate: not configured\nsavestate: not configured\n");
  savestate_configure(dir_.c_str(), kBios, kEntry, "vedodazu", 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(savestate_request_save(12), 0);
  EXPECT_EQ(savestate_request_load(12), 0);
  EXPECT_EQ(savestate_request_save(-1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(savestate_pending(), 0);
  EXPECT_EQ(savestate_request_save(4), 1);
  EXPECT_EQ(savestate_pending(), 1);
  char status[200];
  savestate_status_json(status, sizeof status);
  EXPECT_STREQ(status, "\"generation\":0,\"pending\":1,\"last_ok\":0,\"last_op\":\"save\",\"last_slot\":4");
  {
    test_support::ScopedEnv off("PSX_HLE_SCHEDULER", "0");
    testing::internal::CaptureStderr();
    EXPECT_EQ(savestate_request_load(2), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "savestate: load requires the HLE scheduler (default); PSX_HLE_SCHEDULER=0 run cannot load states.\n");
  }
  psx_threads_reset_for_tests();
  EXPECT_EQ(savestate_request_load(2), 1);
}

TEST_F(Slots, ASaveAtTheSafePointWritesTheStateAndItsThumbnail) {
  savestate_configure(dir_.c_str(), kBios, kEntry, "vedodazu", 0);
  ASSERT_EQ(savestate_request_save(5), 1);
  const StateDigestParts saved = digests();
  testing::internal::CaptureStderr();
  savestate_poll(&ctx_, 0x80010200u);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "savestate: SAVED slot 5 @ pc=0x80010200 -> " + slot_path(5) + "\n");
  EXPECT_EQ(savestate_pending(), 0);
  EXPECT_EQ(savestate_last_save_pc(), 0x80010200u);
  EXPECT_EQ(savestate_slot_exists(5), 1);
  EXPECT_EQ(savestate_slot_exists(6), 0);
  int64_t mtime = 0;
  EXPECT_EQ(savestate_slot_mtime(5, &mtime), 1);
  EXPECT_GT(mtime, 0);
  char why[64];
  EXPECT_EQ(savestate_slot_compatible(5, why, sizeof why), 1);
  EXPECT_EQ(savestate_slot_compatible(6, why, sizeof why), 0);
  EXPECT_STREQ(why, "missing");

  // The state loads back into a changed machine (the container's tests
  // compare every part).
  std::memset(memory_get_ram_ptr(), 0x5A, 4096);
  ASSERT_EQ(boot_state_load(slot_path(5).c_str(), kBios, kEntry, &ctx_), 1);
  EXPECT_EQ(digests().ram, saved.ram);

  // The thumbnail: "PSTH", 128 x 96, 49,164 bytes; a disabled display is black.
  const std::string thumb = slot_path(5).substr(0, slot_path(5).size() - 3) + "thumb";
  const std::vector<uint8_t> bytes = file_bytes(thumb);
  ASSERT_EQ(bytes.size(), 49164u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "PSTH");
  std::vector<uint32_t> px(128 * 96);
  ASSERT_EQ(savestate_read_thumb(5, px.data(), 128, 96), 1);
  EXPECT_EQ(px[0], 0xFF000000u);
  EXPECT_EQ(px[128 * 96 - 1], 0xFF000000u);
  EXPECT_EQ(savestate_read_thumb(5, px.data(), 64, 96), 0);
  EXPECT_EQ(savestate_read_thumb(6, px.data(), 128, 96), 0);
  char status[200];
  savestate_status_json(status, sizeof status);
  EXPECT_STREQ(status, "\"generation\":1,\"pending\":0,\"last_ok\":1,\"last_op\":\"save\",\"last_slot\":5");
}

// Slot files are the user's: a FIFO in a slot's place must not block the
// menu's questions or a load.
TEST_F(Slots, AFifoInASlotsPlaceReadsAsMissing) {
  savestate_configure(dir_.c_str(), kBios, kEntry, "vedodazu", 0);
  const std::string pst = slot_path(2);
  const std::string thumb = pst.substr(0, pst.size() - 3) + "thumb";
  fs::create_directories(fs::path(pst).parent_path());
  ASSERT_EQ(mkfifo(pst.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(thumb.c_str(), 0600), 0);
  std::vector<uint32_t> px(128 * 96);
  EXPECT_EQ(savestate_read_thumb(2, px.data(), 128, 96), 0);
  char why[64];
  EXPECT_EQ(savestate_slot_compatible(2, why, sizeof why), 0);
  EXPECT_STREQ(why, "missing");
  uint8_t* bytes = nullptr;
  size_t len = 0;
  EXPECT_EQ(savestate_read_slot(2, &bytes, &len), 0);
  EXPECT_EQ(bytes, nullptr);
  ASSERT_EQ(savestate_request_load(2), 1);
  testing::internal::CaptureStderr();
  savestate_poll(&ctx_, 0x80010200u);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("savestate: LOAD FAILED slot 2 " + pst), std::string::npos) << err;
}

TEST_F(Slots, TheThumbnailSamplesTheDisplayedPicture) {
  savestate_configure(dir_.c_str(), kBios, kEntry, "vedodazu", 0);
  // A 320 x 240 display at the top left of VRAM, every pixel different.
  gpu_write_gp1(0x08000001u);
  gpu_write_gp1(0x06C60260u);
  gpu_write_gp1(0x07040010u);
  gpu_write_gp1(0x05000000u);
  gpu_write_gp1(0x03000000u);
  std::vector<uint16_t> vram(1024 * 512);
  for (size_t i = 0; i < vram.size(); ++i) vram[i] = uint16_t(i * 2654435761u >> 17);
  gr_vram_transfer_in(0, 0, 1024, 512, vram.data());
  GpuDisplayInfo info{};
  gpu_get_display_info(&info);
  ASSERT_EQ(info.disabled, 0);
  ASSERT_EQ(savestate_capture_thumb(0), 1);
  std::vector<uint32_t> px(128 * 96);
  ASSERT_EQ(savestate_read_thumb(0, px.data(), 128, 96), 1);
  const int w = info.width ? info.width : 320, h = info.height ? info.height : 240;
  for (const auto& rc : {std::pair<int, int>{0, 0}, {1, 1}, {47, 93}, {95, 127}}) {
    const int r = rc.first, c = rc.second;
    EXPECT_EQ(px[r * 128 + c], gpu_display_pixel_argb(&info, (c * w) >> 7, (r * h) / 96) | 0xFF000000u) << r << "," << c;
  }
  EXPECT_NE(px[0], px[1]);
}

double s_fake_ms = 0;

TEST_F(Slots, ASaveWithoutASafeResumePcWaitsTwoSecondsThenFails) {
  savestate_set_clock_for_test([] { return s_fake_ms; });
  savestate_configure(dir_.c_str(), kBios, kEntry, "vedodazu", 0);
  ctx_.pc = 0;
  ctx_.gpr[31] = 0;
  ASSERT_EQ(savestate_request_save(1), 1);
  ASSERT_EQ(savestate_request_load(2), 1);
  testing::internal::CaptureStderr();
  s_fake_ms = 1000;
  savestate_poll(&ctx_, 0);
  s_fake_ms = 2999;
  savestate_poll(&ctx_, 0x80000080u);  // an exception vector is never a resume PC
  EXPECT_EQ(savestate_pending(), 1);
  s_fake_ms = 3000;
  savestate_poll(&ctx_, 0);
  const std::string err = testing::internal::GetCapturedStderr();
  const auto deferring = state_test::lines_with(err, "savestate: deferring slot 1 \xE2\x80\x94 no safe resume PC (hint=0x");
  EXPECT_EQ(deferring.size(), 1u) << err;
  EXPECT_EQ(state_test::lines_with(err, "savestate: SAVE FAILED slot 1 \xE2\x80\x94 no safe resume PC").size(), 1u)
      << err;
  // The queued load waited, then ran: slot 2 has no file.
  EXPECT_EQ(state_test::lines_with(err, "savestate: LOAD FAILED slot 2 ").size(), 1u) << err;
  EXPECT_EQ(savestate_pending(), 0);
  EXPECT_EQ(savestate_take_save_failed(), 1);
  EXPECT_EQ(savestate_take_load_failed(), 1);
  EXPECT_FALSE(platform_path_exists(slot_path(1)));
}

// A slot's state and its picture are published together or not at all: a
// save that cannot write both fails and leaves the previous pair.
TEST_F(Slots, AFailedWriteKeepsThePreviousSlotAndThumbnail) {
  savestate_configure(dir_.c_str(), kBios, kEntry, "vedodazu", 0);
  ASSERT_EQ(savestate_request_save(0), 1);
  testing::internal::CaptureStderr();
  savestate_poll(&ctx_, 0x80010200u);
  testing::internal::GetCapturedStderr();
  const std::string pst = slot_path(0), thumb = pst.substr(0, pst.size() - 3) + "thumb";
  const std::vector<uint8_t> old_state = file_bytes(pst), old_thumb = file_bytes(thumb);
  ASSERT_FALSE(old_state.empty());
  ASSERT_EQ(old_thumb.size(), 49164u);
  // The next picture differs from the old (black) one: a displayed test card.
  gpu_write_gp1(0x08000001u);
  gpu_write_gp1(0x06C60260u);
  gpu_write_gp1(0x07040010u);
  gpu_write_gp1(0x05000000u);
  gpu_write_gp1(0x03000000u);
  std::vector<uint16_t> vram(1024 * 512, 0x7C1F);
  gr_vram_transfer_in(0, 0, 1024, 512, vram.data());
  ctx_.gpr[8] = 0xFEEDu;
  struct Case {
    const char* name;
    int fail_skip;             // replaces opened before the one that fails (the state opens first); -1: none
    const char* read_only;     // "pst" or "thumb": that file made read-only; null: none
  } cases[] = {{"the state file fails mid-write", 0, nullptr},
               {"the picture fails mid-write (a full disk)", 1, nullptr},
               {"the state file is read-only", -1, "pst"},
               {"the picture is read-only", -1, "thumb"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string locked = c.read_only ? (std::string(c.read_only) == "pst" ? pst : thumb) : std::string();
    if (!locked.empty()) fs::permissions(locked, fs::perms::owner_read);
    if (c.fail_skip >= 0) platform_atomic_replace_fail_after(1000, c.fail_skip);
    ASSERT_EQ(savestate_request_save(0), 1);
    testing::internal::CaptureStderr();
    savestate_poll(&ctx_, 0x80010200u);
    const std::string err = testing::internal::GetCapturedStderr();
    platform_atomic_replace_fail_after(-1);
    if (!locked.empty()) fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(state_test::lines_with(err, "savestate: SAVE FAILED slot 0").size(), 1u) << err;
    EXPECT_EQ(savestate_take_save_failed(), 1);
    EXPECT_EQ(file_bytes(pst), old_state);
    EXPECT_EQ(file_bytes(thumb), old_thumb);
    EXPECT_TRUE(platform_list_files(fs::path(pst).parent_path(), ".*tmp*").empty());
  }
  // Once both can be written, both are new.
  ASSERT_EQ(savestate_request_save(0), 1);
  testing::internal::CaptureStderr();
  savestate_poll(&ctx_, 0x80010200u);
  testing::internal::GetCapturedStderr();
  CPUState loaded{};
  psx_cpu_state_init(&loaded);
  EXPECT_EQ(boot_state_load(pst.c_str(), kBios, kEntry, &loaded), 1);
  EXPECT_EQ(loaded.gpr[8], 0xFEEDu);
  EXPECT_NE(file_bytes(thumb), old_thumb);
  EXPECT_EQ(file_bytes(thumb).size(), 49164u);
}

// A save killed before it published leaves its temporaries; the next start
// removes them, and nothing else.
TEST_F(Slots, TemporariesOfAKilledSaveGoAtStartUp) {
  fs::create_directories(dir_ / "vedodazu");
  put_file(dir_ / ".pst_bios_isolated", {'x'});
  const std::vector<std::string> stale = {".state_80010000_slot00.pst.tmp4242_0",
                                          ".state_80010000_slot00.thumb.tmp4242_1",
                                          ".state_80010000_slot00.thumb.tmp4242_aside2"};
  for (const std::string& name : stale) put_file(dir_ / "vedodazu" / name, {1, 2, 3});
  put_file(dir_ / "vedodazu" / ".card1.mcd.tmp4242_0", {1});
  put_file(dir_ / "vedodazu" / "state_80010000_slot00.pst", {1});
  savestate_configure(dir_.c_str(), kBios, kEntry, "vedodazu", 0);
  for (const std::string& name : stale) EXPECT_FALSE(fs::exists(dir_ / "vedodazu" / name)) << name;
  EXPECT_TRUE(fs::exists(dir_ / "vedodazu" / ".card1.mcd.tmp4242_0"));
  EXPECT_TRUE(fs::exists(dir_ / "vedodazu" / "state_80010000_slot00.pst"));
}

TEST_F(Slots, AResumePcFromTheContextAndAStateThatCannotBeResumed) {
  savestate_configure(dir_.c_str(), kBios, kEntry, "vedodazu", 0);
  // No hint: the context's own PC, when usable, is taken and said so.
  ASSERT_EQ(savestate_request_save(7), 1);
  testing::internal::CaptureStderr();
  savestate_poll(&ctx_, 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(state_test::lines_with(err, "savestate: slot 7 resume_pc was 0 \xE2\x80\x94 using fallback pc=0x80010200")
                .size(),
            1u)
      << err;
  EXPECT_EQ(state_test::lines_with(err, "savestate: SAVED slot 7 @ pc=0x80010200").size(), 1u) << err;
  // A state whose resume PC is the exception vector is refused before it is applied.
  CPUState odd = ctx_;
  odd.pc = 0x80000080u;
  ASSERT_EQ(boot_state_save(&odd, kBios, kEntry, slot_path(8).c_str()), 1);
  std::memset(memory_get_ram_ptr(), 0x33, 64);
  ASSERT_EQ(savestate_request_load(8), 1);
  testing::internal::CaptureStderr();
  savestate_poll(&ctx_, 0x80010200u);
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "savestate: LOAD FAILED slot 8 \xE2\x80\x94 resume pc=0x80000080 (null/undispatchable)\n");
  EXPECT_EQ(memory_get_ram_ptr()[0], 0x33);
  EXPECT_EQ(savestate_take_load_failed(), 1);
  EXPECT_EQ(savestate_take_load_failed(), 0);
}

// A resume PC with no code to dispatch to (an I/O register, past RAM, the
// kernel segment, the kernel's tables) is refused by the load, with the
// machine untouched, and by the compatibility check; RAM in any mirror and
// the BIOS are resumed.
TEST_F(Slots, AResumePcOutsideRamAndTheBiosIsRefused) {
  savestate_configure(dir_.c_str(), kBios, kEntry, "vedodazu", 0);
  struct Case {
    uint32_t pc;
    bool resumable;
  } cases[] = {{0x1F801070u, false}, {0x80800000u, false}, {0xFFFFFFFCu, false}, {0xC0000000u, false},
               {0x00000100u, false}, {0x80000400u, false}, {0x1F800000u, false}, {0x9FC80000u, false},
               {0x80010200u, true},  {0x00010200u, true},  {0xA0010200u, true},  {0x80610200u, true},
               {0xBFC00000u, true},  {0x9FC7FFFCu, true},  {0x80000500u, true},  {0x800000B0u, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.pc);
    CPUState odd = ctx_;
    odd.pc = c.pc;
    ASSERT_EQ(boot_state_save(&odd, kBios, kEntry, slot_path(9).c_str()), 1);
    char why[96];
    EXPECT_EQ(savestate_slot_compatible(9, why, sizeof why), c.resumable ? 1 : 0);
    if (!c.resumable) {
      char expected[64];
      std::snprintf(expected, sizeof expected, "resume_pc=%08X(not resumable)", c.pc);
      EXPECT_STREQ(why, expected);
      std::memset(memory_get_ram_ptr(), 0x44, 64);
      ASSERT_EQ(savestate_request_load(9), 1);
      testing::internal::CaptureStderr();
      savestate_poll(&ctx_, 0x80010200u);
      const std::string err = testing::internal::GetCapturedStderr();
      char line[120];
      std::snprintf(line, sizeof line,
                    "savestate: LOAD FAILED slot 9 \xE2\x80\x94 resume pc=0x%08X (null/undispatchable)\n", c.pc);
      EXPECT_EQ(err, line);
      EXPECT_EQ(memory_get_ram_ptr()[0], 0x44);
      EXPECT_EQ(ctx_.pc, 0x80010200u);
      EXPECT_EQ(savestate_take_load_failed(), 1);
    }
  }
}

std::vector<uint8_t> legacy_state(uint32_t wordsum) {
  std::vector<uint8_t> h(36, 0);
  const uint32_t words[3] = {0x50535842u, 5, wordsum};
  std::memcpy(h.data(), words, sizeof words);
  return h;
}

TEST_F(Slots, OlderStatesMoveIntoTheirBiosFolderOnce) {
  const uint32_t shipped = 0x5EED5EEDu;
  put_file(dir_ / "state_80010000_slot00.pst", legacy_state(shipped));
  put_file(dir_ / "state_80010000_slot01.pst", legacy_state(0x1111u));
  put_file(dir_ / "state_ABC_slot02.pst", {1, 2});
  put_file(dir_ / "state_80010000_slot03.pst", legacy_state(shipped));
  fs::create_directories(dir_ / "vedodazu");
  put_file(dir_ / "vedodazu" / "state_80010000_slot03.pst", {7});
  put_file(dir_ / "state_12345678_slot1.pst", legacy_state(shipped));
  put_file(dir_ / "state_xyz_slot01.pst", legacy_state(shipped));
  testing::internal::CaptureStdout();
  savestate_configure(dir_.c_str(), kBios, kEntry, "vedodazu", shipped);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("tessarin: savestate BIOS isolate \xE2\x80\x94 migrated 3 legacy .pst (skipped 1) under " +
                     dir_.string()),
            std::string::npos)
      << out;
  EXPECT_TRUE(fs::exists(dir_ / "vedodazu" / "state_80010000_slot00.pst"));
  EXPECT_TRUE(fs::exists(dir_ / "scph1001" / "state_80010000_slot01.pst"));
  EXPECT_TRUE(fs::exists(dir_ / "scph1001" / "state_ABC_slot02.pst"));
  EXPECT_TRUE(fs::exists(dir_ / "state_80010000_slot03.pst")) << "its target existed";
  EXPECT_EQ(file_bytes(dir_ / "vedodazu" / "state_80010000_slot03.pst"), std::vector<uint8_t>{7});
  EXPECT_TRUE(fs::exists(dir_ / "state_12345678_slot1.pst"));
  EXPECT_TRUE(fs::exists(dir_ / "state_xyz_slot01.pst"));
  const std::vector<uint8_t> marker = file_bytes(dir_ / ".pst_bios_isolated");
  EXPECT_EQ(std::string(marker.begin(), marker.end()), "tessarin-pst-bios-isolated-v1\nmoved=3\nskipped=1\n");
  // Once the marker exists nothing moves again.
  put_file(dir_ / "state_80010000_slot04.pst", legacy_state(shipped));
  savestate_reset_for_test();
  testing::internal::CaptureStdout();
  savestate_configure(dir_.c_str(), kBios, kEntry, "vedodazu", shipped);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(fs::exists(dir_ / "state_80010000_slot04.pst"));
}

TEST_F(Slots, StatesWithoutADiscTokenAreCountedForAMultiDiscGame) {
  fs::create_directories(dir_ / "vedodazu");
  put_file(dir_ / ".pst_bios_isolated", {'x'});
  put_file(dir_ / "vedodazu" / "state_80010000_slot00.pst", {1});
  put_file(dir_ / "vedodazu" / "state_80010000_disc2_slot00.pst", {1});
  savestate_set_disc_scope(2);
  testing::internal::CaptureStdout();
  savestate_configure(dir_.c_str(), kBios, kEntry, "vedodazu", 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "tessarin: 1 savestate(s) in " + (dir_ / "vedodazu").string() +
                " predate per-disc naming and are not listed; nothing in them says which disc they were taken on, so "
                "rename with the disc token to use one.\n");
  savestate_set_disc_scope(0);
}

// PSX_LOAD_SLOT: a run saves slot 5 at frame 200; the next run, started with
// PSX_LOAD_SLOT=5, resumes from it at its first safe point.
void save_then_quit(uint64_t frame) {
  if (frame == 200) savestate_request_save(5);
  if (frame == 201) {
    frontend_test::write_text(fs::absolute("saved_frames.txt"), std::to_string(psx_read_word(0x801F0004u)));
    std::raise(SIGTERM);
  }
}
void report_then_quit(uint64_t frame) {
  if (frame == 3) {
    frontend_test::write_text(fs::absolute("loaded_frames.txt"), std::to_string(psx_read_word(0x801F0004u)));
    std::raise(SIGTERM);
  }
}

TEST(SlotsProgram, LoadSlotAtStartUpResumesTheSavedRun) {
  const state_test::GuestProgramRun run = state_test::prepare_guest_program_run();
  const auto first = state_test::run_guest_program(run, {}, [] { state_test::on_each_frame(save_then_quit); });
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string saved = frontend_test::read_text(run.dir / "saved_frames.txt");
  ASSERT_FALSE(saved.empty());
  const auto second =
      state_test::run_guest_program(run, {"PSX_LOAD_SLOT=5"}, [] { state_test::on_each_frame(report_then_quit); });
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find("tessarin: PSX_LOAD_SLOT=5 staged"), std::string::npos) << second.out;
  EXPECT_EQ(state_test::lines_with(second.err, "savestate: LOADED slot 5").size(), 1u) << second.err;
  // The guest's own frame count went on from the saved run's.
  const int loaded = std::stoi(frontend_test::read_text(run.dir / "loaded_frames.txt"));
  EXPECT_GE(loaded, std::stoi(saved));
  EXPECT_LE(loaded, std::stoi(saved) + 5);
}


// The same state file with its CPU record's resume PC replaced (the record
// stored uncompressed, which the container also reads).
std::vector<uint8_t> with_resume_pc(const std::vector<uint8_t>& in, uint32_t pc) {
  std::vector<uint8_t> out(in.begin(), in.begin() + 36);
  size_t pos = 36;
  while (pos + 16 <= in.size()) {
    uint32_t id, compressed;
    uint64_t len;
    std::memcpy(&id, &in[pos], 4);
    std::memcpy(&compressed, &in[pos + 4], 4);
    std::memcpy(&len, &in[pos + 8], 8);
    const uint8_t* payload = &in[pos + 16];
    if (id == 1) {
      std::vector<uint8_t> cpu(PSX_CPU_SAVE_BYTES);
      if (compressed) {
        uLongf got = uLongf(cpu.size());
        EXPECT_EQ(uncompress(cpu.data(), &got, payload + 4, uLong(len - 4)), Z_OK);
      } else {
        std::memcpy(cpu.data(), payload, cpu.size());
      }
      std::memcpy(&cpu[offsetof(CPUState, pc)], &pc, 4);
      const uint32_t head[2] = {1, 0};
      const uint64_t size = cpu.size();
      out.insert(out.end(), reinterpret_cast<const uint8_t*>(head), reinterpret_cast<const uint8_t*>(head) + 8);
      out.insert(out.end(), reinterpret_cast<const uint8_t*>(&size), reinterpret_cast<const uint8_t*>(&size) + 8);
      out.insert(out.end(), cpu.begin(), cpu.end());
    } else {
      out.insert(out.end(), in.begin() + long(pos), in.begin() + long(pos + 16 + len));
    }
    pos += 16 + size_t(len);
  }
  return out;
}

// A state that cannot be resumed in the PSX_LOAD_SLOT slot is refused and the
// program starts as it would without it (it used to stop at every start).
TEST(SlotsProgram, LoadSlotWithAnUnresumableStateStartsNormally) {
  const state_test::GuestProgramRun run = state_test::prepare_guest_program_run();
  const auto first = state_test::run_guest_program(run, {}, [] { state_test::on_each_frame(save_then_quit); });
  ASSERT_EQ(first.status, 0) << first.err;
  const fs::path slot = run.dir / "cards" / "scph1001" / "state_80010000_slot05.pst";
  const std::vector<uint8_t> saved = file_bytes(slot);
  ASSERT_FALSE(saved.empty());
  for (const uint32_t pc : {0x1F801070u, 0x00000100u}) {
    SCOPED_TRACE(testing::Message() << std::hex << pc);
    put_file(slot, with_resume_pc(saved, pc));
    fs::remove(run.dir / "loaded_frames.txt");
    const auto r =
        state_test::run_guest_program(run, {"PSX_LOAD_SLOT=5"}, [] { state_test::on_each_frame(report_then_quit); });
    EXPECT_EQ(r.status, 0) << r.err;
    char line[100];
    std::snprintf(line, sizeof line, "savestate: LOAD FAILED slot 5 \xE2\x80\x94 resume pc=0x%08X", pc);
    EXPECT_EQ(state_test::lines_with(r.err, line).size(), 1u) << r.err;
    EXPECT_EQ(r.err.find("FAIL-FAST"), std::string::npos) << r.err;
    // The guest ran from its own start.
    const std::string frames = frontend_test::read_text(run.dir / "loaded_frames.txt");
    ASSERT_FALSE(frames.empty()) << r.err;
    EXPECT_LE(std::stoi(frames), 5);
  }
}

}  // namespace
