// The kernel call dispatchers, the default entry and the forwarder: where
// each call lands and with which registers, natively and under the
// interpreter over the kernel's listing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/generated/bios/kernel/kernel_listing.h"
#include "runtime/core/dispatch.h"
#include "tests/support/hw_harness.h"

namespace call_dispatchers_test {

using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwRun;

const char* const kNames[] = {"VedoDAZU_func_00002A80", "VedoDAZU_func_00002AA0", "VedoDAZU_func_00002AC0",
                              "VedoDAZU_func_00002AE0", "VedoDAZU_func_00002AFC", "VedoDAZU_func_00002B14"};
constexpr uint32_t kService = 0x80060000u, kReport = 0xBFC05C8Cu;

std::vector<const HwFunction*> all() {
  std::vector<const HwFunction*> out;
  for (const char* n : kNames) out.push_back(kernel_listing::registered(n));
  return out;
}

struct Arrival {
  bool completed = false;
  uint32_t target = 0, t0 = 0, t1 = 0, t2 = 0, a[3] = {}, ra = 0;
};

// What a landing place saw (the harness's stubs clobber the temporaries, so
// these are rows of their own).
Arrival g_seen;
void land(CPUState* c, uint32_t target) {
  g_seen.target = target;
  g_seen.t0 = c->gpr[8];
  g_seen.t1 = c->gpr[9];
  g_seen.t2 = c->gpr[10];
  for (int i = 0; i < 3; i++) g_seen.a[i] = c->gpr[4 + i];
  g_seen.ra = c->gpr[31];
  c->pc = c->gpr[31];
}
void land_service(CPUState* c) { land(c, kService); }
void land_report(CPUState* c) { land(c, kReport); }
void land_a0(CPUState* c) { land(c, 0xA0u); }

HwHarnessOptions options(bool interpreted) {
  HwHarnessOptions o;
  o.rom_words = kernel_listing::rom_words(0x2A80u, 0x2B20u);
  if (interpreted)
    for (const char* n : kNames) o.resolve.refuse.insert(n);
  o.extra_rows = {{psx_dispatch_bios_key(kService), land_service},
                  {psx_dispatch_bios_key(kReport), land_report},
                  {psx_dispatch_bios_key(0xA0u), land_a0}};
  return o;
}

// Enters `entry` with t1 = number and the arguments; the table slot named by
// `slot` holds `word`.
Arrival enter(bool interpreted, uint32_t entry, uint32_t number, uint32_t slot, uint32_t word) {
  HwHarness h(all(), options(interpreted));
  h.write32(slot, word);
  std::unique_ptr<kernel_listing::InterpretedKernel> code;
  if (interpreted) code = std::make_unique<kernel_listing::InterpretedKernel>();
  g_seen = Arrival{};
  h.cpu().cop0[PSX_COP0_SR] = 0;  // no interrupt in between
  h.cpu().gpr[9] = number;
  const HwRun run = h.call(entry, {0x11u, 0x22u, 0x33u});
  Arrival out = g_seen;
  out.completed = run.completed;
  return out;
}

TEST(KernelCallDispatchers, EveryRoutineIsRegisteredAndAcceptedAgainstTheListing) {
  for (const char* n : kNames) ASSERT_NE(kernel_listing::registered(n), nullptr) << n;
  HwHarnessOptions o;
  o.rom_words = kernel_listing::rom_words(0x2A80u, 0x2B20u);
  HwHarness h(all(), o);
  for (const char* n : kNames) {
    const HwVerdict& v = h.verdict(*kernel_listing::registered(n));
    EXPECT_EQ(v.status, HW_ACCEPTED) << n << ": " << v.reason;
  }
}

TEST(KernelCallDispatchers, EachTableLeadsToItsEntryAsTheListingDoes) {
  struct Case {
    const char* what;
    uint32_t entry, number, slot, word;
    uint32_t target, t0;
  } cases[] = {
      {"A0 0x00", 0x2A80u, 0x00, 0x200u, kService, kService, 0xA0u},
      {"A0 0xBF", 0x2A80u, 0xBF, 0x200u + 4 * 0xBF, kService, kService, 0xA0u},
      {"A0 0xC0 reads the kernel's first word", 0x2A80u, 0xC0, 0x500u, kService, kService, 0xA0u},
      {"A0 top bits lost", 0x2A80u, 0xC0000003u, 0x20Cu, kService, kService, 0xA0u},
      {"B0 0x00", 0x2AA0u, 0x00, 0x49CCu, kService, kService, 0xB0u},
      {"B0 0x3D", 0x2AA0u, 0x3D, 0x49CCu + 4 * 0x3D, kService, kService, 0xB0u},
      {"C0 0x0C", 0x2AC0u, 0x0C, 0x494Cu + 4 * 0x0C, kService, kService, 0xC0u},
      {"fourth 2: the exception stack word", 0x2AE0u, 2, 0x4B84u, kService, kService, 0x4B7Cu},
      {"B0 default entry", 0x2AA0u, 0x5B, 0x49CCu + 4 * 0x5B, 0x2AFCu, kReport, 0xB0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto native_run = std::make_unique<Arrival>(enter(false, c.entry, c.number, c.slot, c.word));
    const auto interp_run = std::make_unique<Arrival>(enter(true, c.entry, c.number, c.slot, c.word));
    const Arrival& native = *native_run;
    const Arrival& interp = *interp_run;
    ASSERT_TRUE(native.completed);
    ASSERT_TRUE(interp.completed);
    EXPECT_EQ(native.target, c.target);
    EXPECT_EQ(native.t0, c.t0);
    EXPECT_EQ(native.ra, HwHarness::kSentinel);  // ra untouched: the entry returns to the caller
    EXPECT_EQ(native.target, interp.target);
    EXPECT_EQ(native.t0, interp.t0);
    EXPECT_EQ(native.t1, interp.t1);
    EXPECT_EQ(native.t2, interp.t2);
    for (int i = 0; i < 3; i++) EXPECT_EQ(native.a[i], interp.a[i]) << "a" << i;
    if (c.target == kReport) {
      EXPECT_EQ(native.a[0], 0xB0u);     // the vector number
      EXPECT_EQ(native.a[1], c.number);  // the call number
      EXPECT_EQ(native.a[2], HwHarness::kSentinel);  // the caller's return address
    } else {
      EXPECT_EQ(native.a[0], 0x11u);
      EXPECT_EQ(native.t2, kService);
    }
  }
}

TEST(KernelCallDispatchers, TheForwarderMakesA0Call3F) {
  HwHarness h(all(), options(false));
  g_seen = Arrival{};
  const HwRun run = h.call(0x2B14u, {0xBFC01234u, 7});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(g_seen.target, 0xA0u);
  EXPECT_EQ(g_seen.t1, 0x3Fu);
  EXPECT_EQ(g_seen.t2, 0xA0u);
  EXPECT_EQ(g_seen.a[0], 0xBFC01234u);
  EXPECT_EQ(g_seen.a[1], 7u);
  EXPECT_EQ(g_seen.ra, HwHarness::kSentinel);
}

}  // namespace call_dispatchers_test
