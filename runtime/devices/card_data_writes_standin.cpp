// Stand-in until the card data-write recorder exists: never armed.
#include "runtime/devices/card_data_writes.h"

void card_data_writes_check(uint32_t, uint32_t, uint32_t) {}
