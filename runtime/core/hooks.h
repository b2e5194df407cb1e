#pragma once
// The runtime's calls upward. The runtime's libraries (core, geometry,
// widescreen, gpu, devices) never call a higher layer by name: they call these
// slots. The machine layer fills the device wiring when it builds the machine;
// save states, overlays, mods, the debug server and the front end fill their
// own slots at start-up through their install functions. Every slot starts out
// quiet (nothing recorded, nothing pending, "no" to every question), so a
// machine without those layers (tests, tools, benches) runs as the program runs
// with nothing armed.
//
// Only the runtime's own calls pass through here. A call between two higher
// layers (the debug server asking the front end, save states asking the
// overlay loader, ...) goes through a small table of the called layer,
// declared where the caller can include it (state/state_*_view.h,
// debug/debug_frontend_view.h, mods/mod_frontend_view.h) and filled by the
// called layer's install function; the layer check's hook test holds this.
//
// The arm flags below sit beside the slots because the store and load paths
// test them inline before making any call; their owners set them.
#include <cstddef>
#include <cstdint>

#include "runtime/core/cpu_state.h"

struct GpuDisplayInfo;
struct GpuDisplayRegs;
struct FrameInterpSchedule;

struct PsxHooks {
  // ---- Device wiring (machine) --------------------------------------------
  // The interpreter's COP2 instructions.
  uint64_t (*gte_execute)(CPUState* ctx, uint32_t command);
  uint32_t (*gte_read_data)(CPUState* ctx, uint32_t reg);
  uint32_t (*gte_read_ctrl)(CPUState* ctx, uint32_t reg);
  void (*gte_write_data)(CPUState* ctx, uint32_t reg, uint32_t value);
  void (*gte_write_ctrl)(CPUState* ctx, uint32_t reg, uint32_t value);
  // Precision geometry beside interpreted instructions (only while g_pgxp_active).
  void (*pgxp_load)(CPUState* ctx, uint32_t insn, uint32_t addr, uint32_t value);
  void (*pgxp_store)(CPUState* ctx, uint32_t insn, uint32_t addr, uint32_t value);
  void (*pgxp_alu)(CPUState* ctx, uint32_t insn, uint32_t result, uint32_t a, uint32_t b);
  void (*pgxp_muldiv)(CPUState* ctx, uint32_t insn, uint32_t hi, uint32_t lo, uint32_t rs, uint32_t rt);
  void (*pgxp_cop2)(CPUState* ctx, uint32_t insn, uint32_t value, uint32_t addr);
  void (*gte_precision_store_word)(uint32_t addr, uint32_t reg);
  // Widescreen substitutions at interpreted code sites (only while ws_mode != 0).
  int (*ws_backdrop_preload)(void);
  int (*ws_backdrop_hook)(CPUState* ctx, uint32_t pc, uint32_t insn);
  uint32_t (*ws_addi)(CPUState* ctx, uint32_t pc, uint32_t insn, uint32_t value);
  uint32_t (*ws_slt)(CPUState* ctx, uint32_t pc, uint32_t insn, uint32_t value);
  uint32_t (*ws_sltu)(CPUState* ctx, uint32_t pc, uint32_t insn, uint32_t value);
  uint32_t (*ws_slti)(CPUState* ctx, uint32_t pc, uint32_t insn, uint32_t value);
  uint32_t (*ws_sltiu)(CPUState* ctx, uint32_t pc, uint32_t insn, uint32_t value);
  int (*ws_bltz)(CPUState* ctx, uint32_t pc, uint32_t rs_value);
  uint32_t (*ws_lui)(uint32_t pc, uint32_t insn, uint32_t value);
  uint32_t (*ws_lw)(uint32_t pc, uint32_t value);
  uint32_t (*ws_sh)(uint32_t pc, uint32_t value);
  int (*ws_negsub)(uint32_t pc, uint32_t rt_value, uint32_t* out);
  // The widescreen engine as the GTE sees it.
  void (*ws_note_gte_project)(unsigned vertices);
  int (*ws_present_native_43)(void);
  int (*ws_precise_nclip_enabled)(void);
  // The GPU as the widescreen engine sees it: display and drawing state, the
  // GP0 command being executed, and the renderer's native-wide surfaces.
  int (*gpu_get_display_info)(GpuDisplayInfo* out);
  void (*gpu_get_display_regs)(GpuDisplayRegs* out);
  void (*gpu_pgxp_rederive_enable)(void);
  void (*gpu_draw_area)(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
  const uint32_t* (*gpu_current_command)(uint32_t* source_addr);
  int (*gpu_command_word_count)(uint32_t opcode);
  void (*gpu_wide_configure)(int width, int offset);
  void (*gpu_wide_set_target)(int display_x);
  void (*gpu_wide_disable_target)(void);
  void (*gpu_wide_clear_margins)(int display_x, int first_line, int lines, uint32_t colour, int sides);
  // The vertical-blank counter's tick, and the deferred present it may owe.
  void (*vblank_tick)(void);
  void (*vblank_clear_deferred_present)(void);
  // The serial port and the SPU as the interrupt controller sees them.
  uint32_t (*sio_get_seq)(void);
  int32_t (*sio_card_protocol_active)(void);
  void (*sio_card_unstick_pump)(void);
  int (*sio_hold_present_for_card)(void);
  uint16_t (*spu_ctrl_read)(void);
  // The game's entry point was dispatched.
  void (*cdrom_notify_game_started)(void);
  // The load accelerator's vertical-blank query shortcut; 1 when it answered.
  int (*vsync_query_shortcut)(CPUState* ctx, uint32_t pc);
  // Memory-card data watch and data-shard recording (armed by their flags).
  int (*card_data_writes_check)(uint32_t addr, uint32_t value, uint32_t size);
  void (*ds_note_read)(uint32_t address, uint32_t width);
  void (*ds_note_write)(uint32_t address, uint32_t width);
  void (*ds_note_dma_write)(void);
  void (*ds_note_thread_switch)(void);

  // ---- Save states, netplay, self-check, rewind and trace rings (state) ---
  void (*savestate_poll)(CPUState* ctx, uint32_t pc);
  void (*netplay_poll_snap)(CPUState* ctx, uint32_t pc);
  void (*selfcheck_poll)(CPUState* ctx, uint32_t pc);
  void (*rewind_poll)(CPUState* ctx, uint32_t pc);
  int (*selfcheck_enabled)(void);
  int (*netplay_active)(void);
  int (*netplay_is_resimulating)(void);
  int (*netplay_sim_tick)(void);
  int (*netplay_cd_bisect_active)(void);
  int (*netplay_rb_recover_null_pc)(void);
  void (*boot_state_trigger_capture)(CPUState* ctx);
  void (*crash_trace_dump)(const char* reason, int code);
  void (*event_ring_record)(int kind, int detail);
  void (*event_ring_record_aux)(int kind, int detail, uint32_t value);
  void (*device_trace_note)(int source, uint32_t detail);
  int (*parity_trace_is_armed)(void);
  void (*parity_trace_record)(uint32_t kind, uint32_t pc, uint32_t ra, uint32_t sp, uint32_t detail,
                              uint32_t (*read)(void* context, uint32_t address), void* context);
  void (*parity_trace_note_write)(uint32_t address, uint32_t width, uint32_t pc);
  void (*starvation_watchdog_check)(void);
  void (*starvation_ring_pc_sample)(void);
  void (*latency_ring_mark)(int mark);
  int (*rewind_overlay_image)(const uint32_t** image, int* width, int* height);
  double (*rewind_slide)(void);

  // ---- Native overlays (overlays) -----------------------------------------
  void (*overlay_note_code_write)(void);
  void (*overlay_active_write_check)(uint32_t address, uint32_t width);
  void (*overlay_shadow_scheduler_escape_fixup)(void);
  void (*overlay_shadow_escape_fixup)(uint64_t exception_setjmp_epoch, uint32_t pc);
  int (*overlay_shadow_native_thread_switch_bail)(void);
  void (*overlay_resync_validation_after_restore)(void);
  // After the memory's reset cleared the code-page watches.
  void (*overlay_rewatch_after_reset)(void);
  int (*overlay_dispatch)(CPUState* ctx, uint32_t pc);
  int (*overlay_is_candidate)(uint32_t phys);
  int (*overlay_call_native)(CPUState* ctx, uint32_t target);
  // Register fingerprint of an overlay entry (only while g_overlay_fp_armed):
  // the registers before (32 GPRs, HI, LO) and the context after.
  uint32_t (*overlay_fp_log)(uint32_t pc, const uint32_t* before34, const CPUState* after, int native);
  // Capture of the code the CD-ROM's DMA loads into low RAM.
  void (*overlay_capture_before_dma)(uint32_t address, uint32_t bytes);
  void (*overlay_capture_on_dma)(uint32_t address, uint32_t bytes, const uint8_t* data);

  // ---- Mods and text translation (mods) -----------------------------------
  void (*mod_on_dispatch)(uint32_t pc);
  void (*mod_function_entry)(uint32_t* regs, uint32_t pc);
  void (*mod_on_vblank)(void);
  int (*mod_patch_disc_sector)(uint32_t lba, int kind, uint8_t* buffer, int length);
  void (*text_xlate_on_dispatch)(CPUState* ctx, uint32_t pc);
  void (*text_xlate_vram_upload)(int x, int y, int w, int h);

  // ---- Debug server (debug) -----------------------------------------------
  void (*debug_server_poll)(void);
  void (*debug_server_wait_if_paused)(void);
  void (*debug_trace_mmio_read)(uint32_t address, uint32_t value, uint32_t width);
  void (*debug_trace_mmio_write)(uint32_t address, uint32_t value, uint32_t width);
  void (*debug_trace_write_check)(uint32_t address, uint32_t old_value, uint32_t new_value, uint32_t width);
  void (*debug_trace_ram_read_watch)(uint32_t offset, uint32_t value);
  void (*debug_trace_dispatch)(uint32_t key);
  void (*debug_log_thread_event)(int kind, CPUState* ctx, uint32_t from_tcb, uint32_t to_tcb, uint32_t pc);
  void (*debug_log_restore_event)(int kind, uint32_t pc, int code);
  void (*unknown_dispatch_record)(uint32_t pc, uint32_t key, uint32_t ra, uint32_t a0, uint32_t a1);
  uint32_t (*dispatch_ring_seq)(void);
  uint32_t (*dispatch_ring_get)(uint16_t index);

  // ---- Presentation (frontend) --------------------------------------------
  void (*frame_interpolation_schedule_reset)(FrameInterpSchedule* schedule);
  int (*frame_interpolation_schedule_begin)(FrameInterpSchedule* schedule, uint64_t now, uint64_t frequency,
                                            double source_hz, double target_hz);
  int (*frame_interpolation_schedule_next)(FrameInterpSchedule* schedule, uint64_t now, uint64_t* deadline,
                                           double* alpha);
  uint64_t (*frame_interpolation_schedule_end)(const FrameInterpSchedule* schedule);
  int (*host_osd_image)(const uint32_t** pixels, int* width, int* height);
  int (*host_osd_volume_image)(const uint32_t** pixels, int* width, int* height);
  int (*host_osd_needs_present)(void);
  void (*host_osd_present_done)(void);
  int (*savestate_menu_overlay_image)(const uint32_t** pixels, int* width, int* height);
  int (*present_shot_take)(char* path_buffer, int capacity);
  void (*present_shot_done)(int ok);
  int (*present_vsync_owns_cadence)(void);
};

extern PsxHooks g_psx_hooks;

// Exported variables here without the g_ prefix keep the names the rest of the
// system knows them by.

// Host frame counter: +1 per emulated vertical blank, counted by the front
// end's per-vblank present; its low 32 bits stamp the runtime's trace records.
extern uint64_t s_frame_count;

// Arm flag of the load path (the store path's are one mask in memory.h).
extern int g_ram_read_watch_active;          // debug_trace_ram_read_watch wants RAM word reads
// Set by the overlay loader when register fingerprints are recorded
// (PSX_OVERLAY_FP_LOG): the interpreted dispatch then logs overlay entries.
extern int g_overlay_fp_armed;
// Set around native overlay calls to the library's cycle flush; every guest
// write accessor calls it first when set. Set through psx_store_set_overlay_flush.
extern void (*g_overlay_flush_pending_cycles)(void);
// The switches the interpreter tests inline before asking the geometry and
// widescreen engines (owned and written by them).
extern int g_pgxp_active;
extern int32_t ws_mode;  // 0 off, 1 projection stretch, 2 native wide

// The CPU context published at start-up (may be null), and its return address
// and stack pointer for diagnostics (0 without a context).
extern CPUState* debug_cpu_ptr;
uint32_t debug_guest_ra(void);
uint32_t debug_guest_sp(void);

// Every slot back to its quiet default (tests).
void psx_hooks_reset(void);
