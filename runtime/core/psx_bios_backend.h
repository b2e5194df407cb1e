/* BIOS back ends: the record that describes a compiled BIOS, the registry,
 * the active back end, and the image identity check. C-compatible. */
#ifndef TESSARIN_PSX_BIOS_BACKEND_H
#define TESSARIN_PSX_BIOS_BACKEND_H

#include "runtime/core/cpu_state.h"

PSX_EXTERN_C_BEGIN

typedef struct PsxBiosImage {
  /* kbless = kernel bless: the window of kernel code checked against its ROM copy. */
  uint32_t kbless_ram_lo;     /* first RAM address of the kernel code copied from ROM */
  uint32_t kbless_ram_hi;     /* end (exclusive) of that range */
  uint32_t kbless_rom_off;    /* ROM offset of the copy's source */
  uint32_t shell_entry_phys;  /* boot shell entry in RAM; 0 = no boot-skip anchor */
  uint32_t deliver_event_ret; /* event handler return point; 0 = event shortcuts refused */
  uint32_t size;              /* image size in bytes */
  uint32_t crc32;             /* expected CRC-32 */
  uint32_t image_wordsum;     /* expected sum of the little-endian words, mod 2^32 */
  const char* sha256;         /* expected SHA-256, 64 lower-case hex digits; null = unknown */
  const char* id;
  uint32_t bundled; /* 1: the program's own default BIOS file */
} PsxBiosImage;

typedef struct PsxBiosKernelBody {
  uint32_t entry;   /* RAM address of a kernel function or resume point */
  uint32_t body_lo; /* RAM range of the compiled function containing it */
  uint32_t body_hi; /* exclusive */
} PsxBiosKernelBody;

typedef struct PsxBiosBackend {
  const PsxBiosImage* image;
  void (*dispatch)(CPUState* ctx, uint32_t pc);
  void (*dispatch_call)(CPUState* ctx, uint32_t pc, uint32_t ret);
  const PsxBiosKernelBody* kernel_bodies;
  uint32_t kernel_body_count;
} PsxBiosBackend;

enum { PSX_BIOS_REGISTRY_CAPACITY = 8 };

/* Exported variables here without the g_ prefix keep the names the rest of
 * the system knows them by. */
extern const PsxBiosBackend* psx_bios_registry[PSX_BIOS_REGISTRY_CAPACITY];
extern uint32_t psx_bios_registry_count;
extern const PsxBiosBackend* psx_bios_active;
extern PsxBiosImage psx_bios_image;
extern const PsxBiosKernelBody* psx_bios_kernel_bodies;
extern uint32_t psx_bios_kernel_body_count;

/* Adds a back end to the registry (the generated BIOS dispatch file and
 * tests call it; nothing registers itself). 1 added, 0 full, null or listed. */
int psx_bios_register(const PsxBiosBackend* backend);
/* Tests only: empty the registry and deactivate. */
void psx_bios_registry_reset(void);
int psx_bios_activate(const PsxBiosBackend* backend);
/* 1 when the build has digests of the image (a CRC-32, a word sum or a
 * SHA-256), by which a file can be proven to be it; 0 for a build configured
 * without them. */
int psx_bios_image_digests_known(const PsxBiosImage* image);
/* Replaces the active kernel body list (the rows published with hand-written
 * kernel code); every kernel bless verdict is dropped. */
void psx_bios_set_kernel_bodies(const PsxBiosKernelBody* bodies, uint32_t count);
const PsxBiosBackend* psx_bios_bundled(void);
int psx_bios_has_selectable(void);
const PsxBiosBackend* psx_bios_find(const char* name);


/* The descriptor of the image the bundled BIOS code is compiled from. Its
 * expected digests are build settings (unknown unless configured). */
extern const PsxBiosImage VedoDAZU_psx_bios_image;

/* Placeholders of the debugging interpreter (no caller in this build). */
int interp_init(void);
int interp_step(void);
int interp_run(void);
int interp_hit_breakpoint(void);
int interp_break_add(uint32_t addr);
int interp_break_remove(uint32_t addr);
int interp_break_clear_all(void);
int interp_trace_enable(int on);
int interp_trace_count(void);
int interp_trace_get(int index);

PSX_EXTERN_C_END

#endif
