// The card transfer's kernel hook: the first installation (the C0 table
// asked once, the three displaced words kept, the template in place, the
// cache flushed after it, the block record and the search's first word), a
// second one that only re-arms, the removal and its repeats, the compare,
// and the template against its words. The installer and the template stay
// interpreted in the game; here copies of their declarations without that
// flag run natively.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "generated/game/symbols.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_listing.h"
#include "tests/support/hw_machine.h"

namespace kernel_hook_test {

using namespace hw::regs;
using namespace game_symbols;
using bios_symbols::kB0CallVector;
using test_support::HwHarness;
using test_support::HwHarnessOptions;
using test_support::HwListing;
using test_support::HwListingCase;
using test_support::HwListingCompare;
using test_support::HwRun;

constexpr uint32_t kC0Table = 0x00001200u;
constexpr uint32_t kHandler = 0x00005000u;  // the kernel's exception handler
constexpr uint32_t kHook = kHandler + 0x70;
constexpr uint32_t kKernelWords[4] = {0x8F5A0108u, 0x00000000u, 0x8F5A0000u, 0x23BDFFF0u};
constexpr uint32_t kTemplateWords[5] = {0x3C02800Au, 0x24429094u, 0x0040F809u, 0, 0};
constexpr uint32_t kBuffer = 0x80102000u, kChecksum = 0x80102100u;

const HwListing kCompare{"generated/game/controllers/hook_compare", HW_AREA_GAME, kCardHookCompare};
const HwListing kTemplate{"generated/game/controllers/hook_template", HW_AREA_GAME, kCardHookTemplate};

std::vector<const HwFunction*> all() { return test_support::hw_part_native("game/controllers/kernel_hook"); }

HwHarnessOptions with_template() {
  HwHarnessOptions o;
  for (uint32_t i = 0; i < 5; i++) o.text_words[kCardHookTemplate + 4 * i] = kTemplateWords[i];
  return o;
}

std::vector<uint32_t> targets(const HwRun& run) {
  std::vector<uint32_t> out;
  for (const auto& c : run.calls) out.push_back(c.target);
  return out;
}

// The kernel: its C0 table's entry 6 and the words at the handler + 0x70;
// the flush records the fourth hook word it finds.
struct Kernel {
  std::unique_ptr<HwHarness> h;
  std::shared_ptr<std::vector<uint32_t>> at_flush = std::make_shared<std::vector<uint32_t>>();
  Kernel() {
    h = std::make_unique<HwHarness>(all(), with_template());
    h->write32(kC0Table + 0x18, kHandler);
    for (uint32_t i = 0; i < 4; i++) h->write32(kHook + 4 * i, kKernelWords[i]);
    h->write32(kHook + 16, 0x11111111u);
    for (uint32_t i = 0; i < 3; i++) h->write32(kCardHookDisplaced + 4 * i, 0);
    h->stub(kB0CallVector, [](CPUState& c) { c.gpr[v0] = c.gpr[t1] == 0x56 ? kC0Table : 0xDEAD0000u; });
    HwHarness* hp = h.get();
    auto seen = at_flush;
    h->stub(kA0Call44, [hp, seen](CPUState&) { seen->push_back(hp->read32(kHook + 12)); });
  }
  HwRun install() { return h->call(kCardInstallHook, {1, kBuffer, 128, kChecksum}); }
  std::vector<uint32_t> hook_words() const {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < 5; i++) out.push_back(h->read32(kHook + 4 * i));
    return out;
  }
  std::vector<uint32_t> displaced() const {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < 3; i++) out.push_back(h->read32(kCardHookDisplaced + 4 * i));
    return out;
  }
};

const std::vector<uint32_t> kHooked = {kTemplateWords[0], kTemplateWords[1], kTemplateWords[2], kTemplateWords[3],
                                       0x11111111u};
const std::vector<uint32_t> kUnhooked = {kKernelWords[0], kKernelWords[1], kKernelWords[2], kKernelWords[3],
                                         0x11111111u};

TEST(GameCardKernelHook, FirstInstallationFindsAndReplacesTheKernelWords) {
  Kernel k;
  k.h->write32(kCharSearchForward, 0x10800009u);
  const HwRun run = k.install();
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  // The compare finds the kernel's words: it leaves through its 0 routine.
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kB0CallVector, kCardHookCompare, kCardHookCompareFail, kA0Call44}));
  EXPECT_EQ(run.calls[0].gpr[t2], 0xB0u);
  EXPECT_EQ(run.calls[0].gpr[t1], 0x56u);
  EXPECT_EQ(run.calls[1].gpr[v0], kHook);  // the compare's argument is in v0
  EXPECT_EQ(k.h->read32(kCardHookLocation), kHook);
  EXPECT_EQ(k.displaced(), (std::vector<uint32_t>{kKernelWords[0], kKernelWords[1], kKernelWords[2]}));
  EXPECT_EQ(k.hook_words(), kHooked);
  EXPECT_EQ(*k.at_flush, (std::vector<uint32_t>{0u}));  // flushed after the whole template
  EXPECT_EQ(k.h->read32(kCardBlockDirection), 1u);
  EXPECT_EQ(k.h->read32(kCardBlockBuffer), kBuffer);
  EXPECT_EQ(k.h->read32(kCardBlockCount), 128u);
  EXPECT_EQ(k.h->read32(kCardBlockChecksumPtr), kChecksum);
  EXPECT_EQ(k.h->read32(kCharSearchForward), 0u);
  EXPECT_EQ(k.h->read32(kCardHookSavedRa), HwHarness::kSentinel);
}

TEST(GameCardKernelHook, SecondInstallationOnlyRearms) {
  Kernel k;
  ASSERT_TRUE(k.install().completed);
  for (uint32_t i = 0; i < 3; i++) k.h->write32(kCardHookDisplaced + 4 * i, 0xCC000000u + i);
  k.h->write32(kCharSearchForward, 0x10800009u);
  const HwRun run = k.h->call(kCardInstallHook, {0, kBuffer + 0x80, 3, kChecksum + 1});
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kCardHookCompare}));
  EXPECT_EQ(k.displaced(), (std::vector<uint32_t>{0xCC000000u, 0xCC000001u, 0xCC000002u}));
  EXPECT_EQ(k.hook_words(), kHooked);
  EXPECT_EQ(k.h->read32(kCardBlockDirection), 0u);
  EXPECT_EQ(k.h->read32(kCardBlockBuffer), kBuffer + 0x80);
  EXPECT_EQ(k.h->read32(kCardBlockCount), 3u);
  EXPECT_EQ(k.h->read32(kCardBlockChecksumPtr), kChecksum + 1);
  EXPECT_EQ(k.h->read32(kCharSearchForward), 0u);
}

TEST(GameCardKernelHook, RemovalPutsTheDisplacedWordsBack) {
  Kernel k;
  ASSERT_TRUE(k.install().completed);
  k.h->write32(kCardHookSavedRa, 0);
  const HwRun run = k.h->call(kCardRemoveHook);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kCardHookCompare, kA0Call44}));
  // The fourth kernel word keeps the template's no-op.
  EXPECT_EQ(k.hook_words(), (std::vector<uint32_t>{kKernelWords[0], kKernelWords[1], kKernelWords[2], 0u,
                                                   0x11111111u}));
  EXPECT_EQ(k.h->read32(kCardHookLocation), kHook);
  EXPECT_EQ(k.h->read32(kCardHookSavedRa), HwHarness::kSentinel);
  EXPECT_EQ(k.h->read32(kCardBlockCount), 128u);
  // Again: nothing found to undo.
  const HwRun again = k.h->call(kCardRemoveHook);
  ASSERT_TRUE(again.completed) << again.missing;
  EXPECT_EQ(targets(again), (std::vector<uint32_t>{kCardHookCompare, kCardHookCompareFail}));
  EXPECT_EQ(k.h->read32(kHook), kKernelWords[0]);
  // A later installation skips the table call and hooks the same place.
  const HwRun back = k.install();
  EXPECT_EQ(targets(back), (std::vector<uint32_t>{kCardHookCompare, kCardHookCompareFail, kA0Call44}));
  EXPECT_EQ(k.hook_words(), kHooked);
  EXPECT_EQ(k.displaced(), (std::vector<uint32_t>{kKernelWords[0], kKernelWords[1], kKernelWords[2]}));
}

TEST(GameCardKernelHook, RemovalBeforeAnyInstallationWritesOnlyItsReturnAddress) {
  Kernel k;
  const HwRun run = k.h->call(kCardRemoveHook);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_TRUE(run.calls.empty());
  EXPECT_EQ(k.hook_words(), kUnhooked);
  EXPECT_EQ(k.h->read32(kCardHookSavedRa), HwHarness::kSentinel);
  EXPECT_EQ(k.h->read32(kCardHookLocation), 0u);
}

TEST(GameCardKernelHook, CompareNeedsAllFourWords) {
  struct Case {
    const char* name;
    int differing;  // -1: none
    uint32_t result;
  } cases[] = {{"equal", -1, 1}, {"first differs", 0, 0}, {"fourth differs", 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HwHarness h(all(), with_template());
    for (uint32_t i = 0; i < 4; i++)
      h.write32(kBuffer + 4 * i, kTemplateWords[i] ^ (static_cast<int>(i) == c.differing ? 0x100u : 0u));
    h.cpu().gpr[v0] = kBuffer;
    h.cpu().gpr[ra] = HwHarness::kSentinel;
    const HwRun run = h.run_from(kCardHookCompare);
    ASSERT_TRUE(run.completed) << run.missing;
    EXPECT_EQ(run.reg(v0), c.result);
  }
}

TEST(GameCardKernelHook, CompareAsItsInstructions) {
  HwListingCompare c{kCompare, kCardHookCompare, kCardBlockHandler, all()};
  c.options = with_template();
  std::vector<HwListingCase> cases;
  for (int differing = -1; differing < 4; differing++) {
    cases.emplace_back(differing < 0 ? std::string("equal") : "word " + std::to_string(differing) + " differs", std::vector<uint32_t>{},
                       std::vector<uint32_t>{}, [differing](HwHarness& h) {
                         for (uint32_t i = 0; i < 4; i++)
                           h.write32(kBuffer + 4 * i,
                                     kTemplateWords[i] ^ (static_cast<int>(i) == differing ? 0x100u : 0u));
                         h.cpu().gpr[v0] = kBuffer;
                       });
  }
  test_support::hw_expect_listing(c, cases);
}

TEST(GameCardKernelHook, RestartsAtEveryPoint) {
  for (int hooked = 0; hooked < 2; hooked++) {
    SCOPED_TRACE(hooked);
    Kernel k;
    if (hooked) {
      ASSERT_TRUE(k.install().completed);
    }
    for (uint32_t entry : {kCardInstallHook, kCardRemoveHook}) {
      const auto report = k.h->call_restarting(entry, {1, kBuffer, 128, kChecksum});
      EXPECT_TRUE(report.differences.empty()) << report.differences[0];
    }
  }
}

// The template as its words: v0 = the handler, called with ra just after
// the template (the listing's run ends in the handler's stub).
TEST(GameCardKernelHook, TemplateAsItsWords) {
  HwListingCompare c{kTemplate, kCardHookTemplate, kCardHookCompare, all()};
  c.exact_cycles = true;
  c.setup = [](HwHarness& h) {
    h.stub(kCardBlockHandler, [](CPUState& cpu) { cpu.gpr[ra] = HwHarness::kSentinel; });
  };
  HwListingCase one("called in place");
  one.check = [](HwHarness&, const HwRun& run) {
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].target, kCardBlockHandler);
    EXPECT_EQ(run.calls[0].ra, kCardHookTemplate + 16);
  };
  test_support::hw_expect_listing(c, {one});
  // Run in place it goes on through the no-op into the compare, which
  // returns to that same ra: it would never end. Resumed after the handler
  // with the sentinel in ra and the template's own address in v0, the
  // compare answers 1.
  HwHarness h(all(), with_template());
  HwHarness* hp = &h;
  h.stub(kCardBlockHandler, [hp](CPUState&) {
    hp->cpu().gpr[v0] = kCardHookTemplate;
    hp->cpu().gpr[ra] = HwHarness::kSentinel;
    test_support::hw_resume_at(kCardHookTemplate + 16);
  });
  const HwRun run = h.call(kCardHookTemplate);
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(run.reg(v0), 1u);
  EXPECT_EQ(targets(run), (std::vector<uint32_t>{kCardBlockHandler}));  // the compare is run into, not called
  // In the game both the template and the installer run from the guest's bytes.
  std::vector<uint32_t> kept;
  for (const HwFunction* f : test_support::hw_part("game/controllers/kernel_hook"))
    if (f->flags & HW_KEEP_INTERPRETED) kept.push_back(f->entry);
  EXPECT_EQ(kept, (std::vector<uint32_t>{kCardInstallHook, kCardHookTemplate}));
}

}  // namespace kernel_hook_test
