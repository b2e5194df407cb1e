// The card device's rename on the harness, with the real directory search
// and a recorded write-back: a rename and its one marked entry, a shorter
// name over a longer one, the wildcard, the refusals with their codes, the
// old name put back after a failed write-back, and names too long for the
// field refused before anything changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "generated/bios/card_files/card_operation_layout.h"
#include "generated/bios/pads_and_cards/card_directory_cache_layout.h"
#include "generated/bios/symbols.h"
#include "tests/generated/bios/card_files/card_kernel.h"
#include "tests/support/hw_harness.h"

namespace card_rename_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;
namespace co = card_operation;
namespace cd = card_directory;
using card_kernel::Kernel;

constexpr uint32_t kFcb = 0x80120000u, kFcb2 = 0x80120040u, kOld = 0x80120100u, kNew = 0x80120180u;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> f = hw_part("bios/card_files/card_rename");
  f.push_back(hw_function("VedoDAZU_func_1FC01A84"));
  return f;
}

struct Rename {
  Rename() : h(all()), k(h) {
    h.stub(kCardClearResults, 0);
    h.stub(kCardCheck, [this](CPUState& c) { c.gpr[v0] = check_result; });
    h.stub(kCardDirWriteBack, [this](CPUState& c) {
      std::vector<uint32_t> m;
      for (uint32_t i = 0; i < 15; i++) m.push_back(c.read_word(c.gpr[a1] + 4 * i));
      marks.push_back(m);
      name_written = h.read_string(cd::dir_entry(0, 3) + cd::kName, 22);
      c.gpr[v0] = write_back_result;
    });
    for (uint32_t i = 0; i < 15; i++) entry(i, 0xA0, "");
    entry(3, 0x51, "LONGNAME");
    entry(5, 0x51, "OTHER");
    h.write32(kFcb + 4, 0x00);
    h.write32(kFcb2 + 24, 0x77);
  }
  void entry(uint32_t i, uint32_t state, const std::string& name) {
    const uint32_t e = cd::dir_entry(0, i);
    h.write32(e + cd::kState, state);
    for (uint32_t b = 0; b < 22; b++) h.write8(e + cd::kName + b, b < name.size() ? name[b] : 0);
  }
  std::vector<uint8_t> field(uint32_t i) { return h.read_bytes(cd::dir_entry(0, i) + cd::kName, 22); }
  HwRun rename(const std::string& from, const std::string& to) {
    h.write_string(kOld, from);
    h.write_string(kNew, to);
    return h.call(kCardDeviceRename, {kFcb, kOld, kFcb2, kNew});
  }
  HwHarness h;
  Kernel k;
  uint32_t check_result = 1, write_back_result = 0;
  std::vector<std::vector<uint32_t>> marks;
  std::string name_written;
};

TEST(CardDeviceRename, RenamesOneEntryAndWritesItsFrame) {
  Rename r;
  const HwRun run = r.rename("LONGNAME", "SHORT");
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty());
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(r.h.read32(kFcb + 24), 0u);
  EXPECT_EQ(r.h.read32(kFcb2 + 24), 0x77u);  // the second block is not used
  std::vector<uint8_t> want = {'S', 'H', 'O', 'R', 'T', 0, 'M', 'E'};  // the old bytes after the zero
  want.resize(22, 0);
  EXPECT_EQ(r.field(3), want);
  ASSERT_EQ(r.marks.size(), 1u);
  std::vector<uint32_t> marks(15, 0);
  marks[3] = 0x51;
  EXPECT_EQ(r.marks[0], marks);
  EXPECT_EQ(r.name_written, "SHORT");
  EXPECT_EQ(r.k.c0_calls.front(), 0x1Au);
}

TEST(CardDeviceRename, RefusalsAndTheOldNameBackAfterAFailedWriteBack) {
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    uint32_t op_state, check, write_back, error;
    std::string field3;
    bool written;
  } cases[] = {
      {"to its own name", "LONGNAME", "LONGNAME", 0, 1, 0, 17, "LONGNAME", false},
      {"to a name matching another file", "LONGNAME", "OTH?R", 0, 1, 0, 17, "LONGNAME", false},
      {"no such file", "MISSING", "NEW", 0, 1, 0, 2, "LONGNAME", false},
      {"busy", "LONGNAME", "NEW", 2, 1, 0, 16, "LONGNAME", false},
      {"card unusable", "LONGNAME", "NEW", 0, 0, 0, 16, "LONGNAME", false},
      {"write-back failed: the pattern back", "LONG????", "NEW", 0, 1, 1, 16, "LONG????", true},
      {"new name of 22 characters", "LONGNAME", "ABCDEFGHIJKLMNOPQRSTUV", 0, 1, 0, 22, "LONGNAME", false},
      {"old name of 22 characters", "LONGNAME??????????????", "NEW", 0, 1, 0, 22, "LONGNAME", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rename r;
    r.h.write32(co::op_state(0), c.op_state);
    r.check_result = c.check;
    r.write_back_result = c.write_back;
    const HwRun run = r.rename(c.from, c.to);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), 1u);
    EXPECT_EQ(r.h.read32(kFcb + 24), c.error);
    EXPECT_EQ(r.h.read_string(cd::dir_entry(0, 3) + cd::kName, 22), c.field3);
    EXPECT_EQ(r.marks.size(), c.written ? 1u : 0u);
    EXPECT_EQ(r.h.read_string(cd::dir_entry(0, 4) + cd::kName, 22), "");  // the next entry untouched
  }
}

TEST(CardDeviceRename, TwentyOneCharactersFitAndRestartsAlike) {
  Rename r;
  const HwRun run = r.rename("LONGNAME", "ABCDEFGHIJKLMNOPQRSTU");
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(r.h.read_string(cd::dir_entry(0, 3) + cd::kName, 22), "ABCDEFGHIJKLMNOPQRSTU");
  EXPECT_EQ(r.h.read32(cd::dir_entry(0, 4) + cd::kState), 0xA0u);

  Rename again;
  again.write_back_result = 1;
  again.h.write_string(kOld, "LONGNAME");
  again.h.write_string(kNew, "NEW");
  const auto report = again.h.call_restarting(kCardDeviceRename, {kFcb, kOld, kFcb2, kNew});
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace card_rename_test
