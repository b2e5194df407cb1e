// The game's card maintenance operations on the current card port, each
// keeping the port's flag word in step: the card initialisation (on success
// bits 0x0008 and 0x4000 cleared), the first-sector clear (0x0008 set,
// 0x4000 cleared), the deletion and the one-block creation of the file named
// in the card file name buffer (0x4000 cleared whatever the answer), and the
// free blocks, the second form reading the directory first when it is not
// current. Two of them have a one-instruction entry before them that loads
// the current port.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers.
#include "generated/game/save_data/card_port_flags.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_save_data_card_maintenance)

namespace {
using namespace card_port_flags;
constexpr hw::Frame kFrame{24, {{ra, 16}}};

}  // namespace

HW_GAME(80016F54, kGameCardInitialisePort, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_80016F54) {
  HW_BEGIN(func_80016F54);
  r[a0] = port(ctx);
  HW_FALL_INTO(kGameCardInitialisePort);
  HW_END();
}

HW_GAME(80016F58, kGameCardClearCurrent, HW_NO_FLAGS, hw_call(kGameCardInitialise).with_args(1))
HW_BODY(func_80016F58) {
  HW_BEGIN(func_80016F58);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(0, kGameCardInitialise);
  r[v0] &= 0xFFFFu;
  hw_cycles(ctx, 3);  // est: andi / bne / nop
  if (r[v0] == 0) update(ctx, 0, kBit8 | kDirectoryRead);
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: jr ra
  HW_RETURN();
  HW_END();
}

HW_GAME(80016FAC, kGameCardClearPort, HW_LEAF | HW_FALLS_INTO_NEXT)
HW_BODY(func_80016FAC) {
  HW_BEGIN(func_80016FAC);
  r[a0] = port(ctx);
  HW_FALL_INTO(kGameCardClearPort);
  HW_END();
}

HW_GAME(80016FB0, kGameCardDeleteFile, HW_NO_FLAGS, hw_call(kGameCardClearSector0).with_args(1))
HW_BODY(func_80016FB0) {
  HW_BEGIN(func_80016FB0);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(0, kGameCardClearSector0);
  update(ctx, kBit8, kDirectoryRead);
  r[v0] = 0;
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: move v0 / jr ra
  HW_RETURN();
  HW_END();
}

HW_GAME(80016FF8, kGameCardCreateFile, HW_NO_FLAGS, hw_call(kGameCardDelete).with_args(2))
HW_BODY(func_80016FF8) {
  HW_BEGIN(func_80016FF8);
  hw_frame_open(ctx, kFrame);
  r[a0] = port(ctx);
  r[a1] = kGameCardFileNameBuffer;
  hw_cycles(ctx, 3);  // est: lui / jal / addiu (delay slot)
  HW_CALL(0, kGameCardDelete);
  r[a1] = r[v0];  // kept across the flag word's update
  update(ctx, 0, kDirectoryRead);
  r[v0] = r[a1] & 0xFFFFu;
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 3);  // est: move / andi / jr ra
  HW_RETURN();
  HW_END();
}

HW_GAME(80017044, kGameCardPortFreeBlocks, HW_NO_FLAGS, hw_call(kGameCardCreate).with_args(3))
HW_BODY(func_80017044) {
  HW_BEGIN(func_80017044);
  hw_frame_open(ctx, kFrame);
  r[a0] = port(ctx);
  r[a1] = kGameCardFileNameBuffer;
  r[a2] = 1;
  hw_cycles(ctx, 4);  // est: lui / addiu / jal / addiu (delay slot)
  HW_CALL(0, kGameCardCreate);
  r[a1] = r[v0];  // kept across the flag word's update
  update(ctx, 0, kDirectoryRead);
  r[v0] = r[a1] & 0xFFFFu;
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 3);  // est: move / andi / jr ra
  HW_RETURN();
  HW_END();
}

HW_GAME(80017098, kGameCardCurrentFreeBlocks, HW_NO_FLAGS, hw_call(kGameCardFreeBlocks).with_args(1))
HW_BODY(func_80017098) {
  HW_BEGIN(func_80017098);
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(0, kGameCardFreeBlocks);
  r[v0] &= 0xFFFFu;
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: andi / jr ra
  HW_RETURN();
  HW_END();
}

HW_GAME(800170B8, kGameSaveHeaderSetUp, HW_NO_FLAGS, hw_call(kGameCardDirLoadOwn).with_args(1),
        hw_call(kGameCardFreeBlocks).with_args(1))
HW_BODY(func_800170B8) {
  HW_BEGIN(func_800170B8);
  hw_frame_open(ctx, kFrame);
  r[v0] = hw_lw(ctx, flag_word(ctx), v0) & kDirectoryRead;
  hw_cycles(ctx, 5);  // est: sll / addu / andi / bne / nop
  if (r[v0] == 0) {
    r[a0] = port(ctx);
    hw_cycles(ctx, 2);  // est: jal / nop
    HW_CALL(0, kGameCardDirLoadOwn);
  }
  r[a0] = port(ctx);
  hw_cycles(ctx, 2);  // est: jal / nop
  HW_CALL(1, kGameCardFreeBlocks);
  r[v0] &= 0xFFFFu;
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: andi / jr ra
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_save_data_card_maintenance)
