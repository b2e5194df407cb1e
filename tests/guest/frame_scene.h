/* The frame programs' shared scene (frame_scene.c): 400 triangles turned
 * and projected by the GTE every frame and drawn Gouraud-shaded through an
 * ordering table and the GPU's linked-list DMA into one of two 320 x 240
 * buffers, while the other is displayed. */
#ifndef TESSARIN_FRAME_SCENE_H
#define TESSARIN_FRAME_SCENE_H
#include "guest.h"

#define REG32(a) (*(volatile u32*)(a))
#define I_STAT REG32(0x1F801070u)
#define I_MASK REG32(0x1F801074u)

enum { kSceneTriangles = 400 };

/* GPU display and DMA set-up, GTE constants, the triangles' vertices. */
void scene_init(void);
/* Turns the scene to frame's angle; with with_list set, also builds buffer
 * buf's ordering table and packets. Returns a sum of the projected
 * coordinates. */
u32 scene_transform(u32 frame, u32 buf, int with_list);
/* Waits for the GPU's list DMA to end. */
void scene_wait_drawn(void);
/* Shows the buffer drawn last and starts the list that draws buffer buf. */
void scene_show_and_draw(u32 buf);

#endif
