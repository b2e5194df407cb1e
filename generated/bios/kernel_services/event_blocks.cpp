// The kernel's event control blocks: a table of 28-byte blocks (RAM words
// 0x120 address, 0x124 size in bytes) built once at boot from the kernel
// heap, and the calls that open, enable, disable, close, test and wait on
// them. A handle is 0xF1000000 OR the block's index; the calls use its low 16
// bits unchecked, as the guest does (a handle that did not come from open
// reaches whatever the index selects, through the memory map).
//
// Timing basis: the instruction shapes the documentation gives between its
// resume points, one cycle per instruction, loads timed by their helpers.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_kernel_services_event_blocks)

namespace {
constexpr uint32_t kBlock = 28;
constexpr uint32_t kClass = 0, kStatus = 4, kSpec = 8, kMode = 12, kHandler = 16;
constexpr uint32_t kOpen = 0x1000u, kEnabled = 0x2000u, kReady = 0x4000u;
constexpr uint32_t kSetupText = 0xBFC09810u;  // the set-up's message
constexpr hw::Frame kSetupFrame{32, {{ra, 28}}};
constexpr hw::Frame kOpenFrame{24, {{ra, 20}}};

// The block a handle names: its low 16 bits times 28 (a shift, a subtraction
// and a shift) on the table's address. Seven instructions, the table load timed.
uint32_t block_of(CPUState* ctx, uint32_t handle, uint32_t rt) {
  const uint32_t index = handle & 0xFFFFu;
  const uint32_t table = hw_lw(ctx, kEventTable, rt);
  hw_cycles(ctx, 5);  // andi / sll / subu / sll / addu
  return table + ((index * 8u - index) * 4u);
}
}  // namespace

// Table set-up: a0 the event count; v0 the table's size in bytes, or 0 when
// the heap has no room (the table words are then left as they were).
HW_BIOS_ROM(1FC05578, kFindFreeEvent, HW_NO_FLAGS,
            hw_call(kFormattedPrint).returns_to(0xBFC05594u), hw_call_reg().returns_to(0xBFC055B4u),
            hw_label(0xBFC055C0u), hw_label(0xBFC055D8u), hw_label(0xBFC055E4u), hw_label(0xBFC055F4u))
HW_BODY(VedoDAZU_func_1FC05578) {
  HW_BEGIN(VedoDAZU_func_1FC05578);
  hw_frame_open(ctx, kSetupFrame);
  r[a1] = r[a0];
  hw_sw(ctx, r[sp] + 32, r[a0]);  // the caller's argument slot
  r[a0] = kSetupText;
  hw_cycles(ctx, 5);  // move / sw / lui / jal / addiu (delay slot)
  HW_CALL(0, kFormattedPrint);
  r[a1] = hw_lw(ctx, r[sp] + 32, a1);
  r[t1] = 0;
  r[a0] = (r[a1] * 8u - r[a1]) * 4u;
  r[v0] = kB0CallVector;
  hw_sw(ctx, r[sp] + 16, r[a0]);
  hw_cycles(ctx, 7);  // addiu / sll / subu / sll / addiu / jalr / sw (delay slot)
  HW_CALL_REG(1, r[v0]);  // B0 call 0x00: allocate
  r[v1] = r[v0];
  r[v0] = 0;
  hw_cycles(ctx, 3);  // move / beq / move (delay slot)
  if (r[v1] == 0) HW_GOTO_AT(0xBFC055F4u);
  HW_LABEL_AT(0xBFC055C0u);  // the table words, then every status freed
  r[v0] = hw_lw(ctx, r[sp] + 16, v0);
  hw_sw(ctx, kEventTableSize, r[v0]);
  hw_sw(ctx, kEventTable, r[v1]);
  r[a1] = r[v0] + r[v1];
  hw_cycles(ctx, 5);  // nop / sw / sw / addu / nop
  HW_LABEL_AT(0xBFC055D8u);  // the loop over the blocks
  hw_cycles(ctx, 3);  // sltu / beq / nop
  if (!(r[v1] < r[a1])) HW_GOTO_AT(0xBFC055F4u);
  HW_LABEL_AT(0xBFC055E4u);
  r[v1] += kBlock;
  hw_sw(ctx, r[v1] - 24u, 0);  // the status of the block just passed (delay slot)
  hw_cycles(ctx, 3);           // addiu / b / sw
  HW_GOTO_AT(0xBFC055D8u);
  HW_LABEL_AT(0xBFC055F4u);  // the result is in v0
  hw_frame_close(ctx, kSetupFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();
  HW_END();
}

// Free block search: v0 the index of the first block whose status is 0, or -1.
HW_BIOS_ROM(1FC05600, kOpenEvent, HW_LEAF,
            hw_label(0xBFC05618u), hw_label(0xBFC05624u), hw_label(0xBFC05628u), hw_label(0xBFC05630u),
            hw_label(0xBFC05640u))
HW_BODY(VedoDAZU_func_1FC05600) {
  HW_BEGIN(VedoDAZU_func_1FC05600);
  r[v1] = hw_lw(ctx, kEventTable, v1);  // through v0 = the table directory
  r[a0] = hw_lw(ctx, kEventTableSize, a0);
  r[v0] = 0;
  r[a0] += r[v1];
  hw_cycles(ctx, 4);  // est: lui-addiu / addiu / addu
  HW_LABEL_AT(0xBFC05618u);  // past the end?
  hw_cycles(ctx, 3);  // sltu / bne / nop
  if (r[v1] < r[a0]) HW_GOTO_AT(0xBFC05630u);
  HW_LABEL_AT(0xBFC05624u);  // none free
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 1);  // addiu
  HW_LABEL_AT(0xBFC05628u);
  hw_cycles(ctx, 2);  // jr / nop
  HW_RETURN();
  HW_LABEL_AT(0xBFC05630u);  // a free block?
  r[a1] = hw_lw(ctx, r[v1] + kStatus, a1);
  r[v1] += kBlock;  // the branch's delay slot
  hw_cycles(ctx, 3);  // nop / beq / addiu
  if (r[a1] == 0) HW_GOTO_AT(0xBFC05628u);
  HW_LABEL_AT(0xBFC05640u);
  r[v0] += 1;
  hw_cycles(ctx, 2);  // b / addiu (delay slot)
  HW_GOTO_AT(0xBFC05618u);
  HW_END();
}

// Open: a0 class, a1 spec, a2 mode, a3 handler; v0 the handle, or -1 when no
// block is free (nothing written then).
HW_BIOS_ROM(1FC05648, kEnableEvent, HW_NO_FLAGS,
            hw_call(kFindFreeEvent).with_args(0).returns_to(0xBFC0565Cu), hw_label(0xBFC0566Cu),
            hw_label(0xBFC056A4u))
HW_BODY(VedoDAZU_func_1FC05648) {
  HW_BEGIN(VedoDAZU_func_1FC05648);
  hw_frame_open(ctx, kOpenFrame);
  r[t3] = r[a0];
  r[t2] = r[a1];
  hw_cycles(ctx, 3);  // move / jal / move (delay slot)
  HW_CALL(0, kFindFreeEvent);
  r[t1] = r[v0];
  r[v1] = 0xFFFFFFFFu;
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 4);  // move / addiu / beq / addiu (delay slot)
  if (r[t1] == r[v1]) HW_GOTO_AT(0xBFC056A4u);
  HW_LABEL_AT(0xBFC0566Cu);  // fill the block, status first
  r[v1] = hw_lw(ctx, kEventTable, v1);
  r[v1] += (r[t1] * 8u - r[t1]) * 4u;
  hw_sw(ctx, r[v1] + kStatus, kOpen);
  hw_sw(ctx, r[v1] + kClass, r[t3]);
  hw_sw(ctx, r[v1] + kSpec, r[t2]);
  hw_sw(ctx, r[v1] + kMode, r[a2]);
  hw_sw(ctx, r[v1] + kHandler, r[a3]);
  r[v1] = 0xF1000000u;
  r[v0] = r[t1] | r[v1];
  hw_cycles(ctx, 13);  // est: index x 28, addu, the status value, five sw, lui, or
  HW_LABEL_AT(0xBFC056A4u);
  hw_frame_close(ctx, kOpenFrame);
  hw_cycles(ctx, 2);  // nop / jr
  HW_RETURN();
  HW_END();
}

namespace {
// Enable and disable: the status they set, and their labels (the store, the result).
struct StatusSetter {
  uint32_t status;
  uint32_t store, result;
};
constexpr StatusSetter kEnable{kEnabled, 0xBFC056E0u, 0xBFC056E4u};
constexpr StatusSetter kDisable{kOpen, 0xBFC05718u, 0xBFC0571Cu};
}  // namespace

// a0 the handle; a free block stays free. v0 = 1.
#define EVENT_SET_STATUS(P)                                        \
  r[v0] = block_of(ctx, r[a0], v0);                                \
  r[v1] = hw_lw(ctx, r[v0] + kStatus, v1);                         \
  hw_cycles(ctx, 3); /* nop / beq / addiu (delay slot) */          \
  {                                                                \
    const bool was_free = r[v1] == 0;                              \
    r[v1] = P.status;                                              \
    if (was_free) HW_GOTO_AT(P.result);                            \
  }                                                                \
  HW_LABEL_AT(P.store);                                            \
  hw_sw(ctx, r[v0] + kStatus, r[v1]);                              \
  hw_cycles(ctx, 1); /* sw */                                      \
  HW_LABEL_AT(P.result);                                           \
  r[v0] = 1;                                                       \
  hw_cycles(ctx, 2); /* jr / addiu (delay slot) */                 \
  HW_RETURN();

// Enable: 0x2000.
HW_BIOS_ROM(1FC056B4, kDisableEvent, HW_LEAF, hw_label(kEnable.store), hw_label(kEnable.result))
HW_BODY(VedoDAZU_func_1FC056B4) {
  HW_BEGIN(VedoDAZU_func_1FC056B4);
  EVENT_SET_STATUS(kEnable)
  HW_END();
}

// Disable: 0x1000.
HW_BIOS_ROM(1FC056EC, kCloseEvent, HW_LEAF, hw_label(kDisable.store), hw_label(kDisable.result))
HW_BODY(VedoDAZU_func_1FC056EC) {
  HW_BEGIN(VedoDAZU_func_1FC056EC);
  EVENT_SET_STATUS(kDisable)
  HW_END();
}

#undef EVENT_SET_STATUS

// Close: a0 the handle; the block becomes free. v0 = 1.
HW_BIOS_ROM(1FC05724, kTestEvent, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC05724) {
  HW_BEGIN(VedoDAZU_func_1FC05724);
  r[v0] = block_of(ctx, r[a0], v0);
  hw_sw(ctx, r[v0] + kStatus, 0);
  r[v0] = 1;
  hw_cycles(ctx, 3);  // sw / jr / addiu (delay slot)
  HW_RETURN();
  HW_END();
}

// Test: a ready block is consumed (back to enabled) and gives 1; anything else 0.
HW_BIOS_ROM(1FC0574C, kWaitEvent, HW_LEAF, hw_label(0xBFC05778u), hw_label(0xBFC05784u))
HW_BODY(VedoDAZU_func_1FC0574C) {
  HW_BEGIN(VedoDAZU_func_1FC0574C);
  r[v1] = block_of(ctx, r[a0], v1);
  r[a1] = hw_lw(ctx, r[v1] + kStatus, a1);
  r[a0] = kReady;
  r[v0] = 0;
  hw_cycles(ctx, 4);  // nop / addiu / bne / move (delay slot)
  if (r[a1] != r[a0]) HW_GOTO_AT(0xBFC05784u);
  HW_LABEL_AT(0xBFC05778u);  // consume
  r[v0] = kEnabled;
  hw_sw(ctx, r[v1] + kStatus, r[v0]);
  r[v0] = 1;
  hw_cycles(ctx, 3);  // addiu / sw / addiu
  HW_LABEL_AT(0xBFC05784u);
  hw_cycles(ctx, 2);  // jr / nop
  HW_RETURN();
  HW_END();
}

// Wait: a ready block is consumed at once (1); an enabled block is polled
// until delivery (an interrupt handler) marks it ready, without a time limit;
// any other status gives 0 at once.
HW_BIOS_ROM(1FC0578C, kFlushCache, HW_LEAF,
            hw_label(0xBFC057B8u), hw_label(0xBFC057C0u), hw_label(0xBFC057D0u), hw_label(0xBFC057E0u),
            hw_label(0xBFC057E8u))
HW_BODY(VedoDAZU_func_1FC0578C) {
  HW_BEGIN(VedoDAZU_func_1FC0578C);
  r[v0] = block_of(ctx, r[a0], v0);
  r[v1] = hw_lw(ctx, r[v0] + kStatus, v1);
  r[a0] = kReady;
  hw_cycles(ctx, 4);  // addiu / nop / beq / addiu (delay slot)
  {
    const bool ready = r[v1] == r[a0];
    r[a0] = kEnabled;
    if (ready) HW_GOTO_AT(0xBFC057D0u);
  }
  HW_LABEL_AT(0xBFC057B8u);  // enabled?
  hw_cycles(ctx, 2);  // bne / addiu (delay slot)
  {
    const bool enabled = r[v1] == r[a0];
    r[v1] = kReady;
    if (!enabled) HW_GOTO_AT(0xBFC057E0u);
  }
  HW_LABEL_AT(0xBFC057C0u);  // one pass of the wait
  r[a0] = hw_lw(ctx, r[v0] + kStatus, a0);
  hw_cycles(ctx, 3);  // nop / bne / nop
  if (r[a0] != r[v1]) HW_GOTO_AT(0xBFC057E8u);
  HW_LABEL_AT(0xBFC057D0u);  // consume
  r[v1] = kEnabled;
  hw_sw(ctx, r[v0] + kStatus, r[v1]);
  r[v0] = 1;
  hw_cycles(ctx, 4);  // addiu / sw / jr / addiu (delay slot)
  HW_RETURN();
  HW_LABEL_AT(0xBFC057E0u);  // neither ready nor enabled
  r[v0] = 0;
  hw_cycles(ctx, 2);  // jr / move (delay slot)
  HW_RETURN();
  HW_LABEL_AT(0xBFC057E8u);  // back to the poll
  hw_cycles(ctx, 2);  // b / nop
  HW_GOTO_AT(0xBFC057C0u);
  HW_END();
}

HW_PART_END(bios_kernel_services_event_blocks)
