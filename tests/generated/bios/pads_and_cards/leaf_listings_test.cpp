// The pad and card service's leaves held to their step-by-step listings: the
// delay loop, the status query and idle wait, the record tests, the frame
// checksum's setter and test and the write-back predicates, each case run
// natively and interpreted over the listing and compared.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_interrupt_state.h"
#include "tests/support/hw_listing.h"

namespace leaf_listings_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;

const HwListing kKernelLeaves{"generated/bios/pads_and_cards/card_kernel_leaves", HW_AREA_KERNEL, kSioDelay};
const HwListing kRomLeaves{"generated/bios/pads_and_cards/card_frame_leaves", HW_AREA_BIOS_ROM,
                           kCardFrameChecksumSet};

constexpr uint32_t kFrame = 0x80100000u;

// A kernel leaf compared with its listing; the kernel's pages run as code in
// the interpreted run.
struct KernelLeaf {
  KernelLeaf(uint32_t lo, uint32_t hi, const char* name) : c{kKernelLeaves, lo, hi, {hw_function(name)}} {
    c.ram = {{0x4C40u, 0x4C50u}, {0x1FFD00u, 0x1FFF00u}};
  }
  HwListingCompare c;
};

TEST(PadCardLeafListings, DelayLoop) {
  KernelLeaf k(kSioDelay, kFirstTransferHandler, "VedoDAZU_func_00002B20");
  HwInterpretedCode code(HW_AREA_KERNEL, 0x2000u, 0x4000u);
  hw_expect_listing(k.c, {{"one pass", {0}}, {"six passes", {5}}, {"a hundred passes", {99}}});
}

TEST(PadCardLeafListings, StatusQueryAndIdleWait) {
  KernelLeaf q(kCardStatusQuery, kCardWaitIdle, "VedoDAZU_func_0000350C");
  q.c.setup = [](HwHarness& h) {
    h.write8(kPortStateBytes, 0x21);
    h.write8(kPortStateBytes + 1, 0x04);
  };
  hw_expect_listing(q.c, {{"port 0", {0}}, {"port 1", {1}}});
  KernelLeaf w(kCardWaitIdle, kCardBlockPump, "VedoDAZU_func_00003524");
  w.c.setup = [](HwHarness& h) {
    h.write8(kPortStateBytes, 0x11);
    h.write8(kPortStateBytes + 1, 0x01);
  };
  hw_expect_listing(w.c, {{"timed out", {0}}, {"idle", {1}}});
}

TEST(PadCardLeafListings, RecordTests) {
  struct Case {
    uint32_t mask, status, pump;
  } const cases[] = {{0x81, 0x81, 0}, {0x81, 0x81, 1}, {0x80, 0x01, 0}, {0x01, 0x80, 0}, {0, 0xFF, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    SCOPED_TRACE(c.status);
    for (int which = 0; which < 2; which++) {
      KernelLeaf t(which ? kPadVblankTest : kCardIrqTest, which ? kPadExchangeFailure : kPadVblankTest,
                   which ? "VedoDAZU_func_0000371C" : "VedoDAZU_func_000036D8");
      t.c.setup = [c](HwHarness& h) {
        h.write32(kCardPumpActive, c.pump);
        hw_set_interrupt_mask(c.mask);
        hw_set_interrupt_status(c.status);
      };
      HwQuietInterrupts quiet;
      hw_expect_listing(t.c, {{"test", {}}});
    }
  }
}

TEST(PadCardLeafListings, FrameChecksumsAndPredicates) {
  HwListingCompare set{kRomLeaves, kCardFrameChecksumSet, kCardFrameChecksumTest,
                       {hw_function("VedoDAZU_func_1FC0039C")}};
  set.ram = {{kFrame & 0x1FFFFFFFu, (kFrame & 0x1FFFFFFFu) + 0x100u}};
  auto frame = [](uint8_t seed) {
    return [seed](HwHarness& h) {
      for (uint32_t i = 0; i < 128; i++) h.write8(kFrame + i, (i * seed + 3) & 0xFF);
    };
  };
  hw_expect_listing(set, {{"pattern 7", {kFrame}, {}, frame(7)}, {"pattern 0", {kFrame}, {}, frame(0)}});

  HwListingCompare test{kRomLeaves, kCardFrameChecksumTest, kCardChainRepair, {hw_function("VedoDAZU_func_1FC003C4")}};
  test.ram = set.ram;
  auto sealed = [](bool good) {
    return [good](HwHarness& h) {
      uint8_t x = 0;
      for (uint32_t i = 0; i < 127; i++) {
        h.write8(kFrame + i, (i * 13) & 0xFF);
        x ^= (i * 13) & 0xFF;
      }
      h.write8(kFrame + 127, good ? x : x ^ 0x80);
    };
  };
  hw_expect_listing(test, {{"good", {kFrame}, {}, sealed(true)}, {"bad", {kFrame}, {}, sealed(false)}});

  for (uint32_t entry : {kCardMarkIsLinked, kCardMarkIsFirst}) {
    HwListingCompare p{kRomLeaves, entry, entry + 12u,
                       {hw_function(entry == kCardMarkIsLinked ? "VedoDAZU_func_1FC00514" : "VedoDAZU_func_1FC00520")}};
    p.ram = set.ram;
    hw_expect_listing(p, {{"0x51", {0x51}}, {"0x52", {0x52}}, {"0", {0}}, {"0x10052", {0x10052}}});
  }
}

}  // namespace leaf_listings_test
