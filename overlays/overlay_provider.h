#pragma once
// Which compiler back end overlay compilation uses, and the one code provider
// through which the rest of the program asks for native code (the front end's
// per-frame poll, automatic capture).
#include "overlays/overlay_stats.h"

enum OverlayBackend {
  OVERLAY_BACKEND_AUTO = 0,
  OVERLAY_BACKEND_GCC = 1,
  OVERLAY_BACKEND_TCC = 3,
  OVERLAY_BACKEND_AUTO_NO_GCC = 4,
};

// The wish ("gcc", "tcc", "auto-no-gcc", anything else auto; null or empty
// auto), overridden by PSX_OVERLAY_BACKEND, resolved against whether a gcc
// toolchain was found: 1 (gcc) or 3 (tcc). Remembered as the active back end.
int overlay_backend_resolve(const char* wish, int gcc_toolchain);
const char* overlay_backend_name(int code);
int overlay_backend_active(void);
// Resolves the back end and makes the background compiler the active provider.
void code_provider_init(const char* wish, int gcc_toolchain);

// Tests only: the back end unresolved again.
void overlay_backend_reset_for_tests(void);
