// Stand-in until overlay capture exists: CD-ROM DMA blocks are not captured.
#include "overlays/overlay_loader.h"

void overlay_capture_before_dma(uint32_t, uint32_t) {}
void overlay_capture_on_dma(uint32_t, uint32_t, const uint8_t*) {}
