/* The CPU-to-VRAM uploads of the gpu_upload guest program, shared with the
 * host tests that check VRAM: each case's rectangle (a size of 0 meaning 1024
 * columns or 512 rows, as GP0(A0h) reads it) and the value of its k-th pixel.
 * Plain C, included by the guest and by C++ tests. */
#ifndef TESSARIN_GPU_UPLOAD_DATA_H
#define TESSARIN_GPU_UPLOAD_DATA_H

struct GpuUploadCase {
  unsigned int x, y, w, h;
};

/* In order: the whole of VRAM, a 640 x 480 24-bit picture (960 x 480
 * halfwords), odd sizes (the high half of the last word is not a pixel), and
 * rectangles that wrap at the right edge, the bottom edge and both. */
static const struct GpuUploadCase kGpuUploadCases[] = {
    {0, 0, 0, 0},     {0, 0, 960, 480},  {100, 300, 33, 7}, {7, 9, 3, 1},
    {1000, 10, 50, 4}, {200, 500, 16, 20}, {1020, 508, 9, 9},
};
enum { kGpuUploadCaseCount = sizeof(kGpuUploadCases) / sizeof(kGpuUploadCases[0]) };

/* The 640 x 480 picture's case, and the displayed area set up after it. */
enum { kGpuUploadPictureCase = 1 };

/* Pixel k of case c: every bit pattern, the mask bit included, varies. */
static inline unsigned int gpu_upload_pixel(unsigned int c, unsigned int k) {
  unsigned int v = (k + 1u) * 0x9E3779B1u + c * 0x7F4A7C15u;
  return (v ^ (v >> 15)) & 0xFFFFu;
}

static inline unsigned int gpu_upload_width(const struct GpuUploadCase* u) { return u->w ? u->w : 1024u; }
static inline unsigned int gpu_upload_height(const struct GpuUploadCase* u) { return u->h ? u->h : 512u; }

#endif
