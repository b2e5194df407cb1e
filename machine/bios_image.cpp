// Identity of a BIOS image against the descriptor its code was compiled from.
#include <cstdio>
#include <cstring>

#include "machine/machine.h"
#include "runtime/core/psx_bios_backend.h"
#include "runtime/devices/crc32.h"
#include "runtime/devices/psx_sha256.h"

int psx_bios_image_verify(const PsxBiosImage* image, const uint8_t* data, uint64_t size, char* err, uint32_t cap) {
  auto fail = [&](const char* fmt, auto... args) {
    if (err && cap) std::snprintf(err, cap, fmt, args...);
    return 0;
  };
  if (!image) return fail("no BIOS image descriptor");
  const char* id = image->id ? image->id : "?";
  const char* want = image->sha256;
  bool hex = want && std::strlen(want) == 64;
  for (int i = 0; hex && i < 64; ++i) hex = (want[i] >= '0' && want[i] <= '9') || (want[i] >= 'a' && want[i] <= 'f');
  if (!hex)
    return fail("the expected digests of BIOS image %s are unknown in this build (set TESSARIN_BIOS_CRC32, "
                "TESSARIN_BIOS_WORDSUM and TESSARIN_BIOS_SHA256 when configuring): no image can be accepted",
                id);
  if (!data || size != image->size)
    return fail("BIOS image size %llu differs from the expected %u bytes of %s", static_cast<unsigned long long>(size),
                image->size, id);
  const uint32_t crc = crc32_compute(data, size);
  if (crc != image->crc32) return fail("BIOS image CRC-32 0x%08X differs from the expected 0x%08X of %s", crc,
                                       image->crc32, id);
  uint32_t sum = 0;
  for (uint64_t i = 0; i + 4 <= size; i += 4)
    sum += uint32_t{data[i]} | uint32_t{data[i + 1]} << 8 | uint32_t{data[i + 2]} << 16 | uint32_t{data[i + 3]} << 24;
  if (sum != image->image_wordsum)
    return fail("BIOS image word sum 0x%08X differs from the expected 0x%08X of %s", sum, image->image_wordsum, id);
  uint8_t digest[32];
  psx_sha256_compute(data, size, digest);
  char text[65];
  for (int i = 0; i < 32; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
  if (std::strcmp(text, want) != 0) return fail("BIOS image SHA-256 %s differs from the expected %s of %s", text, want, id);
  if (err && cap) err[0] = '\0';
  return 1;
}
