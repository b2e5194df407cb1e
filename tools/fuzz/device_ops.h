#pragma once
// The devices behind the I/O ports as guest code drives them, decoded from a
// fuzz input: register stores and loads of every width in random order, the
// GTE's registers and commands, the controller-port byte exchange, CD-ROM
// commands, DMA registers with memory and linked lists for the channels to
// walk, and guest time passing. The machine must be powered on first.
#include <cstdint>
#include <vector>

#include "tools/fuzz/harness.h"

namespace fuzz {

// One operation on the CD-ROM drive, the SPU, the controller and memory-card
// port, the MDEC, the GTE, the root counters, the interrupt controller and
// the memory and cache control registers.
void io_step(Input& in, CPUState* ctx);

// One operation on the DMA controller: register stores of every width,
// channel starts, words and linked lists in RAM, device-side settings that
// decide what a channel finds, and guest time passing.
void dma_step(Input& in);

// Seed inputs for io_step and dma_step streams: drive commands on the disc,
// pad and memory-card transfers, sound, movie decoding, counters, GTE
// commands; every channel started in each mode, lists and their loops.
std::vector<std::vector<uint8_t>> io_seeds();
std::vector<std::vector<uint8_t>> dma_seeds();

// A small mounted disc for the CD-ROM drive: a data track and an audio track
// (a CUE sheet in the scratch folder); made on first use.
const char* disc_cue_path();

// Writes fuzz inputs in the form the steps above read them (seed inputs).
// Self is the writer class, so that its own methods chain with these.
template <class Self>
struct InputWriterOf {
  Self& u8(uint32_t v) {
    bytes.push_back(uint8_t(v));
    return static_cast<Self&>(*this);
  }
  Self& u16(uint32_t v) { return u8(v).u8(v >> 8); }
  Self& u32(uint32_t v) { return u16(v).u16(v >> 16); }
  // The value Input::below(n) reads back as v.
  Self& below(uint32_t v, uint32_t n) { return n <= 256 ? u8(v) : n <= 65536 ? u16(v) : u32(v); }
  std::vector<uint8_t> bytes;
};
struct InputWriter : InputWriterOf<InputWriter> {};

}  // namespace fuzz
