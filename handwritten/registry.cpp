#include "handwritten/registry.h"

#include <cstdio>

#include "runtime/core/dispatch.h"

std::vector<const HwFunction*> hw_functions_of(const HwPart* const* parts, uint32_t count) {
  std::vector<const HwFunction*> out;
  for (uint32_t i = 0; parts && i < count; i++) {
    if (!parts[i]) continue;
    for (uint32_t k = 0; k < parts[i]->function_count; k++) out.push_back(parts[i]->functions[k]);
  }
  return out;
}

uint32_t hw_run_address(HwArea area, uint32_t addr) { return hw_run_address_of(area, addr); }

uint32_t hw_storage_address(HwArea area, uint32_t addr) { return hw_storage_address_of(area, addr); }

uint32_t hw_dispatch_key(HwArea area, uint32_t addr) {
  const uint32_t run = hw_run_address(area, addr);
  return area == HW_AREA_GAME ? run : psx_dispatch_bios_key(run);
}

std::vector<std::string> hw_registered_names(const HwFunction& fn) {
  std::vector<std::string> out{fn.name};
  if (fn.area == HW_AREA_GAME) return out;
  for (uint32_t k = 0; k < fn.point_count; k++) {
    const HwPoint& p = fn.points[k];
    if (p.kind == HW_POINT_SYSCALL || p.kind == HW_POINT_STORE || p.addr == 0) continue;
    if (p.flags & (HW_POINT_INTERPRETED | HW_POINT_RETURNS_ELSEWHERE)) continue;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s_cont_%08X", fn.name, hw_storage_address(fn.area, p.addr));
    out.emplace_back(buf);
  }
  return out;
}
