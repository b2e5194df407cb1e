#pragma once
// Hand-written twins of routines of the guest program hw_mixed
// (tests/guest/hw_mixed.S, loaded at 0x80010000), for the tests of mixed
// execution and of the verifier.
#include <cstdint>

#include "handwritten/declarations.h"

namespace hw_mixed {

constexpr uint32_t kCaller = 0x80010100u;       // native twin; calls kInterpLeaf
constexpr uint32_t kCallerReturn = 0x80010118u; // the return address of its call
constexpr uint32_t kInterpLeaf = 0x80010200u;   // no twin: runs interpreted
constexpr uint32_t kInterpCaller = 0x80010300u; // no twin: calls kLeafA
constexpr uint32_t kLeafA = 0x80010400u, kLeafB = 0x80010500u, kLeafC = 0x80010600u;
constexpr uint32_t kData = 0x80018000u;

// kCaller, done as the guest does it.
extern const HwFunction& caller;
// The leaf three times: faithful (A), with a wrong value stored at kData + 0x14
// (B), and faithful but for what it leaves in t0-t3 (C).
extern const HwFunction& leaf_a;
extern const HwFunction& leaf_b;
extern const HwFunction& leaf_c;

// Times the twins ran natively (entries and resumes).
extern uint32_t g_native_runs;

}  // namespace hw_mixed
