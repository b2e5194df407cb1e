// File access by name: the name built from the device prefix, the read loop
// through the staging area (a file of exactly one staging size, one more, an
// empty file, a failed read), the write returning the close's result, the
// open test, and a name too long for the name buffer refused unopened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"

namespace named_files_test {

using namespace hw::regs;
using namespace game_symbols;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kName = 0x80120000u, kDest = 0x80140000u, kStaging = 0x80400000u, kChunk = 0xC0000u;

std::vector<const HwFunction*> part() { return test_support::hw_part("game/files_and_movies/named_files"); }

// The BIOS calls stubbed: open gives `fd` (and records the full name), read
// hands out `reads` in turn, append appends for real.
struct Files {
  HwHarness h{part()};
  uint32_t fd = 5;
  std::vector<uint32_t> reads;
  std::string opened;
  uint32_t open_mode = 0;
  explicit Files(const std::string& name) {
    h.write_bytes(kDevicePrefix, {'c', 'd', 'r', ':', 0});
    h.write_string(kName, name);
    h.stub(kStringAppend, [this](CPUState& c) {
      const std::string s = h.read_string(c.gpr[a0]) + h.read_string(c.gpr[a1]);
      h.write_string(c.gpr[a0], s);
      c.gpr[v0] = c.gpr[a0];
    });
    h.stub(kFileOpen, [this](CPUState& c) {
      opened = h.read_string(c.gpr[a0]);
      open_mode = c.gpr[a1];
      c.gpr[v0] = fd;
    });
    h.stub(kFileRead, [this](CPUState& c) {
      c.gpr[v0] = reads.empty() ? 0 : reads.front();
      if (!reads.empty()) reads.erase(reads.begin());
    });
    h.stub(kByteCopy);
    h.stub(kFileWrite, 0xFFFFFFFFu);
    h.stub(kFileClose, 0x77);
  }
};

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& c : run.calls) out.push_back(c.target);
  return out;
}

TEST(NamedFiles, ReadsThroughTheStagingAreaUntilAShortRead) {
  struct Case {
    const char* what;
    std::vector<uint32_t> reads;
    uint32_t want;
  } cases[] = {
      {"one staging size", {kChunk, 0}, kChunk},
      {"five bytes more", {kChunk, 5}, kChunk + 5},
      {"empty", {0}, 0},
      {"a failed read", {0xFFFFFFFFu}, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files f("DATA.BIN;1");
    f.reads = c.reads;
    const HwRun run = f.h.call(kReadNamedFile, {kName, kDest});
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_TRUE(run.kept.empty()) << run.kept.front();
    EXPECT_EQ(run.reg(v0), c.want);
    EXPECT_EQ(f.opened, "cdr:DATA.BIN;1");
    EXPECT_EQ(f.open_mode, 1u);
    uint32_t copies = 0;
    for (const auto& k : run.calls) {
      if (k.target == kFileRead) {
        EXPECT_EQ(k.a[0], 5u);
        EXPECT_EQ(k.a[1], kStaging);
        EXPECT_EQ(k.a[2], kChunk);
      }
      if (k.target == kByteCopy) {
        EXPECT_EQ(k.a[0], kDest + kChunk * copies);
        EXPECT_EQ(k.a[1], kStaging);
        EXPECT_EQ(k.a[2], c.reads[copies]);
        copies++;
      }
    }
    EXPECT_EQ(copies, c.reads.size());
    EXPECT_EQ(run.calls.back().target, kFileClose);
  }
  Files f("NONE");
  f.fd = 0xFFFFFFFFu;
  const HwRun run = f.h.call(kReadNamedFile, {kName, kDest});
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kStringAppend, kFileOpen}));
}

TEST(NamedFiles, WriteReturnsTheCloseAndTheTestOnlyOpens) {
  Files f("SAVE.DAT");
  HwRun run = f.h.call(kWriteNamedFile, {kName, 0x80160000u, 0x2000});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0x77u);  // the failed write is not looked at
  EXPECT_EQ(f.open_mode, 0x202u);
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kStringAppend, kFileOpen, kFileWrite, kFileClose}));
  EXPECT_EQ(run.calls[2].a[0], 5u);
  EXPECT_EQ(run.calls[2].a[1], 0x80160000u);
  EXPECT_EQ(run.calls[2].a[2], 0x2000u);
  run = f.h.call(kNamedFileExists, {kName});
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kStringAppend, kFileOpen, kFileClose}));
  f.fd = 0xFFFFFFFFu;
  EXPECT_EQ(f.h.call(kWriteNamedFile, {kName, 0x80160000u, 4}).reg(v0), 0xFFFFFFFFu);
  run = f.h.call(kNamedFileExists, {kName});
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kStringAppend, kFileOpen}));
  const auto report = f.h.call_restarting(kNamedFileExists, {kName});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

TEST(NamedFiles, ANameTooLongForTheBufferIsNotOpened) {
  for (uint32_t length : {123u, 124u, 300u}) {
    SCOPED_TRACE(length);
    Files f(std::string(length, 'A'));
    const bool fits = length + 4 < 128;  // the prefix, the name and their zero
    const HwRun read = f.h.call(kReadNamedFile, {kName, kDest});
    ASSERT_TRUE(read.completed) << read.missing;
    EXPECT_TRUE(read.kept.empty()) << read.kept.front();
    EXPECT_EQ(read.calls.empty(), !fits);
    if (!fits) {
      EXPECT_EQ(read.reg(v0), 0u);
    }
    EXPECT_EQ(f.h.call(kWriteNamedFile, {kName, kDest, 4}).reg(v0), fits ? 0x77u : 0xFFFFFFFFu);
    EXPECT_EQ(f.h.call(kNamedFileExists, {kName}).reg(v0), fits ? 0u : 1u);
  }
}

}  // namespace named_files_test
