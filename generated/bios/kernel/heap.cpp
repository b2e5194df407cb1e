// The kernel's two heaps: free lists in ascending address order (heads at
// RAM 0x6544 for heap argument 0 and 0x6540 for any other, ended by the
// marker 0x6538), blocks of an 8-byte header (next free block, size with the
// header) and their payload. Allocation is best fit with an early stop on an
// exact fit; freeing re-inserts in address order and merges with touching
// neighbours; resizing works in place where the free block behind allows
// and otherwise moves the data. With them the per-heap wrappers, the
// initialisers and the zeroed array allocation.
//
// Timing basis: the blocks between the resume points the documentation
// names, one cycle per instruction, loads and the multiply timed by their
// helpers.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_kernel_heap)

namespace {
constexpr uint32_t kHead0 = 0x6544u, kHead1 = 0x6540u;  // the heads of heap 0 and of any other heap
constexpr uint32_t kEnd = kHeapListEnd;                  // the lists' end marker: only ever compared
constexpr hw::Frame kResizeFrame{32, {{ra, 28}}};
constexpr hw::Frame kArrayFrame{24, {{s0, 16}, {ra, 20}}};
}  // namespace

// Allocate: a0 size, a1 heap; v0 = payload or 0. a0 becomes the need, a
// multiple of 8 with the header, modulo 2^32.
HW_BIOS_KERNEL(00002088, kHeapFree, HW_LEAF,
               hw_label(0x2090u), hw_label(0x209Cu), hw_label(0x20BCu), hw_label(0x20C4u), hw_label(0x20CCu),
               hw_label(0x20D4u), hw_label(0x20E4u), hw_label(0x20ECu), hw_label(0x20F4u), hw_label(0x20F8u),
               hw_label(0x2100u), hw_label(0x2108u), hw_label(0x2114u), hw_label(0x2128u), hw_label(0x2130u),
               hw_label(0x2144u), hw_label(0x2148u), hw_label(0x215Cu), hw_label(0x2164u), hw_label(0x2170u),
               hw_label(0x2178u), hw_label(0x218Cu), hw_label(0x2194u), hw_label(0x219Cu), hw_label(0x21A8u))
HW_BODY(VedoDAZU_func_00002088) {
  HW_BEGIN(VedoDAZU_func_00002088);
  hw_cycles(ctx, 2);  // est: the heap test and its delay slot
  if (r[a1] != 0) HW_GOTO_AT(0x2108u);
  HW_LABEL_AT(0x2090u);  // heap 0
  r[v1] = hw_lw(ctx, kHead0, v1);
  r[v0] = 0xFFFFFFF8u;
  hw_cycles(ctx, 2);  // est: the head's address and -8
  HW_LABEL_AT(0x209Cu);
  r[a0] = (r[a0] + 15u) & r[v0];
  r[t1] = 0;
  r[t0] = 0;  // the size of the block examined last
  r[a2] = 0;  // the best block's predecessor
  r[v0] = 0;  // the best block
  r[a3] = 0;  // the current block's predecessor
  r[t1] = kEnd;
  hw_cycles(ctx, 8);  // est: the need (add, and) and the six clears and sets
  HW_LABEL_AT(0x20BCu);  // an exact fit seen ends the walk
  hw_cycles(ctx, 2);  // est: the exact-fit test and its delay slot
  if (r[a0] == r[t0]) HW_GOTO_AT(0x20CCu);
  HW_LABEL_AT(0x20C4u);  // so does the end marker
  hw_cycles(ctx, 2);  // est: the end-marker test and its delay slot
  if (r[t1] != r[v1]) HW_GOTO_AT(0x2114u);
  HW_LABEL_AT(0x20CCu);  // after the walk
  hw_cycles(ctx, 2);  // est: the test of a best block and its delay slot
  if (r[v0] == 0) HW_GOTO_AT(0x2100u);
  HW_LABEL_AT(0x20D4u);
  r[a3] = hw_lw(ctx, r[v0] + 4, a3);
  r[t0] = hw_lw(ctx, r[v0], t0);
  hw_cycles(ctx, 2);  // est: the size compare and its delay slot
  if (r[a3] != r[a0]) HW_GOTO_AT(0x2178u);
  HW_LABEL_AT(0x20E4u);  // an exact fit leaves the list
  hw_cycles(ctx, 2);  // est: the predecessor test and its delay slot
  if (r[a2] != 0) HW_GOTO_AT(0x2170u);
  HW_LABEL_AT(0x20ECu);
  hw_cycles(ctx, 2);  // est: the heap test and its delay slot
  if (r[a1] != 0) HW_GOTO_AT(0x2164u);
  HW_LABEL_AT(0x20F4u);
  hw_sw(ctx, kHead0, r[t0]);
  hw_cycles(ctx, 1);  // est: the head's store
  HW_LABEL_AT(0x20F8u);  // the block handed out
  hw_sw(ctx, r[v0] + 4, r[a0]);
  r[v0] += 8u;
  hw_cycles(ctx, 2);  // est: the size's store and the payload's address
  HW_LABEL_AT(0x2100u);
  hw_cycles(ctx, 2);  // jr ra / nop
  HW_RETURN();

  HW_LABEL_AT(0x2108u);  // heap 1
  r[v1] = hw_lw(ctx, kHead1, v1);
  r[v0] = 0xFFFFFFF8u;
  hw_cycles(ctx, 2);  // est: the head's address and -8
  HW_GOTO_AT(0x209Cu);
  HW_LABEL_AT(0x2114u);  // too small?
  r[t0] = hw_lw(ctx, r[v1] + 4, t0);
  r[t2] = r[t0] < r[a0] ? 1u : 0u;
  hw_cycles(ctx, 4);  // est: the compare, the load's delay, the branch and its slot
  if (r[t2] != 0) HW_GOTO_AT(0x2144u);
  HW_LABEL_AT(0x2128u);  // the first that fits is taken
  hw_cycles(ctx, 2);  // est: the test of a best block and its delay slot
  if (r[v0] == 0) HW_GOTO_AT(0x215Cu);
  HW_LABEL_AT(0x2130u);  // a strictly smaller one replaces the best
  r[t2] = hw_lw(ctx, r[v0] + 4, t2);
  r[t2] = r[t0] < r[t2] ? 1u : 0u;
  hw_cycles(ctx, 4);  // est: the compare, the load's delay, the branch and its slot
  if (r[t2] != 0) HW_GOTO_AT(0x215Cu);
  HW_LABEL_AT(0x2144u);
  r[a3] = r[a2];
  hw_cycles(ctx, 1);  // est: the predecessor's move
  HW_LABEL_AT(0x2148u);  // on to the next block
  r[a2] = r[a3];
  r[a3] = r[v1];
  r[v1] = hw_lw(ctx, r[v1], v1);
  hw_cycles(ctx, 4);  // est: two moves, the branch back and its slot
  HW_GOTO_AT(0x20BCu);
  HW_LABEL_AT(0x215Cu);  // take it
  r[v0] = r[v1];
  hw_cycles(ctx, 2);  // est: the take and the branch back
  HW_GOTO_AT(0x2148u);
  HW_LABEL_AT(0x2164u);
  hw_sw(ctx, kHead1, r[t0]);
  hw_cycles(ctx, 3);  // est: the head's address, the branch and its slot
  HW_GOTO_AT(0x20F8u);
  HW_LABEL_AT(0x2170u);
  hw_sw(ctx, r[a2], r[t0]);
  hw_cycles(ctx, 2);  // est: the branch and the store in its delay slot
  HW_GOTO_AT(0x20F8u);
  HW_LABEL_AT(0x2178u);  // split; the rest stays in the list at the block's place
  r[v1] = r[a0] + r[v0];
  r[a3] -= r[a0];
  hw_sw(ctx, r[v1], r[t0]);
  hw_sw(ctx, r[v1] + 4, r[a3]);
  hw_cycles(ctx, 5);  // est: the remainder's address and size, its two stores and the test
  if (r[a2] != 0) HW_GOTO_AT(0x21A8u);
  HW_LABEL_AT(0x218Cu);
  hw_cycles(ctx, 2);  // est: the heap test and its delay slot
  if (r[a1] != 0) HW_GOTO_AT(0x219Cu);
  HW_LABEL_AT(0x2194u);
  hw_sw(ctx, kHead0, r[v1]);
  hw_cycles(ctx, 2);  // est: the head's store and the branch
  HW_GOTO_AT(0x20F8u);
  HW_LABEL_AT(0x219Cu);
  hw_sw(ctx, kHead1, r[v1]);
  hw_cycles(ctx, 3);  // est: the head's address, the branch and its slot
  HW_GOTO_AT(0x20F8u);
  HW_LABEL_AT(0x21A8u);
  hw_sw(ctx, r[a2], r[v1]);
  hw_cycles(ctx, 2);  // est: the branch and the store in its delay slot
  HW_GOTO_AT(0x20F8u);
  HW_END();
}

// Free: a0 payload, a1 heap. A null payload, or a heap never initialised
// (head 0), does nothing.
HW_BIOS_KERNEL(000021B0, kHeapResize, HW_LEAF | HW_NO_RESULT,
               hw_label(0x21B8u), hw_label(0x21C4u), hw_label(0x21D8u), hw_label(0x21DCu), hw_label(0x21E4u),
               hw_label(0x21F8u), hw_label(0x2200u), hw_label(0x2208u), hw_label(0x2214u), hw_label(0x2220u),
               hw_label(0x2234u), hw_label(0x223Cu), hw_label(0x2248u), hw_label(0x2254u), hw_label(0x225Cu),
               hw_label(0x2270u), hw_label(0x2280u), hw_label(0x229Cu), hw_label(0x22A8u), hw_label(0x22C4u),
               hw_label(0x22C8u), hw_label(0x22D0u), hw_label(0x22E4u), hw_label(0x22F8u), hw_label(0x2300u))
HW_BODY(VedoDAZU_func_000021B0) {
  HW_BEGIN(VedoDAZU_func_000021B0);
  hw_cycles(ctx, 2);  // est: the null test and its delay slot
  if (r[a0] == 0) HW_GOTO_AT(0x22C8u);
  HW_LABEL_AT(0x21B8u);
  r[a3] = kEnd;
  r[v1] = r[a0] - 8u;  // the block
  hw_cycles(ctx, 3);  // est: the marker, the block's address and the heap test
  if (r[a1] != 0) HW_GOTO_AT(0x21D8u);
  HW_LABEL_AT(0x21C4u);  // heap 0
  r[v0] = hw_lw(ctx, kHead0, v0);
  hw_cycles(ctx, 4);  // est: the head's address, the load's delay, the branch and its slot
  HW_GOTO_AT(0x21DCu);
  HW_LABEL_AT(0x21D8u);  // heap 1
  r[v0] = hw_lw(ctx, kHead1, v0);
  HW_LABEL_AT(0x21DCu);
  hw_cycles(ctx, 2);  // est: the marker test and its delay slot
  if (r[v0] != r[a3]) HW_GOTO_AT(0x21F8u);
  HW_LABEL_AT(0x21E4u);  // no free block: the block becomes the list
  hw_sw(ctx, r[a1] != 0 ? kHead1 : kHead0, r[v1]);
  hw_sw(ctx, r[v1], r[a3]);
  hw_cycles(ctx, 5);  // est: the two stores, the return and the head's address
  HW_RETURN();

  HW_LABEL_AT(0x21F8u);
  hw_cycles(ctx, 2);  // est: the uninitialised test and its delay slot
  if (r[v0] == 0) HW_GOTO_AT(0x22C8u);
  HW_LABEL_AT(0x2200u);  // below the first free block?
  r[t0] = r[v1] < r[v0] ? 1u : 0u;
  r[a2] = hw_lw(ctx, r[a0] - 4u, a2);
  hw_cycles(ctx, 2);  // est: the compare and the branch
  if (r[t0] == 0) HW_GOTO_AT(0x22D0u);
  HW_LABEL_AT(0x2208u);
  r[a3] = r[a2] + r[v1];
  hw_cycles(ctx, 3);  // est: the block's end, the compare and the branch
  if (r[a3] != r[v0]) HW_GOTO_AT(0x2234u);
  HW_LABEL_AT(0x2214u);  // it touches the first free block: merged
  r[a3] = hw_lw(ctx, r[v0] + 4, a3);
  r[a2] += r[a3];
  hw_sw(ctx, r[v1] + 4, r[a2]);
  hw_cycles(ctx, 2);  // est: the size's add and its store
  HW_LABEL_AT(0x2220u);
  r[v0] = hw_lw(ctx, r[v0], v0);
  hw_cycles(ctx, 4);  // est: the load's delay, the branch and the words after it
  HW_LABEL_AT(0x2234u);  // the block heads the list
  hw_sw(ctx, r[v1], r[v0]);
  hw_cycles(ctx, 2);  // est: the link's store and the heap test
  HW_LABEL_AT(0x223Cu);
  hw_cycles(ctx, 3);  // est: the heap test, its delay slot and the return
  if (r[a1] != 0) HW_GOTO_AT(0x2248u);
  hw_sw(ctx, kHead0, r[v1]);
  HW_RETURN();
  HW_LABEL_AT(0x2248u);
  hw_sw(ctx, kHead1, r[v1]);
  hw_cycles(ctx, 3);  // est: the head's store, the return and its slot
  HW_RETURN();

  HW_LABEL_AT(0x2254u);  // the walk's test
  hw_cycles(ctx, 2);  // est: the walk's test and its delay slot
  if (r[t0] == 0) HW_GOTO_AT(0x22D0u);
  HW_LABEL_AT(0x225Cu);  // between a1 and v0; does the predecessor touch it?
  r[a3] = hw_lw(ctx, r[a1] + 4, a3);
  r[t0] = r[a3] + r[a1];
  hw_cycles(ctx, 4);  // est: the predecessor's end, the compare and the branch
  if (r[t0] != r[v1]) HW_GOTO_AT(0x229Cu);
  HW_LABEL_AT(0x2270u);  // merged into the predecessor
  r[v1] = r[a2] + r[a3];
  r[a0] = r[v1] + r[a1];
  hw_sw(ctx, r[a1] + 4, r[v1]);
  hw_cycles(ctx, 4);  // est: the merged size and end, the store and the compare
  if (r[a0] != r[v0]) HW_GOTO_AT(0x22C8u);
  HW_LABEL_AT(0x2280u);  // and the successor into both
  r[a0] = hw_lw(ctx, r[v0] + 4, a0);
  r[v1] += r[a0];
  hw_sw(ctx, r[a1] + 4, r[v1]);
  r[v0] = hw_lw(ctx, r[v0], v0);
  hw_sw(ctx, r[a1], r[v0]);
  hw_cycles(ctx, 5);  // est: the size's add, the stores and the return
  HW_RETURN();

  HW_LABEL_AT(0x229Cu);  // does the successor touch it?
  r[a3] = r[a2] + r[v1];
  hw_cycles(ctx, 3);  // est: the block's end, the compare and the branch
  if (r[a3] != r[v0]) HW_GOTO_AT(0x2300u);
  HW_LABEL_AT(0x22A8u);  // merged with the successor
  r[a3] = hw_lw(ctx, r[v0], a3);
  hw_sw(ctx, r[v1], r[a3]);
  r[v0] = hw_lw(ctx, r[v0] + 4, v0);
  r[v0] += r[a2];
  hw_sw(ctx, r[v1] + 4, r[v0]);
  hw_cycles(ctx, 4);  // est: the size's add and the stores
  HW_LABEL_AT(0x22C4u);
  hw_sw(ctx, r[a1], r[v1]);
  hw_cycles(ctx, 2);  // est: the return and the store in its delay slot
  HW_RETURN();
  HW_LABEL_AT(0x22C8u);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();

  HW_LABEL_AT(0x22D0u);  // the walk, a1 the predecessor
  r[a1] = r[v0];
  r[v0] = hw_lw(ctx, r[a1], v0);
  r[t0] = r[v1] < r[v0] ? 1u : 0u;
  hw_cycles(ctx, 4);  // est: the move, the compare, the marker test and its slot
  if (r[v0] != r[a3]) HW_GOTO_AT(0x2254u);
  HW_LABEL_AT(0x22E4u);  // past the last free block
  r[a3] = hw_lw(ctx, r[a1] + 4, a3);
  r[t0] = r[a3] + r[a1];
  r[a3] += r[a2];
  hw_cycles(ctx, 4);  // est: the predecessor's end, the size's add, the compare and the branch
  if (r[t0] != r[v1]) HW_GOTO_AT(0x2300u);
  HW_LABEL_AT(0x22F8u);  // merged into the last one
  hw_sw(ctx, r[a1] + 4, r[a3]);
  hw_cycles(ctx, 2);  // est: the return and the store in its delay slot
  HW_RETURN();
  HW_LABEL_AT(0x2300u);
  hw_sw(ctx, r[v1], r[v0]);
  hw_cycles(ctx, 2);  // est: the store and the branch
  HW_GOTO_AT(0x22C4u);
  HW_END();
}

// Resize: a0 payload, a1 new size, a2 heap; v0 = the payload (the same or a
// new one), or 0. A null payload allocates, a size of 0 frees. Shrinking
// gives the tail back (merged with a free block right behind it); growing
// takes from the free block right behind when it is large enough, and
// otherwise moves: allocate, copy the old payload in words, free the old
// block. A failed move leaves the old block as it was. The copy loop's body
// lies in the piece at 0x2520 (0x256C), as in the guest.
HW_BIOS_KERNEL(00002308, 0x2520u, HW_FALLS_INTO_NEXT,
               hw_label(0x2314u), hw_label(0x231Cu), hw_label(0x2328u),
               hw_call(kHeapFree).returns_to(0x2330u).with_args(2), hw_label(0x2334u), hw_label(0x2344u),
               hw_label(0x235Cu), hw_label(0x2364u), hw_label(0x2370u), hw_label(0x237Cu), hw_label(0x2388u),
               hw_label(0x2390u), hw_label(0x2398u), hw_label(0x23A4u), hw_label(0x23B4u), hw_label(0x23C0u),
               hw_label(0x23CCu), hw_label(0x23D8u), hw_label(0x23E4u), hw_label(0x23F0u), hw_label(0x23F8u),
               hw_label(0x2400u), hw_label(0x2414u), hw_label(0x2420u), hw_label(0x2428u), hw_label(0x242Cu),
               hw_label(0x2430u), hw_label(0x2438u), hw_label(0x2444u), hw_label(0x2454u), hw_label(0x2460u),
               hw_label(0x2468u), hw_label(0x2470u), hw_label(0x2474u), hw_label(0x2484u), hw_label(0x2490u),
               hw_label(0x2494u), hw_call(kHeapAllocate).returns_to(0x249Cu).with_args(2), hw_label(0x24B0u),
               hw_label(0x24B8u), hw_call(kHeapFree).returns_to(0x24C0u).with_args(2), hw_label(0x24C8u),
               hw_label(0x24D4u), hw_label(0x24E0u), hw_label(0x24ECu), hw_label(0x2504u), hw_label(0x2510u),
               hw_label(0x2518u))
HW_BODY(VedoDAZU_func_00002308) {
  HW_BEGIN(VedoDAZU_func_00002308);
  r[a3] = r[a1];  // the new size
  r[a1] = r[a2];  // the heap, where allocate and free take it
  hw_cycles(ctx, 3);  // est: the two moves and the null test
  if (r[a0] != 0) HW_GOTO_AT(0x231Cu);
  HW_LABEL_AT(0x2314u);  // no block: allocate, which returns to our caller
  r[a0] = r[a3];
  hw_cycles(ctx, 2);  // est: the jump to allocate and the size in its delay slot
  HW_EXIT_TO(kHeapAllocate);

  HW_LABEL_AT(0x231Cu);
  hw_frame_open(ctx, kResizeFrame);
  hw_cycles(ctx, 1);  // est: the size test
  if (r[a3] != 0) HW_GOTO_AT(0x2344u);
  HW_LABEL_AT(0x2328u);  // size 0 frees
  hw_cycles(ctx, 2);  // jal / delay slot
  HW_CALL(3, kHeapFree);
  r[t1] = 0;
  hw_cycles(ctx, 1);  // est: the result 0
  HW_LABEL_AT(0x2334u);  // the exit, v0 = t1
  hw_frame_close(ctx, kResizeFrame);
  r[v0] = r[t1];
  hw_cycles(ctx, 2);  // est: the result's move and the return
  HW_RETURN();

  HW_LABEL_AT(0x2344u);  // the need; the same need changes nothing
  r[a2] = (r[a3] + 15u) & 0xFFFFFFF8u;
  r[t3] = hw_lw(ctx, r[a0] - 4u, t3);
  r[t4] = r[a0];
  hw_cycles(ctx, 5);  // est: the need (add, and), the payload's copy, the compare and the branch
  if (r[t3] == r[a2]) HW_GOTO_AT(0x2430u);
  HW_LABEL_AT(0x235Cu);
  r[v0] = r[a0] - 8u;  // the block
  hw_cycles(ctx, 2);  // est: the block's address and the heap test
  if (r[a1] != 0) HW_GOTO_AT(0x23A4u);
  HW_LABEL_AT(0x2364u);  // heap 0
  r[t0] = hw_lw(ctx, kHead0, t0);
  hw_cycles(ctx, 2);  // est: the head's address and the load's delay
  HW_LABEL_AT(0x2370u);
  r[v1] = kEnd;
  hw_cycles(ctx, 3);  // est: the marker and its test
  if (r[v1] != r[t0]) HW_GOTO_AT(0x23B4u);
  HW_LABEL_AT(0x237Cu);  // no free block: only a shrink can be done
  r[v1] = r[a2] < r[t3] ? 1u : 0u;
  r[v0] += r[a2];
  hw_cycles(ctx, 3);  // est: the compare, the tail's address and the branch
  if (r[v1] == 0) {
    r[t1] = 0;
    hw_cycles(ctx, 1);  // est: the result 0
    HW_GOTO_AT(0x2334u);
  }
  HW_LABEL_AT(0x2388u);  // the tail becomes the list
  hw_sw(ctx, r[v0], r[t0]);
  r[t3] -= r[a2];
  hw_cycles(ctx, 2);  // est: the tail's link store and its size
  HW_LABEL_AT(0x2390u);  // the tail's size; it heads the list
  hw_sw(ctx, r[v0] + 4, r[t3]);
  hw_cycles(ctx, 3);  // est: the size's store and the heap test
  if (r[a1] != 0) HW_GOTO_AT(0x2454u);
  HW_LABEL_AT(0x2398u);
  hw_sw(ctx, kHead0, r[v0]);
  hw_cycles(ctx, 3);  // est: the head's store and the branch
  HW_GOTO_AT(0x242Cu);
  HW_LABEL_AT(0x23A4u);  // heap 1
  r[t0] = hw_lw(ctx, kHead1, t0);
  hw_cycles(ctx, 3);  // est: the head's address, the branch and its slot
  HW_GOTO_AT(0x2370u);

  HW_LABEL_AT(0x23B4u);  // below the first free block?
  r[a0] = r[v0] < r[t0] ? 1u : 0u;
  r[t2] = r[t0];
  hw_cycles(ctx, 3);  // est: the compare, the copy and the branch
  if (r[a0] == 0) HW_GOTO_AT(0x2474u);
  HW_LABEL_AT(0x23C0u);
  r[a0] = r[a2] < r[t3] ? 1u : 0u;
  r[v1] = r[t3] + r[v0];  // the block's end
  hw_cycles(ctx, 3);  // est: the compare, the block's end and the branch
  if (r[a0] == 0) HW_GOTO_AT(0x23F8u);
  HW_LABEL_AT(0x23CCu);  // shrinking; does the first free block touch the tail?
  r[v0] += r[a2];  // the tail
  r[t3] -= r[a2];
  hw_cycles(ctx, 3);  // est: the tail's address, its size and the compare
  if (r[v1] != r[t0]) HW_GOTO_AT(0x23F0u);
  HW_LABEL_AT(0x23D8u);  // it is merged into the tail
  r[v1] = hw_lw(ctx, r[t0], v1);
  hw_sw(ctx, r[v0], r[v1]);
  hw_cycles(ctx, 2);  // est: the link's store and the load's delay
  HW_LABEL_AT(0x23E4u);
  r[v1] = hw_lw(ctx, r[t0] + 4, v1);
  r[t3] += r[v1];
  hw_cycles(ctx, 2);  // est: the size's add and the branch
  HW_GOTO_AT(0x2390u);
  HW_LABEL_AT(0x23F0u);
  hw_sw(ctx, r[v0], r[t0]);
  hw_cycles(ctx, 2);  // est: the link's store and the branch
  HW_GOTO_AT(0x2390u);

  HW_LABEL_AT(0x23F8u);  // growing below the first free block
  r[a0] = r[a3];
  hw_cycles(ctx, 2);  // est: the size's move and the compare
  if (r[v1] != r[t0]) HW_GOTO_AT(0x2494u);
  HW_LABEL_AT(0x2400u);  // it touches: is it large enough?
  r[t1] = hw_lw(ctx, r[t0] + 4, t1);
  r[a0] = r[a2] - r[t3];  // the extra bytes
  r[v1] = r[t1] < r[a0] ? 1u : 0u;
  hw_cycles(ctx, 4);  // est: the extra bytes, the compare and the branch
  if (r[v1] != 0) HW_GOTO_AT(0x2490u);
  HW_LABEL_AT(0x2414u);
  r[v1] = hw_lw(ctx, r[t0], v1);
  hw_cycles(ctx, 2);  // est: the compare and its delay slot
  if (r[a0] != r[t1]) HW_GOTO_AT(0x2444u);
  HW_LABEL_AT(0x2420u);  // taken whole
  hw_cycles(ctx, 2);  // est: the heap test and its delay slot
  if (r[a1] != 0) HW_GOTO_AT(0x2438u);
  HW_LABEL_AT(0x2428u);
  hw_sw(ctx, kHead0, r[v1]);
  hw_cycles(ctx, 1);  // est: the head's store
  HW_LABEL_AT(0x242Cu);  // the block's new size
  hw_sw(ctx, r[t4] - 4u, r[a2]);
  hw_cycles(ctx, 1);  // est: the size's store
  HW_LABEL_AT(0x2430u);
  r[t1] = r[t4];
  hw_cycles(ctx, 2);  // est: the result's move and the branch
  HW_GOTO_AT(0x2334u);
  HW_LABEL_AT(0x2438u);
  hw_sw(ctx, kHead1, r[v1]);
  hw_cycles(ctx, 3);  // est: the head's address, the store and the branch
  HW_GOTO_AT(0x242Cu);
  HW_LABEL_AT(0x2444u);  // the rest of the free block follows the grown one
  r[v0] += r[a2];
  hw_sw(ctx, r[v0], r[v1]);
  r[t3] -= r[a2];
  hw_cycles(ctx, 4);  // est: the tail's address, its store, the size and the branch
  HW_GOTO_AT(0x23E4u);
  HW_LABEL_AT(0x2454u);
  hw_sw(ctx, kHead1, r[v0]);
  hw_cycles(ctx, 3);  // est: the head's address, the store and the branch
  HW_GOTO_AT(0x242Cu);

  HW_LABEL_AT(0x2460u);  // the walk's stops: the first free block above the block
  hw_cycles(ctx, 2);  // est: the stop test and its delay slot
  if (r[a0] != 0) HW_GOTO_AT(0x24C8u);
  HW_LABEL_AT(0x2468u);  // or the end marker
  hw_cycles(ctx, 2);  // est: the marker test and its delay slot
  if (r[v1] == r[t0]) HW_GOTO_AT(0x24C8u);
  HW_LABEL_AT(0x2470u);
  r[t2] = r[t0];
  hw_cycles(ctx, 1);  // est: the predecessor's move
  HW_LABEL_AT(0x2474u);  // the walk, t2 the predecessor
  r[t0] = hw_lw(ctx, r[t0], t0);
  r[a0] = r[v0] < r[t0] ? 1u : 0u;
  hw_cycles(ctx, 3);  // est: the compare, the branch and its slot
  if (r[t0] != 0) HW_GOTO_AT(0x2460u);
  HW_LABEL_AT(0x2484u);  // a list ended by 0
  r[a0] = r[a2] < r[t3] ? 1u : 0u;
  hw_cycles(ctx, 3);  // est: the compare, the branch and its slot
  if (r[a0] != 0) HW_GOTO_AT(0x24D4u);
  HW_LABEL_AT(0x2490u);  // move
  r[a0] = r[a3];
  hw_cycles(ctx, 1);  // est: the size's move
  HW_LABEL_AT(0x2494u);
  hw_sw(ctx, r[sp] + 16, r[a1]);  // the heap, in the call's delay slot
  hw_cycles(ctx, 2);  // est: the call and its delay slot (the heap's store)
  HW_CALL(37, kHeapAllocate);
  r[t1] = r[v0];
  r[a1] = hw_lw(ctx, r[sp] + 16, a1);
  r[t3] -= 8u;  // the old payload's length
  r[v0] = 0;    // the copy's byte index
  hw_cycles(ctx, 4);  // est: the move, the length, the index and the test
  if (r[t1] == 0) HW_GOTO_AT(0x2334u);  // no room: the old block stays
  HW_LABEL_AT(0x24B0u);  // the copy's head; its body is at 0x256C
  r[v1] = r[v0] + r[t4];
  hw_cycles(ctx, 2);  // est: the index's add and the copy test
  if (r[t3] != r[v0]) HW_EXIT_TO(0x256Cu);
  HW_LABEL_AT(0x24B8u);  // the old block is freed
  r[a0] = r[t4];
  hw_cycles(ctx, 2);  // est: the call and the old payload in its delay slot
  HW_CALL(40, kHeapFree);
  hw_cycles(ctx, 2);  // est: the branch to the exit and its slot
  HW_GOTO_AT(0x2334u);

  HW_LABEL_AT(0x24C8u);  // t2 the predecessor, t0 the free block above or the marker
  r[a0] = r[a2] < r[t3] ? 1u : 0u;
  hw_cycles(ctx, 3);  // est: the compare, the branch and its slot
  if (r[a0] == 0) HW_GOTO_AT(0x2518u);
  HW_LABEL_AT(0x24D4u);  // shrinking: the tail goes in after t2
  r[a1] = r[a2] + r[v0];  // the tail
  r[a0] = r[t3] - r[a2];  // its size
  hw_cycles(ctx, 3);  // est: the tail's address and size and the marker test
  if (r[t0] == r[v1]) HW_GOTO_AT(0x2510u);
  HW_LABEL_AT(0x24E0u);
  r[v0] += r[t3];  // the block's end
  hw_cycles(ctx, 3);  // est: the block's end, the compare and the branch
  if (r[v0] != r[t0]) HW_GOTO_AT(0x2510u);
  HW_LABEL_AT(0x24ECu);  // the free block behind is merged into the tail
  r[v0] = hw_lw(ctx, r[t0], v0);
  hw_sw(ctx, r[a1], r[v0]);
  r[v0] = hw_lw(ctx, r[t0] + 4, v0);
  r[a0] += r[v0];
  hw_cycles(ctx, 4);  // est: the link's store and the size's add
  HW_LABEL_AT(0x2504u);
  hw_sw(ctx, r[a1] + 4, r[a0]);
  hw_sw(ctx, r[t2], r[a1]);
  hw_cycles(ctx, 3);  // est: the two stores and the branch
  HW_GOTO_AT(0x242Cu);
  HW_LABEL_AT(0x2510u);
  hw_sw(ctx, r[a1], r[t0]);
  hw_cycles(ctx, 2);  // est: the link's store and the branch
  HW_GOTO_AT(0x2504u);
  HW_LABEL_AT(0x2518u);  // growing; past the last free block it must move
  r[a0] = r[a3];
  hw_cycles(ctx, 2);  // est: the size's move and the marker test
  if (r[v1] == r[t0]) HW_GOTO_AT(0x2494u);
  HW_FALL_INTO(0x2520u);
  HW_END();
}

// The rest of resize: growing into the free block behind the block (t0,
// t2 its predecessor), and the copy loop's body.
HW_BIOS_KERNEL(00002520, kHeap0Allocate, HW_LEAF | HW_PIECE,
               hw_label(0x252Cu), hw_label(0x2540u), hw_label(0x254Cu), hw_label(0x2564u),
               hw_entry(0x256Cu, kHeapResize))
HW_BODY(VedoDAZU_func_00002520) {
  HW_BEGIN(VedoDAZU_func_00002520);
  r[v1] = r[t3] + r[v0];  // the block's end
  r[a0] = r[a2] - r[t3];  // the extra bytes
  hw_cycles(ctx, 3);  // est: the block's end, the extra bytes and the compare
  if (r[v1] != r[t0]) HW_EXIT_TO(0x2490u);
  HW_LABEL_AT(0x252Cu);  // large enough?
  r[t1] = hw_lw(ctx, r[t0] + 4, t1);
  r[v1] = r[t1] < r[a0] ? 1u : 0u;
  hw_cycles(ctx, 4);  // est: the compare, the branch and its slot
  if (r[v1] != 0) HW_EXIT_TO(0x2490u);
  HW_LABEL_AT(0x2540u);
  r[v1] = hw_lw(ctx, r[t0], v1);
  r[v0] += r[a2];
  hw_cycles(ctx, 2);  // est: the tail's address and the compare
  if (r[a0] == r[t1]) HW_GOTO_AT(0x2564u);
  HW_LABEL_AT(0x254Cu);  // the rest of the free block follows the grown one
  hw_sw(ctx, r[v0], r[v1]);
  r[v1] = hw_lw(ctx, r[t0] + 4, v1);
  r[t3] = r[t3] - r[a2] + r[v1];
  hw_sw(ctx, r[v0] + 4, r[t3]);
  r[v1] = r[v0];
  hw_cycles(ctx, 5);  // est: the stores, the size's arithmetic and the move
  HW_LABEL_AT(0x2564u);
  hw_sw(ctx, r[t2], r[v1]);
  hw_cycles(ctx, 2);  // est: the link's store and the jump
  HW_EXIT_TO(0x242Cu);
  HW_ENTRY_AT(0x256Cu);  // one word of the copy
  r[a0] = hw_lw(ctx, r[v1], a0);
  r[v1] = r[v0] + r[t1];
  hw_sw(ctx, r[v1], r[a0]);
  r[v0] += 4u;
  hw_cycles(ctx, 4);  // est: the index's add, the store and the jump back
  HW_EXIT_TO(0x24B0u);
  HW_END();
}

namespace {
// The wrappers: a jump to the routine with the heap argument in the delay slot.
struct Wrapper {
  uint32_t target;
  unsigned reg;  // a1, or a2 for resize
  uint32_t heap;
};
constexpr Wrapper kAllocate0{kHeapAllocate, a1, 0}, kFree0{kHeapFree, a1, 0}, kResize0{kHeapResize, a2, 0};
constexpr Wrapper kAllocate1{kHeapAllocate, a1, 1}, kFree1{kHeapFree, a1, 1}, kResize1{kHeapResize, a2, 1};
}  // namespace

#define HEAP_WRAPPER(P)                                  \
  r[P.reg] = P.heap;                                     \
  hw_cycles(ctx, 2); /* j / addiu (delay slot) */        \
  HW_EXIT_TO(P.target);

HW_BIOS_KERNEL(00002580, kHeap0Free, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00002580) {
  HW_BEGIN(VedoDAZU_func_00002580);
  HEAP_WRAPPER(kAllocate0)
  HW_END();
}

HW_BIOS_KERNEL(00002588, kHeap0Resize, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00002588) {
  HW_BEGIN(VedoDAZU_func_00002588);
  HEAP_WRAPPER(kFree0)
  HW_END();
}

HW_BIOS_KERNEL(00002590, kHeap0Init, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_00002590) {
  HW_BEGIN(VedoDAZU_func_00002590);
  HEAP_WRAPPER(kResize0)
  HW_END();
}

HW_BIOS_KERNEL(000025C8, kHeap1Free, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_000025C8) {
  HW_BEGIN(VedoDAZU_func_000025C8);
  HEAP_WRAPPER(kAllocate1)
  HW_END();
}

HW_BIOS_KERNEL(000025D0, kHeap1Resize, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_000025D0) {
  HW_BEGIN(VedoDAZU_func_000025D0);
  HEAP_WRAPPER(kFree1)
  HW_END();
}

HW_BIOS_KERNEL(000025D8, kHeap1Init, HW_LEAF | HW_NO_RESULT)
HW_BODY(VedoDAZU_func_000025D8) {
  HW_BEGIN(VedoDAZU_func_000025D8);
  HEAP_WRAPPER(kResize1)
  HW_END();
}

#undef HEAP_WRAPPER

// Initialise: the area from a0 (aligned up to 8) becomes one free block of
// (a1 - 1) AND -8 bytes; the bytes skipped to align are not subtracted. The
// two initialisers differ only in their head.
#define HEAP_INIT(HEAD)                                                          \
  r[v1] = 0xFFFFFFF8u;                                                           \
  r[a0] = (r[a0] + 7u) & r[v1];                                                  \
  hw_sw(ctx, HEAD, r[a0]);                                                       \
  r[a1] = (r[a1] - 1u) & r[v1];                                                  \
  r[v0] = kEnd;                                                                  \
  hw_sw(ctx, r[a0], r[v0]);                                                      \
  hw_sw(ctx, r[a0] + 4, r[a1]);                                                  \
  hw_cycles(ctx, 11); /* est: the described steps, the three stores included */  \
  HW_RETURN();

HW_BIOS_KERNEL(00002598, kHeap1Allocate, HW_LEAF)
HW_BODY(VedoDAZU_func_00002598) {
  HW_BEGIN(VedoDAZU_func_00002598);
  HEAP_INIT(kHead0)
  HW_END();
}

HW_BIOS_KERNEL(000025E0, kDeliverEvent, HW_LEAF)
HW_BODY(VedoDAZU_func_000025E0) {
  HW_BEGIN(VedoDAZU_func_000025E0);
  HEAP_INIT(kHead1)
  HW_END();
}

#undef HEAP_INIT

// Zeroed array allocation: a0 x a1 bytes from heap 0, then A0 call 0x2B with
// the block, 0 and the byte count, which returns to the caller.
HW_BIOS_KERNEL(0000275C, kCauseReader, HW_NO_FLAGS, hw_call(kHeap0Allocate).returns_to(0x2778u).with_args(1))
HW_BODY(VedoDAZU_func_0000275C) {
  HW_BEGIN(VedoDAZU_func_0000275C);
  hw_mult(ctx, r[a0], r[a1]);
  hw_frame_open(ctx, kArrayFrame);
  hw_cycles(ctx, 1);  // mult
  r[s0] = hw_mflo(ctx);
  r[a0] = r[s0];
  hw_cycles(ctx, 3);  // mflo / jal / move (delay slot)
  HW_CALL(0, kHeap0Allocate);
  r[t1] = 0x2Bu;
  r[a2] = r[s0];
  hw_frame_close(ctx, kArrayFrame);
  r[a1] = 0;
  r[a0] = r[v0];
  r[t9] = kA0CallVector;
  hw_cycles(ctx, 6);  // addiu t1 / move a2 / addiu a1 / move a0 / addiu t9 / jr
  HW_EXIT_TO(r[t9]);
  HW_END();
}

HW_PART_END(bios_kernel_heap)
