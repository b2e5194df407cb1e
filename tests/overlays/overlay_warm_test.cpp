// The image-warm thread: boot-text libraries mapped in the background, their
// later load on the emulation thread, cancellation racing the thread, and the
// join at shutdown. The same tests run under ThreadSanitizer
// (test_overlays_tsan).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/overlays/overlay_fixture.h"

namespace overlay_test {
namespace {

using namespace overlay_internal;

// Boot-text routines: copies of sum in the game's first code page.
std::vector<Routine> boot_text(int count) {
  std::vector<Routine> r;
  for (int i = 0; i < count; ++i) r.push_back(Routine{0x80010000u + 0x20u * static_cast<uint32_t>(i), routine_sum().words});
  return r;
}

bool wait_idle(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (g_overlay_image_warm_pending.load() != 0) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class WarmTest : public OverlayTest {
 protected:
  // Boot text is compiled code; its library runs once the page was rewritten.
  void place_boot_text(const std::vector<Routine>& routines) {
    for (const Routine& r : routines) place(r);
    dirty_ram_mark_executable_range(0x10000u, 0x1000u);
  }
  // Initialises the loader with the boot-time warm switched off, then seeds
  // the thread with no start delay.
  void init_and_warm_now() {
    {
      test_support::ScopedEnv off("PSX_OVERLAY_IMAGE_WARM", "0");
      init();
    }
    EXPECT_EQ(g_overlay_image_warm_pending.load(), 0) << "switched off: nothing queued at start-up";
    s_image_warm_enabled = 1;
    s_image_warm_not_before_ms = 0;
    overlay_image_warm_seed_boot_text();
  }
};

TEST_F(WarmTest, BootTextLibraryIsMappedInTheBackgroundAndLoadedCheaply) {
  const std::vector<Routine> routines = boot_text(2);
  build("gcc", "00010000_00000001.so", routines);
  place_boot_text(routines);
  init_and_warm_now();
  ASSERT_TRUE(wait_idle(std::chrono::seconds(20)));
  EXPECT_EQ(g_overlay_image_warm_loaded.load(), 1);
  EXPECT_EQ(s_image_warm[0].state.load(), kWarmLoaded);
  EXPECT_EQ(s_nloaded_paths, 0) << "mapped, not registered";
  call(0x80010020u, 3, 4);
  EXPECT_EQ(ctx.gpr[2], 70u);
  EXPECT_EQ(s_disp_native, 1u);
  EXPECT_EQ(s_image_warm[0].state.load(), kWarmIdle) << "the warm reference was released after the load";
}

TEST_F(WarmTest, LoadOnTheEmulationThreadRacesTheWarmThread) {
  const std::vector<Routine> routines = boot_text(1);
  place_boot_text(routines);
  for (int round = 0; round < 8; ++round) {
    overlay_loader_reset_for_tests();
    build("gcc", "00010000_00000001.so", routines);
    init_and_warm_now();
    // Whatever the thread is doing, this load wins the slot or finds it done.
    call(0x80010000u, 3, 4);
    EXPECT_EQ(ctx.gpr[2], 70u);
    EXPECT_EQ(s_disp_native, 1u);
    ASSERT_TRUE(wait_idle(std::chrono::seconds(20)));
    const int state = s_image_warm[0].state.load();
    EXPECT_TRUE(state == kWarmIdle || state == kWarmCancelled) << state;
    overlay_loader_shutdown();
  }
}

TEST_F(WarmTest, ShutdownStopsAndJoinsASleepingThread) {
  build("gcc", "00010000_00000001.so", boot_text(1));
  init();  // warm on by default: the thread waits 5 s before its first load
  EXPECT_EQ(g_overlay_image_warm_pending.load(), 1);
  const auto t0 = std::chrono::steady_clock::now();
  overlay_loader_shutdown();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
  EXPECT_EQ(g_overlay_image_warm_pending.load(), 0);
  EXPECT_EQ(g_overlay_image_warm_loaded.load(), 0);
  EXPECT_EQ(s_image_warm[0].state.load(), kWarmIdle);
}

TEST_F(WarmTest, OnlySmallBootTextLibrariesWhileSwitchedOn) {
  build("gcc", "00010000_00000001.so", boot_text(9));
  build("gcc", "00100000_00000002.so", {routine_sum()});
  init();
  EXPECT_EQ(g_overlay_image_warm_pending.load(), 0) << "nine functions, or another region: not warmed";
  overlay_loader_reset_for_tests();
  build("gcc", "00010000_00000003.so", boot_text(8));
  test_support::ScopedEnv no("PSX_OVERLAY_IMAGE_WARM", "no");
  init();
  EXPECT_EQ(g_overlay_image_warm_pending.load(), 0) << "switched off";
}

}  // namespace
}  // namespace overlay_test
