#pragma once
// A disc image in the drive of the harness's machine, for the tests of
// hand-written code that talks to the CD-ROM controller itself, without the
// runtime's own headers in the test file. Make it after the harness (whose
// machine reset empties the drive); the image is taken out again when it goes.
#include <string>

namespace test_support {

class HwDisc {
 public:
  // Resets the drive and mounts `path` (a CUE sheet, a raw image, a CHD);
  // an empty path leaves the drive without a disc.
  explicit HwDisc(const std::string& path);
  ~HwDisc();
  HwDisc(const HwDisc&) = delete;
  HwDisc& operator=(const HwDisc&) = delete;

  bool loaded() const;  // an image is mounted and the lid is closed
};

}  // namespace test_support
