#pragma once
// The freeze heartbeat: a thread that notes every 100 ms that the run is alive.

// Starts the heartbeat thread under the given name.
void freeze_heartbeat_start(const char* name);
