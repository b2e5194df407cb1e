// The instruction-cache flush: with interrupts off and the cache isolated
// through the status register, the cache control register at 0xFFFE0130 set
// so that stores reach the cache tags, one word store per 16-byte line of the
// first 4 KiB; then the cache control and status registers are put back. The
// memory map drops every store while the cache is isolated, so RAM 0x000-0xFFF
// (the kernel's vectors and tables) is left as it was.
//
// Timing basis: the documentation's listing: 10 instructions before the loop,
// 10 per pass (8 stores, the branch and its delay slot), 6 after it.
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_kernel_services_cache_flush)

namespace {
constexpr uint32_t kCacheControl = 0xFFFE0130u;
constexpr uint32_t kIsolate = 0x00010000u;
}  // namespace

HW_BIOS_ROM(1FC057F0, 0xBFC05858u, HW_LEAF | HW_NO_RESULT, hw_label(0xBFC05818u), hw_label(0xBFC05840u))
HW_BODY(VedoDAZU_func_1FC057F0) {
  HW_BEGIN(VedoDAZU_func_1FC057F0);
  r[t0] = ctx->cop0[PSX_COP0_SR];
  ctx->cop0[PSX_COP0_SR] = 0;
  r[t5] = 0xFFFE0000u;
  r[t2] = kIsolate | 0xE90Cu;
  hw_sw(ctx, r[t5] + 0x130u, r[t2]);
  r[t1] = kIsolate;
  ctx->cop0[PSX_COP0_SR] = r[t1];
  r[t3] = 0;
  r[t4] = 0xF80u;
  hw_cycles(ctx, 10);  // mfc0 / mtc0 / lui / lui / ori / sw / lui / mtc0 / move / addiu
  HW_LABEL_AT(0xBFC05818u);  // eight lines a pass
  for (uint32_t off = 0; off < 128; off += 16) hw_sw(ctx, r[t3] + off, 0);
  hw_cycles(ctx, 10);  // sw x 8 / bne / addiu
  {
    const bool more = r[t3] != r[t4];  // compared before the delay slot's increment
    r[t3] += 128u;
    if (more) HW_GOTO_AT(0xBFC05818u);
  }
  HW_LABEL_AT(0xBFC05840u);
  ctx->cop0[PSX_COP0_SR] = 0;
  r[t2] += 0x7Cu;
  hw_sw(ctx, kCacheControl, r[t2]);
  ctx->cop0[PSX_COP0_SR] = r[t0];
  hw_cycles(ctx, 6);  // mtc0 / addiu / sw / mtc0 / jr / nop
  HW_RETURN();  // a pending interrupt is taken at this block end, after the restore
  HW_END();
}

HW_PART_END(bios_kernel_services_cache_flush)
