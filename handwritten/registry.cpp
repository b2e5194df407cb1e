#include "handwritten/registry.h"

#include <cstdio>

#include "runtime/core/dispatch.h"

namespace {
constexpr uint32_t kPhys = 0x1FFFFFFFu;
constexpr uint32_t kKernelRamLo = 0x500u;
constexpr uint32_t kShellRunLo = 0x80030000u;
constexpr uint32_t kShellRomLo = 0x1FC0A500u;

bool in_kernel_copy(uint32_t phys) { return phys - PSX_KERNEL_ROM_LO < PSX_KERNEL_ROM_SPAN; }
bool in_shell_copy(uint32_t phys) { return phys - kShellRomLo < PSX_SHELL_RAM_SPAN; }
}  // namespace

std::vector<const HwFunction*> hw_functions_of(const HwPart* const* parts, uint32_t count) {
  std::vector<const HwFunction*> out;
  for (uint32_t i = 0; parts && i < count; i++) {
    if (!parts[i]) continue;
    for (uint32_t k = 0; k < parts[i]->function_count; k++) out.push_back(parts[i]->functions[k]);
  }
  return out;
}

uint32_t hw_run_address(HwArea area, uint32_t addr) {
  const uint32_t phys = addr & kPhys;
  switch (area) {
    case HW_AREA_GAME:
      return 0x80000000u | phys;
    case HW_AREA_BIOS_ROM:
      return 0xA0000000u | phys;
    case HW_AREA_KERNEL:
      return in_kernel_copy(phys) ? phys - PSX_KERNEL_ROM_LO + kKernelRamLo : (addr & 0x1FFFFFu);
    case HW_AREA_SHELL:
      return in_shell_copy(phys) ? kShellRunLo + (phys - kShellRomLo) : (0x80000000u | (addr & 0x1FFFFFu));
  }
  return addr;
}

uint32_t hw_storage_address(HwArea area, uint32_t addr) {
  const uint32_t run = hw_run_address(area, addr);
  switch (area) {
    case HW_AREA_GAME:
      return run;
    case HW_AREA_BIOS_ROM:
      return run;
    case HW_AREA_KERNEL:
      return 0xA0000000u | (run - kKernelRamLo + PSX_KERNEL_ROM_LO);
    case HW_AREA_SHELL:
      return 0xA0000000u | ((run & kPhys) - PSX_SHELL_RAM_LO + kShellRomLo);
  }
  return run;
}

uint32_t hw_dispatch_key(HwArea area, uint32_t addr) {
  const uint32_t run = hw_run_address(area, addr);
  return area == HW_AREA_GAME ? run : psx_dispatch_bios_key(run);
}

std::vector<std::string> hw_registered_names(const HwFunction& fn) {
  std::vector<std::string> out{fn.name};
  if (fn.area == HW_AREA_GAME) return out;
  for (uint32_t k = 0; k < fn.point_count; k++) {
    const HwPoint& p = fn.points[k];
    if (p.kind == HW_POINT_SYSCALL || p.addr == 0) continue;
    if (p.flags & (HW_POINT_INTERPRETED | HW_POINT_RETURNS_ELSEWHERE)) continue;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s_cont_%08X", fn.name, hw_storage_address(fn.area, p.addr));
    out.emplace_back(buf);
  }
  return out;
}
