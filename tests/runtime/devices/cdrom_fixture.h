#pragma once
// Scripted register sessions with the CD-ROM drive on a fake clock: the test
// moves psx_cycle_count itself and steps the drive as the core's device
// service would (never further than the drive's own next event).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <vector>

#include "runtime/devices/cdrom.h"

namespace cdrom_test {

class Drive : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Mounts the image (or none) and resets the drive at clock `base`.
  void mount(const std::filesystem::path& image, uint64_t base = 1000000);
  void mount_none(uint64_t base = 1000000);

  uint64_t now() const;
  // Moves the clock on by n cycles in steps no longer than the drive asks for.
  void step(uint64_t n);
  // Steps until interrupt line 2 is raised; returns the cycle or 0 after `limit` cycles.
  uint64_t run_to_line(uint64_t limit = 200000000);
  bool line() const;
  void clear_line();

  void reg(uint32_t index, uint32_t addr, uint8_t v);
  uint8_t rd(uint32_t index, uint32_t addr);
  // Parameters then the command byte (index 0).
  void cmd(uint8_t c, std::initializer_list<uint8_t> params = {});
  uint8_t flag();  // low three bits of the interrupt flag register
  void ack(uint8_t bits = 0x1F);
  std::vector<uint8_t> response();
  // Waits for the line, then returns {code, reply bytes} and acknowledges.
  struct Irq {
    uint64_t at;
    uint8_t code;
    std::vector<uint8_t> bytes;
  };
  Irq next_irq(uint64_t limit = 200000000);
};

// Raw 2352-byte sector helpers for images written by tests.
std::vector<uint8_t> mode2_sector(uint32_t lba, uint8_t file, uint8_t channel, uint8_t submode, uint8_t coding,
                                  const uint8_t* payload, size_t n);
// Writes sectors to NAME.bin with a one-track MODE2/2352 sheet NAME.cue; returns the sheet.
std::filesystem::path write_mode2_image(const std::filesystem::path& dir, const std::string& name,
                                        const std::vector<std::vector<uint8_t>>& sectors);

}  // namespace cdrom_test
