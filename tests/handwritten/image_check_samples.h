#pragma once
// Hand-written BIOS routines with the guest code they stand for, for the tests
// of the checks over an image whose digests the build does not know: the
// harness's synthetic ROM is laid with kRomWords, and the routines are that
// code's faithful twins, but for one.
#include <cstdint>
#include <map>

#include "handwritten/declarations.h"

namespace hw_image_check {

constexpr uint32_t kLeaf = 0xBFC01000u;    // v0 = a0 + a1, also stored at kData
constexpr uint32_t kCaller = 0xBFC01100u;  // calls kLeaf with a0 + 1 and returns its result
constexpr uint32_t kWrong = 0xBFC01200u;   // the guest returns a0 + 5, the twin a0 + 6
constexpr uint32_t kData = 0x80100000u;

// The routines' guest code, by KSEG1 address.
extern const std::map<uint32_t, uint32_t> kRomWords;

extern const HwFunction& leaf;
extern const HwFunction& caller;
extern const HwFunction& wrong;

// Times the twins ran natively (entries and resumes), in a sandbox too.
extern uint32_t g_native_runs;

}  // namespace hw_image_check
