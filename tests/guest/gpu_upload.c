/* CPU-to-VRAM transfers by CPU stores to GP0, each read back through
 * GP0(C0h) and GPUREAD and compared with what was sent; after the 640 x 480
 * 24-bit picture the display is set up to show it.
 * GUEST_OUT[c] = pixels of case c that read back wrong (0 when all match),
 * GUEST_OUT[16] = the number of cases run. Returns 0. */
#include "guest.h"
#include "gpu_upload_data.h"

#define REG(a) (*(volatile u32*)(a))
#define GP0 REG(0x1F801810u)
#define GP1 REG(0x1F801814u)
#define GPUREAD REG(0x1F801810u)

static void upload(u32 c, const struct GpuUploadCase* u) {
  const u32 n = gpu_upload_width(u) * gpu_upload_height(u);
  u32 k;
  GP0 = 0xA0000000u;
  GP0 = (u->y << 16) | u->x;
  GP0 = (u->h << 16) | u->w;
  for (k = 0; k < n; k += 2) GP0 = gpu_upload_pixel(c, k) | (gpu_upload_pixel(c, k + 1) << 16);
}

static u32 read_back(u32 c, const struct GpuUploadCase* u) {
  const u32 n = gpu_upload_width(u) * gpu_upload_height(u);
  u32 k, wrong = 0;
  GP0 = 0xC0000000u;
  GP0 = (u->y << 16) | u->x;
  GP0 = (u->h << 16) | u->w;
  for (k = 0; k < n; k += 2) {
    const u32 w = GPUREAD;
    if ((w & 0xFFFFu) != gpu_upload_pixel(c, k)) ++wrong;
    if (k + 1 < n && (w >> 16) != gpu_upload_pixel(c, k + 1)) ++wrong;
  }
  return wrong;
}

int main(void) {
  u32 c;
  GP1 = 0x00000000u; /* reset */
  for (c = 0; c < kGpuUploadCaseCount; ++c) {
    upload(c, &kGpuUploadCases[c]);
    GUEST_OUT[c] = read_back(c, &kGpuUploadCases[c]);
    if (c == kGpuUploadPictureCase) {
      /* 640 x 480 interlaced, 24-bit, from (0, 0), full ranges, display on. */
      GP1 = 0x08000037u;
      GP1 = 0x05000000u;
      GP1 = 0x06C60260u;
      GP1 = 0x07040010u;
      GP1 = 0x03000000u;
    }
  }
  GUEST_OUT[16] = c;
  return 0;
}
