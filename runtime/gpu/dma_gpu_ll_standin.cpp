// Stand-in until the GPU linked-list walker exists: a started walk sends no
// node to the GPU and ends (not aborted) once its first wait has passed, so a
// guest that waits for channel 2 still sees its completion.
#include "runtime/gpu/dma_gpu_ll.h"

#include <cstring>

void dma_gpu_ll_start(DmaGpuLlState* st, uint32_t head, uint32_t node_limit) {
  std::memset(st, 0, sizeof *st);
  st->active = 1;
  st->phase = 1;
  st->head = st->node = head;
  st->wait = 8;
  st->limit = node_limit;
  st->rank = -1;
}

void dma_gpu_ll_cancel(DmaGpuLlState* st) { std::memset(st, 0, sizeof *st); }

uint32_t dma_gpu_ll_cycles_to_event(const DmaGpuLlState* st) {
  if (!st->active) return 0xFFFFFFFFu;
  return st->wait ? st->wait : 1u;
}

void dma_gpu_ll_advance(DmaGpuLlState* st, uint32_t cycles, const DmaGpuLlOps* ops, void* user) {
  if (!st->active || cycles == 0 || !ops || !ops->read_word) return;
  if (cycles < st->wait) {
    st->wait -= cycles;
    return;
  }
  st->wait = 0;
  st->active = 0;
  st->phase = 0;
  if (ops->complete) ops->complete(user, 0);
}
