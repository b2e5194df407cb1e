// The machine's wiring and its one bring-up order.
#include "machine/machine.h"

#include <vector>

#include "machine/game_profile_values.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/dma.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/hooks.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/psx_icache.h"
#include "runtime/core/timers.h"
#include "runtime/devices/card_data_writes.h"
#include "runtime/devices/cdrom.h"
#include "runtime/devices/data_shards.h"
#include "runtime/devices/load_accel.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/spu.h"
#include "runtime/devices/spu_shadow.h"
#include "runtime/geometry/gte.h"
#include "runtime/geometry/gte_precision.h"
#include "runtime/geometry/mdec.h"
#include "runtime/geometry/pgxp.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/widescreen/gpu_ws.h"
#include "runtime/widescreen/interp_ws_hooks.h"
#include "runtime/widescreen/ws_sites.h"

void machine_install(void) {
  memory_set_io_routes(machine_io_routes());
  psx_cycles_set_devices(machine_clock_devices());
  dma_set_device_ops(machine_dma_device_ops());
  psx_set_game_profile(machine_game_profile());

  PsxHooks& h = g_psx_hooks;
  h.gte_execute = gte_execute;
  h.gte_read_data = gte_read_data;
  h.gte_read_ctrl = gte_read_ctrl;
  h.gte_write_data = gte_write_data;
  h.gte_write_ctrl = gte_write_ctrl;
  h.pgxp_load = psx_pgxp_load;
  h.pgxp_store = psx_pgxp_store;
  h.pgxp_alu = psx_pgxp_alu;
  h.pgxp_muldiv = psx_pgxp_muldiv;
  h.pgxp_cop2 = psx_pgxp_cop2;
  h.gte_precision_store_word = gte_precision_store_word;
  h.ws_backdrop_preload = psx_ws_backdrop_preload;
  h.ws_backdrop_hook = interp_ws_backdrop_hook;
  h.ws_addi = interp_ws_addi;
  h.ws_slt = interp_ws_slt;
  h.ws_sltu = interp_ws_sltu;
  h.ws_slti = interp_ws_slti;
  h.ws_sltiu = interp_ws_sltiu;
  h.ws_bltz = interp_ws_bltz;
  h.ws_lui = interp_ws_lui;
  h.ws_lw = interp_ws_lw;
  h.ws_sh = interp_ws_sh;
  h.ws_negsub = interp_ws_negsub;
  h.ws_note_gte_project = psx_ws_note_gte_project;
  h.ws_present_native_43 = gpu_ws_present_native_43;
  h.ws_precise_nclip_enabled = gpu_ws_precise_nclip_enabled;
  h.gpu_get_display_info = gpu_get_display_info;
  h.gpu_pgxp_rederive_enable = gpu_pgxp_rederive_enable;
  h.gpu_draw_area = [](int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    GpuDrawArea area{};
    gpu_get_draw_area(&area);
    *left = area.left;
    *top = area.top;
    *right = area.right;
    *bottom = area.bottom;
  };
  h.gpu_get_display_regs = gpu_get_display_regs;
  h.gpu_current_command = gpu_current_command;
  h.gpu_command_word_count = [](uint32_t opcode) { return gp0_command_word_count(opcode); };
  h.gpu_wide_configure = gr_wide_configure;
  h.gpu_wide_set_target = gr_wide_set_target;
  h.gpu_wide_disable_target = gr_wide_disable_target;
  h.gpu_wide_clear_margins = gr_wide_clear_margins;
  h.vblank_tick = gpu_vblank_tick;
  h.vblank_clear_deferred_present = gpu_vblank_clear_deferred_present;
  h.sio_get_seq = sio_get_seq;
  h.sio_card_protocol_active = sio_card_protocol_active;
  h.sio_card_unstick_pump = sio_zav_card_unstick_pump;
  h.sio_hold_present_for_card = sio_hold_present_for_card;
  h.spu_ctrl_read = spu_ctrl_read;
  h.cdrom_notify_game_started = cdrom_notify_game_started;
  h.vsync_query_shortcut = psx_vsync_query_hle_try;
  h.card_data_writes_check = card_data_writes_check;
  h.ds_note_read = ds_note_read;
  h.ds_note_write = ds_note_write;
  h.ds_note_dma_write = ds_note_dma_write;
  h.ds_note_thread_switch = ds_note_thread_switch;
}

int machine_build(const MachineConfig& config, CPUState* ctx) {
  // The previous context may be gone by now (a test's machine lives on its
  // stack): the device resets below must not write through its registers.
  memory_set_sr_ptr(nullptr);
  psx_irq_set_cause_ptr(nullptr);
  machine_install();

  // The guest clock and the run's counters.
  psx_cycles_reset_for_boot();
  g_psx_cyc_local_acc = nullptr;
  s_frame_count = 0;
  g_debug_current_func_addr = 0;
  g_debug_last_store_pc = 0;
  g_call_unit_depth = 0;
  g_psx_dispatch_depth = 0;
  ls_set_mode(0);
  g_ls_replay_active = 0;
  g_ls_suppress_record = 0;
  ds_set_recording(0);
  fntrace_set_game_range(0, 0);

  // The memory map with the BIOS image.
  if (config.bios_image) {
    if (!memory_init_from_image(config.bios_image, config.bios_size)) return 0;
  } else if (config.bios_path) {
    memory_init(config.bios_path);
  } else {
    static const std::vector<uint8_t> kZeroRom(PSX_BIOS_SIZE, 0);
    memory_init_from_image(kZeroRom.data(), kZeroRom.size());
  }
  memory_reset_mod_windows();
  cache_ctrl = 0;

  // The devices.
  gr_set_backend(config.renderer);
  gpu_init();
  dma_init();
  mdec_init();
  timers_init();
  interrupts_init();
  sio_init();
  psx_event_step_conservative_env_init();
  spu_shadow_set_enabled(config.spu_high_quality ? 1 : 0);
  spu_init();
  cdrom_init(config.disc_path);

  psx_icache_reset();
  if (ctx) machine_attach_cpu(ctx);
  return 1;
}

void machine_attach_cpu(CPUState* ctx) {
  psx_cpu_state_init(ctx);
  psx_icache_reset();
  memory_set_sr_ptr(&ctx->cop0[PSX_COP0_SR]);
  psx_irq_set_cause_ptr(&ctx->cop0[PSX_COP0_CAUSE]);
}

void machine_reset(CPUState* ctx) { machine_build(MachineConfig{}, ctx); }
