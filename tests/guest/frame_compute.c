/* Frame program A: GTE compute with no drawing and no waiting. The scene of
 * frame_scene.c is turned and projected over and over; GUEST_OUT[0] holds the
 * last pass's sum of projected coordinates, GUEST_OUT[1] the passes made. */
#include "frame_scene.h"

int main(void) {
  u32 frame;
  scene_init();
  for (frame = 0;; ++frame) {
    GUEST_OUT[0] = scene_transform(frame, 0, 0);
    GUEST_OUT[1] = frame + 1u;
  }
}
