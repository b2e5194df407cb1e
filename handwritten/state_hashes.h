#pragma once
// Save states and hand-written code: a state taken while some functions ran
// natively can only be resumed where the same functions run natively with the
// same resume points (a resume lands in a function's switch). The save-state
// header carries two hashes: one of the hand-written code set (every
// declaration the build registered) and one of the set the resolver accepted
// in that run (names and resolved rows). A state whose hashes differ from the
// running ones is refused before anything of it is applied.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "handwritten/resolver.h"

// Of a list of declarations: names, areas, ranges, flags and points.
uint32_t hw_code_hash(const std::vector<const HwFunction*>& functions);
// Of what a resolution accepted: names with the rows they publish.
uint32_t hw_accepted_hash(const HwTables& tables);

// The two words the save-state container writes into its header and compares
// on load, for the run as installed (before any install: the hashes of nothing).
uint32_t hw_state_code_hash(void);
uint32_t hw_state_accepted_hash(void);

// The refusal rule: 1 when a state with these words may be loaded; otherwise 0
// and a message for the player in why (when given).
int hw_state_hashes_check(uint32_t code_hash, uint32_t accepted_hash, char* why, size_t cap);
