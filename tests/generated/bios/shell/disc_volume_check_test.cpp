// The shell's look at the sectors it reads: the volume descriptor's
// identifier and version (its type byte not tested), the root directory's
// position sent as a BCD seek (minutes past 99 keep their low byte), and the
// root directory scan for the two names by identifier length, with the
// kernel's compare stubbed as the bounded string compare it is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/generated/bios/shell/shell_cd_fixture.h"

namespace disc_volume_check_test {

using namespace shell_cd_fixture;

std::vector<uint8_t> descriptor(uint8_t type, const std::string& id, uint8_t version, uint32_t root) {
  std::vector<uint8_t> s(2048, 0x20);
  s[0] = type;
  for (size_t i = 0; i < 5; i++) s[1 + i] = static_cast<uint8_t>(id[i]);
  s[6] = version;
  s[0x9E] = root & 0xFF, s[0x9F] = (root >> 8) & 0xFF, s[0xA0] = (root >> 16) & 0xFF, s[0xA1] = root >> 24;
  return s;
}

TEST(ShellVolumeCheck, AcceptsTheDescriptorAndSeeksToTheRootDirectory) {
  struct Case {
    const char* name;
    std::vector<uint8_t> sector;
    uint32_t state;
    std::vector<uint32_t> params;
  } cases[] = {
      {"root at 22", descriptor(1, "CD001", 1, 22), 10, {0x00, 0x02, 0x22}},
      {"root at 4350", descriptor(1, "CD001", 1, 4350), 10, {0x01, 0x00, 0x00}},
      {"type not tested", descriptor(0xFF, "CD001", 1, 18), 10, {0x00, 0x02, 0x18}},
      {"root at 300000", descriptor(1, "CD001", 1, 300000), 10, {0x66, 0x42, 0x00}},
      {"100 minutes", descriptor(1, "CD001", 1, 449850), 10, {0xA0, 0x00, 0x00}},
      {"first letter", descriptor(1, "XD001", 1, 22), 1, {}},
      {"second letter", descriptor(1, "CX001", 1, 22), 1, {}},
      {"third", descriptor(1, "CD101", 1, 22), 1, {}},
      {"fourth", descriptor(1, "CD0X1", 1, 22), 1, {}},
      {"fifth", descriptor(1, "CD000", 1, 22), 1, {}},
      {"version", descriptor(1, "CD001", 2, 22), 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(cd_functions());
    set_up(h);
    h.write_bytes(kShellCdSector, c.sector);
    h.write32(kShellCdState, 9);
    h.write32(kShellCdRetryWait, 0);
    h.write32(kShellCdErrorCount, 4);
    const HwRun run = run_piece(h, kShellCdVolumeCheck);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(state(h), c.state);
    EXPECT_EQ(parameters(run), c.params);
    EXPECT_EQ(commands(run), c.params.empty() ? std::vector<uint32_t>{} : std::vector<uint32_t>{0x02});
    EXPECT_EQ(h.read32(kShellCdRetryWait), c.params.empty() ? 1u : 0u);
    EXPECT_EQ(h.read32(kShellCdErrorCount), 4u);  // failures are not counted as errors
    EXPECT_EQ(h.read_bytes(kShellCdSector, 2048), c.sector);
  }
}

// A directory record: its length (even, at least 34) and identifier.
void record(std::vector<uint8_t>& s, size_t& at, const std::string& id, uint8_t length = 0) {
  const uint8_t len = length ? length : static_cast<uint8_t>((33 + id.size() + 1) & ~1u);
  s[at] = len;
  s[at + 32] = static_cast<uint8_t>(id.size());
  for (size_t i = 0; i < id.size(); i++) s[at + 33 + i] = static_cast<uint8_t>(id[i]);
  at += len;
}

TEST(ShellRootScan, FindsEitherNameByItsLengthAndFailsOtherwise) {
  struct Case {
    const char* name;
    std::vector<std::string> ids;
    uint32_t state;
    std::vector<uint32_t> compared;  // the identifier lengths handed to the compare
  } cases[] = {
      {"boot file", {"\x00", "\x01", "PSX.EXE;1", "README.TXT;1"}, 14, {9}},
      {"configuration last", {"\x00", "\x01", "ABC.DAT;1", "XYZ", "SYSTEM.CNF;1"}, 14, {9, 12}},
      {"neither", {"\x00", "\x01", "ABCDEFGHI", "SYSTEM.CNF;2", "PSX.EXE"}, 1, {9, 12}},
      {"empty directory", {}, 1, {}},
      {"other lengths skipped", {"\x00", "PSX.EXE;1X", "PSX.EXE", "SYSTEM.CNF"}, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(cd_functions());
    set_up(h);
    std::vector<uint8_t> sector(2048, 0);
    size_t at = 0;
    for (const std::string& id : c.ids) record(sector, at, id.empty() ? std::string(1, '\0') : id);
    h.write_bytes(kShellCdSector, sector);
    h.write32(kShellCdState, 13);
    h.write32(kShellCdRetryWait, 0);
    const HwRun run = run_piece(h, kShellCdRootScan);
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(state(h), c.state);
    EXPECT_EQ(h.read32(kShellCdRetryWait), c.state == 14 ? 0u : 1u);
    std::vector<uint32_t> lengths;
    for (const auto& call : run.calls) {
      if (call.target != kA0CallVector) continue;  // the scan's own pieces
      EXPECT_EQ(call.gpr[t1], 0x18u);
      EXPECT_EQ(call.a[1], call.a[2] == 9 ? kName9 : kName12);
      EXPECT_EQ(h.read8(call.a[0] - 1), call.a[2]);  // the identifier's length byte
      lengths.push_back(call.a[2]);
    }
    EXPECT_EQ(lengths, c.compared);
    EXPECT_TRUE(commands(run).empty());
  }
}

TEST(ShellRootScan, AMatchInTheBuffersLastRecordStillCounts) {
  HwHarness h(cd_functions());
  set_up(h);
  std::vector<uint8_t> sector(2048, 0);
  size_t at = 0;
  for (int i = 0; i < 7; i++) record(sector, at, "ABCDEFGH.I", 250);  // long records up to the last 44 bytes
  record(sector, at, "ABCDEFGH.I", 254);
  record(sector, at, "PSX.EXE;1", 44);          // ends exactly at the buffer's end
  ASSERT_EQ(at, 2048u);
  h.write_bytes(kShellCdSector, sector);
  h.write32(kShellCdState, 13);
  const HwRun run = run_piece(h, kShellCdRootScan);
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(state(h), 14u);
  std::vector<uint32_t> compared;
  for (const auto& call : run.calls)
    if (call.target == kA0CallVector) compared.push_back(call.a[0]);
  EXPECT_EQ(compared, std::vector<uint32_t>{kShellCdSector + 2048 - 44 + 33});
}

TEST(ShellRootScan, RestartsEndTheSame) {
  HwHarness h(cd_functions());
  set_up(h);
  std::vector<uint8_t> sector(2048, 0);
  size_t at = 0;
  for (const char* id : {"\x01", "ABC.DAT;1", "XYZ", "SYSTEM.CNF;1"}) record(sector, at, id);
  h.write_bytes(kShellCdSector, sector);
  h.write32(kShellCdState, 13);
  // The poll routine's frame as the call's sp finds it: its common exit
  // pops it and returns through the sentinel in its ra slot.
  CPUState& c = h.cpu();
  c.gpr[s0] = c.gpr[s2] = kBase;
  for (uint32_t i = 0; i < 7; i++) h.write32(HwHarness::kStackTop + 28 + 4 * i, i == 6 ? HwHarness::kSentinel : kBase);
  const auto report = h.call_restarting(kShellCdRootScan);
  EXPECT_GT(report.restarts, 3u);
  EXPECT_TRUE(report.differences.empty()) << report.differences[0];
}

}  // namespace disc_volume_check_test
