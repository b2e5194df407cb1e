// The tests' main: Google Test, and the removal of each test's temporary
// folder when the test ends, passed or failed, so a run leaves nothing behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/test_paths.h"

namespace {

class TempDirCleaner : public ::testing::EmptyTestEventListener {
 public:
  explicit TempDirCleaner(int owner) : owner_(owner) {}
  void OnTestEnd(const ::testing::TestInfo& info) override {
    if (::getpid() == owner_) test_support::temp_dirs_remove(info.test_suite_name(), info.name());
  }
  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    if (::getpid() == owner_) test_support::temp_dirs_remove("", "");
  }

 private:
  int owner_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // A death-test child started afresh runs the test again: its folder belongs
  // to the test process that started it.
  const bool death_test_child = !GTEST_FLAG_GET(internal_run_death_test).empty();
  const int owner = death_test_child ? int(::getppid()) : int(::getpid());
  test_support::temp_dirs_set_owner(owner);
  ::testing::UnitTest::GetInstance()->listeners().Append(new TempDirCleaner(owner));
  return RUN_ALL_TESTS();
}
