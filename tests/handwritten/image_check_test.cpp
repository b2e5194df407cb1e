// Hand-written BIOS code over an image whose digests the build does not know
// (the harness's synthetic ROM, laid from the declarations with the routines'
// guest code): a function runs from the image's own code, whose result stands,
// until its runs were seen to do the same natively; the first difference
// refuses it; and the verdicts, kept per image by its SHA-256, let the next
// start run a verified function natively from its first call and refuse a
// refused one before it runs.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "handwritten/image_verdicts.h"
#include "handwritten/install.h"
#include "handwritten/verifier.h"
#include "tests/handwritten/image_check_samples.h"
#include "tests/support/hw_harness.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_paths.h"

namespace {

using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;
using namespace hw_image_check;

HwHarnessOptions rom_options() {
  HwHarnessOptions o;
  o.rom_words = kRomWords;
  return o;
}

TEST(HandwrittenImageCheck, FirstStartVerifiesFromTheImagesOwnRunsAndTheNextTrustsTheVerdicts) {
  const std::filesystem::path dir = test_support::temp_dir();
  HwImageCheck check;
  check.bios_unknown = true;
  check.state_dir = dir;
  check.runs = 2;
  const std::vector<const HwFunction*> fns = {&leaf, &caller, &wrong};
  std::string sha;
  {
    HwHarness h(fns, rom_options());
    for (const HwFunction* f : fns) ASSERT_EQ(h.verdict(*f).status, HW_ACCEPTED) << f->name << h.verdict(*f).reason;
    EXPECT_TRUE(hw_image_check_open(check, hw_machine_images(), fns).empty());
    hw_image_check_arm(fns);
    sha = hw_image_check_sha256(true);
    ASSERT_EQ(sha.size(), 64u);
    // Every run interpreted and compared in the sandbox until two matched:
    // the caller's two runs of the first call, the leaf's one run per call.
    for (int i = 0; i < 2; i++) {
      const HwRun run = h.call(kCaller, {1, 2});
      ASSERT_TRUE(run.completed);
      EXPECT_EQ(run.cpu.gpr[2], 4u);
      EXPECT_EQ(h.read32(kData), 4u);
    }
    EXPECT_EQ(hw_verify_compared(), 4u);
    EXPECT_TRUE(hw_verify_divergences().empty());
    EXPECT_EQ(hw_image_check_reference_runs(), 4u);
    // Verified: natively from now on.
    const uint32_t native = g_native_runs;
    ASSERT_TRUE(h.call(kCaller, {3, 4}).completed);
    EXPECT_EQ(hw_image_check_reference_runs(), 4u);
    EXPECT_EQ(g_native_runs - native, 3u);
    EXPECT_EQ(h.read32(kData), 8u);

    // The wrong twin: the guest's result stands, and the first difference refuses it.
    HwRun w = h.call(kWrong, {10});
    ASSERT_TRUE(w.completed);
    EXPECT_EQ(w.cpu.gpr[2], 15u);
    ASSERT_EQ(hw_verify_divergences().size(), 1u);
    const HwDivergence& d = hw_verify_divergences()[0];
    EXPECT_EQ(d.function, "VedoDAZU_func_1FC01200");
    EXPECT_EQ(d.what, "register");
    EXPECT_EQ(d.addr, 2u);
    EXPECT_EQ(d.native, 16u);
    EXPECT_EQ(d.guest, 15u);
    // Refused for the rest of the run: interpreted, not compared again.
    w = h.call(kWrong, {20});
    EXPECT_EQ(w.cpu.gpr[2], 25u);
    EXPECT_EQ(hw_verify_divergences().size(), 1u);
    EXPECT_EQ(hw_verify_compared(), 5u);
    hw_image_check_save();
  }
  const std::string kept = frontend_test::read_text(dir / "handwritten" / (sha + ".txt"));
  EXPECT_NE(kept.find("\nVedoDAZU_func_1FC01000\tverified\n"), std::string::npos) << kept;
  EXPECT_NE(kept.find("\nVedoDAZU_func_1FC01100\tverified\n"), std::string::npos) << kept;
  EXPECT_NE(kept.find("\nVedoDAZU_func_1FC01200\trefused\tregister differs at 0x00000002"), std::string::npos)
      << kept;

  // The next start: the kept refusal refuses before anything runs.
  std::map<std::string, std::string> refusals;
  {
    HwHarness h(fns, rom_options());
    refusals = hw_image_check_open(check, hw_machine_images(), fns);
  }
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals.begin()->first, "VedoDAZU_func_1FC01200");
  EXPECT_NE(refusals.begin()->second.find("refused by the verifier against your BIOS image (SHA-256 " + sha),
            std::string::npos)
      << refusals.begin()->second;
  HwHarnessOptions o = rom_options();
  o.resolve.refused_before.insert(refusals.begin()->first);
  HwHarness h(fns, o);
  EXPECT_EQ(h.verdict(wrong).status, HW_REFUSED);
  EXPECT_TRUE(hw_image_check_open(check, hw_machine_images(), fns).size() == 1);
  hw_image_check_arm(fns);
  const uint32_t native = g_native_runs;
  const HwRun run = h.call(kCaller, {5, 6});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.cpu.gpr[2], 12u);
  EXPECT_EQ(g_native_runs - native, 3u) << "verified functions run natively from their first call";
  EXPECT_EQ(hw_image_check_reference_runs(), 0u);
  EXPECT_EQ(h.call(kWrong, {1}).cpu.gpr[2], 6u) << "the refused one runs the guest's code";
  EXPECT_EQ(g_native_runs - native, 3u);
}

// An image whose digests are known is not checked this way: its functions run
// natively from their first call (PSX_HANDWRITTEN_VERIFY aside).
TEST(HandwrittenImageCheck, KnownImagesAreTrusted) {
  const std::vector<const HwFunction*> fns = {&leaf, &caller, &wrong};
  HwHarness h(fns, rom_options());
  HwImageCheck check;
  check.state_dir = test_support::temp_dir();
  EXPECT_TRUE(hw_image_check_open(check, hw_machine_images(), fns).empty());
  hw_image_check_arm(fns);
  EXPECT_FALSE(hw_image_check_applies(wrong));
  EXPECT_TRUE(hw_image_check_sha256(true).empty());
  const uint32_t native = g_native_runs;
  EXPECT_EQ(h.call(kWrong, {10}).cpu.gpr[2], 16u);
  EXPECT_EQ(g_native_runs - native, 1u);
}

}  // namespace
