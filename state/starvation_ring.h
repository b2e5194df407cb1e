#pragma once

// Called by the device service every 65,536 and 1,048,576 cycles; empty in this build.
void starvation_watchdog_check(void);
void starvation_ring_pc_sample(void);
