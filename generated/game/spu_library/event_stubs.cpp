// The sound library's event stubs: B0 call 0x0A waits for an event to be
// delivered, B0 call 0x0B tests for it without waiting. Each loads the vector
// into t2, jumps to it and loads the call number in the jump's delay slot; the
// kernel returns straight to the stub's caller with a0-a3 and ra untouched.
// The fourth word, a no-operation reached by no transfer of control, has a
// row of its own: a resume there runs on into the next routine.
//
// Timing basis: the stubs' four words (three run).
#include "generated/bios/symbols.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_event_stubs)

HW_GAME_KERNEL_CALL_INTO_NEXT(8008C260, kSpuKeyVoices, kB0CallVector, 0x0Au)
HW_GAME_KERNEL_CALL_INTO_NEXT(8008C5D0, kTransferPendingSet, kB0CallVector, 0x0Bu)

HW_PART_END(game_spu_library_event_stubs)
