// The interrupt handler chain's enqueue and dequeue: the slot lists they
// build and take apart, enqueue compared with the interpreter running the
// kernel's listing, and dequeue's restarts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/generated/bios/kernel/kernel_listing.h"
#include "tests/support/hw_harness.h"
#include "tests/support/hw_listing.h"

namespace interrupt_chain_test {

using namespace bios_symbols;
using namespace hw::regs;
using namespace test_support;

constexpr uint32_t kTable = 0x9000u;  // the chain table the tests' boot made
constexpr uint32_t kNodes = 0x80120000u;

uint32_t node(int i) { return kNodes + 16u * static_cast<uint32_t>(i); }

std::vector<const HwFunction*> chain() { return hw_part("bios/kernel/interrupt_chain"); }

// The table named by the directory, empty, and eight nodes with a mark in
// their link words.
void lay_out(HwHarness& h) {
  h.write32(kKernelTableDirectory, kTable);
  h.write32(kKernelTableDirectory + 4, 32);
  for (uint32_t a = kTable; a < kTable + 48; a += 4) h.write32(a, 0);
  for (int i = 0; i < 8; i++) h.write32(node(i), 0xBAD0000u + static_cast<uint32_t>(i));
}

// The slot's nodes from its first, as the walk would see them.
std::vector<uint32_t> slot(const HwHarness& h, uint32_t p) {
  std::vector<uint32_t> out;
  for (uint32_t n = h.read32(kTable + 8 * p); n != 0 && out.size() < 16; n = h.read32(n)) out.push_back(n);
  return out;
}

struct Chain {
  Chain() : h(chain()) { lay_out(h); }
  HwHarness h;
};

// Enqueue links at the head, so a slot is walked last-enqueued first; the
// interpreter running the kernel's listing ends with the same memory and
// registers.
TEST(KernelInterruptChain, EnqueueLinksAtTheHeadAsTheListingDoes) {
  HwListingCompare c{kernel_listing::kKernel, kChainEnqueue, kChainDequeue, chain()};
  c.setup = lay_out;
  HwListingCase empty{"into an empty slot", {1, node(0)}};
  empty.check = [](HwHarness& h, const HwRun& run) {
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), 0u);
    EXPECT_EQ(run.reg(a0), 8u);         // a0 = priority x 8
    EXPECT_EQ(h.read32(node(0)), 0u);  // the only node ends the list
    EXPECT_EQ(slot(h, 1), (std::vector<uint32_t>{node(0)}));
  };
  HwListingCase onto{"onto a node", {1, node(1)}, {}, [](HwHarness& h) {
                       h.write32(node(0), 0);
                       h.write32(kTable + 8, node(0));
                     }};
  onto.check = [](HwHarness& h, const HwRun& run) {
    EXPECT_EQ(run.reg(v1), node(0));  // v1 = the old first node
    EXPECT_EQ(slot(h, 1), (std::vector<uint32_t>{node(1), node(0)}));
  };
  HwListingCase first{"priority 0", {0, node(2)}, {}, [](HwHarness& h) {
                        h.write32(node(0), 0);
                        h.write32(node(1), node(0));
                        h.write32(kTable + 8, node(1));
                      }};
  first.check = [](HwHarness& h, const HwRun&) {
    EXPECT_EQ(slot(h, 1), (std::vector<uint32_t>{node(1), node(0)}));
    EXPECT_EQ(slot(h, 0), (std::vector<uint32_t>{node(2)}));
    EXPECT_EQ(h.read32(kTable + 12), 0u);  // slot word 1 untouched
  };
  // A priority past the table addresses the words after it.
  HwListingCase past{"priority 4", {4, node(3)}};
  past.check = [](HwHarness& h, const HwRun&) { EXPECT_EQ(h.read32(kTable + 32), node(3)); };
  hw_expect_listing(c, {empty, onto, first, past});
}

TEST(KernelInterruptChain, DequeueUnlinksTheNodeWhereverItIs) {
  struct Case {
    std::vector<int> linked;  // the slot's nodes, first first
    int removed;              // -1: a node not in the slot
    uint32_t result_node;     // 1: the node comes back
    std::vector<int> after;
  } cases[] = {
      {{}, 0, 0, {}},                         // empty slot
      {{0}, 0, 1, {}},                        // the only node
      {{0}, 1, 0, {0}},                       // the only node is another
      {{0, 1, 2}, 0, 1, {1, 2}},              // the first
      {{0, 1, 2}, 1, 1, {0, 2}},              // a middle one
      {{0, 1, 2}, 2, 1, {0, 1}},              // the last
      {{0, 1, 2}, 5, 0, {0, 1, 2}},           // not linked
      {{0, 1, 2, 3, 4}, 4, 1, {0, 1, 2, 3}},  // the last of a longer list
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.linked.size() << " linked, removing " << k.removed);
    Chain c;
    uint32_t head = 0;
    for (size_t i = k.linked.size(); i-- > 0;) {
      c.h.write32(node(k.linked[i]), head);
      head = node(k.linked[i]);
    }
    c.h.write32(kTable + 16, head);  // slot 2
    const uint32_t link_before = c.h.read32(node(k.removed));
    const HwRun run = c.h.call(kChainDequeue, {2, node(k.removed)});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), k.result_node ? node(k.removed) : 0u);
    std::vector<uint32_t> want;
    for (int i : k.after) want.push_back(node(i));
    EXPECT_EQ(slot(c.h, 2), want);
    EXPECT_EQ(c.h.read32(node(k.removed)), link_before);  // the removed node keeps its link
  }
}

// A null node is never found: the list and guest address 0 stay as they were.
TEST(KernelInterruptChain, DequeueOfANullNodeChangesNothing) {
  Chain c;
  c.h.write32(node(1), 0);
  c.h.write32(node(0), node(1));
  c.h.write32(kTable, node(0));
  c.h.write32(0, 0x12345678u);
  const HwRun run = c.h.call(kChainDequeue, {0, 0});
  ASSERT_TRUE(run.completed);
  EXPECT_EQ(run.reg(v0), 0u);
  EXPECT_EQ(c.h.read32(node(1)), 0u);
  EXPECT_EQ(slot(c.h, 0), (std::vector<uint32_t>{node(0), node(1)}));
}

TEST(KernelInterruptChain, DequeueRestartsEndTheSame) {
  Chain c;
  c.h.write32(node(3), 0);
  c.h.write32(node(2), node(3));
  c.h.write32(node(1), node(2));
  c.h.write32(node(0), node(1));
  c.h.write32(kTable + 24, node(0));
  for (uint32_t target : {node(3), node(6)}) {
    const auto rep = c.h.call_restarting(kChainDequeue, {3, target});
    EXPECT_GT(rep.restarts, 4u);
    for (const std::string& d : rep.differences) ADD_FAILURE() << d;
  }
}

}  // namespace interrupt_chain_test
