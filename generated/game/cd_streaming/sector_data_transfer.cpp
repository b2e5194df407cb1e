// Sector data moved from the CD-ROM controller's data buffer into guest
// memory by DMA channel 3, in two variants: one waited out (the read
// monitor's 12-byte headers, the sector reader's copy mode) and one only
// started in chopped mode (the sector reader's transfer mode), each with a
// wrapper that inverts its result. Every register is reached through an
// address word of the variant's table in the game's data.
//
// Timing basis: the described steps and the routines' lengths (32, 256, 32
// and 236 bytes), estimated per stretch; loads timed by their helpers (the
// polls' port reads among them).
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_cd_streaming_sector_data_transfer)

namespace {
// Register address tables (game data): set A waited out, set B chopped.
constexpr uint32_t kSetA = 0x800A64B4u, kSetB = 0x800A64D4u;
constexpr uint32_t kIndexPort = 0, kRequestPort = 4, kCommonDelay = 8, kCdBusDelay = 12, kDmaControl = 16,
                   kChannelControl = 20, kChannelAddress = 24, kChannelBlock = 28;
constexpr uint32_t kDataRequest = 0x80, kDataWaiting = 0x40;
constexpr uint32_t kChannel3Enable = 0x8000, kOneBlock = 0x10000, kRunning = 0x01000000;
constexpr uint32_t kDelayWhileMoving = 0x1323, kDelayNormal = 0x1325;

struct Variant {
  uint32_t table, bus_delay, common_delay, start;
};
constexpr Variant kWaited{kSetA, 0x00020943u, kDelayWhileMoving, 0x11000000u};
constexpr Variant kChopped{kSetB, 0x21020843u, kDelayNormal, 0x11400100u};

constexpr hw::Frame kWrapperFrame{24, {{ra, 16}}};
constexpr hw::Frame kChoppedFrame{8, {}};

// A register's address from the variant's table.
static inline uint32_t reg_at(CPUState* ctx, const Variant& v, uint32_t slot) {
  hw_cycles(ctx, 1);  // est: the table's address half
  return hw_lw(ctx, v.table + slot, hw::regs::v1);
}

// The steps before the transfer starts: the controller asked for the data,
// the bus delays set, channel 3 enabled, the destination and the block given.
static inline void set_up(CPUState* ctx, const Variant& v, uint32_t to, uint32_t words) {
  hw_sb(ctx, reg_at(ctx, v, kIndexPort), 0);
  hw_sb(ctx, reg_at(ctx, v, kRequestPort), kDataRequest);
  hw_sw(ctx, reg_at(ctx, v, kCdBusDelay), v.bus_delay);
  hw_sw(ctx, reg_at(ctx, v, kCommonDelay), v.common_delay);
  hw_cycles(ctx, 8);  // est: four constants' halves, four stores
  const uint32_t control = reg_at(ctx, v, kDmaControl);
  const uint32_t enabled = hw_lw(ctx, control, hw::regs::v0) | kChannel3Enable;
  hw_sw(ctx, control, enabled);
  hw_sw(ctx, reg_at(ctx, v, kChannelAddress), to);
  hw_sw(ctx, reg_at(ctx, v, kChannelBlock), words | kOneBlock);
  hw_cycles(ctx, 6);  // est: the bit, the block's or, three stores
}
}  // namespace

// The transfer waited out, then the common delay put back. v0 = 0.
#define SECTOR_DMA_WAIT_FOR_DATA(V)                                                      \
  r[a2] = reg_at(ctx, (V), kIndexPort);                                                  \
  do {                                                                                   \
    r[v0] = hw_lbu(ctx, r[a2], v0);                                                      \
    hw_cycles(ctx, 3); /* est: the bit, the test and its branch */                       \
    if (r[v0] & kDataWaiting) break;                                                     \
    HW_LOOP_SAFE_POINT();                                                                \
  } while (true);                                                                        \
  r[a2] = reg_at(ctx, (V), kChannelControl);                                             \
  hw_sw(ctx, r[a2], (V).start);                                                          \
  hw_cycles(ctx, 3); /* est: the start value's halves, the store */

// a0 the destination, a1 the word count: the transfer waited out; v0 = 0.
HW_GAME(80094C54, kStreamDmaSectorStart, HW_LEAF)
HW_BODY(func_80094C54) {
  HW_BEGIN(func_80094C54);
  set_up(ctx, kWaited, r[a0], r[a1]);
  SECTOR_DMA_WAIT_FOR_DATA(kWaited)
  do {
    r[v0] = hw_lw(ctx, r[a2], v0);
    hw_cycles(ctx, 4);  // est: the bit's halves, the test and its branch
    if ((r[v0] & kRunning) == 0) break;
    HW_LOOP_SAFE_POINT();
  } while (true);
  hw_sw(ctx, reg_at(ctx, kWaited, kCommonDelay), kDelayNormal);
  r[v0] = 0;
  hw_cycles(ctx, 5);  // est: the constant, the store, the result, the return and its delay slot
  HW_RETURN();
  HW_END();
}

// a0 the destination, a1 the word count: the chopped transfer started and
// left running; v0 = 0.
HW_GAME(80094D74, 0x80094D74u + 236, HW_LEAF)  // the entry + 236 bytes
HW_BODY(func_80094D74) {
  HW_BEGIN(func_80094D74);
  hw_frame_open(ctx, kChoppedFrame);
  set_up(ctx, kChopped, r[a0], r[a1]);
  SECTOR_DMA_WAIT_FOR_DATA(kChopped)
  r[v0] = hw_lw(ctx, r[a2], v0);
  hw_sw(ctx, r[sp] + 0, r[v0]);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // est: the store, the result
  hw_frame_close(ctx, kChoppedFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

#undef SECTOR_DMA_WAIT_FOR_DATA

// The wrappers: the worker with a0 and a1 unchanged; v0 = 1 when it returned 0.
#define SECTOR_DMA_WRAPPER(HEX, END, WORKER)             \
  HW_GAME(HEX, END, HW_NO_FLAGS, hw_call(WORKER).with_args(2)) \
  HW_BODY(func_##HEX) {                                  \
    HW_BEGIN(func_##HEX);                                \
    hw_frame_open(ctx, kWrapperFrame);                   \
    hw_cycles(ctx, 2); /* est: the call and its delay slot */ \
    HW_CALL(0, WORKER);                                  \
    r[v0] = r[v0] == 0 ? 1u : 0u;                        \
    hw_cycles(ctx, 1); /* est: the test */               \
    hw_frame_close(ctx, kWrapperFrame);                  \
    hw_cycles(ctx, 1); /* est: the return */             \
    HW_RETURN();                                         \
    HW_END();                                            \
  }

SECTOR_DMA_WRAPPER(80094C34, kStreamDmaSectorWaitWorker, kStreamDmaSectorWaitWorker)
SECTOR_DMA_WRAPPER(80094D54, kStreamDmaSectorStartWorker, kStreamDmaSectorStartWorker)

#undef SECTOR_DMA_WRAPPER

HW_PART_END(game_cd_streaming_sector_data_transfer)
