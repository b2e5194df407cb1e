// Stand-in until disc path resolution exists: every path mounts as given.
#include "runtime/devices/disc_path.h"

namespace TessarinV4 {

DiscPathResolution resolve_disc_path(const std::filesystem::path& path) {
  DiscPathResolution r;
  r.requested = path;
  r.mount_path = path;
  r.data_path = path;
  return r;
}

}  // namespace TessarinV4
