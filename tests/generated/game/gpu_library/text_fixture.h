#pragma once
// What the text-stream tests share: the facility's routines with the packet
// routines and the game library's byte fill and string length run as they
// are, the uploads and the list submission stubbed, and a stream opened by
// the library's own open routine.
#include <cstdint>
#include <string>
#include <vector>

#include "generated/game/gpu_library/text_stream.h"
#include "generated/game/symbols.h"
#include "tests/generated/game/gpu_library/gpu_fixture.h"
#include "tests/support/hw_harness.h"

namespace text_fixture {

inline constexpr uint32_t kAllocated = 0x8009EE30u, kTextPool = 0x800E1090u, kSpritePool = 0x800E1498u,
                          kFontPage = 0x800E5498u, kFontClut = 0x800E549Au, kDigitsPtr = 0x8009EE34u;

inline std::vector<const HwFunction*> functions() {
  std::vector<const HwFunction*> v =
      gpu_fixture::parts({"text_stream_setup", "text_stream_drawing", "text_stream_print", "primitive_packets"});
  for (const char* t : {"game/library/memory_and_random", "game/library/strings"})
    for (const HwFunction* f : test_support::hw_part(t)) v.push_back(f);
  return v;
}

// A closed table, the font's page and colour table as an upload left them,
// the uploads and the submission stubbed.
inline void setup(test_support::HwHarness& h) {
  for (uint32_t i = 0; i < text_stream::kStreams * text_stream::kRecordSize; i++) h.write8(text_stream::kTable + i, 0);
  h.write32(game_symbols::kTextStreamCount, 0);
  h.write32(game_symbols::kTextStreamDefault, 0);
  h.write32(kAllocated, 0);
  h.write16(kFontPage, 0x000A);
  h.write16(kFontClut, 0x7800);
  h.stub(game_symbols::kLoadColourTable, 0x7800);
  h.stub(game_symbols::kLoadTexture, 0x000A);
  h.stub(game_symbols::kDrawList, 0);
}

// Opens a stream through the library (index back).
inline uint32_t open(test_support::HwHarness& h, int x, int y, int w, int hh, uint32_t background, int capacity) {
  return h.call(game_symbols::kOpenTextStream,
                {static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(w), static_cast<uint32_t>(hh)},
                {background, static_cast<uint32_t>(capacity)})
      .reg(hw::regs::v0);
}

}  // namespace text_fixture
