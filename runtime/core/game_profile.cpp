#include "runtime/core/game_profile.h"

namespace {
const PsxGameProfile kQuiet = {
    .null_word_store_pcs = nullptr,
    .null_word_store_pc_count = 0,
    .low_ram_store_pc = 0,
    .card_event_block_store_pc = 0,
    .card_event_block_store_value = 0xFFFFFFFFu,
    .traced_word_offset = 0xFFFFFFFFu,
    .interrupt_record_word = 0,
    .bios_gp0_copy_loop_pc = 0,
    .text_start = 0,
    .text_length = 0,
    .probe_call_site = 0,
    .probe_dispatch_site_a = 0,
    .probe_dispatch_site_b = 0,
};
}  // namespace

PsxGameProfile g_psx_game_profile = kQuiet;

void psx_set_game_profile(const PsxGameProfile* profile) { g_psx_game_profile = profile ? *profile : kQuiet; }
const PsxGameProfile* psx_quiet_game_profile(void) { return &kQuiet; }
