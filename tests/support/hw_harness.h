#pragma once
// The test harness of hand-written BIOS and game code.
//
// A machine with fixtures in RAM and a synthetic ROM: the code images are
// built from the functions' own declarations (a call word at every named site,
// the others spread in declared order, a branch to every label, a return at
// the end), so the real resolver checks and publishes them as it does the
// user's files at start-up. Callees are stubs that record what they were given
// (target, a0-a3, the stack words at sp+16, the return address) and return a
// value; they clobber every caller-saved register. A call runs through the
// real scheduler and dispatcher with a sentinel return address, and checks
// that the function kept s0-s7, gp, sp and fp (unless its declaration says
// otherwise). The restart mode runs a call once per full safe point of a first
// run, abandoning it there as a state load would, and requires the same RAM
// and registers at the end of each.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "handwritten/resolver.h"
#include "runtime/core/cpu_state.h"

namespace test_support {

// The guest words a function's declaration implies, by run address.
std::map<uint32_t, uint32_t> hw_synthetic_code(const HwFunction& fn);

// A call the run made: into a stub, or into another function under test.
struct HwStubCall {
  static constexpr int kStackWords = 16;
  uint32_t target = 0;
  uint32_t a[4] = {};
  uint32_t stack[kStackWords] = {};  // the argument words at sp+16 .. sp+76
  uint32_t ra = 0, sp = 0;
  uint32_t gpr[32] = {};  // every register at the call (a kernel table stub reads t1)
  uint32_t site() const { return ra - 8; }  // the calling point
};

// An I/O register write the run made, in order.
struct HwIoWrite {
  uint32_t addr = 0, value = 0, width = 0;  // width in bytes
};

struct HwRun {
  bool completed = false;     // returned to the sentinel
  CPUState cpu{};             // registers at the end
  std::vector<HwStubCall> calls;
  std::vector<HwIoWrite> io_writes;
  std::vector<std::string> kept;  // registers the function should have kept and did not ("s0", "sp" ...)
  std::string missing;        // a call that reached no stub and no written function (the test has failed)
  uint32_t safe_points = 0;   // full safe points the run passed (rowed resume PC)
  uint32_t loop_points = 0;   // no-snapshot safe points
  uint64_t cycles = 0;        // guest cycles the run took
  uint32_t reg(unsigned r) const { return cpu.gpr[r & 31]; }  // by name: run.reg(v0)
};

// The functions of one registered topic file ("game/presentation/grey_fade");
// the test fails when the build registers no such file.
std::vector<const HwFunction*> hw_part(const std::string& topic);
// The same, each function declared kept interpreted given as a copy of its
// declaration without that flag, so that a test may run it natively (one
// copy per function, kept for the life of the program).
std::vector<const HwFunction*> hw_part_native(const std::string& topic);
// One registered function by name ("func_8001A79C"); the test fails when
// there is none.
const HwFunction* hw_function(const std::string& name);
// Every registered topic file.
std::vector<const HwPart*> hw_parts();

struct HwRestartReport {
  uint32_t restarts = 0;  // runs made, one per full safe point of the first run
  std::vector<std::string> differences;  // one line per restart that ended differently
};

struct HwHarnessOptions {
  // The game's text from a real program (its bytes loaded at text_addr) in
  // place of the synthetic image built from the declarations.
  const std::vector<uint8_t>* text = nullptr;
  uint32_t text_addr = 0x80010000u;
  // Words to place into the synthetic ROM (by KSEG1 address) or the game text
  // (by KSEG0 address) over what the declarations imply: code the tests
  // interpret, or a deliberate difference for the resolver.
  std::map<uint32_t, uint32_t> rom_words, text_words;
  // Other BIOS rows of the tests (key, function).
  std::vector<std::pair<uint32_t, void (*)(CPUState*)>> extra_rows;
  HwResolveOptions resolve;
  // Called as the n-th no-snapshot safe point of a run starts (n from 1),
  // before it looks for interrupts: a test may raise one there.
  std::function<void(uint32_t n)> on_loop_point;
  // Called as the n-th full safe point of a run starts (n from 1), with the
  // PC it resumes at: a test may queue a state save or load there.
  std::function<void(uint32_t n, uint32_t pc)> on_safe_point;
};

class HwHarness {
 public:
  explicit HwHarness(std::vector<const HwFunction*> functions, HwHarnessOptions options = {});
  ~HwHarness();
  HwHarness(const HwHarness&) = delete;
  HwHarness& operator=(const HwHarness&) = delete;

  CPUState& cpu() { return cpu_; }
  const HwTables& tables() const;
  const HwVerdict& verdict(const HwFunction& fn) const;

  void write32(uint32_t addr, uint32_t v);
  void write16(uint32_t addr, uint32_t v);
  void write8(uint32_t addr, uint32_t v);
  uint32_t read32(uint32_t addr) const;
  uint32_t read16(uint32_t addr) const;
  uint32_t read8(uint32_t addr) const;
  // Bytes and zero-terminated strings in guest memory.
  void write_bytes(uint32_t addr, const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> read_bytes(uint32_t addr, uint32_t count) const;
  void write_string(uint32_t addr, const std::string& text);  // with its zero
  std::string read_string(uint32_t addr, uint32_t max = 4096) const;

  // A call of `target` returns at once with v0 = result, or runs `behaviour`
  // (which sees the machine as the callee would and sets what it returns).
  // A declared call target with neither a stub nor a function under test
  // fails the test that reaches it, naming the target and the calling point.
  void stub(uint32_t target, uint32_t result = 0);
  void stub(uint32_t target, std::function<void(CPUState&)> behaviour);

  // Calls `entry` (a guest address: a function entry, or a resume point with
  // the registers prepared) with a0-a3 = args and the words of `stack` at
  // sp+16 onwards; ra is the sentinel. sp starts at 0x801FFE00.
  HwRun call(uint32_t entry, std::initializer_list<uint32_t> args = {}, const std::vector<uint32_t>& stack = {});
  // Starts at `pc` with the registers as they are in cpu() (ra included).
  HwRun run_from(uint32_t pc);
  HwRestartReport call_restarting(uint32_t entry, std::initializer_list<uint32_t> args = {},
                                  const std::vector<uint32_t>& stack = {});

  static constexpr uint32_t kSentinel = 0x8000FF00u;
  static constexpr uint32_t kStackTop = 0x801FFE00u;

 private:
  HwRun run(uint32_t pc, uint32_t keeps);
  CPUState cpu_{};
  std::vector<const HwFunction*> functions_;
  std::vector<PsxDispatchEntry> rows_;
  std::vector<PsxBiosKernelBody> bodies_;
  std::vector<uint32_t> entries_;  // run addresses of the functions under test
};

}  // namespace test_support
