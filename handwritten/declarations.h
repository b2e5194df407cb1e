#pragma once
// What a hand-written guest function declares about the guest code it stands
// for: where that code lies, what kind of code it is, and the points of it
// that the dispatcher must be able to resume at (the return address of each
// call, the labels its description names, entries from other routines). Addresses are
// the ones the description names; the resolver finds the rest (the call sites) in the
// user's own files at start-up and fills the function's resolution record.
//
// Every table here is constant data of the hand-written code except the
// resolution record, which the resolver writes.
#include <cstdint>

#include "runtime/core/cpu_state.h"
#include "runtime/core/dispatch.h"

// The guest registers by their MIPS names, for bodies (r[a0]) and tests
// (run.reg(v0)).
namespace hw::regs {
enum : unsigned {
  zero = 0, at, v0, v1, a0, a1, a2, a3,
  t0, t1, t2, t3, t4, t5, t6, t7,
  s0, s1, s2, s3, s4, s5, s6, s7,
  t8, t9, k0, k1, gp, sp, fp, ra
};
}  // namespace hw::regs

// The code a function stands for: the game's executable, or the BIOS image
// (its ROM-resident code, the kernel copied to RAM 0x500, the boot shell
// copied to RAM 0x80030000).
enum HwArea : uint8_t { HW_AREA_GAME = 0, HW_AREA_BIOS_ROM = 1, HW_AREA_KERNEL = 2, HW_AREA_SHELL = 3 };

enum HwFunctionFlags : uint32_t {
  HW_NO_FLAGS = 0,
  HW_LEAF = 1u << 0,              // makes no call; a call in its code refuses it
  HW_KEEP_INTERPRETED = 1u << 1,  // declared (points, links) but always run from the user's bytes
  HW_FALLS_INTO_NEXT = 1u << 2,   // runs on into the function whose entry is its end; linked with it
  HW_ALIAS_BODY = 1u << 3,        // shared code with several entry labels (psx_alias_body_); no row of its own
  HW_ALIAS_THUNK = 1u << 4,       // an entry label of an alias body; linked with the body
  HW_NO_RESULT = 1u << 5,         // returns no value: the verifier does not compare v0 at its returns
  HW_PIECE = 1u << 6,             // entered by a jump from the routine(s) its description names, not by a
                                  // call: it works on their registers and returns through their ra
};

enum HwPointKind : uint8_t {
  HW_POINT_CALL = 0,      // JAL to `target`
  HW_POINT_CALL_REG = 1,  // JALR (through a register; matched in declared order)
  HW_POINT_BAL = 2,       // BLTZAL/BGEZAL to `target` (matched in declared order)
  HW_POINT_LABEL = 3,     // a block boundary the description names at `addr`
  HW_POINT_ENTRY = 4,     // a place another routine (`target`, 0 when not named) enters at `addr`
  HW_POINT_SYSCALL = 5,   // a SYSCALL (matched in declared order); resumed at by nothing
  HW_POINT_STORE = 6,     // a store at `addr` whose PC a runtime guard matches: the body's store there
                          // carries that PC; resumed at by nothing
};

enum HwPointFlags : uint8_t {
  // No native resume: when the code is resumed here it runs from the user's
  // bytes (the function has no case for it). The point is still checked.
  HW_POINT_INTERPRETED = 1u << 0,
  // A call whose return address lies in the next function (its delay slot is
  // that function's first word): no row here, and the two are linked.
  HW_POINT_RETURNS_ELSEWHERE = 1u << 1,
};

struct HwPoint {
  HwPointKind kind;
  uint8_t flags;
  // Arguments the callee of a call takes in a0-a3: what the verifier compares
  // when the function leaves for that call (4 unless the description says fewer).
  uint8_t args;
  // Call target as the guest encodes it (any segment: compared physically);
  // for HW_POINT_ENTRY the entry of the routine that enters here, or 0.
  uint32_t target;
  // The address the description names: the return address of a call (0 when the description
  // names none: the resolver finds the site), the address of a label or an
  // entry. BIOS addresses may be given as the run address or as the KSEG1
  // storage address in the ROM image.
  uint32_t addr;

  // The return address the description names for a call.
  constexpr HwPoint returns_to(uint32_t a) const {
    HwPoint p = *this;
    p.addr = a;
    return p;
  }
  constexpr HwPoint with_args(uint8_t n) const {
    HwPoint p = *this;
    p.args = n;
    return p;
  }
  // No native resume: resumed here, the code runs from the user's bytes.
  constexpr HwPoint interpreted() const {
    HwPoint p = *this;
    p.flags = static_cast<uint8_t>(p.flags | HW_POINT_INTERPRETED);
    return p;
  }
  // A call whose return address is the next function's code.
  constexpr HwPoint returns_elsewhere() const {
    HwPoint p = *this;
    p.flags = static_cast<uint8_t>(p.flags | HW_POINT_RETURNS_ELSEWHERE);
    return p;
  }
};

// Points, as a declaration lists them.
// A call of `target` (JAL). Refine with .returns_to(addr) (the return address
// the description names), .with_args(n) (the callee's arguments in a0-a3),
// .interpreted() (no native resume at its return) or .returns_elsewhere().
constexpr HwPoint hw_call(uint32_t target) { return HwPoint{HW_POINT_CALL, 0, 4, target, 0}; }
// A call through a register (JALR), matched in declared order.
constexpr HwPoint hw_call_reg() { return HwPoint{HW_POINT_CALL_REG, 0, 4, 0, 0}; }
// A branch-and-link call (BGEZAL/BLTZAL) of `target`, matched in declared order.
constexpr HwPoint hw_bal(uint32_t target) { return HwPoint{HW_POINT_BAL, 0, 4, target, 0}; }
// A block boundary the description names.
constexpr HwPoint hw_label(uint32_t addr) { return HwPoint{HW_POINT_LABEL, 0, 0, 0, addr}; }
// A place another routine (from: that routine's entry, when named) enters.
constexpr HwPoint hw_entry(uint32_t addr, uint32_t from = 0) { return HwPoint{HW_POINT_ENTRY, 0, 0, from, addr}; }
// A SYSCALL, matched in declared order.
constexpr HwPoint hw_syscall_site() { return HwPoint{HW_POINT_SYSCALL, 0, 0, 0, 0}; }
// A store whose own PC a runtime guard matches (the game profile's store
// guards): the resolver checks that the word at `addr` is a store, and the
// body's store there (HW_SW_AT and its kin) carries `addr` as its PC.
constexpr HwPoint hw_store_site(uint32_t addr) { return HwPoint{HW_POINT_STORE, 0, 0, 0, addr}; }

// The run address of an address a declaration names (the run address itself,
// or the KSEG1 storage address of BIOS code in the ROM image).
constexpr uint32_t hw_run_address_of(HwArea area, uint32_t addr) {
  const uint32_t phys = addr & 0x1FFFFFFFu;
  switch (area) {
    case HW_AREA_GAME:
      return 0x80000000u | phys;
    case HW_AREA_BIOS_ROM:
      return 0xA0000000u | phys;
    case HW_AREA_KERNEL:
      return phys - PSX_KERNEL_ROM_LO < PSX_KERNEL_ROM_SPAN ? phys - PSX_KERNEL_ROM_LO + 0x500u : (addr & 0x1FFFFFu);
    case HW_AREA_SHELL:
      return phys - 0x1FC0A500u < PSX_SHELL_RAM_SPAN ? 0x80030000u + (phys - 0x1FC0A500u)
                                                      : (0x80000000u | (addr & 0x1FFFFFu));
  }
  return addr;
}
// Its storage form: the run address for game code, the KSEG1 address of the
// word in the ROM image for BIOS code (what the BIOS dispatch rows and the
// game profile's guards name).
constexpr uint32_t hw_storage_address_of(HwArea area, uint32_t addr) {
  const uint32_t run = hw_run_address_of(area, addr);
  switch (area) {
    case HW_AREA_GAME:
    case HW_AREA_BIOS_ROM:
      return run;
    case HW_AREA_KERNEL:
      return 0xA0000000u | (run - 0x500u + PSX_KERNEL_ROM_LO);
    case HW_AREA_SHELL:
      return 0xA0000000u | ((run & 0x1FFFFFFFu) - PSX_SHELL_RAM_LO + 0x1FC0A500u);
  }
  return run;
}

using HwEntryFn = void (*)(CPUState* ctx);
using HwAliasBodyFn = void (*)(CPUState* ctx, uint32_t entry_pc);

// Filled by the resolver: the accepted verdict and, per point, the guest PC
// that selects it (the row's resume value: the run address for game code, the
// KSEG1 storage address for BIOS code; 0 when the point has no row).
struct HwResolution {
  uint32_t accepted;    // 1 when the function runs natively
  uint32_t end;         // exclusive end of its code as resolved (run address)
  uint32_t* resume;     // point_count entries
  uint32_t* at;         // point_count entries: the point's guest run address (the site of a
                        // call or SYSCALL, the address of a label or entry)
  uint32_t verified;    // entries the verifier has checked in this run
};

struct HwFunction {
  const char* name;        // func_XXXXXXXX, VedoDAZU_func_XXXXXXXX or psx_alias_body_XXXXXXXX
  HwArea area;
  uint32_t name_addr;      // the number in the name (what g_psx_last_fn_entry receives)
  uint32_t entry;          // run address of the entry
  uint32_t end;            // exclusive run address of the end of its code
  uint32_t flags;          // HwFunctionFlags
  const HwPoint* points;
  uint32_t point_count;
  HwEntryFn fn;            // null for an alias body
  HwAliasBodyFn body;      // alias bodies only
  const HwFunction* alias_body;  // alias thunks: their body
  const HwEntryFn* conts;  // BIOS: the continuation entry of each point (stub form), else null
  uint32_t keeps;          // registers the harness checks as preserved across a call (bit n = register n)
  HwResolution* res;
};

// One topic file: its topic and its functions.
struct HwPart {
  const char* topic;  // e.g. "game/script/object_record"
  const HwFunction* const* functions;
  uint32_t function_count;
};

// s0-s7, gp, sp, fp: what a callee preserves unless its description says otherwise.
constexpr uint32_t kHwCalleeSaved = 0x00FF0000u | (1u << 28) | (1u << 29) | (1u << 30);
