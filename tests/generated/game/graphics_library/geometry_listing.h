#pragma once
// The geometry library's GTE routines written out as a listing
// (tests/generated/game/graphics_library/geometry.S, byte 0 at game text
// 0x80080000), for the tests that hold the hand-written functions to the
// console's GTE as the interpreter runs it.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/hw_harness.h"
#include "tests/support/hw_listing.h"

namespace geometry_listing {

inline const test_support::HwListing kGeometry{"generated/game/graphics_library/geometry", HW_AREA_GAME,
                                               0x80080000u};

// A comparison over [lo, hi) of the listing: the registers the routines use
// as the assembler's temporary are not compared.
inline test_support::HwListingCompare compare(uint32_t lo, uint32_t hi, std::vector<const HwFunction*> functions,
                                              uint32_t entry = 0) {
  test_support::HwListingCompare c{kGeometry, lo, hi, std::move(functions), entry};
  c.skip[hw::regs::at] = "the assembler's temporary: the listing's address halves";
  return c;
}

}  // namespace geometry_listing
