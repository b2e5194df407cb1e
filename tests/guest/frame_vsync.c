/* Frame program C: program B's frame, waiting for the vertical blank the
 * way the BIOS and the game library do: a handler of the vertical-blank
 * interrupt (frame_vsync_handler.S) counts blanks in RAM and the frame loop
 * waits for that count to change. GUEST_OUT[1] counts the frames. */
#include "frame_scene.h"

volatile u32 g_vblank_count;
void vblank_handler(void);

static void set_sr(u32 v) { __asm__ volatile("mtc0 %0, $12\n\tnop" ::"r"(v)); }

int main(void) {
  u32 buf = 0, frame = 0;
  /* The exception vector: lui k0, hi; addiu k0, k0, lo; jr k0; nop. */
  const u32 h = (u32)vblank_handler;
  volatile u32* vec = (volatile u32*)0x80000080u;
  vec[0] = 0x3C1A0000u | ((h + 0x8000u) >> 16);
  vec[1] = 0x275A0000u | (h & 0xFFFFu);
  vec[2] = 0x03400008u;
  vec[3] = 0;
  scene_init();
  I_STAT = 0;
  I_MASK = 1u;    /* vertical blank */
  set_sr(0x401u); /* IEc and IM2 */
  for (;;) {
    u32 seen;
    GUEST_OUT[0] = scene_transform(frame, buf, 1);
    scene_wait_drawn();
    seen = g_vblank_count;
    while (g_vblank_count == seen) {
    }
    scene_show_and_draw(buf);
    buf ^= 1u;
    GUEST_OUT[1] = ++frame;
  }
}
