// Ordering tables and list submission: the forward clear by the CPU, the
// reverse clear through the driver's clear slot and its DMA channel 6 routine,
// the shared end packet every cleared table runs into, the submission of a
// finished list through the command queue (by address, not copied), and one
// packet's words through the CPU after a synchronisation.
//
// A table of no entries is cleared as none: the forward clear writes nothing
// into it and the DMA clear starts no transfer (channel 6 would take a block
// count of 0 as 65,536 entries below the table).
//
// Timing basis: the described steps, not listings; each stretch is charged
// an estimate of the instructions a compiler makes of them (loads timed by
// their helpers), erring low; the busy poll is charged at least one pass of
// its test per pass.
#include "generated/game/gpu_library/gpu_driver.h"
#include "generated/game/gpu_library/gpu_packet.h"
#include "generated/game/gpu_library/gpu_ports.h"
#include "generated/game/gpu_library/gpu_state.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_gpu_library_ordering_tables)

namespace {
using namespace gpu_state;
constexpr uint32_t kForwardFormat = 0x80011704u, kReverseFormat = 0x8001171Cu, kListFormat = 0x80011734u;
constexpr uint32_t kEndPacket = 0x8009EF48u;    // the end packet's header
constexpr uint32_t kEndElement = 0x8009EF34u;   // what the end packet links to
constexpr uint32_t kEndPacketWords = 4;
constexpr uint32_t kChannel6Start = 0x11000002u;  // start, towards lower addresses

constexpr hw::Frame kClearFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kOneFrame{24, {{s0, 16}, {ra, 20}}};

// The end packet's header: four words, linked to the end element.
void write_end_packet(CPUState* ctx) {
  hw_sw(ctx, kEndPacket, kEndPacketWords << 24 | (kEndElement & gpu_packet::kLinkMask));
  hw_cycles(ctx, 4);  // est: the constant's halves, the address's upper half, the store
}
}  // namespace

// Forward clear of a1 entries at a0: entry i links to entry i + 1 (its count
// byte cleared first), the last to the end packet. Returns the last entry's
// address.
HW_GAME(8007B930, kClearOrderingTableReverse, HW_NO_FLAGS, hw_call_reg())
HW_BODY(func_8007B930) {
  HW_BEGIN(func_8007B930);
  hw_frame_open(ctx, kClearFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_cycles(ctx, 3);  // est: the copies, the state's upper half
  if (gpu_state::tracing(ctx)) {
    gpu_state::load_print_hook(ctx);
    r[a0] = kForwardFormat;
    r[a1] = r[s0];
    r[a2] = r[s1];
    HW_CALL_REG(0, r[v0]);
  }
  r[v0] = r[s0];
  r[v1] = r[s1] == 0 ? 0 : r[s1] - 1;
  hw_cycles(ctx, 3);  // est: the pointer, the count, its test
  while (r[v1] != 0) {
    hw_sb(ctx, r[v0] + gpu_packet::kCountByte, 0);
    r[a0] = hw_lw(ctx, r[v0], a0);
    r[a0] = (r[a0] & gpu_packet::kCountMask) | ((r[v0] + 4) & gpu_packet::kLinkMask);
    hw_sw(ctx, r[v0], r[a0]);
    r[v0] += 4;
    r[v1] -= 1;
    hw_cycles(ctx, 10);  // est: the byte store, the masks, the sum, the or, the store, the pointer, the count, the branch
    HW_LOOP_SAFE_POINT();
  }
  write_end_packet(ctx);
  r[v0] = r[s0] + 4 * r[s1] - 4;
  hw_cycles(ctx, 3);  // est: the shift, the sum, the test
  if (r[s1] != 0) {
    hw_sw(ctx, r[v0], kEndPacket & gpu_packet::kLinkMask);
    hw_cycles(ctx, 3);  // est: the link's halves, the store
  }
  hw_frame_close(ctx, kClearFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// Reverse clear of a1 entries at a0 through the driver's clear slot (its
// result not looked at), then entry 0 linked to the end packet. Returns a0.
HW_GAME(8007B9F8, kDrawPacketNow, HW_NO_FLAGS, hw_call_reg(), hw_call_reg())
HW_BODY(func_8007B9F8) {
  HW_BEGIN(func_8007B9F8);
  hw_frame_open(ctx, kClearFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_cycles(ctx, 3);  // est: the copies, the state's upper half
  if (gpu_state::tracing(ctx)) {
    gpu_state::load_print_hook(ctx);
    r[a0] = kReverseFormat;
    r[a1] = r[s0];
    r[a2] = r[s1];
    HW_CALL_REG(0, r[v0]);
  }
  r[v0] = gpu_driver::slot_routine(ctx, gpu_driver::kClearTable, v0);
  r[a0] = r[s0];
  r[a1] = r[s1];
  hw_cycles(ctx, 3);  // est: the arguments, the call
  HW_CALL_REG(1, r[v0]);
  write_end_packet(ctx);
  hw_sw(ctx, r[s0], kEndPacket & gpu_packet::kLinkMask);
  r[v0] = r[s0];
  hw_cycles(ctx, 4);  // est: the link's halves, the store, the result
  hw_frame_close(ctx, kClearFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// One packet at once: wait for the queue and the GPU (a time-out does not
// stop it), then the packet's counted words through the CPU; its link is
// ignored.
HW_GAME(8007BAA4, kDrawList, HW_NO_FLAGS, hw_call_reg(), hw_call_reg())
HW_BODY(func_8007BAA4) {
  HW_BEGIN(func_8007BAA4);
  hw_frame_open(ctx, kOneFrame);
  r[s0] = r[a0];
  r[v0] = gpu_driver::slot_routine(ctx, gpu_driver::kSync, v0);
  r[a0] = 0;
  hw_cycles(ctx, 3);  // est: the copy, the call and the argument in its delay slot
  HW_CALL_REG(0, r[v0]);
  r[v0] = gpu_driver::slot_routine(ctx, gpu_driver::kWriteWords, v0);
  r[a1] = hw_lbu(ctx, r[s0] + gpu_packet::kCountByte, a1);
  r[a0] = r[s0] + 4;
  hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
  HW_CALL_REG(1, r[v0]);
  hw_frame_close(ctx, kOneFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// List submission: the queue gets the list's address with size 0 and extra
// word 0, so the list is read whenever its transfer runs. Returns the queue's
// result.
HW_GAME(8007BB00, kPutDrawEnv, HW_NO_FLAGS, hw_call_reg(), hw_call_reg())
HW_BODY(func_8007BB00) {
  HW_BEGIN(func_8007BB00);
  hw_frame_open(ctx, kOneFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 2);  // est: the copy, the state's upper half
  if (gpu_state::tracing(ctx)) {
    gpu_state::load_print_hook(ctx);
    r[a0] = kListFormat;
    r[a1] = r[s0];
    HW_CALL_REG(0, r[v0]);
  }
  gpu_driver::queue_call(ctx, gpu_driver::kSendList, r[s0], 0, 0);
  HW_CALL_REG(1, r[v0]);
  hw_frame_close(ctx, kOneFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The driver's reverse clear: DMA channel 6 writes the a1 entries below entry
// a1 - 1 of the table at a0, each linked to the one below, entry 0 the end
// mark; the routine waits for it under the driver's time-out. Returns a1, or
// -1 when the time-out expired.
HW_GAME(8007C9C4, kDriverFillRect, HW_NO_FLAGS, hw_call(kGpuTimeoutStart).with_args(0),
        hw_call(kGpuTimeoutCheck).with_args(0))
HW_BODY(func_8007C9C4) {
  HW_BEGIN(func_8007C9C4);
  hw_frame_open(ctx, kClearFrame);
  r[s0] = r[a1];
  hw_cycles(ctx, 3);  // est: the copy, the count's test and its delay slot
  if (r[s0] == 0) {
    r[v0] = 0;
    hw_cycles(ctx, 2);  // est: the result, the jump to the epilogue
    goto done;
  }
  r[v1] = gpu_ports::read(ctx, gpu_ports::kDmaEnable, v1);
  gpu_ports::write(ctx, gpu_ports::kDmaEnable, r[v1] | gpu_ports::kChannel6Enable, v0);
  gpu_ports::write(ctx, gpu_ports::kDma6Control, 0, v0);
  gpu_ports::write(ctx, gpu_ports::kDma6Address, r[a0] + 4 * r[s0] - 4, v0);
  gpu_ports::write(ctx, gpu_ports::kDma6Block, r[s0], v0);
  gpu_ports::write(ctx, gpu_ports::kDma6Control, kChannel6Start, v0);
  hw_cycles(ctx, 9);  // est: the enable's halves and or, the address's shift and sums, the start's halves, the call
  HW_CALL(0, kGpuTimeoutStart);
  while (gpu_ports::read(ctx, gpu_ports::kDma6Control, v0) & gpu_ports::kChannelBusy) {
    hw_cycles(ctx, 5);  // est: the busy bit's upper half, the and, the branch, the call and its delay slot
    HW_CALL(1, kGpuTimeoutCheck);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] != 0) {
      r[v0] = 0xFFFFFFFFu;
      hw_cycles(ctx, 2);  // est: the result, the jump to the epilogue
      goto done;
    }
  }
  r[v0] = r[s0];
  hw_cycles(ctx, 4);  // est: the last test's and, its branch and delay slot, the result
done:
  hw_frame_close(ctx, kClearFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_gpu_library_ordering_tables)
