// The BIOS call stubs of the card start, the pad start and the handler
// record: each loads the vector into t2, jumps to it and loads the call
// number in the jump's delay slot; the BIOS returns straight to the stub's
// caller with a0-a3 and ra as the caller left them.
//
// Timing basis: the stubs' four words (three run).
#include "generated/bios/symbols.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_card_files_start_call_stubs)

HW_GAME_KERNEL_CALL_INTO_NEXT(8008D4F4, kMemCardServiceStartCore, kA0CallVector, 0x70u)
HW_GAME_KERNEL_CALL_INTO_NEXT(8008D894, kB0Call13, kB0CallVector, 0x12u)
HW_GAME_KERNEL_CALL_INTO_NEXT(8008D8A4, kB0Call15, kB0CallVector, 0x13u)
HW_GAME_KERNEL_CALL_INTO_NEXT(8008D8B4, kC0Call02, kB0CallVector, 0x15u)
HW_GAME_KERNEL_CALL_INTO_NEXT(8008D8C4, kC0Call03, kC0CallVector, 0x02u)
HW_GAME_KERNEL_CALL_INTO_NEXT(8008D8D4, kKernelSlotTrampoline, kC0CallVector, 0x03u)

HW_PART_END(game_card_files_start_call_stubs)
