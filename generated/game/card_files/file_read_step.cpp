// The step routine that reads a block of the open card file: the card check
// runs first as the level above it; with the card present and known it seeks
// to the offset, clears the card events, starts the asynchronous read and
// waits for the card event that ends it. Failed transfers are repeated, four
// transfers in all from one start; a new-card answer to the last one is
// acknowledged and the whole read starts again, card check included. The seek
// and the read calls themselves are repeated without a limit until the BIOS
// takes them.
//
// States: 0 start, 10 transfer, 30 answer, 32 acknowledgement.
//
// Timing basis: the described steps (the routine is 108 words), estimated per
// stretch; loads timed by their helpers.
#include "generated/game/card_files/card_operation_record.h"
#include "generated/game/card_files/card_step_routine.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_card_files_file_read_step)

namespace {
using namespace card_record;
constexpr uint32_t kTransfers = 0x800A622Cu;  // s32: failed transfers of this read
}  // namespace

HW_GAME(8008E6E8, kMemCardWriteStart, HW_NO_FLAGS, CARD_TRANSFER_STEP_POINTS(kFileRead))
CARD_TRANSFER_STEP_BODY(func_8008E6E8, kTransfers, kFileRead)

HW_PART_END(game_card_files_file_read_step)
