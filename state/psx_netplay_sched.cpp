// Netplay input scheduling: offline answers.
#include "state/psx_netplay_sched.h"

uint32_t np_sched_wire_for_sim(uint32_t frame) { return frame; }
int np_sched_real_delay_enabled(void) { return 1; }
int np_sched_pre_admit(void) { return 0; }
int np_sched_on_remote_miss(uint32_t, const char** why) {
  if (why) *why = "stub";
  return 1;
}
const char* np_sched_admit_stall_tag(void) { return ""; }
void np_sched_bind(void) {}
void np_sched_reset_session(void) {}
void np_sched_sync_delay_from_session(void) {}
void np_sched_note_remote_hit(void) {}
void np_sched_post_admit(void) {}
void np_sched_set_admit_stall(void) {}
void np_sched_clear_admit_stall(void) {}
void np_sched_note_mispredict(void) {}
void np_sched_note_episode_boundary(void) {}
void psx_netplay_timesync_on_episode_boundary(void) {}
void np_sched_arm_absurd_invent_catchup(void) {}
