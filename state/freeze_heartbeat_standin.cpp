// Stand-in until the freeze heartbeat exists: no thread is started.
#include "state/freeze_heartbeat.h"

void freeze_heartbeat_start(const char*) {}
