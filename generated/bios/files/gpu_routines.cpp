// The BIOS's GPU routines: a GP1 word, the abort and reset, the time-out
// report, a rectangle upload by GP0 writes or by a block DMA on channel 2,
// a GPUSTAT read, the wait until the GPU can take a transfer, one GP0 word,
// GP0 words from an array, and a command list by a linked-list DMA. They
// poll the registers directly, keep no state and never wait for a DMA to
// end: the next wait does (it finds the DMA direction set, waits for
// channel 2 and for GPUSTAT bit 26, and turns the direction off).
//
// Guest quirks kept: the upload by GP0 writes sends (w x h) / 2 words, so an
// odd pixel count drops the last pixel; the DMA upload's block count drops
// the rest of (w x h) / 32; the list transfer clears the whole of DICR; no
// coordinate, size or count is checked.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the resume points (est:, the blocks' lengths
// follow from the resume points' addresses), loads and the register reads
// timed by their helpers; each polling pass charges its loop's instructions.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_files_gpu_routines)

namespace {
constexpr uint32_t kIoBase = 0x1F800000u;
constexpr uint32_t kGp0 = 0x1F801810u, kGp1 = 0x1F801814u, kGpuStat = 0x1F801814u;
constexpr uint32_t kMadr2 = 0x1F8010A0u, kBcr2 = 0x1F8010A4u, kChcr2 = 0x1F8010A8u;
constexpr uint32_t kDpcr = 0x1F8010F0u, kDicr = 0x1F8010F4u;
constexpr uint32_t kReadyForCommand = 0x04000000u, kReadyForBlock = 0x10000000u, kDirectionField = 0x60000000u;
constexpr uint32_t kChannelBusy = 0x01000000u, kChannel2Enable = 0x800u;
constexpr uint32_t kResetBuffer = 0x01000000u, kAcknowledgeIrq = 0x02000000u, kDirectionOff = 0x04000000u,
                   kDirectionToGp0 = 0x04000002u;
constexpr uint32_t kCopyToVram = 0xA0000000u;
constexpr uint32_t kStopChannel = 0x00000401u, kStartBlock = 0x01000201u, kStartList = 0x01000401u;
constexpr uint32_t kReportFormat = 0xBFC097B4u;
constexpr uint32_t kUploadText = 0xBFC097CCu, kBlockWaitText = 0xBFC097D4u, kDmaWaitText = 0xBFC097E4u;
constexpr uint32_t kListFormat1 = 0xBFC097F4u, kListFormat2 = 0xBFC09800u, kListFormat3 = 0xBFC09808u;
constexpr uint32_t kUploadPasses = 0x100000u, kWaitPasses = 0x10000001u;

constexpr hw::Frame kRaFrame{24, {{ra, 20}}};
constexpr hw::Frame kUploadFrame{48, {{s0, 28}, {s1, 32}, {s2, 36}, {s3, 40}, {ra, 44}}};
constexpr hw::Frame kListFrame{32, {{s0, 24}, {ra, 28}}};

// (h << 16) OR (w AND 0xFFFF) and its like: the high half from a shift.
constexpr uint32_t pair(uint32_t high, uint32_t low) { return (high << 16) | (low & 0xFFFFu); }
}  // namespace

// a0 to GP1.
HW_BIOS_ROM(1FC05190, kGpuAbortReset, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC05190) {
  HW_BEGIN(VedoDAZU_func_1FC05190);
  r[v0] = kIoBase;
  hw_sw(ctx, kGp1, r[a0]);
  hw_cycles(ctx, 4);  // lui / jr / sw (delay slot) / nop
  HW_RETURN();
  HW_END();
}

// Abort and reset: channel 2 stopped, then GP1 direction off, interrupt
// acknowledged, command buffer reset.
HW_BIOS_ROM(1FC051A0, kGpuTimeoutReport, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC051A0) {
  HW_BEGIN(VedoDAZU_func_1FC051A0);
  r[v0] = kIoBase;
  hw_sw(ctx, kChcr2, kStopChannel);
  hw_sw(ctx, kGp1, kDirectionOff);
  hw_sw(ctx, kGp1, kAcknowledgeIrq);
  hw_sw(ctx, kGp1, kResetBuffer);
  hw_cycles(ctx, 11);  // lui / addiu / sw / lui / sw / lui / sw / lui / jr / sw (delay slot) / nop
  HW_RETURN();
  HW_END();
}

// Time-out report: a0 a text; the format with it and GPUSTAT, then the
// abort and reset, which returns to the caller.
HW_BIOS_ROM(1FC051CC, kGpuUploadByWrites, HW_NO_FLAGS, hw_call(kFormattedPrint).returns_to(0xBFC051ECu))
HW_BODY(VedoDAZU_func_1FC051CC) {
  HW_BEGIN(VedoDAZU_func_1FC051CC);
  hw_frame_open(ctx, kRaFrame);
  r[a1] = r[a0];
  r[a2] = hw_lw(ctx, kGpuStat, a2);
  r[a0] = kReportFormat;
  hw_cycles(ctx, 5);  // move / lui / lui / jal / addiu (delay slot)
  HW_CALL(0, kFormattedPrint);
  hw_frame_close(ctx, kRaFrame);
  hw_cycles(ctx, 1);  // j
  HW_EXIT_TO(kGpuAbortReset);
  HW_END();
}

// Upload by GP0 writes: a0 x, a1 y, a2 w, a3 h, the caller's sp+16 the
// pixels; 0. Waits for GPUSTAT bit 26 without end, reporting after 0x100001
// failed reads and then after every 2^32 more.
HW_BIOS_ROM(1FC051F8, kGpuReadStatus, HW_NO_FLAGS,
            hw_label(0xBFC0522Cu), hw_label(0xBFC05240u), hw_label(0xBFC05274u), hw_label(0xBFC0527Cu),
            hw_label(0xBFC05298u), hw_label(0xBFC052A0u), hw_call(kGpuTimeoutReport).returns_to(0xBFC052B4u),
            hw_label(0xBFC052CCu))
HW_BODY(VedoDAZU_func_1FC051F8) {
  HW_BEGIN(VedoDAZU_func_1FC051F8);
  hw_frame_open(ctx, kUploadFrame);
  r[s0] = r[a0];
  r[s2] = hw_lw(ctx, r[sp] + kUploadFrame.size + 16, s2);
  r[s1] = kUploadPasses;
  r[s3] = kReadyForCommand;
  r[a0] = kUploadText;
  hw_cycles(ctx, 6);  // move / lui / lui / addiu / lui / addiu
  HW_LABEL_AT(0xBFC0522Cu);  // one pass: the product, then the status
  hw_mult(ctx, r[a3], r[a2]);
  r[v0] = hw_lw(ctx, kGpuStat, v0);
  r[v0] &= r[s3];
  hw_cycles(ctx, 3);  // mult / and / bne
  if (r[v0] != 0) HW_GOTO_AT(0xBFC05274u);
  HW_LABEL_AT(0xBFC05240u);
  hw_cycles(ctx, 3);  // beq / nop / addiu
  if (r[s1] != 0) {
    r[s1] -= 1;
    hw_cycles(ctx, 2);  // b / nop
    HW_GOTO_AT(0xBFC0522Cu);
  }
  // Out of passes: the arguments kept over the report, then all the reads again.
  hw_sw(ctx, r[sp] + 52, r[a1]);
  hw_sw(ctx, r[sp] + 56, r[a2]);
  hw_sw(ctx, r[sp] + 60, r[a3]);
  hw_sw(ctx, r[sp] + 16, r[a0]);
  hw_cycles(ctx, 5);  // sw / sw / sw / jal / sw (delay slot)
  HW_CALL(6, kGpuTimeoutReport);
  r[a1] = hw_lw(ctx, r[sp] + 52, a1);
  r[a2] = hw_lw(ctx, r[sp] + 56, a2);
  r[a3] = hw_lw(ctx, r[sp] + 60, a3);
  r[a0] = hw_lw(ctx, r[sp] + 16, a0);
  r[s1] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // b / addiu (delay slot)
  HW_GOTO_AT(0xBFC0522Cu);
  HW_LABEL_AT(0xBFC05274u);  // ready: the command, its position and its size
  hw_sw(ctx, kGp0, kCopyToVram);
  hw_cycles(ctx, 2);  // lui / sw
  HW_LABEL_AT(0xBFC0527Cu);
  hw_sw(ctx, kGp0, pair(r[a1], r[s0]));
  hw_sw(ctx, kGp0, pair(r[a3], r[a2]));
  r[v1] = hw_mflo(ctx) >> 1;  // the words: (w x h) / 2
  hw_cycles(ctx, 7);  // andi / sll / or / sw / andi / sll / or (the stores, mflo and srl folded)
  HW_LABEL_AT(0xBFC05298u);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[v1] == 0) HW_GOTO_AT(0xBFC052CCu);
  HW_LABEL_AT(0xBFC052A0u);  // no status between the words
  r[v0] = hw_lw(ctx, r[s2], v0);
  hw_sw(ctx, kGp0, r[v0]);
  r[s2] += 4;
  r[v1] -= 1;
  hw_cycles(ctx, 4);  // addiu / sw / addiu / b
  HW_GOTO_AT(0xBFC05298u);
  HW_LABEL_AT(0xBFC052CCu);
  r[v0] = 0;
  hw_frame_close(ctx, kUploadFrame);
  hw_cycles(ctx, 1);  // move
  HW_RETURN();
  HW_END();
}

// One read of GPUSTAT.
HW_BIOS_ROM(1FC052E4, kGpuWaitReady, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC052E4) {
  HW_BEGIN(VedoDAZU_func_1FC052E4);
  r[v0] = hw_lw(ctx, kGpuStat, v0);
  hw_cycles(ctx, 3);  // lui / jr / nop
  HW_RETURN();
  HW_END();
}

// Wait until the GPU can take a transfer: 0, or -1 after one report when
// 0x10000001 reads in a row found it (or channel 2) not ready. With a DMA
// direction set it waits for channel 2, then without limit for GPUSTAT bit
// 26, and turns the direction off.
HW_BIOS_ROM(1FC052F4, kGpuUploadByDma, HW_NO_FLAGS,
            hw_label(0xBFC05320u), hw_label(0xBFC05324u), hw_label(0xBFC05338u), hw_label(0xBFC05344u),
            hw_label(0xBFC0534Cu), hw_label(0xBFC05354u), hw_call(kGpuTimeoutReport).returns_to(0xBFC0535Cu),
            hw_label(0xBFC05360u), hw_label(0xBFC05370u), hw_label(0xBFC05378u), hw_label(0xBFC05384u),
            hw_label(0xBFC05398u), hw_label(0xBFC053A4u), hw_label(0xBFC053B8u))
HW_BODY(VedoDAZU_func_1FC052F4) {
  HW_BEGIN(VedoDAZU_func_1FC052F4);
  hw_frame_open(ctx, kRaFrame);
  r[v1] = kWaitPasses;
  r[v0] = hw_lw(ctx, kGpuStat, v0);
  r[v0] &= kDirectionField;
  hw_cycles(ctx, 7);  // est: the counter in two, the base, the mask in two, the and, the test
  if (r[v0] != 0) HW_GOTO_AT(0xBFC05370u);
  HW_LABEL_AT(0xBFC05320u);  // no direction: GPUSTAT bit 28
  hw_cycles(ctx, 1);  // lui
  HW_LABEL_AT(0xBFC05324u);
  r[v0] = hw_lw(ctx, kGpuStat, v0);
  r[v1] -= 1;
  r[v0] &= kReadyForBlock;
  hw_cycles(ctx, 4);  // addiu / lui / and / bne
  if (r[v0] != 0) HW_GOTO_AT(0xBFC053B8u);
  HW_LABEL_AT(0xBFC05338u);
  hw_cycles(ctx, 3);  // nop / bne / nop
  if (r[v1] != 0) HW_GOTO_AT(0xBFC05324u);
  HW_LABEL_AT(0xBFC05344u);
  r[a0] = kBlockWaitText;
  hw_cycles(ctx, 2);  // b / lui (delay slot)
  HW_GOTO_AT(0xBFC05354u);
  HW_LABEL_AT(0xBFC0534Cu);
  r[a0] = kDmaWaitText;
  hw_cycles(ctx, 2);  // lui / addiu
  HW_LABEL_AT(0xBFC05354u);
  hw_cycles(ctx, 2);  // jal / nop
  HW_CALL(6, kGpuTimeoutReport);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 1);  // addiu
  HW_LABEL_AT(0xBFC05360u);
  hw_frame_close(ctx, kRaFrame);
  hw_cycles(ctx, 2);  // nop / jr
  HW_RETURN();
  HW_LABEL_AT(0xBFC05370u);  // a direction set: channel 2 first
  r[v0] = hw_lw(ctx, kChcr2, v0);
  r[v1] -= 1;
  r[v0] &= kChannelBusy;
  hw_cycles(ctx, 2);  // addiu / beq
  if (r[v0] == 0) HW_GOTO_AT(0xBFC05398u);
  HW_LABEL_AT(0xBFC05378u);
  hw_cycles(ctx, 3);  // lui / bne / nop
  if (r[v1] != 0) HW_GOTO_AT(0xBFC05370u);
  HW_LABEL_AT(0xBFC05384u);
  hw_cycles(ctx, 2);  // b / nop
  HW_GOTO_AT(0xBFC0534Cu);
  HW_LABEL_AT(0xBFC05398u);  // then GPUSTAT bit 26, with no limit
  r[v0] = hw_lw(ctx, kGpuStat, v0);
  r[v0] &= kReadyForCommand;
  hw_cycles(ctx, 3);  // lui / and / beq
  if (r[v0] == 0) HW_GOTO_AT(0xBFC05398u);
  HW_LABEL_AT(0xBFC053A4u);
  hw_sw(ctx, kGp1, kDirectionOff);
  hw_cycles(ctx, 5);  // est: the word in one, the store, the result, two no-ops
  HW_LABEL_AT(0xBFC053B8u);  // ready
  r[v0] = 0;
  hw_frame_close(ctx, kRaFrame);
  hw_cycles(ctx, 1);  // move
  HW_RETURN();
  HW_END();
}

// Upload by DMA: a0 x, a1 y, a2 w, a3 h, the caller's sp+16 the pixels in
// RAM; started after the wait, not waited for.
HW_BIOS_ROM(1FC053C4, kGpuWriteGp0, HW_NO_FLAGS, hw_call(kGpuWaitReady).returns_to(0xBFC053E0u).with_args(0))
HW_BODY(VedoDAZU_func_1FC053C4) {
  HW_BEGIN(VedoDAZU_func_1FC053C4);
  hw_frame_open(ctx, kRaFrame);
  hw_sw(ctx, r[sp] + 24, r[a0]);
  hw_sw(ctx, r[sp] + 28, r[a1]);
  hw_sw(ctx, r[sp] + 32, r[a2]);
  hw_sw(ctx, r[sp] + 36, r[a3]);
  hw_cycles(ctx, 5);  // sw / sw / sw / jal / sw (delay slot)
  HW_CALL(0, kGpuWaitReady);
  hw_sw(ctx, kGp0, kCopyToVram);
  r[v1] = hw_lw(ctx, r[sp] + 28, v1);
  r[a0] = hw_lhu(ctx, r[sp] + 24, a0);
  hw_sw(ctx, kGp0, (r[v1] << 16) | r[a0]);
  r[a2] = hw_lw(ctx, r[sp] + 32, a2);
  r[a3] = hw_lw(ctx, r[sp] + 36, a3);
  hw_mult(ctx, r[a2], r[a3]);
  hw_sw(ctx, kGp0, pair(r[a3], r[a2]));
  hw_sw(ctx, kGp1, kDirectionToGp0);
  r[v0] = hw_lw(ctx, kDpcr, v0);
  hw_sw(ctx, kDpcr, r[v0] | kChannel2Enable);
  r[v0] = hw_lw(ctx, r[sp] + 40, v0);
  hw_sw(ctx, kMadr2, r[v0]);
  r[v0] = ((hw_mflo(ctx) >> 5) << 16) | 0x10u;
  hw_sw(ctx, kBcr2, r[v0]);
  hw_sw(ctx, kChcr2, kStartBlock);
  r[v0] = kIoBase;
  hw_frame_close(ctx, kRaFrame);
  hw_cycles(ctx, 22);  // est: the words' halves, shifts, ors and masks, seven stores, the return
  HW_RETURN();
  HW_END();
}

// One GP0 word: a0 the word, written after the wait whatever it returned;
// the wait's result.
HW_BIOS_ROM(1FC05474, kGpuWriteGp0Words, HW_NO_FLAGS, hw_call(kGpuWaitReady).returns_to(0xBFC05484u).with_args(0))
HW_BODY(VedoDAZU_func_1FC05474) {
  HW_BEGIN(VedoDAZU_func_1FC05474);
  hw_frame_open(ctx, kRaFrame);
  hw_cycles(ctx, 2);  // jal / sw (delay slot)
  hw_sw(ctx, r[sp] + 24, r[a0]);
  HW_CALL(0, kGpuWaitReady);
  r[a0] = hw_lw(ctx, r[sp] + 24, a0);
  r[v1] = kIoBase;
  hw_sw(ctx, kGp0, r[a0]);
  hw_frame_close(ctx, kRaFrame);
  hw_cycles(ctx, 3);  // lui / sw / jr
  HW_RETURN();
  HW_END();
}

// GP0 words: a0 their address, a1 the count (unsigned); after the wait,
// whose result is ignored.
HW_BIOS_ROM(1FC054A0, kGpuSendList, HW_NO_FLAGS,
            hw_call(kGpuWaitReady).returns_to(0xBFC054B8u).with_args(0), hw_label(0xBFC054C4u),
            hw_label(0xBFC054CCu), hw_label(0xBFC054DCu))
HW_BODY(VedoDAZU_func_1FC054A0) {
  HW_BEGIN(VedoDAZU_func_1FC054A0);
  hw_frame_open(ctx, kRaFrame);
  hw_sw(ctx, r[sp] + 24, r[a0]);
  hw_sw(ctx, r[sp] + 28, r[a1]);
  hw_cycles(ctx, 2);  // sw / jal (the other store in its slot)
  HW_CALL(0, kGpuWaitReady);
  r[a0] = hw_lw(ctx, r[sp] + 24, a0);
  r[a1] = hw_lw(ctx, r[sp] + 28, a1);
  r[v0] = kIoBase;
  hw_cycles(ctx, 1);  // lui
  HW_LABEL_AT(0xBFC054C4u);
  hw_cycles(ctx, 2);  // bne / nop
  if (r[a1] != 0) HW_GOTO_AT(0xBFC054DCu);
  HW_LABEL_AT(0xBFC054CCu);
  hw_frame_close(ctx, kRaFrame);
  hw_cycles(ctx, 2);  // nop / jr
  HW_RETURN();
  HW_LABEL_AT(0xBFC054DCu);
  r[v1] = hw_lw(ctx, r[a0], v1);
  hw_sw(ctx, kGp0, r[v1]);
  r[a0] += 4;
  r[a1] -= 1;
  hw_cycles(ctx, 5);  // addiu / addiu / sw / b / nop
  HW_GOTO_AT(0xBFC054C4u);
  HW_END();
}

// List transfer: a0 the list's first node; started after the wait, not
// waited for, between three console prints (the last a tail call whose a1
// is what the second print left).
HW_BIOS_ROM(1FC054F4, kEventTableSetup, HW_NO_FLAGS,
            hw_call(kFormattedPrint).returns_to(0xBFC05514u), hw_call(kGpuWaitReady).returns_to(0xBFC0551Cu).with_args(0),
            hw_call(kFormattedPrint).returns_to(0xBFC05554u))
HW_BODY(VedoDAZU_func_1FC054F4) {
  HW_BEGIN(VedoDAZU_func_1FC054F4);
  hw_frame_open(ctx, kListFrame);
  hw_sw(ctx, r[sp] + 16, r[a0]);
  r[a1] = r[a0];
  r[a0] = kListFormat1;
  hw_cycles(ctx, 5);  // sw / move / lui / jal / addiu (delay slot)
  HW_CALL(0, kFormattedPrint);
  r[s0] = kIoBase;
  hw_cycles(ctx, 2);  // jal / lui (delay slot)
  HW_CALL(1, kGpuWaitReady);
  hw_sw(ctx, kGp1, kDirectionToGp0);
  hw_sw(ctx, kDicr, 0);
  r[v0] = hw_lw(ctx, kDpcr, v0);
  hw_sw(ctx, kDpcr, r[v0] | kChannel2Enable);
  r[a1] = hw_lw(ctx, r[sp] + 16, a1);
  hw_sw(ctx, kMadr2, r[a1]);
  hw_sw(ctx, kBcr2, 0);
  r[a0] = kListFormat2;
  hw_cycles(ctx, 13);  // est: the words' halves, the or, five stores, the format, the call
  HW_CALL(2, kFormattedPrint);
  hw_sw(ctx, kChcr2, kStartList);
  r[a0] = kListFormat3;
  hw_frame_close(ctx, kListFrame);
  hw_cycles(ctx, 5);  // lui / addiu / sw / lui / j
  HW_EXIT_TO(kFormattedPrint);
  HW_END();
}

HW_PART_END(bios_files_gpu_routines)
