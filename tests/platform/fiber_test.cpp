// Fibers: start, ping-pong, stack bounds, deep recursion on a small stack,
// long jumps that stay on one fiber, and destruction rules.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fiber.h"

namespace {

struct PingPong {
  PlatformFiber* back = nullptr;
  std::vector<std::string>* log = nullptr;
  int rounds = 0;
};

void ping_pong(void* p) {
  auto* pp = static_cast<PingPong*>(p);
  for (int i = 0;; ++i) {
    pp->log->push_back("fiber " + std::to_string(i));
    ++pp->rounds;
    platform_fiber_switch(pp->back);
  }
}

TEST(Fiber, SwitchesBackAndForthKeepingEachStack) {
  PlatformFiber* main_fiber = platform_fiber_convert_thread();
  ASSERT_NE(main_fiber, nullptr);
  EXPECT_EQ(platform_fiber_convert_thread(), main_fiber) << "converting twice gives the same fiber";
  EXPECT_EQ(platform_fiber_current(), main_fiber);
  std::vector<std::string> log;
  PingPong pp{main_fiber, &log};
  const size_t live = platform_fiber_live_count();
  PlatformFiber* f = platform_fiber_create(64 * 1024, ping_pong, &pp);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(platform_fiber_live_count(), live + 1);
  for (int i = 0; i < 3; ++i) {
    log.push_back("main " + std::to_string(i));
    platform_fiber_switch(f);
    EXPECT_EQ(platform_fiber_current(), main_fiber);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"main 0", "fiber 0", "main 1", "fiber 1", "main 2", "fiber 2"}));
  EXPECT_FALSE(platform_fiber_destroy(main_fiber));
  EXPECT_TRUE(platform_fiber_destroy(f));
  EXPECT_EQ(platform_fiber_live_count(), live);
  EXPECT_FALSE(platform_fiber_destroy(nullptr));
  platform_fiber_switch(platform_fiber_current());  // no-op
}

struct Probe {
  PlatformFiber* back;
  uintptr_t local_addr = 0;
  int depth_reached = 0;
};

int recurse(int n, volatile char* sink) {
  volatile char pad[512];
  pad[0] = static_cast<char>(n);
  *sink = pad[0];
  return n == 0 ? 0 : 1 + recurse(n - 1, sink);
}

void probe(void* p) {
  auto* pr = static_cast<Probe*>(p);
  // The frame address, not a local's: sanitizers may move locals off the stack.
  pr->local_addr = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  volatile char sink;
  pr->depth_reached = recurse(200, &sink);  // about 100 KiB of frames
  platform_fiber_switch(pr->back);
}

TEST(Fiber, RunsOnItsOwnStackOfTheRequestedSize) {
  PlatformFiber* main_fiber = platform_fiber_convert_thread();
  Probe pr{main_fiber};
  PlatformFiber* f = platform_fiber_create(256 * 1024 + 1, probe, &pr);
  ASSERT_NE(f, nullptr);
  const auto lo = reinterpret_cast<uintptr_t>(platform_fiber_stack_lo(f));
  const size_t size = platform_fiber_stack_size(f);
  EXPECT_GE(size, 256u * 1024 + 1) << "rounded up to whole pages";
  EXPECT_LT(size, 256u * 1024 + 65536);
  platform_fiber_switch(f);
  EXPECT_GE(pr.local_addr, lo);
  EXPECT_LT(pr.local_addr, lo + size);
  EXPECT_EQ(pr.depth_reached, 200);
  EXPECT_EQ(platform_fiber_stack_lo(main_fiber), nullptr);
  EXPECT_TRUE(platform_fiber_destroy(f));
}

struct Jumper {
  PlatformFiber* back;
  int result = 0;
};

void jumper(void* p) {
  auto* j = static_cast<Jumper*>(p);
  std::jmp_buf env;
  if (setjmp(env) == 0) {
    struct Inner {
      static void go(std::jmp_buf& e) { std::longjmp(e, 7); }
    };
    Inner::go(env);
  }
  j->result = 7;
  platform_fiber_switch(j->back);
}

TEST(Fiber, LongJumpInsideOneFiberStaysThere) {
  Jumper j{platform_fiber_convert_thread()};
  PlatformFiber* f = platform_fiber_create(64 * 1024, jumper, &j);
  platform_fiber_switch(f);
  EXPECT_EQ(j.result, 7);
  platform_fiber_destroy(f);
}

void returns(void*) {}

TEST(FiberDeathTest, AStartRoutineThatReturnsStopsTheProgram) {
  EXPECT_EXIT(
      {
        platform_fiber_convert_thread();
        PlatformFiber* f = platform_fiber_create(64 * 1024, returns, nullptr);
        platform_fiber_switch(f);
      },
      ::testing::ExitedWithCode(1), "fiber start routine returned");
}

}  // namespace
