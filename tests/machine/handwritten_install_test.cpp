// The machine's start-up step for the hand-written code: refusals go to the
// report, and with no disc nothing runs natively and no report is left.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "handwritten/install.h"
#include "machine/machine.h"
#include "runtime/core/code_guards.h"
#include "tests/support/core_machine.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(HandwrittenInstall, WithoutADiscNothingRunsNativelyAndAnEarlierReportIsRemoved) {
  test_support::reset_core();
  ASSERT_EQ(text_ref_image, nullptr);
  const fs::path dir = test_support::temp_dir();
  const fs::path report = dir / "handwritten_refusals.txt";
  // An executable whose code at 0x800213BC makes a call where the
  // registered routine is a leaf: that one is refused, the others run.
  std::vector<uint8_t> text(0x1000, 0);
  const uint32_t jal = 0x0C000000u | ((0x80030000u >> 2) & 0x03FFFFFFu);
  std::memcpy(text.data() + 0x3C4, &jal, 4);
  dirty_ram_register_text_image(0x21000u, text.data(), static_cast<uint32_t>(text.size()));
  machine_install_handwritten(dir / "refused.txt", report);
  ASSERT_NE(hw_installed(), nullptr);
  EXPECT_GE(hw_installed()->accepted_game, 2u);
  // Functions of other topic files lie outside this small executable and are
  // refused for that; the leaf is the one refused for its code.
  std::vector<std::string> for_code;
  uint32_t lines = 0;
  {
    std::istringstream in(read_all(report));
    for (std::string line; std::getline(in, line); lines++)
      if (line.find("lies outside the game executable") == std::string::npos) for_code.push_back(line);
  }
  EXPECT_EQ(hw_installed()->refused, lines);
  EXPECT_EQ(for_code, std::vector<std::string>{"func_800213BC: leaf with a call at 0x800213C4"});

  // No executable: nothing runs natively, nothing is refused, and the
  // earlier run's report is gone.
  text_ref_image = nullptr;
  machine_install_handwritten(dir / "refused.txt", report);
  EXPECT_EQ(hw_installed()->accepted_game + hw_installed()->accepted_bios, 0u);
  EXPECT_EQ(hw_installed()->refused, 0u);
  EXPECT_TRUE(hw_installed()->game_rows.empty());
  EXPECT_FALSE(fs::exists(report));
  hw_uninstall();
}

}  // namespace
