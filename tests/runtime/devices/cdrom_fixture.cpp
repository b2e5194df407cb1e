#include "cdrom_fixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "runtime/core/interrupts.h"
#include "runtime/core/psx_cycles.h"
#include "tests/support/core_machine.h"

namespace cdrom_test {

void Drive::SetUp() { test_support::reset_core(); }

void Drive::TearDown() {
  cdrom_debug_set_audio_sink(nullptr);
  cdrom_set_speed(1);
  cdrom_set_game_speed(1);
  cdrom_set_instant_rate(32);
  cdrom_init("");  // closes the image; nothing mounts from an empty path
  test_support::reset_core();
}

void Drive::mount(const std::filesystem::path& image, uint64_t base) {
  psx_cycle_count = base;
  cdrom_init(image.c_str());
  ASSERT_EQ(cdrom_has_disc(), 1) << image;
}

void Drive::mount_none(uint64_t base) {
  psx_cycle_count = base;
  cdrom_init("");
}

uint64_t Drive::now() const { return psx_cycle_count; }

void Drive::step(uint64_t n) {
  while (n > 0) {
    uint32_t k = cdrom_cycles_to_irq(0xFF);
    if (k == 0) {
      cdrom_advance(0);
      k = cdrom_cycles_to_irq(0xFF);
      if (k == 0) k = 1;
    }
    const uint64_t s = std::min<uint64_t>({k, n, 16384});
    psx_cycle_count += s;
    cdrom_advance(static_cast<uint32_t>(s));
    n -= s;
  }
}

uint64_t Drive::run_to_line(uint64_t limit) {
  const uint64_t end = now() + limit;
  while (!line() && now() < end) {
    uint32_t k = cdrom_cycles_to_irq(0xFF);
    if (k == 0) {
      cdrom_advance(0);
      if (line()) break;
      k = 1;
    }
    const uint64_t s = std::min<uint64_t>({k, end - now(), 16384});
    psx_cycle_count += s;
    cdrom_advance(static_cast<uint32_t>(s));
  }
  return line() ? now() : 0;
}

bool Drive::line() const { return (i_stat & 4u) != 0; }
void Drive::clear_line() { i_stat = i_stat & ~4u; }

void Drive::reg(uint32_t index, uint32_t addr, uint8_t v) {
  cdrom_write(0x1F801800, index);
  cdrom_write(addr, v);
}

uint8_t Drive::rd(uint32_t index, uint32_t addr) {
  cdrom_write(0x1F801800, index);
  return static_cast<uint8_t>(cdrom_read(addr));
}

void Drive::cmd(uint8_t c, std::initializer_list<uint8_t> params) {
  cdrom_write(0x1F801800, 0);
  for (uint8_t p : params) cdrom_write(0x1F801802, p);
  cdrom_write(0x1F801801, c);
}

uint8_t Drive::flag() { return rd(1, 0x1F801803) & 7; }

void Drive::ack(uint8_t bits) {
  clear_line();
  reg(1, 0x1F801803, bits);
}

std::vector<uint8_t> Drive::response() {
  std::vector<uint8_t> r;
  cdrom_write(0x1F801800, 0);
  while ((cdrom_read(0x1F801800) & 0x20) && r.size() < 32) r.push_back(static_cast<uint8_t>(cdrom_read(0x1F801801)));
  return r;
}

Drive::Irq Drive::next_irq(uint64_t limit) {
  Irq i{};
  i.at = run_to_line(limit);
  if (!i.at) return i;
  i.code = flag();
  i.bytes = response();
  ack();
  return i;
}

std::vector<uint8_t> mode2_sector(uint32_t lba, uint8_t file, uint8_t channel, uint8_t submode, uint8_t coding,
                                  const uint8_t* payload, size_t n) {
  std::vector<uint8_t> s(2352, 0);
  static const uint8_t sync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
  std::memcpy(s.data(), sync, 12);
  const uint32_t a = lba + 150;
  auto bcd = [](uint32_t v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); };
  s[12] = bcd(a / 4500);
  s[13] = bcd(a / 75 % 60);
  s[14] = bcd(a % 75);
  s[15] = 2;
  for (int k = 0; k < 2; k++) {
    s[16 + 4 * k] = file;
    s[17 + 4 * k] = channel;
    s[18 + 4 * k] = submode;
    s[19 + 4 * k] = coding;
  }
  std::memcpy(s.data() + 24, payload, std::min<size_t>(n, 2352 - 24));
  return s;
}

std::filesystem::path write_mode2_image(const std::filesystem::path& dir, const std::string& name,
                                        const std::vector<std::vector<uint8_t>>& sectors) {
  std::filesystem::create_directories(dir);
  {
    std::ofstream bin(dir / (name + ".bin"), std::ios::binary);
    for (const auto& s : sectors) bin.write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size()));
  }
  const auto cue = dir / (name + ".cue");
  std::ofstream(cue) << "FILE \"" << name << ".bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
  return cue;
}

}  // namespace cdrom_test
