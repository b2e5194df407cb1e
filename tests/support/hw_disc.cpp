#include "tests/support/hw_disc.h"

#include "runtime/devices/cdrom.h"

namespace test_support {

HwDisc::HwDisc(const std::string& path) { cdrom_init(path.c_str()); }

// An empty path closes the image: nothing mounts from it.
HwDisc::~HwDisc() { cdrom_init(""); }

bool HwDisc::loaded() const { return cdrom_has_disc() != 0; }

}  // namespace test_support
