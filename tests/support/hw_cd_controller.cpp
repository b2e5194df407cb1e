#include "tests/support/hw_cd_controller.h"

#include "runtime/core/memory.h"
#include "runtime/machine/machine.h"

namespace test_support {
namespace {

HwCdController* s_active = nullptr;
PsxIoRoutes s_routes{};

uint32_t cd_read(uint32_t address) {
  HwCdController& c = *s_active;
  switch (address & 3u) {
    case 0: return (c.status & ~3u) | c.bank;
    case 1: {
      if (c.responses.empty()) return 0;
      const uint8_t b = c.responses.front();
      c.responses.pop_front();
      return b;
    }
    case 3: return ((c.bank & 1u) ? c.flags : c.enable) | 0xE0u;
    default: return 0;
  }
}

void cd_write(uint32_t address, uint32_t value) {
  HwCdController& c = *s_active;
  const uint8_t v = static_cast<uint8_t>(value);
  switch (address & 3u) {
    case 0: c.bank = v & 3u; break;
    case 1:
      if (c.bank == 0) {
        c.commands.push_back(v);
        if (c.on_command) c.on_command(v);
      }
      break;
    case 2:
      if (c.bank == 0) c.parameters.push_back(v);
      else if (c.bank == 1) c.enable = v & 0x1Fu;
      break;
    case 3:
      if (c.bank == 0) {
        c.requests.push_back(v);
      } else if (c.bank == 1) {
        c.acknowledges.push_back(v);
        c.flags &= ~(v & 0x1Fu);
      }
      break;
  }
}

}  // namespace

HwCdController::HwCdController() {
  s_active = this;
  s_routes = *machine_io_routes();
  s_routes.cdrom_read = cd_read;
  s_routes.cdrom_write = cd_write;
  memory_set_io_routes(&s_routes);
}

HwCdController::~HwCdController() {
  memory_set_io_routes(machine_io_routes());
  s_active = nullptr;
}

HwCdController* HwCdController::active() { return s_active; }

}  // namespace test_support
