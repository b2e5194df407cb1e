// The one-command setters: an extended command queued in a port record for
// its next packet, with its one argument byte held in the record itself
// (0x43, 0x4C, 0x46, 0x47) or without argument (0x45, 0x4B).
//
// Timing basis: the described steps (five or six instructions each), one
// cycle per instruction.
#include "generated/game/controllers/controller_port_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_controllers_pending_command_setters)

namespace {
using namespace pad_record;

// The command with its argument byte a1 (held at +0x24): v0 = 1.
void set_with_argument(CPUState* ctx, uint32_t command) {
  uint32_t* const r = ctx->gpr;
  hw_sb(ctx, r[a0] + kCommand, command);
  hw_sw(ctx, r[a0] + kCommandArgs, r[a0] + kConfigArgument);
  hw_sb(ctx, r[a0] + kConfigArgument, r[a1]);
  r[v0] = 1;
  hw_sb(ctx, r[a0] + kCommandArgCount, r[v0]);
  hw_cycles(ctx, 8);  // est: the command, the address, four stores, the result, the return
}

// The command without argument: v0 = the command byte.
void set_without_argument(CPUState* ctx, uint32_t command) {
  uint32_t* const r = ctx->gpr;
  r[v0] = command;
  hw_sb(ctx, r[a0] + kCommand, r[v0]);
  hw_sw(ctx, r[a0] + kCommandArgs, 0);
  hw_sb(ctx, r[a0] + kCommandArgCount, 0);
  hw_cycles(ctx, 5);  // est: the command, three stores, the return
}
}  // namespace

#define PAD_SETTER(HEX, END, SET, COMMAND) \
  HW_GAME(HEX, END, HW_LEAF)               \
  HW_BODY(func_##HEX) {                    \
    HW_BEGIN(func_##HEX);                  \
    SET(ctx, (COMMAND));                   \
    HW_RETURN();                           \
    HW_END();                              \
  }

PAD_SETTER(800976E8, kPadLibPost45, set_with_argument, 0x43u)  // enter (1) or leave (0) configuration mode
PAD_SETTER(80097708, kPadLibPost4C, set_without_argument, 0x45u)
PAD_SETTER(8009771C, kPadLibPost46, set_with_argument, 0x4Cu)
PAD_SETTER(8009773C, kPadLibPost47, set_with_argument, 0x46u)
PAD_SETTER(8009775C, kPadLibPost4B, set_with_argument, 0x47u)
PAD_SETTER(8009777C, kSioTimeoutStart, set_without_argument, 0x4Bu)

#undef PAD_SETTER

HW_PART_END(game_controllers_pending_command_setters)
