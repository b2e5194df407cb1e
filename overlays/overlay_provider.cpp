#include "overlays/overlay_provider.h"

#include <cstring>

#include "overlays/overlay_autocompile.h"
#include "platform/switches.h"

namespace {

int s_backend = 0;

const CodeProvider s_gcc = {"gcc", autocompile_configured, autocompile_request, autocompile_busy,
                            autocompile_poll_main};
// Active from the start, so the per-frame poll reaches it also when the
// overlay start-up never ran (its operations then do nothing).
const CodeProvider* s_provider = &s_gcc;

int wish_code(const char* text, int fallback) {
  if (std::strcmp(text, "gcc") == 0) return OVERLAY_BACKEND_GCC;
  if (std::strcmp(text, "tcc") == 0) return OVERLAY_BACKEND_TCC;
  if (std::strcmp(text, "auto-no-gcc") == 0) return OVERLAY_BACKEND_AUTO_NO_GCC;
  if (std::strcmp(text, "auto") == 0) return OVERLAY_BACKEND_AUTO;
  return fallback;
}

}  // namespace

int overlay_backend_resolve(const char* wish, int gcc_toolchain) {
  int code = wish && *wish ? wish_code(wish, OVERLAY_BACKEND_AUTO) : OVERLAY_BACKEND_AUTO;
  const std::string& env = psx_switches().overlay_backend;
  // An unknown override keeps the wish.
  if (!env.empty()) code = wish_code(env.c_str(), code);
  int result;
  switch (code) {
    case OVERLAY_BACKEND_GCC: result = OVERLAY_BACKEND_GCC; break;
    case OVERLAY_BACKEND_TCC:
    case OVERLAY_BACKEND_AUTO_NO_GCC: result = OVERLAY_BACKEND_TCC; break;
    default: result = gcc_toolchain ? OVERLAY_BACKEND_GCC : OVERLAY_BACKEND_TCC; break;
  }
  s_backend = result;
  return result;
}

const char* overlay_backend_name(int code) {
  switch (code) {
    case OVERLAY_BACKEND_GCC: return "gcc";
    case OVERLAY_BACKEND_TCC: return "tcc";
    case OVERLAY_BACKEND_AUTO_NO_GCC: return "auto-no-gcc";
    default: return "auto";
  }
}

int overlay_backend_active(void) { return s_backend; }

void code_provider_init(const char* wish, int gcc_toolchain) {
  overlay_backend_resolve(wish, gcc_toolchain);
  s_provider = &s_gcc;
}

const CodeProvider* code_provider_active(void) { return s_provider; }

void overlay_backend_reset_for_tests(void) { s_backend = 0; }
