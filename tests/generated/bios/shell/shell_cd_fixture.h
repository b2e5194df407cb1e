#pragma once
// The shell's CD-ROM pieces on the harness: the poll routine with all its
// pieces and the sector tests, the jump tables and the two file names the
// image's data would hold, kernel call A0 0x18 as a string compare, and the
// poll routine's frame for a piece entered on its own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace shell_cd_fixture {

using namespace hw::regs;
using namespace bios_symbols;
using test_support::HwHarness;
using test_support::HwRun;

inline constexpr uint32_t kCauseTable = 0x800435B4u, kStateTableA = 0x800435C8u, kStateTableB = 0x800435FCu;
inline constexpr uint32_t kName9 = 0x800434E8u, kName12 = 0x800434F4u;
inline constexpr uint32_t kBase = 0x80040000u;
inline constexpr uint32_t kFrameSize = 56;

inline std::vector<const HwFunction*> cd_functions() {
  std::vector<const HwFunction*> f = test_support::hw_part("bios/shell/cd_drive_access");
  for (const HwFunction* g : test_support::hw_part("bios/shell/disc_volume_check")) f.push_back(g);
  return f;
}

// The tables are the image's data; these are the test's own: the second
// reply (cause 2) pops its status byte and moves the sequence on, the first
// reply (cause 3) is handled by state, cause 5 is the error step.
inline void write_tables(HwHarness& h) {
  const uint32_t cause[5] = {kShellCdDataReady, kShellCdDispatchA, kShellCdDispatchB, kShellCdPollExit,
                             kShellCdErrorStep};
  const uint32_t a[13] = {kShellCdStep2,     kShellCdStep3,    kShellCdPollExit, kShellCdStep5,
                          kShellCdPollExit,  kShellCdPollExit, kShellCdPollExit, kShellCdPollExit,
                          kShellCdVolumeCheck, kShellCdPollExit, kShellCdPollExit, kShellCdPollExit,
                          kShellCdRootScan};
  const uint32_t b[10] = {kShellCdStepPop, kShellCdStepPop, kShellCdStep4,   kShellCdStepPop, kShellCdStep6,
                          kShellCdStep7,   kShellCdStepPop, kShellCdStepPop, kShellCdStepPop, kShellCdStep11};
  for (uint32_t i = 0; i < 5; i++) h.write32(kCauseTable + 4 * i, cause[i]);
  for (uint32_t i = 0; i < 13; i++) h.write32(kStateTableA + 4 * i, a[i]);
  for (uint32_t i = 0; i < 10; i++) h.write32(kStateTableB + 4 * i, b[i]);
}

// A0 call 0x18 as the kernel's bounded compare: v0 = 0 when the two strings
// agree over a2 characters (up to a zero in both).
inline void stub_compare(HwHarness& h) {
  h.stub(kA0CallVector, [](CPUState& c) {
    uint32_t result = 0;
    for (uint32_t i = 0; i < c.gpr[a2]; i++) {
      const uint32_t x = c.read_byte(c.gpr[a0] + i), y = c.read_byte(c.gpr[a1] + i);
      if (x != y) {
        result = x < y ? 0xFFFFFFFFu : 1u;
        break;
      }
      if (x == 0) break;
    }
    c.gpr[v0] = result;
  });
}

inline void set_up(HwHarness& h, const std::string& name9 = "PSX.EXE;1", const std::string& name12 = "SYSTEM.CNF;1") {
  write_tables(h);
  h.write_string(kName9, name9);
  h.write_string(kName12, name12);
  stub_compare(h);
}

// Runs a piece of the poll routine as though the poll routine had jumped to
// it: its frame at sp (ra = the sentinel), s0 = s2 = 0x80040000. It leaves
// through the common exit, which pops the frame.
inline HwRun run_piece(HwHarness& h, uint32_t entry) {
  CPUState& c = h.cpu();
  c.gpr[sp] = HwHarness::kStackTop - kFrameSize;
  c.gpr[s0] = c.gpr[s2] = kBase;
  const uint32_t slots[7][2] = {{s0, 28}, {s1, 32}, {s2, 36}, {s3, 40}, {s4, 44}, {s5, 48}, {ra, 52}};
  for (const auto& s : slots) h.write32(c.gpr[sp] + s[1], s[0] == ra ? HwHarness::kSentinel : c.gpr[s[0]]);
  return h.run_from(entry);
}

inline uint32_t state(const HwHarness& h) { return h.read32(kShellCdState); }

// The command bytes a run wrote to the command register, in order.
inline std::vector<uint32_t> commands(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& w : run.io_writes)
    if ((w.addr & 0x1FFFFFFFu) == 0x1F801801u && w.width == 1) out.push_back(w.value & 0xFFu);
  return out;
}
// The parameter bytes.
inline std::vector<uint32_t> parameters(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& w : run.io_writes)
    if ((w.addr & 0x1FFFFFFFu) == 0x1F801802u && w.width == 1) out.push_back(w.value & 0xFFu);
  return out;
}

}  // namespace shell_cd_fixture
