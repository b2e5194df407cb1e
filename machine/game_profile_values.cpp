// This build's game and BIOS, as the runtime's hot paths know them.
#include "machine/game_profile_values.h"

namespace {

// Late stray stores into RAM word 0: two in the game's start-up code, the rest
// in the BIOS.
const uint32_t kNullWordStorePcs[] = {0x80012434u, 0x800125ACu, 0xBFC04E90u, 0xBFC04EF0u, 0xBFC05164u,
                                      0xBFC0D634u, 0xBFC3EEB4u, 0xBFC405E4u, 0xBFC40788u, 0xBFC41C50u};

const PsxGameProfile kGame = {
    .null_word_store_pcs = kNullWordStorePcs,
    .null_word_store_pc_count = sizeof kNullWordStorePcs / sizeof kNullWordStorePcs[0],
    .low_ram_store_pc = 0xBFC10A00u,
    .card_event_block_store_pc = 0xBFC117E4u,
    .card_event_block_store_value = 0x2000u,
    .traced_word_offset = 0x79D44u,
    .interrupt_record_word = 0x80079D44u,
    .bios_gp0_copy_loop_pc = 0xBFC38B1Cu,
    .text_start = 0x10000u,
    .text_length = 0x96800u,
    .probe_call_site = 0x8001A954u,
    .probe_dispatch_site_a = 0x8001A954u,
    .probe_dispatch_site_b = 0x80046264u,
};

}  // namespace

const PsxGameProfile* machine_game_profile(void) { return &kGame; }
