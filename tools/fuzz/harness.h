#pragma once
// What the fuzz targets share: a reader over the fuzz input, the machine at
// power-on, the trap for the program's deliberate fatal stops, and guest-style
// accesses to the I/O ports.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "runtime/core/cpu_state.h"

namespace fuzz {

// Reads numbers from the input front to back; an exhausted input reads 0.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool empty() const { return p_ >= end_; }
  size_t remaining() const { return size_t(end_ - p_); }
  uint8_t u8() { return p_ < end_ ? *p_++ : 0; }
  // Little-endian; the reads are sequenced so that inputs mean the same with
  // every compiler.
  uint16_t u16() {
    const uint32_t lo = u8();
    return uint16_t(lo | uint32_t(u8()) << 8);
  }
  uint32_t u32() {
    const uint32_t lo = u16();
    return lo | uint32_t(u16()) << 16;
  }
  // A number below n (n > 0), from as few bytes as it needs.
  uint32_t below(uint32_t n) {
    const uint32_t v = n <= 256 ? u8() : n <= 65536 ? u16() : u32();
    return v % n;
  }
  // Up to n bytes; *got says how many.
  const uint8_t* take(size_t n, size_t* got) {
    *got = n < remaining() ? n : remaining();
    const uint8_t* at = p_;
    p_ += *got;
    return at;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// The machine at power-on (machine_build with this configuration, an
// all-zero BIOS image) with the CPU context attached and the memory cards
// read afresh from the scratch folder; returns the context.
CPUState* power_on(const MachineConfig& config = MachineConfig{});

// Runs body. A fatal stop that the program makes on purpose for guest input
// the console cannot carry out (the ones listed in harness.cpp) ends body and
// returns false; any other fatal stop is a finding and aborts the run.
bool guarded(const std::function<void()>& body);

// A guest load or store of 1, 2 or 4 bytes through the memory map (an I/O
// access brings the devices up to the clock first, as a CPU access does).
void bus_write(uint32_t address, uint32_t value, int bytes);
uint32_t bus_read(uint32_t address, int bytes);

// Lets guest time pass: the devices step to the clock (within the input's
// share of time).
void advance(uint32_t cycles);

// Each input's share of work, so that the slowest input takes seconds and a
// hang (an input that never ends) stands out: operations, guest cycles,
// transfer words and GPU commands (the GPU's drawing costs no guest time, so
// a looping list can ask for any amount of it). power_on() renews it.
bool budget_operation();            // counts one; false once the input has used its share
uint32_t budget_words(uint32_t n);  // at most n words, as many as are left
void budget_renew();

// What each target adds to the shared driver (it defines kTarget): its
// built-in seed inputs, which `--seeds=DIR` on the command line writes into
// DIR before the run (libFuzzer ignores options beginning with "--"), and a
// set-up run once before the first input (either may be null).
struct Target {
  std::vector<std::vector<uint8_t>> (*seeds)();
  void (*set_up)(int argc, char** argv);
};
extern const Target kTarget;

// A folder for the files a target needs (memory cards, a disc image, config
// files), made once per process and removed at exit.
const std::string& scratch_dir();

}  // namespace fuzz
