#pragma once
// A core in its start-up state with the interpreter's records cleared, and
// helpers that place guest words in RAM and run them.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "runtime/core/dispatch.h"
#include "runtime/core/interp_probes.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interpreter.h"
#include "runtime/core/lockstep.h"
#include "runtime/core/memory.h"
#include "runtime/core/precise_slice.h"
#include "runtime/core/scheduler.h"
#include "tests/support/core_machine.h"

namespace interp_test {

inline void reset_interp() {
  dirty_ram_interp_reset_for_tests();
  ls_reset_for_tests();
  interp_probes_reset_for_tests();
  psx_precise_slice_reset_for_tests();
  psx_game_tables_install(nullptr, 0, nullptr, 0);
  g_psx_call_bail = 0;
  g_psx_precise_slice = 0;
}

class InterpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::reset_core(&ctx);
    reset_interp();
  }
  void TearDown() override {
    reset_interp();
    test_support::reset_core();
  }
  // Words at a guest address, written straight into RAM.
  void put(uint32_t addr, std::initializer_list<uint32_t> words) {
    uint8_t* ram = memory_get_ram_ptr();
    uint32_t a = addr & 0x1FFFFCu;
    for (uint32_t w : words) {
      std::memcpy(ram + a, &w, 4);
      a += 4;
    }
  }
  uint32_t ram_word(uint32_t addr) {
    uint32_t w;
    std::memcpy(&w, memory_get_ram_ptr() + (addr & 0x1FFFFCu), 4);
    return w;
  }
  // Executes the word at pc once; next holds the sequential next PC.
  int step(uint32_t pc) {
    return exec_one_fetched(&ctx, pc, ram_word(pc), &next);
  }
  // Dispatches interpreted code from entry until the PC reaches stop (or the
  // dispatch budget runs out); true when stop was reached.
  bool run_to(uint32_t entry, uint32_t stop, int budget = 1000) {
    uint32_t pc = entry;
    for (int i = 0; i < budget; i++) {
      if (pc == stop) return true;
      if (!dirty_ram_dispatch(&ctx, pc, stop)) return false;
      if (ctx.pc == 0) return false;
      pc = ctx.pc;
    }
    return pc == stop;
  }
  CPUState ctx;
  uint32_t next = 0;
};

}  // namespace interp_test
