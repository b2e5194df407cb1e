#pragma once
// GPU linked-list DMA walker: walks a chain of GP0 command nodes in guest RAM
// as guest cycles pass. Generic: it reaches memory and the GPU only through
// the operation table; the DMA controller owns the one instance.
#include <cstdint>

struct DmaGpuLlState {
  uint8_t active;   // 1 while a walk is in progress
  uint8_t phase;    // 1 read header, 2 send payload, 3 end after the last payload, 0 idle
  uint8_t emit;     // 1 when the current node's payload is sent
  uint8_t aborted;  // 1 when the walk was cut off
  uint32_t head;    // first node
  uint32_t node;    // current node
  uint32_t next;    // current header's link (24 bits); 0xFFFFFF ends the list
  uint32_t count;   // current header's payload word count
  uint32_t wait;    // guest cycles until the next step
  uint32_t nodes;   // headers read so far
  uint32_t limit;   // maximum headers to read
  uint32_t words;   // words read so far (headers and payload)
  int32_t rank;     // ordering-table rank: -1 until the first empty node
};

// Every operation receives the user pointer passed to dma_gpu_ll_advance first.
struct DmaGpuLlOps {
  uint32_t (*resolve_address)(void* user, uint32_t address);            // optional
  uint32_t (*read_word)(void* user, uint32_t address);                  // required
  int (*begin_node)(void* user, uint32_t node, uint32_t count);         // optional: missing = send
  void (*emit_word)(void* user, uint32_t address, uint32_t word);       // optional
  void (*complete)(void* user, int aborted);                            // optional
};

void dma_gpu_ll_start(DmaGpuLlState* st, uint32_t head, uint32_t node_limit);
void dma_gpu_ll_cancel(DmaGpuLlState* st);
// 0xFFFFFFFF when inactive; otherwise the wait (1 when it is 0).
uint32_t dma_gpu_ll_cycles_to_event(const DmaGpuLlState* st);
void dma_gpu_ll_advance(DmaGpuLlState* st, uint32_t cycles, const DmaGpuLlOps* ops, void* user);
// Whether a saved walker record is one a walk can reach (phase, flags, the
// header's payload count and the node count against its limit).
int dma_gpu_ll_state_valid(const DmaGpuLlState* st);
