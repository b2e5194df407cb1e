#pragma once
// Paths the tests need: the source tree, the build tree and the built guest programs.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

std::filesystem::path source_dir();
std::filesystem::path binary_dir();
// Folder holding the guest programs built with the mipsel toolchain (NAME.bin, NAME.elf).
std::filesystem::path guest_dir();
// Reads a whole file; fails the current test (and returns empty) when it cannot.
std::vector<uint8_t> read_file(const std::filesystem::path& p);
// Reads the raw binary of guest program NAME (loaded at 0x80010000).
std::vector<uint8_t> guest_binary(const std::string& name);
// Guest address of crt0's spin at _exit (`b .`) in a raw guest binary loaded at
// base, or 0 when there is none.
uint32_t guest_exit_pc(const std::vector<uint8_t>& bin, uint32_t base = 0x80010000u);
// A fresh, empty temporary folder unique to the calling test (each call starts
// it empty again). The tests' main removes it when the test ends, whether the
// test passed or failed; a child process of the test (fork or death test) gets
// a folder inside it, removed with it.
std::filesystem::path temp_dir();

// Called by the tests' main: the process whose tests own the folders (for a
// death-test child, the test process that started it).
void temp_dirs_set_owner(int owner_pid);
// Removes the folder of test `suite.name` (the tests' main, when a test ends),
// and with an empty suite the folder made outside any test.
void temp_dirs_remove(const std::string& suite, const std::string& name);

}  // namespace test_support
