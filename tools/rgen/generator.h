// Random R3000 programs for the compiled-versus-interpreted comparison.
//
// Each seed gives one program: deterministic, every word a valid R3000
// instruction, loads and stores confined to a sandbox (RAM through several
// address mirrors, and the scratchpad), only forward branches and jumps
// outside calls to leaf routines that return, so every run ends, at _exit.
// Each word carries the text the disassembler must print for it (canonical
// forms, numeric registers), written from the intended fields rather than
// decoded from the word, so an encoding mistake shows up as a mismatch.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace rgen {

constexpr uint32_t kTextBase = 0x80010000u;
constexpr uint32_t kSandboxBytes = 0x800;      // the RAM sandbox (start in Image::sandbox)
constexpr uint32_t kScratchBase = 0x1F800000u;  // the scratchpad sandbox: all of it
constexpr uint32_t kScratchBytes = 0x400;

struct Word {
  uint32_t addr = 0, word = 0;
  std::string text;  // e.g. "addiu $2,$4,-5", "beq $3,$0,0x80010040"
};

struct Program {
  uint32_t seed = 0;
  uint32_t entry = 0;  // where a run starts (symbol rg_<seed>)
};

struct Image {
  std::vector<Word> text;                                 // consecutive words from kTextBase
  std::vector<std::pair<uint32_t, std::string>> symbols;  // global function symbols, by address
  std::vector<Program> programs;
  uint32_t exit_pc = 0;                                   // _exit: a branch to itself
  uint32_t sandbox = 0;                                   // KSEG0 address of the RAM sandbox
  std::vector<uint32_t> sandbox_init;                     // its initial words (the image's data)
  uint32_t text_end() const { return kTextBase + 4u * (uint32_t)text.size(); }
};

// Programs for seeds first..first+count-1 in one image.
Image generate(uint32_t first_seed, uint32_t count);

// The image as assembly for the mipsel toolchain: every word a .word with its
// text as a comment, the symbols, and the sandbox as page-aligned data right
// after the text (where Image::sandbox says).
std::string assembly(const Image& img);

}  // namespace rgen
