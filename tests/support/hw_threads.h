#pragma once
// The BIOS thread scheduler for the tests of hand-written kernel code, without
// the runtime's own headers in the test file.

namespace test_support {

// Chooses how guest threads are switched while it lives: in the one host
// context (fibers = false) or on a host fiber per guest thread. The thread
// state is reset on the way in and on the way out.
class HwSchedulerChoice {
 public:
  explicit HwSchedulerChoice(bool fibers);
  ~HwSchedulerChoice();
  HwSchedulerChoice(const HwSchedulerChoice&) = delete;
  HwSchedulerChoice& operator=(const HwSchedulerChoice&) = delete;
};

// Forgets the thread a change came from, so that the end of the run is not
// taken for the end of the thread it switched to (call it inside the run).
void hw_forget_thread_return();

}  // namespace test_support
