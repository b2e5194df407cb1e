#include "frontend/frontend_devices.h"

#include "runtime/core/bios_hle.h"
#include "runtime/core/fntrace.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/devices/cdrom.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/spu.h"
#include "runtime/geometry/mdec.h"

namespace {

uint64_t real_cycle_count(void) { return PSX_LOAD(psx_cycle_count); }
uint8_t real_read_byte(uint32_t a) { return psx_read_byte(a); }
void real_write_half(uint32_t a, uint16_t v) { psx_write_half(a, v); }

constexpr FrontendDeviceCalls kReal = {
    fntrace_is_game_started, cdrom_load_in_progress, cdrom_savestate_cd_wait_active, cdrom_data_read_active,
    cdrom_xa_stream_active,  mdec_get_decode_count,  psx_bios_hle_boot_turbo_active, spu_render,
    real_cycle_count,        real_read_byte,         real_write_half,                sio_set_pad_state_slot,
};

}  // namespace

FrontendDeviceCalls g_frontend_devices = kReal;

void frontend_devices_reset(void) { g_frontend_devices = kReal; }
