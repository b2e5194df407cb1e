#pragma once

// Nonzero while a self-check replay phase runs.
int psx_selfcheck_enabled(void);
