#pragma once
// File permissions the tests must show hold only for a user who cannot
// override them, and the suite may run as root.
#include <functional>
#include <string>

namespace test_support {

struct UnprivilegedRun {
  bool ran = false;         // false: the run could not be made; `skip_reason` says why
  std::string skip_reason;
  std::string result;       // what `body` returned (empty when everything held)
  std::string err;          // what the child wrote on stderr
};

// Runs `body` in a forked child that holds no privilege over files: as root
// the child first becomes the user nobody. `body` returns an empty text when
// all its checks held, else what failed (gtest assertions do not cross the fork).
UnprivilegedRun run_unprivileged(const std::function<std::string()>& body);

}  // namespace test_support
