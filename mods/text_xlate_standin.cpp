// Stand-in until text translation exists: no table is loaded.
#include "mods/text_xlate.h"

void text_xlate_on_dispatch(CPUState*, uint32_t) {}
void text_xlate_init(const char*, const char*) {}
void text_xlate_set_language(const char*) {}
