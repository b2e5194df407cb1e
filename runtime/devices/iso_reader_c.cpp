#include "runtime/devices/iso_reader_c.h"

#include <new>

#include "runtime/core/hooks.h"
#include "runtime/devices/iso_reader.h"

namespace {
PS1::ISOReader* reader(void* h) { return static_cast<PS1::ISOReader*>(h); }
}  // namespace

void* iso_open(const char* path) {
  if (!path) return nullptr;
  auto* r = new (std::nothrow) PS1::ISOReader;
  if (!r) return nullptr;
  if (!r->Open(path)) {
    delete r;
    return nullptr;
  }
  return r;
}

void iso_close(void* handle) {
  if (!handle) return;
  reader(handle)->Close();
  delete reader(handle);
}

int iso_read_sector(void* handle, uint32_t lba, uint8_t* buffer) {
  if (!handle || !buffer || !reader(handle)->ReadSector(lba, buffer)) return 0;
  g_psx_hooks.mod_patch_disc_sector(lba, 0, buffer, 2048);
  return 1;
}

int iso_read_raw_sector(void* handle, uint32_t lba, uint8_t* buffer, int length) {
  if (!handle || !buffer || length < 2352) return 0;
  if (!reader(handle)->ReadRawSector(lba, buffer)) return 0;
  g_psx_hooks.mod_patch_disc_sector(lba, 1, buffer, 2352);
  return 1;
}

int iso_read_subq(void* handle, uint32_t lba, uint8_t* buffer, int length, int* valid) {
  if (!handle || !buffer || !valid || length < 12) return 0;
  bool v = false;
  if (!reader(handle)->ReadSubChannelQ(lba, buffer, &v)) return 0;
  *valid = v ? 1 : 0;
  return 1;
}

uint32_t iso_sector_count(void* handle) { return handle ? reader(handle)->GetSectorCount() : 0; }
int iso_track_count(void* handle) { return handle ? reader(handle)->TrackCount() : 1; }
uint32_t iso_track_start_lba(void* handle, int track) { return handle ? reader(handle)->TrackStartLBA(track) : 0; }
uint32_t iso_track_pregap_lba(void* handle, int track) { return handle ? reader(handle)->TrackPregapLBA(track) : 0; }
int iso_track_is_audio(void* handle, int track) { return handle && reader(handle)->TrackIsAudio(track) ? 1 : 0; }
