// Stand-in until the BIOS shortcuts exist: the plan is computed, but no
// shortcut hook is ever installed.
#include "runtime/core/bios_hle.h"

int (*g_psx_bios_hle_hook)(CPUState* ctx, uint32_t phys) = nullptr;

void psx_bios_hle_plan(PsxBiosHlePlan* out, uint32_t call_requested, uint32_t keep_intro, uint32_t skip_requested,
                       uint32_t has_event_return_anchor, uint32_t has_shell_anchor, uint32_t skip_allowed) {
  if (!out) return;
  const bool call = call_requested != 0, anchor = has_event_return_anchor != 0;
  out->call_on = call && anchor;
  out->call_refused = call && !anchor;
  const bool wanted = (call && !keep_intro) || skip_requested;
  out->boot_skip_on = (wanted && skip_allowed && has_shell_anchor) ? 1 : 0;
  out->boot_skip_refused = (wanted && skip_allowed && !has_shell_anchor) ? 1 : 0;
}
void psx_bios_hle_configure(uint32_t, uint32_t) {}
int psx_bios_hle_enabled(void) { return 0; }
int psx_bios_hle_boot_skip_enabled(void) { return 0; }
const char* psx_bios_hle_backend_name(void) { return "LLE (recompiled BIOS)"; }
int psx_bios_hle_boot_turbo_active(void) { return 0; }
int bios_hle_dispatch(CPUState*, uint32_t) { return 0; }
uint64_t psx_hle_ring_seq(void) { return 0; }
const HleRingRecord* psx_hle_ring_entry(uint64_t) { return nullptr; }
