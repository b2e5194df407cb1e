#pragma once
// Hand-written sample functions of the framework tests (synthetic addresses,
// test binary only): a caller with repeated and single call targets, the same
// keeping a value in a host local across a call, one that stores after its
// safe point, a loop with no-snapshot safe points, and a BIOS ROM routine.
#include "handwritten/declarations.h"

namespace hw_samples {

// func_80044000(a0): three calls (0x80050000, 0x80050100, 0x80050000); after
// call k it appends k + 1 to the log; returns s0-based arithmetic of the
// results. Frame of 24 bytes: ra at 20, s0 at 16.
constexpr uint32_t kSeq = 0x80044000u, kSeqEnd = 0x80044100u;
constexpr uint32_t kCalleeA = 0x80050000u, kCalleeB = 0x80050100u;
constexpr uint32_t kLog = 0x80060000u;  // count, then the entries
extern const HwFunction& seq;

// func_80045000(a0): a0 * 3 + the callee's v0, the first value kept in a
// host local across the call (a fault: read as a pattern after the resume).
constexpr uint32_t kHostLocal = 0x80045000u, kHostLocalEnd = 0x80045100u;
extern const HwFunction& host_local;
// func_80045100(a0): the same done right (the value lives in s0).
constexpr uint32_t kGuestKept = 0x80045100u, kGuestKeptEnd = 0x80045200u;
extern const HwFunction& guest_kept;

// func_80046000(a0): calls 0x80050000, but stores the flag word after the
// call's safe point (a fault a state load there exposes).
constexpr uint32_t kLateStore = 0x80046000u, kLateStoreEnd = 0x80046100u;
constexpr uint32_t kFlag = 0x80060100u;
extern const HwFunction& late_store;

// func_80047000(a0): counts a0 loop passes (each with a no-snapshot safe
// point, the pass count stored at kProgress), then calls 0x80050000 and
// returns the count plus the callee's v0.
constexpr uint32_t kLoop = 0x80047000u, kLoopEnd = 0x80047100u;
constexpr uint32_t kProgress = 0x80060200u;
extern const HwFunction& loop;

// VedoDAZU_func_1FC10000(a0): calls the ROM routine at 0xBFC20000 with a0 * 2
// (its return 0xBFC10010 resumed through the continuation entry) and returns
// its v0 + 1.
constexpr uint32_t kRomSample = 0xBFC10000u, kRomSampleEnd = 0xBFC10100u;
constexpr uint32_t kRomCallee = 0xBFC20000u, kRomReturn = 0xBFC10010u;
extern const HwFunction& rom_sample;

// The authoring forms: func_80048000(a0, a1) opens a frame (s0, s1, ra),
// counts s0 from 0 to a0 through a named label at 0x80048010 calling
// 0x80050000 with the count each pass, stores the sum of the results at
// a1 from its store site 0x80048040 and returns it; func_80048100 is entered
// at 0x800480FC, the word before it, and calls func_80048000 with (3, a0);
// func_80048200 only jumps to the kernel's B0 vector with t1 = 0x3D.
constexpr uint32_t kStyled = 0x80048000u, kStyledEnd = 0x800480FCu;
constexpr uint32_t kStyledLoop = 0x80048010u, kStyledStore = 0x80048040u;
constexpr uint32_t kEnteredBefore = 0x800480FCu, kEnteredEnd = 0x80048200u;
constexpr uint32_t kKernelCallStub = 0x80048200u, kKernelCallStubEnd = 0x80048210u;
extern const HwFunction& styled;
extern const HwFunction& entered_before;
extern const HwFunction& kernel_call_stub;

// Resumes the samples took at a point other than their entry.
extern uint32_t g_resumes;

}  // namespace hw_samples
