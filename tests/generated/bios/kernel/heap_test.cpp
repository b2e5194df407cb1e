// The kernel heaps: initialise, allocate (best fit, early stop, split, the
// need's wrap), free (order and merges), the wrappers and the zeroed array
// allocation; resize in place and by moving; restarts of the walks.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "generated/bios/symbols.h"
#include "tests/support/hw_harness.h"

namespace heap_test {

using namespace bios_symbols;
using namespace hw::regs;
using test_support::HwHarness;
using test_support::HwRun;

constexpr uint32_t kHead0 = 0x6544u, kHead1 = 0x6540u, kEnd = kHeapListEnd;
constexpr uint32_t kArea = 0x80100000u;

struct Heap {
  Heap() : h(test_support::hw_part("bios/kernel/heap")) {}
  // A free list of (address, size) blocks in the given order.
  void list(uint32_t head, const std::vector<std::pair<uint32_t, uint32_t>>& blocks) {
    h.write32(head, blocks.empty() ? kEnd : blocks[0].first);
    for (size_t i = 0; i < blocks.size(); i++) {
      h.write32(blocks[i].first, i + 1 < blocks.size() ? blocks[i + 1].first : kEnd);
      h.write32(blocks[i].first + 4, blocks[i].second);
    }
  }
  std::vector<std::pair<uint32_t, uint32_t>> blocks(uint32_t head) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t b = h.read32(head); b != kEnd && b != 0 && out.size() < 32; b = h.read32(b))
      out.push_back({b, h.read32(b + 4)});
    return out;
  }
  HwHarness h;
};

using Blocks = std::vector<std::pair<uint32_t, uint32_t>>;

TEST(KernelHeap, InitialiseMakesOneAlignedBlock) {
  for (uint32_t entry : {kHeap0Init, kHeap1Init}) {
    Heap hp;
    const HwRun run = hp.h.call(entry, {kArea + 0x1003u, 0x1000u});
    ASSERT_TRUE(run.completed);
    EXPECT_EQ(run.reg(v0), kEnd);
    EXPECT_EQ(hp.blocks(entry == kHeap0Init ? kHead0 : kHead1), (Blocks{{kArea + 0x1008u, 0xFF8u}}));
  }
}

TEST(KernelHeap, AllocateTakesTheBestFitAndSplits) {
  const uint32_t b0 = kArea, b1 = kArea + 0x100u, b2 = kArea + 0x200u, b3 = kArea + 0x300u;
  struct Case {
    const char* what;
    Blocks free;
    uint32_t size, heap;
    uint32_t result;
    Blocks after;
  } cases[] = {
      {"size 0: the header only", {{b0, 64}}, 0, 0, b0 + 8, {{b0 + 8, 56}}},
      {"size 1 takes 16", {{b0, 64}}, 1, 0, b0 + 8, {{b0 + 16, 48}}},
      {"size 8 takes 16", {{b0, 64}}, 8, 1, b0 + 8, {{b0 + 16, 48}}},
      {"the first exact fit stops the walk", {{b0, 64}, {b1, 32}, {b2, 32}}, 24, 0, b1 + 8, {{b0, 64}, {b2, 32}}},
      {"the smallest that fits", {{b0, 64}, {b1, 48}, {b2, 40}, {b3, 56}}, 20, 0, b2 + 8,
       {{b0, 64}, {b1, 48}, {b2 + 32, 8}, {b3, 56}}},
      {"the first of equal sizes", {{b0, 48}, {b1, 48}}, 16, 0, b0 + 8, {{b0 + 24, 24}, {b1, 48}}},
      {"exact fit of the first block", {{b0, 32}, {b1, 64}}, 24, 1, b0 + 8, {{b1, 64}}},
      {"nothing large enough", {{b0, 32}, {b1, 16}}, 100, 0, 0, {{b0, 32}, {b1, 16}}},
      {"need wraps to 0", {{b0, 64}}, 0xFFFFFFF1u, 0, 0, {{b0, 64}}},
      {"need wraps to 8", {{b0, 64}}, 0xFFFFFFF9u, 0, b0 + 8, {{b0 + 8, 56}}},
      {"an empty heap", {}, 8, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Heap hp;
    const uint32_t head = c.heap ? kHead1 : kHead0;
    hp.list(head, c.free);
    hp.list(c.heap ? kHead0 : kHead1, {{kArea + 0x8000u, 0x100u}});  // the other heap stays as it is
    const HwRun run = hp.h.call(kHeapAllocate, {c.size, c.heap});
    ASSERT_TRUE(run.completed);
    EXPECT_TRUE(run.kept.empty());
    EXPECT_EQ(run.reg(v0), c.result);
    EXPECT_EQ(hp.blocks(head), c.after);
    if (c.result) {
      EXPECT_EQ(hp.h.read32(c.result - 4), (c.size + 15u) & ~7u);
    }
    EXPECT_EQ(hp.blocks(c.heap ? kHead0 : kHead1), (Blocks{{kArea + 0x8000u, 0x100u}}));
  }
}

TEST(KernelHeap, FreeInsertsInOrderAndMerges) {
  const uint32_t b0 = kArea, b1 = kArea + 0x100u, b2 = kArea + 0x200u;
  struct Case {
    const char* what;
    Blocks free;
    uint32_t block, size;
    Blocks after;
  } cases[] = {
      {"into an empty list", {}, b1, 32, {{b1, 32}}},
      {"below the first, apart", {{b2, 32}}, b1, 32, {{b1, 32}, {b2, 32}}},
      {"below the first, touching", {{b1 + 32, 32}}, b1, 32, {{b1, 64}}},
      {"between, apart", {{b0, 32}, {b2, 32}}, b1, 32, {{b0, 32}, {b1, 32}, {b2, 32}}},
      {"between, touching both", {{b1 - 32, 32}, {b1 + 16, 48}}, b1, 16, {{b1 - 32, 96}}},
      {"between, touching the predecessor", {{b1 - 32, 32}, {b2, 16}}, b1, 16, {{b1 - 32, 48}, {b2, 16}}},
      {"between, touching the successor", {{b0, 16}, {b1 + 16, 16}}, b1, 16, {{b0, 16}, {b1, 32}}},
      {"past the last, apart", {{b0, 32}}, b1, 32, {{b0, 32}, {b1, 32}}},
      {"past the last, touching", {{b1 - 64, 64}}, b1, 32, {{b1 - 64, 96}}},
  };
  for (uint32_t heap : {0u, 1u})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", heap " << heap);
      Heap hp;
      const uint32_t head = heap ? kHead1 : kHead0;
      hp.list(head, c.free);
      hp.h.write32(c.block + 4, c.size);
      const HwRun run = hp.h.call(kHeapFree, {c.block + 8, heap});
      ASSERT_TRUE(run.completed);
      EXPECT_EQ(hp.blocks(head), c.after);
    }
}

TEST(KernelHeap, FreeOfNullOrIntoAnUninitialisedHeapDoesNothing) {
  Heap hp;
  hp.h.write32(kHead0, 0);
  hp.h.write32(kArea + 4, 32);
  ASSERT_TRUE(hp.h.call(kHeapFree, {kArea + 8, 0}).completed);
  EXPECT_EQ(hp.h.read32(kHead0), 0u);
  hp.list(kHead0, {{kArea + 0x100u, 32}});
  ASSERT_TRUE(hp.h.call(kHeapFree, {0, 0}).completed);
  EXPECT_EQ(hp.blocks(kHead0), (Blocks{{kArea + 0x100u, 32}}));
}

TEST(KernelHeap, AllocateAndFreeRestartsEndTheSame) {
  Heap hp;
  hp.list(kHead1, {{kArea, 64}, {kArea + 0x100u, 48}, {kArea + 0x200u, 40}, {kArea + 0x300u, 56}});
  auto rep = hp.h.call_restarting(kHeapAllocate, {20, 1});
  EXPECT_GT(rep.restarts, 10u);
  for (const std::string& d : rep.differences) ADD_FAILURE() << d;
  hp.h.write32(kArea + 0x180u + 4, 0x40u);
  rep = hp.h.call_restarting(kHeapFree, {kArea + 0x188u, 1});
  EXPECT_GT(rep.restarts, 5u);
  for (const std::string& d : rep.differences) ADD_FAILURE() << d;
}

TEST(KernelHeap, ResizeInPlaceOrByMoving) {
  const uint32_t b0 = kArea, blk = kArea + 0x100u, far = kArea + 0x200u;
  struct Case {
    const char* what;
    Blocks free;
    uint32_t payload, old_size, size;
    uint32_t result;
    Blocks after;
    uint32_t result_size;  // the size word of the result's block
  } cases[] = {
      {"the same need", {{b0, 32}}, blk + 8, 32, 24, blk + 8, {{b0, 32}}, 32},
      {"a null payload allocates", {{b0, 64}}, 0, 0, 8, b0 + 8, {{b0 + 16, 48}}, 16},
      {"size 0 frees", {}, blk + 8, 32, 0, 0, {{blk, 32}}, 0},
      {"shrink with no free block", {}, blk + 8, 64, 8, blk + 8, {{blk + 16, 48}}, 16},
      {"shrink below the first, touching", {{blk + 64, 32}}, blk + 8, 64, 8, blk + 8, {{blk + 16, 80}}, 16},
      {"shrink below the first, apart", {{far, 32}}, blk + 8, 64, 8, blk + 8, {{blk + 16, 48}, {far, 32}}, 16},
      {"shrink above, touching", {{b0, 32}, {blk + 64, 32}}, blk + 8, 64, 8, blk + 8, {{b0, 32}, {blk + 16, 80}}, 16},
      {"shrink past the last", {{b0, 32}}, blk + 8, 64, 8, blk + 8, {{b0, 32}, {blk + 16, 48}}, 16},
      {"shrink above, apart", {{b0, 32}, {far, 32}}, blk + 8, 64, 8, blk + 8, {{b0, 32}, {blk + 16, 48}, {far, 32}}, 16},
      {"grow below the first, part of it", {{blk + 32, 64}}, blk + 8, 32, 40, blk + 8, {{blk + 48, 48}}, 48},
      {"grow below the first, all of it", {{blk + 32, 16}}, blk + 8, 32, 40, blk + 8, {}, 48},
      {"grow above, part of the next", {{b0, 32}, {blk + 32, 64}}, blk + 8, 32, 40, blk + 8, {{b0, 32}, {blk + 48, 48}}, 48},
      {"grow above, all of the next", {{b0, 32}, {blk + 32, 16}, {far, 32}}, blk + 8, 32, 40, blk + 8,
       {{b0, 32}, {far, 32}}, 48},
      {"grow with no free block fails", {}, blk + 8, 32, 40, 0, {}, 32},
      {"a move that finds no room fails", {{b0, 32}}, blk + 8, 32, 40, 0, {{b0, 32}}, 32},
      {"a move below the first", {{far, 128}}, blk + 8, 32, 56, far + 8, {{blk, 32}, {far + 64, 64}}, 64},
      {"a move above", {{b0, 32}, {blk + 0x40u, 16}, {far, 128}}, blk + 8, 32, 56, far + 8,
       {{b0, 32}, {blk, 32}, {blk + 0x40u, 16}, {far + 64, 64}}, 64},
  };
  for (uint32_t heap : {0u, 1u})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", heap " << heap);
      Heap hp;
      const uint32_t head = heap ? kHead1 : kHead0;
      hp.list(head, c.free);
      hp.list(heap ? kHead0 : kHead1, {{kArea + 0x8000u, 0x100u}});
      if (c.payload) {
        hp.h.write32(c.payload - 4, c.old_size);
        for (uint32_t i = 0; i + 8 < c.old_size; i += 4) hp.h.write32(c.payload + i, 0xC0DE0000u + i);
      }
      const HwRun run = hp.h.call(kHeapResize, {c.payload, c.size, heap});
      ASSERT_TRUE(run.completed);
      EXPECT_TRUE(run.kept.empty()) << run.kept[0];
      EXPECT_EQ(run.reg(sp), HwHarness::kStackTop);
      EXPECT_EQ(run.reg(v0), c.result);
      EXPECT_EQ(hp.blocks(head), c.after);
      EXPECT_EQ(hp.blocks(heap ? kHead0 : kHead1), (Blocks{{kArea + 0x8000u, 0x100u}}));
      if (c.result) {
        EXPECT_EQ(hp.h.read32(c.result - 4), c.result_size);
        if (c.payload && c.result != c.payload) {  // moved: the old payload's words come along
          for (uint32_t i = 0; i + 8 < c.old_size; i += 4) EXPECT_EQ(hp.h.read32(c.result + i), 0xC0DE0000u + i) << i;
        }
      } else if (c.payload && c.size) {
        EXPECT_EQ(hp.h.read32(c.payload - 4), c.old_size);  // a failed move leaves the old block
      }
    }
}

TEST(KernelHeap, ResizeRestartsEndTheSame) {
  struct Case {
    const char* what;
    Blocks free;
    uint32_t size;
    unsigned min_restarts;
  } cases[] = {
      {"grow into the next block after a walk", {{kArea, 32}, {kArea + 0x120u, 64}}, 40, 10},
      {"move and copy", {{kArea, 32}, {kArea + 0x200u, 128}}, 56, 20},
      {"shrink after a walk", {{kArea, 32}, {kArea + 0x140u, 32}}, 8, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Heap hp;
    hp.list(kHead1, c.free);
    hp.h.write32(kArea + 0x104u, c.size == 8 ? 64u : 32u);
    for (uint32_t i = 0; i < 24; i += 4) hp.h.write32(kArea + 0x108u + i, 0xC0DE0000u + i);
    const auto rep = hp.h.call_restarting(kHeapResize, {kArea + 0x108u, c.size, 1});
    EXPECT_GE(rep.restarts, c.min_restarts);
    for (const std::string& d : rep.differences) ADD_FAILURE() << d;
  }
}

TEST(KernelHeap, TheWrappersFixTheHeap) {
  Heap hp;
  hp.list(kHead0, {{kArea, 64}});
  hp.list(kHead1, {{kArea + 0x1000u, 64}});
  EXPECT_EQ(hp.h.call(kHeap0Allocate, {8}).reg(v0), kArea + 8);
  EXPECT_EQ(hp.h.call(kHeap1Allocate, {8}).reg(v0), kArea + 0x1008u);
  ASSERT_TRUE(hp.h.call(kHeap0Free, {kArea + 8}).completed);
  ASSERT_TRUE(hp.h.call(kHeap1Free, {kArea + 0x1008u}).completed);
  EXPECT_EQ(hp.blocks(kHead0), (Blocks{{kArea, 64}}));
  EXPECT_EQ(hp.blocks(kHead1), (Blocks{{kArea + 0x1000u, 64}}));
  // Resize of a null payload allocates from the wrapper's heap.
  EXPECT_EQ(hp.h.call(kHeap0Resize, {0, 8}).reg(v0), kArea + 8);
  EXPECT_EQ(hp.h.call(kHeap1Resize, {0, 8}).reg(v0), kArea + 0x1008u);
  EXPECT_EQ(hp.blocks(kHead0), (Blocks{{kArea + 16, 48}}));
  EXPECT_EQ(hp.blocks(kHead1), (Blocks{{kArea + 0x1010u, 48}}));
}

TEST(KernelHeap, TheZeroedArrayAllocationAsksHeapZeroAndHandsOnToA0Call2B) {
  Heap hp;
  hp.h.stub(kHeap0Allocate, kArea + 8);
  hp.h.stub(kA0CallVector, 0x77u);
  const HwRun run = hp.h.call(kZeroedArrayAllocate, {3, 5});
  ASSERT_TRUE(run.completed);
  EXPECT_TRUE(run.kept.empty()) << run.kept[0];
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].a[0], 15u);
  EXPECT_EQ(run.calls[1].target, kA0CallVector);
  EXPECT_EQ(run.calls[1].a[0], kArea + 8);
  EXPECT_EQ(run.calls[1].a[1], 0u);
  EXPECT_EQ(run.calls[1].a[2], 15u);
  EXPECT_EQ(run.calls[1].ra, HwHarness::kSentinel);
  EXPECT_EQ(run.calls[1].sp, HwHarness::kStackTop);
  EXPECT_EQ(run.reg(v0), 0x77u);
}

}  // namespace heap_test
