// BIOS back ends: the registry of compiled BIOS records, the active one, and
// the check that a loaded image is the one the code was compiled from.
#include "runtime/core/psx_bios_backend.h"

#include <cstdio>
#include <cstring>

#include "runtime/core/bios_hle.h"
#include "runtime/core/code_guards.h"
#include "tessarin/bios_digests.h"

const PsxBiosBackend* psx_bios_registry[PSX_BIOS_REGISTRY_CAPACITY];
uint32_t psx_bios_registry_count = 0;
const PsxBiosBackend* psx_bios_active = nullptr;
PsxBiosImage psx_bios_image;
const PsxBiosKernelBody* psx_bios_kernel_bodies = nullptr;
uint32_t psx_bios_kernel_body_count = 0;

const PsxBiosImage VedoDAZU_psx_bios_image = {
    0x500u,     // kbless_ram_lo
    0x4BA0u,    // kbless_ram_hi
    0x1E4D4u,   // kbless_rom_off
    0x30000u,   // shell_entry_phys
    0u,         // deliver_event_ret: no anchor, event shortcuts refused
    0x80000u,   // size
    TESSARIN_BIOS_CRC32_VALUE,
    TESSARIN_BIOS_WORDSUM_VALUE,
    TESSARIN_BIOS_DIGESTS_KNOWN ? TESSARIN_BIOS_SHA256_TEXT : nullptr,
    "VEDODAZU",
    1u,  // bundled
};

int psx_bios_register(const PsxBiosBackend* backend) {
  if (!backend || psx_bios_registry_count >= PSX_BIOS_REGISTRY_CAPACITY) return 0;
  for (uint32_t i = 0; i < psx_bios_registry_count; ++i)
    if (psx_bios_registry[i] == backend) return 0;
  psx_bios_registry[psx_bios_registry_count++] = backend;
  return 1;
}

void psx_bios_registry_reset(void) {
  psx_bios_registry_count = 0;
  psx_bios_active = nullptr;
  std::memset(&psx_bios_image, 0, sizeof psx_bios_image);
  psx_bios_kernel_bodies = nullptr;
  psx_bios_kernel_body_count = 0;
  psx_bios_hle_configure(0, 0);
}

int psx_bios_activate(const PsxBiosBackend* backend) {
  if (!backend || !backend->image) return 0;
  psx_bios_active = backend;
  psx_bios_image = *backend->image;
  psx_bios_kernel_bodies = backend->kernel_bodies;
  psx_bios_kernel_body_count = backend->kernel_bodies ? backend->kernel_body_count : 0;
  psx_bios_hle_configure(0, 0);
  return 1;
}

void psx_bios_set_kernel_bodies(const PsxBiosKernelBody* bodies, uint32_t count) {
  psx_bios_kernel_bodies = bodies;
  psx_bios_kernel_body_count = bodies ? count : 0;
  psx_kernel_bless_resync_after_restore();
}

int psx_bios_image_digests_known(const PsxBiosImage* image) {
  if (!image) return 0;
  return image->crc32 != 0 || image->image_wordsum != 0 || (image->sha256 && image->sha256[0]) ? 1 : 0;
}

const PsxBiosBackend* psx_bios_bundled(void) {
  for (uint32_t i = 0; i < psx_bios_registry_count; ++i)
    if (psx_bios_registry[i]->image && psx_bios_registry[i]->image->bundled) return psx_bios_registry[i];
  return nullptr;
}

int psx_bios_has_selectable(void) {
  for (uint32_t i = 0; i < psx_bios_registry_count; ++i)
    if (psx_bios_registry[i]->image && !psx_bios_registry[i]->image->bundled) return 1;
  return 0;
}

const PsxBiosBackend* psx_bios_find(const char* name) {
  if (!name) return nullptr;
  for (uint32_t i = 0; i < psx_bios_registry_count; ++i) {
    const PsxBiosImage* img = psx_bios_registry[i]->image;
    if (img && img->id && std::strcmp(img->id, name) == 0) return psx_bios_registry[i];
  }
  return nullptr;
}

// Placeholders of the debugging interpreter: no caller in this build.
int interp_init(void) { return 0; }
int interp_step(void) { return 0; }
int interp_run(void) { return 0; }
int interp_hit_breakpoint(void) { return 0; }
int interp_break_add(uint32_t) { return -1; }
int interp_break_remove(uint32_t) { return 0; }
int interp_break_clear_all(void) { return 0; }
int interp_trace_enable(int) { return 0; }
int interp_trace_count(void) { return 0; }
int interp_trace_get(int) { return 0; }
