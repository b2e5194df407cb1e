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

// The code a function stands for: the game's executable, or the BIOS image
// (its ROM-resident code, the kernel copied to RAM 0x500, the boot shell
// copied to RAM 0x80030000).
enum HwArea : uint8_t { HW_AREA_GAME = 0, HW_AREA_BIOS_ROM = 1, HW_AREA_KERNEL = 2, HW_AREA_SHELL = 3 };

enum HwFunctionFlags : uint32_t {
  HW_LEAF = 1u << 0,              // makes no call; a call in its code refuses it
  HW_KEEP_INTERPRETED = 1u << 1,  // declared (points, links) but always run from the user's bytes
  HW_FALLS_INTO_NEXT = 1u << 2,   // runs on into the function whose entry is its end; linked with it
  HW_ALIAS_BODY = 1u << 3,        // shared code with several entry labels (psx_alias_body_); no row of its own
  HW_ALIAS_THUNK = 1u << 4,       // an entry label of an alias body; linked with the body
  HW_NO_RESULT = 1u << 5,         // returns no value: the verifier does not compare v0 at its returns
};

enum HwPointKind : uint8_t {
  HW_POINT_CALL = 0,      // JAL to `target`
  HW_POINT_CALL_REG = 1,  // JALR (through a register; matched in declared order)
  HW_POINT_BAL = 2,       // BLTZAL/BGEZAL to `target` (matched in declared order)
  HW_POINT_LABEL = 3,     // a block boundary the description names at `addr`
  HW_POINT_ENTRY = 4,     // a place another routine (`target`, 0 when not named) enters at `addr`
  HW_POINT_SYSCALL = 5,   // a SYSCALL (matched in declared order); resumed at by nothing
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
