// The quiet defaults of the upward slots: nothing recorded, nothing pending,
// "no" to every question. A layer that installs its hooks replaces them.
#include "runtime/core/hooks.h"

#include <cstring>

#include "runtime/core/display_info.h"

namespace {

const PsxHooks kQuiet = {
    .gte_execute = [](CPUState*, uint32_t) -> uint64_t { return 0; },
    .gte_read_data = [](CPUState*, uint32_t) -> uint32_t { return 0; },
    .gte_read_ctrl = [](CPUState*, uint32_t) -> uint32_t { return 0; },
    .gte_write_data = [](CPUState*, uint32_t, uint32_t) {},
    .gte_write_ctrl = [](CPUState*, uint32_t, uint32_t) {},
    .pgxp_load = [](CPUState*, uint32_t, uint32_t, uint32_t) {},
    .pgxp_store = [](CPUState*, uint32_t, uint32_t, uint32_t) {},
    .pgxp_alu = [](CPUState*, uint32_t, uint32_t, uint32_t, uint32_t) {},
    .pgxp_muldiv = [](CPUState*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {},
    .pgxp_cop2 = [](CPUState*, uint32_t, uint32_t, uint32_t) {},
    .gte_precision_store_word = [](uint32_t, uint32_t) {},
    .ws_backdrop_preload = [] { return 0; },
    .ws_backdrop_hook = [](CPUState*, uint32_t, uint32_t) { return 0; },
    .ws_addi = [](CPUState*, uint32_t, uint32_t, uint32_t value) { return value; },
    .ws_slt = [](CPUState*, uint32_t, uint32_t, uint32_t value) { return value; },
    .ws_sltu = [](CPUState*, uint32_t, uint32_t, uint32_t value) { return value; },
    .ws_slti = [](CPUState*, uint32_t, uint32_t, uint32_t value) { return value; },
    .ws_sltiu = [](CPUState*, uint32_t, uint32_t, uint32_t value) { return value; },
    .ws_bltz = [](CPUState*, uint32_t, uint32_t rs_value) { return static_cast<int32_t>(rs_value) < 0 ? 1 : 0; },
    .ws_lui = [](uint32_t, uint32_t, uint32_t value) { return value; },
    .ws_lw = [](uint32_t, uint32_t value) { return value; },
    .ws_sh = [](uint32_t, uint32_t value) { return value; },
    .ws_negsub = [](uint32_t, uint32_t, uint32_t*) { return 0; },
    .ws_note_gte_project = [](unsigned) {},
    .ws_present_native_43 = [] { return 0; },
    .ws_precise_nclip_enabled = [] { return 0; },
    .gpu_get_display_info =
        [](GpuDisplayInfo* out) {
          if (out) std::memset(out, 0, sizeof *out);
          return 0;
        },
    .gpu_get_display_regs =
        [](GpuDisplayRegs* out) {
          std::memset(out, 0, sizeof *out);
          out->disabled = 1;
        },
    .gpu_pgxp_rederive_enable = [] {},
    .gpu_draw_area =
        [](int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
          *left = *top = *right = *bottom = 0;
        },
    .gpu_current_command =
        [](uint32_t* source_addr) -> const uint32_t* {
          static const uint32_t kNone[16] = {};
          if (source_addr) *source_addr = 0xFFFFFFFFu;
          return kNone;
        },
    .gpu_command_word_count = [](uint32_t) { return 0; },
    .gpu_wide_configure = [](int, int) {},
    .gpu_wide_set_target = [](int) {},
    .gpu_wide_disable_target = [] {},
    .gpu_wide_clear_margins = [](int, int, int, uint32_t, int) {},
    .vblank_tick = [] {},
    .vblank_clear_deferred_present = [] {},
    .sio_get_seq = []() -> uint32_t { return 0; },
    .sio_card_protocol_active = []() -> int32_t { return 0; },
    .sio_card_unstick_pump = [] {},
    .sio_hold_present_for_card = [] { return 0; },
    .spu_ctrl_read = []() -> uint16_t { return 0; },
    .cdrom_notify_game_started = [] {},
    .vsync_query_shortcut = [](CPUState*, uint32_t) { return 0; },
    .card_data_writes_check = [](uint32_t, uint32_t, uint32_t) { return 0; },
    .ds_note_read = [](uint32_t, uint32_t) {},
    .ds_note_write = [](uint32_t, uint32_t) {},
    .ds_note_dma_write = [] {},
    .ds_note_thread_switch = [] {},

    .savestate_poll = [](CPUState*, uint32_t) {},
    .netplay_poll_snap = [](CPUState*, uint32_t) {},
    .selfcheck_poll = [](CPUState*, uint32_t) {},
    .rewind_poll = [](CPUState*, uint32_t) {},
    .selfcheck_enabled = [] { return 0; },
    .netplay_active = [] { return 0; },
    .netplay_is_resimulating = [] { return 0; },
    .netplay_sim_tick = [] { return 0; },
    .netplay_cd_bisect_active = [] { return 0; },
    .netplay_rb_recover_null_pc = [] { return 0; },
    .boot_state_trigger_capture = [](CPUState*) {},
    .crash_trace_dump = [](const char*, int) {},
    .event_ring_record = [](int, int) {},
    .event_ring_record_aux = [](int, int, uint32_t) {},
    .device_trace_note = [](int, uint32_t) {},
    .parity_trace_is_armed = [] { return 0; },
    .parity_trace_record = [](uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t (*)(void*, uint32_t),
                              void*) {},
    .parity_trace_note_write = [](uint32_t, uint32_t, uint32_t) {},
    .starvation_watchdog_check = [] {},
    .starvation_ring_pc_sample = [] {},
    .latency_ring_mark = [](int) {},
    .rewind_overlay_image = [](const uint32_t**, int*, int*) { return 0; },
    .rewind_slide = [] { return 0.0; },

    .overlay_note_code_write = [] {},
    .overlay_active_write_check = [](uint32_t, uint32_t) {},
    .overlay_shadow_scheduler_escape_fixup = [] {},
    .overlay_shadow_escape_fixup = [](uint64_t, uint32_t) {},
    .overlay_shadow_native_thread_switch_bail = [] { return 0; },
    .overlay_resync_validation_after_restore = [] {},
    .overlay_rewatch_after_reset = [] {},
    .overlay_dispatch = [](CPUState*, uint32_t) { return 0; },
    .overlay_is_candidate = [](uint32_t) { return 0; },
    .overlay_call_native = [](CPUState*, uint32_t) { return 0; },
    .overlay_fp_log = [](uint32_t, const uint32_t*, const CPUState*, int) -> uint32_t { return 0; },
    .overlay_capture_before_dma = [](uint32_t, uint32_t) {},
    .overlay_capture_on_dma = [](uint32_t, uint32_t, const uint8_t*) {},

    .mod_on_dispatch = [](uint32_t) {},
    .mod_function_entry = [](uint32_t*, uint32_t) {},
    .mod_on_vblank = [] {},
    .mod_patch_disc_sector = [](uint32_t, int, uint8_t*, int) { return 0; },
    .text_xlate_on_dispatch = [](CPUState*, uint32_t) {},
    .text_xlate_vram_upload = [](int, int, int, int) {},

    .debug_server_poll = [] {},
    .debug_server_wait_if_paused = [] {},
    .debug_trace_mmio_read = [](uint32_t, uint32_t, uint32_t) {},
    .debug_trace_mmio_write = [](uint32_t, uint32_t, uint32_t) {},
    .debug_trace_write_check = [](uint32_t, uint32_t, uint32_t, uint32_t) {},
    .debug_trace_ram_read_watch = [](uint32_t, uint32_t) {},
    .debug_trace_dispatch = [](uint32_t) {},
    .debug_log_thread_event = [](int, CPUState*, uint32_t, uint32_t, uint32_t) {},
    .debug_log_restore_event = [](int, uint32_t, int) {},
    .unknown_dispatch_record = [](uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {},
    .dispatch_ring_seq = []() -> uint32_t { return 0; },
    .dispatch_ring_get = [](uint16_t) -> uint32_t { return 0; },

    .frame_interpolation_schedule_reset = [](FrameInterpSchedule*) {},
    .frame_interpolation_schedule_begin = [](FrameInterpSchedule*, uint64_t, uint64_t, double, double) { return 0; },
    .frame_interpolation_schedule_next = [](FrameInterpSchedule*, uint64_t, uint64_t*, double*) { return 0; },
    .frame_interpolation_schedule_end = [](const FrameInterpSchedule*) -> uint64_t { return 0; },
    .host_osd_image = [](const uint32_t**, int*, int*) { return 0; },
    .host_osd_volume_image = [](const uint32_t**, int*, int*) { return 0; },
    .host_osd_needs_present = [] { return 0; },
    .host_osd_present_done = [] {},
    .savestate_menu_overlay_image = [](const uint32_t**, int*, int*) { return 0; },
    .present_shot_take = [](char*, int) { return 0; },
    .present_shot_done = [](int) {},
    .present_vsync_owns_cadence = [] { return 0; },
};

}  // namespace

PsxHooks g_psx_hooks = kQuiet;

uint64_t s_frame_count = 0;

int g_ram_read_watch_active = 0;
void (*g_overlay_flush_pending_cycles)(void) = nullptr;
int g_overlay_fp_armed = 0;
int g_pgxp_active = 0;
int32_t ws_mode = 0;

CPUState* debug_cpu_ptr = nullptr;
uint32_t debug_guest_ra(void) { return debug_cpu_ptr ? debug_cpu_ptr->gpr[31] : 0; }
uint32_t debug_guest_sp(void) { return debug_cpu_ptr ? debug_cpu_ptr->gpr[29] : 0; }

void psx_hooks_reset(void) { g_psx_hooks = kQuiet; }
