#pragma once
// The record of calls into the BIOS kernel call tables. Nothing in this build
// calls the recorder; a BIOS call path would pass the table, the call number,
// its handler, the arguments and the caller's return address.
#include <cstdint>

void psx_bioscall_record(uint32_t table, uint32_t index, uint32_t func, uint32_t a0, uint32_t a1, uint32_t a2,
                         uint32_t a3, uint32_t ra);
