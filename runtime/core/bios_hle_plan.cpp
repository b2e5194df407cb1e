// The BIOS shortcut plan: which shortcuts start-up may turn on, and which
// requests are refused for want of an anchor in the image descriptor.
#include "runtime/core/bios_hle.h"

void psx_bios_hle_plan(PsxBiosHlePlan* out, uint32_t call_requested, uint32_t keep_intro, uint32_t skip_requested,
                       uint32_t has_event_return_anchor, uint32_t has_shell_anchor, uint32_t skip_allowed) {
  if (!out) return;
  const bool call = call_requested != 0, anchor = has_event_return_anchor != 0;
  out->call_on = call && anchor;
  out->call_refused = call && !anchor;
  const bool wanted = (call && !keep_intro) || skip_requested;
  if (wanted && skip_allowed) {
    out->boot_skip_on = has_shell_anchor ? 1 : 0;
    out->boot_skip_refused = has_shell_anchor ? 0 : 1;
  } else {
    out->boot_skip_on = 0;
    out->boot_skip_refused = 0;
  }
}
