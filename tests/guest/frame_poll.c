/* Frame program B: each frame turns, projects and draws the 400 triangles of
 * frame_scene.c into the hidden buffer, then waits for the vertical blank by
 * polling I_STAT with interrupts off, acknowledges it and flips the buffers.
 * GUEST_OUT[1] counts the frames. */
#include "frame_scene.h"

int main(void) {
  u32 buf = 0, frame = 0;
  scene_init();
  I_MASK = 0;
  for (;;) {
    GUEST_OUT[0] = scene_transform(frame, buf, 1);
    scene_wait_drawn();
    while (!(I_STAT & 1u)) {
    }
    I_STAT = ~1u;
    scene_show_and_draw(buf);
    buf ^= 1u;
    GUEST_OUT[1] = ++frame;
  }
}
