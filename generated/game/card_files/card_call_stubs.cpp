// The card library's BIOS call stubs (file seek, directory search, card
// information and directory reads, B0 call 0x50), the sector-63 request that
// acknowledges a new card, and the library's own copies of the card service
// start and stop, which nothing calls.
//
// Timing basis: the stubs' four words (three run); the described steps and
// the routines' lengths (13, 12 and 8 words), estimated per stretch.
#include "generated/bios/symbols.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_card_files_card_call_stubs)

namespace {
constexpr uint32_t kAcknowledgeSector = 63;
constexpr hw::Frame kAcknowledgeFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kCopyFrame{24, {{ra, 16}}};
}  // namespace

HW_GAME_KERNEL_CALL_INTO_NEXT(8008F594, kB0Call43, kB0CallVector, 0x33u)
HW_GAME_KERNEL_CALL_INTO_NEXT(8008F5A4, kMemCardFirstSearch, kB0CallVector, 0x43u)
HW_GAME_KERNEL_CALL_INTO_NEXT(8008F854, kA0CallAB, kB0CallVector, 0x42u)
HW_GAME_KERNEL_CALL_INTO_NEXT(8008F864, kA0CallAC, kA0CallVector, 0xABu)
HW_GAME_KERNEL_CALL_INTO_NEXT(8008F874, kMemCardAcknowledge, kA0CallVector, 0xACu)
HW_GAME_KERNEL_CALL_INTO_NEXT(8008F8C4, kMemCardStackReset, kB0CallVector, 0x50u)

// B0 call 0x50, then the request of sector 63 with no buffer on the channel.
HW_GAME(8008F884, kMemCardAcknowledge + 52, HW_NO_FLAGS, hw_call(kB0Call50), hw_call(kB0Call4E))  // the entry + 52 bytes
HW_BODY(func_8008F884) {
  HW_BEGIN(func_8008F884);
  hw_frame_open(ctx, kAcknowledgeFrame);
  r[s0] = r[a0];
  hw_cycles(ctx, 2);  // est: the call, the channel kept in its delay slot
  HW_CALL(0, kB0Call50);
  r[a0] = r[s0];
  r[a1] = kAcknowledgeSector;
  r[a2] = 0;
  hw_cycles(ctx, 4);  // est: the arguments, the call, the buffer in its delay slot
  HW_CALL(1, kB0Call4E);
  hw_frame_close(ctx, kAcknowledgeFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(8008FA84, kMemCardEventsOpen, HW_NO_FLAGS, hw_call(kMemCardServiceStartCore),
        hw_call(kMemCardServiceStartSecond).with_args(0), hw_call(kA0Call70).with_args(0))
HW_BODY(func_8008FA84) {
  HW_BEGIN(func_8008FA84);
  hw_frame_open(ctx, kCopyFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kMemCardServiceStartCore);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(1, kMemCardServiceStartSecond);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(2, kA0Call70);
  hw_frame_close(ctx, kCopyFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_GAME(8008FC90, kMemCardEventsClose, HW_NO_FLAGS, hw_call(kMemCardServiceStopCore).with_args(0))
HW_BODY(func_8008FC90) {
  HW_BEGIN(func_8008FC90);
  hw_frame_open(ctx, kCopyFrame);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(0, kMemCardServiceStopCore);
  hw_frame_close(ctx, kCopyFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_card_files_card_call_stubs)
