#pragma once
// Pieces shared by the run report, the freeze heartbeat and the freeze dumps:
// JSON members appended to a SafeText (no heap, no stdio: the crash handler
// uses them in signal context), relaxed reads of the emulation's counters
// from another thread, and peeks of guest memory.
#include <atomic>
#include <cstdint>

#include "platform/safe_text.h"
#include "runtime/core/cpu_state.h"
#include "runtime/core/memory.h"

namespace diag {

// A plain counter of the emulation thread read from the watchdog or a crash:
// a relaxed atomic load (the values of one sample may be mutually
// inconsistent, by design).
template <typename T>
inline T relaxed(T& v) {
  return std::atomic_ref<T>(v).load(std::memory_order_relaxed);
}

inline void put_u64(SafeText& t, const char* before, uint64_t v, const char* after) {
  safe_put(t, before);
  safe_put_u64(t, v);
  safe_put(t, after);
}
inline void put_i64(SafeText& t, const char* before, int64_t v, const char* after) {
  safe_put(t, before);
  safe_put_i64(t, v);
  safe_put(t, after);
}
// "0x%08X" in quotes.
inline void put_hex32(SafeText& t, const char* before, uint32_t v, const char* after) {
  safe_put(t, before);
  safe_put_hex32_quoted(t, v);
  safe_put(t, after);
}
// "0x%0<digits>X" in quotes (digits 0: as many as needed).
inline void put_hex(SafeText& t, const char* before, uint64_t v, int digits, const char* after) {
  safe_put(t, before);
  safe_put(t, "\"0x");
  safe_put_hex(t, v, digits);
  safe_put(t, "\"");
  safe_put(t, after);
}

// One byte of guest memory for a diagnostic peek: the scratchpad when
// (address & 0x1FFFFFFF) - 0x1F800000 is below 1024, RAM when address &
// 0x1F800000 is 0; `ok` false elsewhere or when that memory does not exist.
struct PeekSource {
  const uint8_t* base;
  uint32_t offset, limit;  // readable bytes from offset: limit - offset
};
inline PeekSource peek_source(uint32_t address) {
  const uint32_t spad = (address & 0x1FFFFFFFu) - 0x1F800000u;
  if (spad < 1024u) return {memory_get_scratchpad_ptr(), spad, 1024u};
  if ((address & 0x1F800000u) == 0) return {memory_get_ram_ptr(), address & 0x1FFFFFu, 0x200000u};
  return {nullptr, 0, 0};
}

// {"addr":"0x%08X","len":%d,"hex":"..."} of up to `len` bytes at address.
inline void put_peek(SafeText& t, uint32_t address, int len) {
  PeekSource src = peek_source(address);
  int n = 0;
  if (src.base) {
    const uint32_t room = src.limit - src.offset;
    n = len < 0 ? 0 : (uint32_t(len) > room ? int(room) : len);
  }
  put_hex32(t, "{\"addr\":", address, ",\"len\":");
  safe_put_u64(t, uint64_t(n));
  safe_put(t, ",\"hex\":\"");
  for (int i = 0; i < n; ++i) {
    uint8_t byte = relaxed(const_cast<uint8_t&>(src.base[src.offset + i]));
    if (!safe_put_hex(t, byte, 2, false)) break;
  }
  safe_put(t, "\"}");
}

// The call instruction 8 bytes before ra, when it is a J or JAL whose word
// can be read: its target. `report_rule` picks the run report's reading of
// RAM (address & 0x1F800000 clear) over the heartbeat's (physical below 8 MiB).
inline bool jal_target(uint32_t ra, bool report_rule, uint32_t* target) {
  if (ra < 8) return false;
  const uint32_t at = ra - 8;
  const uint8_t* spad = memory_get_scratchpad_ptr();
  const uint8_t* ram = memory_get_ram_ptr();
  const uint32_t in_spad = (at & 0x1FFFFFFFu) - 0x1F800000u;
  uint32_t word = 0;
  const uint8_t* from = nullptr;
  if (ra >= 32 && in_spad < 1024u && spad) {
    from = spad + (in_spad & ~3u);
  } else if (ram && (report_rule ? (ra < 32 || (at & 0x1F800000u) == 0) : (at & 0x1FFFFFFFu) < 0x800000u)) {
    from = ram + (at & 0x1FFFFCu);
  }
  if (!from) return false;
  for (int i = 0; i < 4; ++i) word |= uint32_t(relaxed(const_cast<uint8_t&>(from[i]))) << (8 * i);
  const uint32_t op = word >> 26;
  if (op != 2 && op != 3) return false;
  *target = ((word & 0x03FFFFFFu) << 2) | (at & 0xF0000000u);
  return true;
}

}  // namespace diag
