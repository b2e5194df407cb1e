#pragma once
// The registered hand-written functions: the topic files the build collected
// (the generated code's topic-file list defines hw_generated_parts), flattened, and
// the names they stand for.
#include <cstdint>
#include <string>
#include <vector>

#include "handwritten/declarations.h"

// Defined by the topic-file list the build makes from generated/bios/<topic>/ and
// generated/game/<topic>/ (the generated layer); the machine layer and the
// tools call it.
const HwPart* const* hw_generated_parts(uint32_t* count);

// Every function of the parts, in topic-file order.
std::vector<const HwFunction*> hw_functions_of(const HwPart* const* parts, uint32_t count);

// Address forms of a point or entry: the run address (where the guest
// executes it), the KSEG1 storage address of a BIOS address in the ROM image,
// and the key the dispatcher looks it up by. `addr` may be given in either
// form for BIOS code.
uint32_t hw_run_address(HwArea area, uint32_t addr);
uint32_t hw_storage_address(HwArea area, uint32_t addr);
uint32_t hw_dispatch_key(HwArea area, uint32_t addr);

// The host function names a function stands for, one per line of the coverage
// list: the function itself, and for a BIOS routine the continuation entry of
// every point the description names that resumes natively.
std::vector<std::string> hw_registered_names(const HwFunction& fn);
