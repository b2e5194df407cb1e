#pragma once
// The GPU as guest code drives it: GP0 and GP1 words, transfers in both
// directions, GPUREAD and GPUSTAT reads, guest time (vertical blanks) and the
// display read-out, decoded from a fuzz input.
#include <cstdint>
#include <vector>

#include "tools/fuzz/harness.h"

namespace fuzz {

// Renderer as machine_build takes it: 0 software, 1 OpenGL (its context must
// exist already).
void gpu_stream_run(Input& in, int renderer);

// Sends one decoded GPU operation (also used by the DMA and save-record
// targets to put the GPU into varied states).
void gpu_stream_step(Input& in);

// Seed inputs for gpu_stream_run: the display set up and read out, every
// kind of command with sensible parameters, transfers, polylines, each
// renderer scale and widescreen mode.
std::vector<std::vector<uint8_t>> gpu_stream_seeds();

}  // namespace fuzz
