#include "io_fakes.h"

#include <ostream>

#include "runtime/machine/machine.h"

namespace io_fakes {

int hold_bit7 = 0;

std::vector<Call>& calls() {
  static std::vector<Call> v;
  return v;
}

namespace {
void rec(const char* fn, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) { calls().push_back({fn, a, b, c}); }

const PsxIoRoutes kFakes = {
    [](uint32_t a) { rec("sio_read", a); return kSio; },
    [](uint32_t a, uint32_t v) { rec("sio_write", a, v); },
    [](uint32_t n) { rec("sio_tick", n); },
    []() { rec("sio_card_should_hold_imask_bit7"); return hold_bit7; },
    [](uint32_t o, uint32_t n) { rec("sio_card_handoff_on_imask", o, n); },
    [](uint32_t a) { rec("cdrom_read", a); return kCdrom; },
    [](uint32_t a, uint32_t v) { rec("cdrom_write", a, v); },
    [](uint32_t a) { rec("spu_read", a); return kSpu; },
    [](uint32_t a, uint32_t v) { rec("spu_write", a, v); },
    [](uint32_t a) { rec("mdec_read", a); return kMdec; },
    [](uint32_t a, uint32_t v) { rec("mdec_write", a, v); },
    [](uint32_t a) { rec("dma_read", a); return kDma; },
    [](uint32_t a, uint32_t v) { rec("dma_write", a, v); },
    [](uint32_t a, uint32_t v, uint32_t m) { rec("dma_write_masked", a, v, m); },
    [](uint32_t a) { rec("timers_read", a); return kTimers; },
    [](uint32_t a, uint32_t v) { rec("timers_write", a, v); },
    []() { rec("gpu_read_gpuread"); return kGpuRead; },
    []() { rec("gpu_read_gpustat"); return kGpuStat; },
    [](uint32_t v) { rec("gpu_write_gp0", v); },
    [](uint32_t v) { rec("gpu_write_gp1", v); },
    [](uint32_t s) { rec("gpu_set_gp0_source", s); },
    nullptr,  // every read is routed (and recorded) the full way
    nullptr,
    nullptr,
    nullptr,
};
}  // namespace

void install() {
  calls().clear();
  hold_bit7 = 0;
  memory_set_io_routes(&kFakes);
}

void uninstall() { memory_set_io_routes(machine_io_routes()); }

}  // namespace io_fakes

std::ostream& operator<<(std::ostream& os, const io_fakes::Call& c) {
  return os << c.fn << "(" << std::hex << "0x" << c.a << ", 0x" << c.b << ", 0x" << c.c << ")";
}
