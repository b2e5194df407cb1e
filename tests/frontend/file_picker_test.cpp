// The file picker: a dialog program on PATH (zenity, else kdialog) run with an
// argument list; without one the player is told how to pass the path; never
// when headless.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "frontend/bios_select.h"
#include "frontend/startup.h"
#include "tests/support/core_machine.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;
using frontend_test::read_text;
using frontend_test::write_text;
using test_support::ScopedEnv;

namespace {

// A fake dialog program: records its arguments one per line, prints `answer`
// and exits with `status`.
void fake_dialog(const fs::path& dir, const char* name, const std::string& answer, int status) {
  const fs::path script = dir / name;
  write_text(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + (dir / "args.txt").string() +
                         "'\nprintf '%s\\n' '" + answer + "'\nexit " + std::to_string(status) + "\n");
  ::chmod(script.c_str(), 0755);
}

class FilePicker : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::temp_dir();
    g_headless = 0;
  }
  void TearDown() override { g_headless = 0; }
  fs::path dir_;
  ScopedEnv quiet_{"TESSARIN_NO_DIALOGS", "1"};
};

TEST_F(FilePicker, ZenityOnPathSuppliesTheChosenFile) {
  fake_dialog(dir_, "zenity", "/home/player/SCPH1001.BIN", 0);
  ScopedEnv path("PATH", dir_.c_str());
  fs::path out;
  ASSERT_TRUE(pick_runtime_file("Game \xE2\x80\x94 Step 1 of 2", PickerKind::bios, out, "--bios"));
  EXPECT_EQ(out, fs::path("/home/player/SCPH1001.BIN"));
  EXPECT_EQ(read_text(dir_ / "args.txt"),
            "--file-selection\n--title=Game \xE2\x80\x94 Step 1 of 2\n--file-filter=PlayStation BIOS (*.bin) | "
            "*.bin\n--file-filter=All Files (*.*) | *\n");
}

TEST_F(FilePicker, KdialogIsTheSecondChoiceAndCancelIsNoPick) {
  fake_dialog(dir_, "kdialog", "/discs/game.cue", 0);
  ScopedEnv path("PATH", dir_.c_str());
  fs::path out;
  ASSERT_TRUE(pick_runtime_file("Pick", PickerKind::disc, out, "--disc"));
  EXPECT_EQ(out, fs::path("/discs/game.cue"));
  EXPECT_EQ(read_text(dir_ / "args.txt"),
            "--title\nPick\n--getopenfilename\n.\n*.cue *.bin *.img *.iso *.car *.chd|PS1 Disc Images "
            "(*.cue;*.bin;*.img;*.iso;*.car;*.chd)\n*|All Files (*.*)\n");
  // The dialog closed without a choice.
  fake_dialog(dir_, "kdialog", "", 1);
  EXPECT_FALSE(pick_runtime_file("Pick", PickerKind::disc, out, "--disc"));
}

TEST_F(FilePicker, WithoutADialogProgramThePlayerIsToldHowToPassThePath) {
  ScopedEnv path("PATH", dir_.c_str());
  fs::path out;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(pick_runtime_file("Pick", PickerKind::bios, out, "--bios"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "No File Dialog: No file dialog program (zenity or kdialog) was found, so the file cannot be picked "
            "here.\n\nStart the program with --bios <path> to give it, or set the path in settings.toml.\n");
}

TEST_F(FilePicker, HeadlessRefusesWithoutRunningAnything) {
  fake_dialog(dir_, "zenity", "/x.bin", 0);
  ScopedEnv path("PATH", dir_.c_str());
  g_headless = 1;
  fs::path out;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(pick_runtime_file("Title", PickerKind::bios, out, "--bios"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tessarin: headless \xE2\x80\x94 cannot prompt for 'Title'.\n  Supply it on the command line:  --bios "
            "<path>   (or set it in game.toml).\n");
  EXPECT_FALSE(fs::exists(dir_ / "args.txt"));
}

}  // namespace
