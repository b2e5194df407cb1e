#pragma once
// A scripted CD-ROM controller for the tests of hand-written BIOS code, in
// place of the emulated drive while it lives: the status register reads the
// bits the test set (with the bank selected last in bits 0-1), the response
// register hands out the bytes the test queued (0 when none is left), the
// flag register (banks 1 and 3) the flags the test set with bits 5-7 as 1, the
// enable register (banks 0 and 2) the mask written. An acknowledge clears the
// flags it names. The writes are kept by what they are, besides the harness's
// own list of I/O writes.
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace test_support {

class HwCdController {
 public:
  HwCdController();
  ~HwCdController();
  HwCdController(const HwCdController&) = delete;
  HwCdController& operator=(const HwCdController&) = delete;

  uint32_t status = 0x18;  // bits 3 and 4: the parameter queue is empty and has room
  uint32_t flags = 0;      // the interrupt cause (bits 0-2) and bits 3-4
  std::deque<uint8_t> responses;
  uint32_t enable = 0;     // the interrupt enable mask last written
  uint32_t bank = 0;       // the bank selected last

  std::vector<uint8_t> commands, parameters, requests, acknowledges;
  // Called after each command byte is taken (a test's stand-in for the
  // drive's answer arriving through the interrupt handlers).
  std::function<void(uint8_t command)> on_command;

  static HwCdController* active();
};

}  // namespace test_support
