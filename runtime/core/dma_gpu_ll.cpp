// The GPU linked-list DMA walker: one node header or one node payload per
// step, with fixed guest-cycle costs between steps.
#include <cstring>

#include "runtime/core/dma_gpu_ll.h"

namespace {

constexpr uint32_t kEnd = 0xFFFFFFu;

inline uint32_t resolve(const DmaGpuLlOps* ops, void* user, uint32_t a) {
  return ops->resolve_address ? ops->resolve_address(user, a) : a;
}

void finish(DmaGpuLlState* st, const DmaGpuLlOps* ops, void* user, int aborted) {
  if (aborted) st->aborted = 1;
  st->active = 0;
  st->phase = 0;
  if (ops->complete) ops->complete(user, st->aborted);
}

}  // namespace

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
  switch (st->phase) {
    case 1: {
      if (st->nodes >= st->limit) {
        finish(st, ops, user, 1);
        return;
      }
      st->node = resolve(ops, user, st->node);
      const uint32_t header = ops->read_word(user, st->node);
      st->nodes += 1;
      st->words += 1;
      st->next = header & kEnd;
      st->count = header >> 24;
      if (st->count != 0) {
        st->phase = 2;
        st->emit = 1;
        st->wait = 5;
        return;
      }
      st->rank = st->rank == -1 ? 0 : st->rank + 1;
      st->emit = ops->begin_node ? (ops->begin_node(user, st->node, 0) != 0) : 1;
      if (st->next == kEnd) {
        st->wait = 0;
        finish(st, ops, user, 0);
        return;
      }
      st->node = resolve(ops, user, st->next);
      st->wait = 8;
      return;
    }
    case 2: {
      // A header count is 8 bits; a larger one can only come from a damaged record.
      const uint32_t count = st->count & 0xFF;
      uint32_t p = resolve(ops, user, st->node + 4);
      if (ops->begin_node && ops->begin_node(user, st->node, count) == 0) {
        st->emit = 0;
      } else {
        st->emit = 1;
        for (uint32_t i = 0; i < count; ++i) {
          const uint32_t w = ops->read_word(user, p);
          if (ops->emit_word) ops->emit_word(user, p, w);
          p = resolve(ops, user, p + 4);
        }
      }
      st->words += count;
      if (st->next == kEnd) {
        st->phase = 3;
        st->wait = count;
      } else {
        st->phase = 1;
        st->node = resolve(ops, user, st->next);
        st->wait = count + 8;
      }
      return;
    }
    case 3:
      finish(st, ops, user, 0);
      return;
    default:
      finish(st, ops, user, 1);
      return;
  }
}

int dma_gpu_ll_state_valid(const DmaGpuLlState* st) {
  if (!st) return 0;
  if (st->active > 1 || st->emit > 1 || st->aborted > 1 || st->phase > 3) return 0;
  if (!st->active) return st->phase == 0;
  if (st->phase == 0 || st->count > 255 || st->next > kEnd || st->nodes > st->limit) return 0;
  if (st->rank < -1) return 0;
  // Waits are at most a node's payload plus the header gap.
  if (st->wait > 255 + 8) return 0;
  return 1;
}
