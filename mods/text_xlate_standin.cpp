// Stand-in until text translation exists: no table is loaded, nothing is
// captured or patched, and the debug report says so.
#include "mods/text_xlate.h"

#include <cstdio>
#include <cstring>

void text_xlate_on_dispatch(CPUState*, uint32_t) {}
void text_xlate_init(const char*, const char*) {}
void text_xlate_set_language(const char*) {}

int text_xlate_debug_json(const char* sub, char* buf, int size) {
  const char* text = "[]";
  if (!sub || std::strcmp(sub, "stats") == 0)
    text =
        "{\"lang\":\"\",\"apply\":0,\"capture\":0,\"table_entries\":0,\"distinct_captured\":0,\"calls\":0,"
        "\"hits\":0,\"glyph_labels\":0,\"glyph_patched\":0,\"glyph_pending\":0,\"vram_patches\":0,"
        "\"vram_applied\":0,\"msg_inplace\":0,\"msg_inplace_patched\":0,\"msg_inplace_pending\":0}";
  else if (std::strcmp(sub, "reload") == 0)
    text = "{\"reloaded\":true,\"entries\":0}";
  else if (std::strcmp(sub, "vpatch") == 0)
    text = "{\"applied_now\":0,\"patches\":[]}";
  if (!buf || size <= 0) return static_cast<int>(std::strlen(text));
  return std::snprintf(buf, static_cast<size_t>(size), "%s", text);
}
