#pragma once
// The device calls the host frame's load turbo, movie skip and audio pump
// make, through one table so that tests can put recording fakes in place of
// the drive, the movie decoder, the SPU and the guest clock.
#include <cstdint>

struct FrontendDeviceCalls {
  int (*game_started)(void);
  int (*cdrom_load_in_progress)(void);
  int (*cdrom_savestate_cd_wait_active)(void);
  int (*cdrom_data_read_active)(void);
  int (*cdrom_xa_stream_active)(void);
  uint32_t (*mdec_get_decode_count)(void);
  int (*bios_boot_turbo_active)(void);
  void (*spu_render)(int16_t* out, int frames);
  uint64_t (*cycle_count)(void);
  uint8_t (*read_byte)(uint32_t address);
  void (*write_half)(uint32_t address, uint16_t value);
  void (*set_pad_buttons)(int port, uint32_t buttons);
};

// The real devices unless a test replaced them.
extern FrontendDeviceCalls g_frontend_devices;
// Back to the real devices.
void frontend_devices_reset(void);
