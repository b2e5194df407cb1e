#include "tools/rgen/generator.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace rgen {
namespace {

// splitmix64: small, fast and the same on every host.
struct Rng {
  uint64_t s;
  uint64_t next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t u32() { return (uint32_t)(next() >> 32); }
  uint32_t below(uint32_t n) { return (uint32_t)((next() >> 32) % n); }
  int range(int lo, int hi) { return lo + (int)below((uint32_t)(hi - lo + 1)); }
  bool chance(unsigned pct) { return below(100) < pct; }
};

// Operand layout of an instruction, which also fixes how the disassembler
// prints it.
enum class Fmt {
  R3, Shift, ShiftV, ImmS, ImmU, Lui, Mem, Br2, Br1, RegImm, Jump, Jr, Jalr, Mul, Div, Mf, Mt, Mfc0, Cop2Move, Cop2Cmd,
  Syscall
};

struct Spec {
  const char* mn;
  Fmt fmt;
  uint32_t op;  // primary opcode
  uint32_t fn;  // function code (SPECIAL), rt code (REGIMM)
};

const Spec kAdd{"add", Fmt::R3, 0, 0x20}, kAddu{"addu", Fmt::R3, 0, 0x21}, kSub{"sub", Fmt::R3, 0, 0x22},
    kSubu{"subu", Fmt::R3, 0, 0x23}, kAnd{"and", Fmt::R3, 0, 0x24}, kOr{"or", Fmt::R3, 0, 0x25},
    kXor{"xor", Fmt::R3, 0, 0x26}, kNor{"nor", Fmt::R3, 0, 0x27}, kSlt{"slt", Fmt::R3, 0, 0x2A},
    kSltu{"sltu", Fmt::R3, 0, 0x2B};
const Spec kSll{"sll", Fmt::Shift, 0, 0x00}, kSrl{"srl", Fmt::Shift, 0, 0x02}, kSra{"sra", Fmt::Shift, 0, 0x03},
    kSllv{"sllv", Fmt::ShiftV, 0, 0x04}, kSrlv{"srlv", Fmt::ShiftV, 0, 0x06}, kSrav{"srav", Fmt::ShiftV, 0, 0x07};
const Spec kJr{"jr", Fmt::Jr, 0, 0x08}, kJalr{"jalr", Fmt::Jalr, 0, 0x09};
const Spec kMfhi{"mfhi", Fmt::Mf, 0, 0x10}, kMthi{"mthi", Fmt::Mt, 0, 0x11}, kMflo{"mflo", Fmt::Mf, 0, 0x12},
    kMtlo{"mtlo", Fmt::Mt, 0, 0x13};
const Spec kMult{"mult", Fmt::Mul, 0, 0x18}, kMultu{"multu", Fmt::Mul, 0, 0x19}, kDiv{"div", Fmt::Div, 0, 0x1A},
    kDivu{"divu", Fmt::Div, 0, 0x1B};
const Spec kAddi{"addi", Fmt::ImmS, 0x08, 0}, kAddiu{"addiu", Fmt::ImmS, 0x09, 0}, kSlti{"slti", Fmt::ImmS, 0x0A, 0},
    kSltiu{"sltiu", Fmt::ImmS, 0x0B, 0}, kAndi{"andi", Fmt::ImmU, 0x0C, 0}, kOri{"ori", Fmt::ImmU, 0x0D, 0},
    kXori{"xori", Fmt::ImmU, 0x0E, 0}, kLui{"lui", Fmt::Lui, 0x0F, 0};
const Spec kLb{"lb", Fmt::Mem, 0x20, 1}, kLh{"lh", Fmt::Mem, 0x21, 2}, kLwl{"lwl", Fmt::Mem, 0x22, 1},
    kLw{"lw", Fmt::Mem, 0x23, 4}, kLbu{"lbu", Fmt::Mem, 0x24, 1}, kLhu{"lhu", Fmt::Mem, 0x25, 2},
    kLwr{"lwr", Fmt::Mem, 0x26, 1}, kSb{"sb", Fmt::Mem, 0x28, 1}, kSh{"sh", Fmt::Mem, 0x29, 2},
    kSwl{"swl", Fmt::Mem, 0x2A, 1}, kSw{"sw", Fmt::Mem, 0x2B, 4}, kSwr{"swr", Fmt::Mem, 0x2E, 1};
const Spec kBeq{"beq", Fmt::Br2, 0x04, 0}, kBne{"bne", Fmt::Br2, 0x05, 0}, kBlez{"blez", Fmt::Br1, 0x06, 0},
    kBgtz{"bgtz", Fmt::Br1, 0x07, 0}, kBltz{"bltz", Fmt::RegImm, 0x01, 0x00}, kBgez{"bgez", Fmt::RegImm, 0x01, 0x01},
    kBltzal{"bltzal", Fmt::RegImm, 0x01, 0x10}, kBgezal{"bgezal", Fmt::RegImm, 0x01, 0x11};
const Spec kJ{"j", Fmt::Jump, 0x02, 0}, kJal{"jal", Fmt::Jump, 0x03, 0};
const Spec kMfc0{"mfc0", Fmt::Mfc0, 0x10, 0};
// Geometry coprocessor: moves (fn: the rs code), loads and stores, commands.
const Spec kMfc2{"mfc2", Fmt::Cop2Move, 0x12, 0}, kCfc2{"cfc2", Fmt::Cop2Move, 0x12, 2},
    kMtc2{"mtc2", Fmt::Cop2Move, 0x12, 4}, kCtc2{"ctc2", Fmt::Cop2Move, 0x12, 6};
const Spec kLwc2{"lwc2", Fmt::Mem, 0x32, 4}, kSwc2{"swc2", Fmt::Mem, 0x3A, 4};
const Spec kCop2{"c2", Fmt::Cop2Cmd, 0x12, 0};
const Spec kSyscall{"syscall", Fmt::Syscall, 0, 0x0C};

const Spec* const kAlu3[] = {&kAddu, &kSubu, &kAnd, &kOr, &kXor, &kNor, &kSlt, &kSltu};
const Spec* const kShifts[] = {&kSll, &kSrl, &kSra, &kSllv, &kSrlv, &kSrav};
const Spec* const kImms[] = {&kAddiu, &kSlti, &kSltiu, &kAndi, &kOri, &kXori, &kLui};
const Spec* const kLoads[] = {&kLb, &kLbu, &kLh, &kLhu, &kLw, &kLwl, &kLwr};
const Spec* const kStores[] = {&kSb, &kSh, &kSw, &kSwl, &kSwr};
const Spec* const kMulDivs[] = {&kMult, &kMultu, &kDiv, &kDivu};
const Spec* const kCondBranches[] = {&kBeq, &kBne, &kBlez, &kBgtz, &kBltz, &kBgez, &kBltzal, &kBgezal};

template <class T, size_t N>
const T& pick(Rng& r, const T (&a)[N]) {
  return a[r.below((uint32_t)N)];
}

enum class Fix { None, Branch, Jump, Hi, Lo };

struct Op {
  const Spec* s = nullptr;
  uint32_t rs = 0, rt = 0, rd = 0, sa = 0;
  int32_t imm = 0;
  Fix fix = Fix::None;
  int label = -1;
};

// Base registers: they hold sandbox addresses for the whole program and no
// generated instruction writes them.
constexpr uint32_t kRamBaseA = 28, kRamBaseB = 27, kRamBaseC = 29, kScratchReg = 26;
constexpr uint32_t kReserved = (1u << 26) | (1u << 27) | (1u << 28) | (1u << 29);

uint32_t special_value(Rng& r) {
  static const uint32_t v[] = {0, 1, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0xFFFFu, 0x8000u, 0xFFFF8000u, 0x7FFFu, 2};
  return pick(r, v);
}

uint32_t random_value(Rng& r) {
  if (r.chance(25)) return special_value(r);
  if (r.chance(25)) return (uint32_t)r.range(-64, 64);
  return r.u32();
}

std::string reg(uint32_t r) {
  char b[8];
  std::snprintf(b, sizeof b, "$%u", r);
  return b;
}
std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%x", v);
  return b;
}

// The whole image: its ops, labels and symbols, laid out and encoded at the end.
class ImageGen {
 public:
  explicit ImageGen(uint32_t first_seed) : rng_{0x5EED0000ull ^ ((uint64_t)first_seed << 20)} {}

  Image run(uint32_t first_seed, uint32_t count) {
    const int exit_label = new_label();
    bind(exit_label);
    symbol(exit_label, "_exit");
    emit({&kBeq, 0, 0, 0, 0, 0, Fix::Branch, exit_label});
    emit({&kSll});
    exit_label_ = exit_label;
    // Sandbox contents and address come first: programs point their base
    // registers into it. The text size is known only after generation, so
    // programs use a label for the sandbox, resolved at layout.
    sandbox_label_ = new_label();
    init_label_ = new_label();
    for (uint32_t i = 0; i < kSandboxBytes / 4; i++) sandbox_init_.push_back(random_value(rng_));
    for (uint32_t n = 0; n < count; n++) program(first_seed + n);
    load_registers();
    return layout();
  }

 private:
  Rng rng_;
  std::vector<Op> ops_;
  std::vector<int> label_at_;  // label -> op index (-1: unbound)
  std::vector<std::pair<int, std::string>> symbols_;
  std::vector<std::pair<uint32_t, int>> programs_;  // seed, entry label
  std::vector<uint32_t> sandbox_init_;
  int exit_label_ = -1, sandbox_label_ = -1, init_label_ = -1;

  // Per program.
  Rng r_{0};
  uint32_t seed_ = 0;
  uint32_t avoid_ = kReserved;  // registers no instruction may write here
  uint32_t ram_mirror_b_ = 0, ram_mirror_c_ = 0, scratch_mirror_ = 0;
  struct Pending {
    int label;
    int items;  // items left before the label binds
  };
  std::vector<Pending> labels_;
  struct PendingMf {
    int items;
    int which;  // 0 mfhi, 1 mflo, 2 both
  };
  std::vector<PendingMf> mfs_;
  struct Leaf {
    int label;
    uint32_t link;
  };
  std::vector<Leaf> leaves_;
  uint32_t last_loaded_ = 0;
  unsigned targets_ = 0;

  int new_label() {
    label_at_.push_back(-1);
    return (int)label_at_.size() - 1;
  }
  void bind(int l) { label_at_[l] = (int)ops_.size(); }
  void symbol(int l, std::string name) { symbols_.push_back({l, std::move(name)}); }
  void emit(const Op& o) { ops_.push_back(o); }

  // A destination register: any writable one, now and then $0.
  uint32_t dest(uint32_t extra_avoid = 0) {
    if (!(extra_avoid & 1u) && r_.chance(4)) return 0;
    for (;;) {
      uint32_t d = 1 + r_.below(31);
      if (!((avoid_ | extra_avoid) >> d & 1u)) return d;
    }
  }
  uint32_t src() { return r_.below(32); }
  int32_t simm() { return r_.chance(50) ? r_.range(-40, 40) : (int32_t)(int16_t)r_.u32(); }

  // ---- single instructions (any of them may sit in a delay slot) ----
  void alu(uint32_t extra_avoid = 0, int use = -1) {
    const uint32_t d = dest(extra_avoid);
    auto s = [&]() { return use >= 0 && r_.chance(70) ? (uint32_t)use : src(); };
    switch (r_.below(3)) {
      case 0:
        // Now and then a subtraction from $0 (the negation form).
        if (r_.chance(5)) emit({&kSubu, 0, s(), d});
        else emit({pick(r_, kAlu3), s(), s(), d});
        break;
      case 1: {
        const Spec* sp = pick(r_, kShifts);
        if (sp->fmt == Fmt::ShiftV) emit({sp, s(), s(), d});
        else emit({sp, 0, s(), d, r_.chance(20) ? (r_.chance(50) ? 0u : 31u) : r_.below(32)});
        break;
      }
      default: {
        const Spec* sp = pick(r_, kImms);
        int32_t imm = simm();
        if (sp->fmt == Fmt::ImmU || sp->fmt == Fmt::Lui) imm &= 0xFFFF;
        emit({sp, sp->fmt == Fmt::Lui ? 0u : s(), d, 0, 0, imm});
        break;
      }
    }
  }

  // A load or store inside one of the sandboxes. derived: the address may
  // come from a register set right before from a base register.
  uint32_t mem(const Spec* sp, uint32_t extra_avoid, bool derived) {
    const bool scratch = r_.chance(30);
    const uint32_t size = scratch ? kScratchBytes : kSandboxBytes;
    uint32_t base;
    if (scratch) base = kScratchReg;
    else {
      static const uint32_t bases[] = {kRamBaseA, kRamBaseB, kRamBaseC};
      base = pick(r_, bases);
    }
    const uint32_t width = sp->fn;
    const uint32_t at = r_.below((size - width) / width + 1) * width;  // offset in the sandbox
    int32_t disp = (int32_t)at - (int32_t)(size / 2);                  // base registers point at the middle
    if (derived && r_.chance(30)) {
      const uint32_t t = dest(extra_avoid | 1u);
      const int32_t k = r_.range(-0x300, 0x300);
      emit({&kAddiu, base, t, 0, 0, k});
      base = t;
      disp -= k;
    }
    const bool load = sp->op < 0x28;
    const uint32_t rt = load ? dest(extra_avoid) : src();
    emit({sp, base, rt, 0, 0, disp});
    if (load) last_loaded_ = rt;
    return rt;
  }

  void mf(int which, uint32_t extra_avoid = 0) {
    if (which != 1) emit({&kMfhi, 0, 0, dest(extra_avoid)});
    if (which != 0) emit({&kMflo, 0, 0, dest(extra_avoid)});
  }

  // One instruction fit for a delay slot (no transfer, one word).
  void simple(uint32_t extra_avoid) {
    const uint32_t k = r_.below(100);
    if (k < 45) alu(extra_avoid);
    else if (k < 65) mem(pick(r_, kLoads), extra_avoid, false);
    else if (k < 82) mem(pick(r_, kStores), extra_avoid, false);
    else if (k < 88) mf((int)r_.below(2), extra_avoid);
    else if (k < 94) emit({r_.chance(50) ? &kMthi : &kMtlo, src()});
    else if (k < 97) emit({&kMfc0, 0, dest(extra_avoid), r_.chance(50) ? 12u : 15u});
    else emit({&kSll});
  }

  // ---- items ----
  void overflow_free_add() {
    // Halved operands cannot overflow a trapping add or subtract.
    const uint32_t t1 = dest(1u), t2 = dest(1u);
    emit({&kSra, 0, src(), t1, (uint32_t)r_.range(1, 31)});
    if (r_.chance(30)) {
      emit({&kAddi, t1, dest(), 0, 0, simm()});
      return;
    }
    emit({&kSra, 0, src(), t2, (uint32_t)r_.range(1, 31)});
    emit({r_.chance(50) ? &kAdd : &kSub, t1, t2, dest()});
  }

  void muldiv() {
    const Spec* sp = pick(r_, kMulDivs);
    uint32_t a = src(), b = src();
    if (sp->fmt == Fmt::Div && r_.chance(25)) {
      // Division by zero and the one overflowing quotient.
      b = dest(1u);
      const bool minus_one = r_.chance(50);
      emit({&kAddiu, 0, b, 0, 0, minus_one ? -1 : 0});
      if (minus_one && r_.chance(60)) {
        a = dest(1u | (1u << b));
        emit({&kLui, 0, a, 0, 0, 0x8000});
      }
    }
    emit({sp, a, b});
    mfs_.push_back({r_.range(0, 15), (int)r_.below(3)});
  }

  void delay_slot(uint32_t extra_avoid) {
    // Now and then a pending branch lands right on this slot.
    if (!labels_.empty() && r_.chance(12)) {
      const size_t i = r_.below((uint32_t)labels_.size());
      bind(labels_[i].label);
      labels_.erase(labels_.begin() + (long)i);
    }
    if (r_.chance(30)) {
      mem(pick(r_, kLoads), extra_avoid, false);  // a load the target may use right away
      return;
    }
    simple(extra_avoid);
  }

  int forward(int min_items) {
    const int l = new_label();
    labels_.push_back({l, r_.range(min_items, 10)});
    return l;
  }

  void branch(bool in_leaf, uint32_t link) {
    const Spec* sp = pick(r_, kCondBranches);
    if (in_leaf && link == 31 && sp->fn >= 0x10) sp = &kBgez;  // would overwrite the return address
    const bool self = r_.chance(8);  // aimed at its own delay slot
    const int l = self ? new_label() : forward(0);
    uint32_t a = src(), b = src();
    if (r_.chance(10)) b = a;  // equal operands: always or never taken
    emit({sp, a, sp->fmt == Fmt::Br2 ? b : 0u, 0, 0, 0, Fix::Branch, l});
    if (self) bind(l);
    delay_slot(sp->fn >= 0x10 ? 1u << 31 : 0);
  }

  void call(bool jal_only) {
    const Leaf& lf = leaves_[r_.below((uint32_t)leaves_.size())];
    const uint32_t ra = 1u << lf.link;
    if (lf.link == 31 && (jal_only || r_.chance(60))) {
      switch (r_.below(3)) {
        case 0: case 1:
          emit({&kJal, 0, 0, 0, 0, 0, Fix::Jump, lf.label});
          break;
        default:
          emit({r_.chance(50) ? &kBltzal : &kBgezal, src(), 0, 0, 0, 0, Fix::Branch, lf.label});
          break;
      }
    } else {
      const uint32_t t = dest(1u | ra);
      emit({&kLui, 0, t, 0, 0, 0, Fix::Hi, lf.label});
      emit({&kOri, t, t, 0, 0, 0, Fix::Lo, lf.label});
      emit({&kJalr, t, 0, lf.link});
    }
    delay_slot(ra);
  }

  void far_transfer() {
    if (r_.chance(50)) {
      // A call that never returns: the target is further on in this program.
      emit({&kJal, 0, 0, 0, 0, 0, Fix::Jump, forward(1)});
      delay_slot(1u << 31);
      return;
    }
    // A register jump to an entry further on.
    const int l = forward(1);
    symbol(l, name("_t", targets_++));
    const uint32_t t = dest(1u);
    emit({&kLui, 0, t, 0, 0, 0, Fix::Hi, l});
    emit({&kOri, t, t, 0, 0, 0, Fix::Lo, l});
    emit({&kJr, t});
    delay_slot(0);
  }

  void gte() {
    switch (r_.below(6)) {
      case 0: emit({&kMtc2, 0, src(), r_.below(32)}); break;
      case 1: emit({&kCtc2, 0, src(), r_.below(32)}); break;
      case 2: emit({&kMfc2, 0, dest(), r_.below(32)}); break;
      case 3: emit({&kCfc2, 0, dest(), r_.below(32)}); break;
      case 4: mem(r_.chance(50) ? &kLwc2 : &kSwc2, 0, true); break;
      default: {
        static const uint32_t cmds[] = {0x01, 0x06, 0x0C, 0x10, 0x11, 0x12, 0x13, 0x14, 0x16, 0x1B, 0x1C,
                                        0x1E, 0x20, 0x28, 0x29, 0x2A, 0x2D, 0x2E, 0x30, 0x3D, 0x3E, 0x3F};
        uint32_t c = pick(r_, cmds) | (r_.below(2) << 19) | (r_.below(2) << 10);  // sf, lm
        if ((c & 0x3F) == 0x12) c |= (r_.below(4) << 17) | (r_.below(4) << 15) | (r_.below(4) << 13);
        emit({&kCop2, 0, 0, 0, 0, (int32_t)c});
        break;
      }
    }
  }

  // Enter or leave a critical section: the system calls answered in place.
  void syscall() {
    emit({&kAddiu, 0, 4, 0, 0, r_.chance(50) ? 1 : 2});
    emit({&kSyscall});
  }

  void item(bool in_leaf, uint32_t link) {
    const uint32_t k = r_.below(110);
    if (k < 30) alu(0, r_.chance(40) && last_loaded_ ? (int)last_loaded_ : -1);
    else if (k < 34) overflow_free_add();
    else if (k < 48) {
      const uint32_t rt = mem(pick(r_, kLoads), 0, true);
      if (r_.chance(35)) alu(0, (int)rt);  // used by the very next instruction
    } else if (k < 60) mem(pick(r_, kStores), 0, true);
    else if (k < 66) muldiv();
    else if (k < 69) emit({r_.chance(50) ? &kMthi : &kMtlo, src()});
    else if (k < 70) emit({&kMfc0, 0, dest(), r_.chance(50) ? 12u : 15u});
    else if (k < 82) branch(in_leaf, link);
    else if (k < 85) {
      emit({&kJ, 0, 0, 0, 0, 0, Fix::Jump, forward(0)});
      delay_slot(0);
    } else if (k < 93 && !in_leaf) call(false);
    else if (k < 96 && !in_leaf) far_transfer();
    else if (k >= 100 && k < 107) gte();
    else if (k >= 107 && !(avoid_ & ((1u << 2) | (1u << 4)))) syscall();  // it sets $2
    else alu();
  }

  // Binds the labels and multiply/divide reads that are due, then counts one item.
  void before_item(bool final) {
    bool bound = false;
    for (size_t i = 0; i < labels_.size();) {
      if (final || labels_[i].items <= 0) {
        bind(labels_[i].label);
        labels_.erase(labels_.begin() + (long)i);
        bound = true;
      } else {
        i++;
      }
    }
    // The target of a branch whose delay slot loaded a register uses it.
    if (bound && last_loaded_ && r_.chance(40)) alu(0, (int)last_loaded_);
    for (size_t i = 0; i < mfs_.size();) {
      if (final || mfs_[i].items <= 0) {
        mf(mfs_[i].which);
        mfs_.erase(mfs_.begin() + (long)i);
      } else {
        i++;
      }
    }
  }
  void after_item() {
    for (Pending& p : labels_) p.items--;
    for (PendingMf& m : mfs_) m.items--;
  }

  std::string name(const char* what, unsigned n) const {
    char b[40];
    std::snprintf(b, sizeof b, "rg_%04u%s%u", seed_, what, n);
    return b;
  }

  void program(uint32_t seed) {
    seed_ = seed;
    r_ = Rng{0xC0DE0000ull + seed * 0x10001ull};
    avoid_ = kReserved;
    labels_.clear();
    mfs_.clear();
    leaves_.clear();
    last_loaded_ = 0;
    targets_ = 0;
    const int entry = new_label();
    bind(entry);
    char nm[24];
    std::snprintf(nm, sizeof nm, "rg_%04u", seed);
    symbol(entry, nm);
    if (programs_.empty()) symbol(entry, "_start");
    programs_.push_back({seed, entry});

    // Base registers: the RAM sandbox through KSEG0 and two other mirrors,
    // the scratchpad through one of its three.
    static const uint32_t ram_mirrors[] = {0x00000000u, 0xA0000000u, 0x00200000u, 0x80600000u, 0xA0400000u};
    static const uint32_t scratch_mirrors[] = {0x00000000u, 0x80000000u, 0xA0000000u};
    ram_mirror_b_ = pick(r_, ram_mirrors);
    ram_mirror_c_ = pick(r_, ram_mirrors);
    scratch_mirror_ = pick(r_, scratch_mirrors);
    // Every other register from a run of the sandbox's random words (the
    // image's shared routine loads them from $1), then the base registers, a
    // few edge values, HI and LO.
    set_base(1, 0x80000000u, true, r_.below(kSandboxBytes / 4 - 28) * 4);
    emit({&kJal, 0, 0, 0, 0, 0, Fix::Jump, init_label_});
    emit({&kSll});
    set_base(kRamBaseA, 0x80000000u, true);
    set_base(kRamBaseB, ram_mirror_b_, true);
    set_base(kRamBaseC, ram_mirror_c_, true);
    set_base(kScratchReg, scratch_mirror_, false);
    for (int i = r_.range(1, 4); i > 0; i--) {
      const uint32_t v = special_value(r_), d = dest(1u);
      emit({&kLui, 0, d, 0, 0, (int32_t)(v >> 16)});
      if (v & 0xFFFFu) emit({&kOri, d, d, 0, 0, (int32_t)(v & 0xFFFFu)});
    }
    emit({&kMthi, src()});
    emit({&kMtlo, src()});

    // Leaves first as labels (calls in the body refer to them), then the body.
    for (int i = r_.range(1, 3); i > 0; i--) {
      const int l = new_label();
      symbol(l, name("_f", (unsigned)leaves_.size()));
      leaves_.push_back({l, r_.chance(65) ? 31u : dest(1u)});
    }
    for (int i = r_.range(30, 60); i > 0; i--) {
      before_item(false);
      item(false, 0);
      after_item();
    }
    before_item(true);
    emit({&kJ, 0, 0, 0, 0, 0, Fix::Jump, exit_label_});
    delay_slot(0);
    if (!labels_.empty()) throw std::logic_error("label left unbound");

    // Leaf routines: forward-only code that keeps its link register, then
    // returns through it.
    for (const Leaf& lf : leaves_) {
      bind(lf.label);
      avoid_ = kReserved | (1u << lf.link);
      last_loaded_ = 0;
      for (int i = r_.range(2, 10); i > 0; i--) {
        before_item(false);
        item(true, lf.link);
        after_item();
      }
      before_item(true);
      emit({&kJr, lf.link});
      delay_slot(0);
      if (!labels_.empty()) throw std::logic_error("label left unbound");
    }
    avoid_ = kReserved;
  }

  // The shared routine that loads $2-$25, $30, $31 and last $1 from the 28
  // words at $1, returning through $26 (a base register, set after it).
  void load_registers() {
    bind(init_label_);
    symbol(init_label_, "rg_load_registers");
    emit({&kAddu, 31, 0, kScratchReg});
    int32_t off = 0;
    for (uint32_t r = 2; r < 32; r++)
      if (!(kReserved >> r & 1u)) emit({&kLw, 1, r, 0, 0, off += 4});
    emit({&kJr, kScratchReg});
    emit({&kLw, 1, 1, 0, 0, 0});
  }

  // r = a sandbox address (by default its middle) through a mirror.
  void set_base(uint32_t r, uint32_t mirror, bool ram, uint32_t at = ~0u) {
    const int l = ram ? sandbox_label_ : -1;
    const uint32_t mid = at != ~0u ? at : ram ? kSandboxBytes / 2 : kScratchBytes / 2;
    if (ram) {
      // Resolved at layout: the sandbox's physical address, mirrored.
      emit({&kLui, 0, r, 0, 0, (int32_t)mirror, Fix::Hi, l});
      emit({&kOri, r, r, 0, 0, (int32_t)mid, Fix::Lo, l});
    } else {
      const uint32_t a = (kScratchBase | mirror) + mid;
      emit({&kLui, 0, r, 0, 0, (int32_t)(a >> 16)});
      emit({&kOri, r, r, 0, 0, (int32_t)(a & 0xFFFFu)});
    }
  }

  Image layout() {
    Image img;
    const uint32_t text_end = kTextBase + 4u * (uint32_t)ops_.size();
    img.sandbox = (text_end + 0xFFFu) & ~0xFFFu;
    auto addr_of = [&](int l) -> uint32_t {
      if (l == sandbox_label_) return img.sandbox & 0x1FFFFFFFu;  // physical; the op adds its mirror
      if (label_at_[l] < 0) throw std::logic_error("unbound label");
      return kTextBase + 4u * (uint32_t)label_at_[l];
    };
    for (size_t i = 0; i < ops_.size(); i++) {
      Op o = ops_[i];
      const uint32_t pc = kTextBase + 4u * (uint32_t)i;
      uint32_t target = 0;
      switch (o.fix) {
        case Fix::None: break;
        case Fix::Branch: {
          target = addr_of(o.label);
          const int32_t off = (int32_t)(target - (pc + 4)) / 4;
          if (off < -32768 || off > 32767) throw std::logic_error("branch out of reach");
          o.imm = off;
          break;
        }
        case Fix::Jump:
          target = addr_of(o.label);
          if (((pc + 4) ^ target) & 0xF0000000u) throw std::logic_error("jump out of reach");
          break;
        case Fix::Hi: {
          // The mirror (imm) is or'ed into the upper half of a sandbox address.
          const uint32_t a = addr_of(o.label) | (uint32_t)o.imm;
          o.imm = (int32_t)(a >> 16);
          break;
        }
        case Fix::Lo: o.imm = (int32_t)((addr_of(o.label) + (uint32_t)o.imm) & 0xFFFFu); break;
      }
      img.text.push_back({pc, encode(o, target), text(o, target)});
    }
    for (const auto& [l, n] : symbols_) img.symbols.push_back({addr_of(l), n});
    std::stable_sort(img.symbols.begin(), img.symbols.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [seed, l] : programs_) img.programs.push_back({seed, addr_of(l)});
    img.exit_pc = addr_of(exit_label_);
    img.sandbox_init = sandbox_init_;
    return img;
  }

  static uint32_t encode(const Op& o, uint32_t target) {
    const Spec& s = *o.s;
    const uint32_t imm = (uint32_t)o.imm & 0xFFFFu;
    switch (s.fmt) {
      case Fmt::R3: case Fmt::Shift: case Fmt::ShiftV: case Fmt::Jr: case Fmt::Jalr:
      case Fmt::Mul: case Fmt::Div: case Fmt::Mf: case Fmt::Mt:
        return (o.rs << 21) | (o.rt << 16) | (o.rd << 11) | (o.sa << 6) | s.fn;
      case Fmt::ImmS: case Fmt::ImmU: case Fmt::Lui: case Fmt::Mem: case Fmt::Br2: case Fmt::Br1:
        return (s.op << 26) | (o.rs << 21) | (o.rt << 16) | imm;
      case Fmt::RegImm:
        return (s.op << 26) | (o.rs << 21) | (s.fn << 16) | imm;
      case Fmt::Jump:
        return (s.op << 26) | ((target >> 2) & 0x03FFFFFFu);
      case Fmt::Mfc0:
        return (s.op << 26) | (o.rt << 16) | (o.rd << 11);
      case Fmt::Cop2Move:
        return (s.op << 26) | (s.fn << 21) | (o.rt << 16) | (o.rd << 11);
      case Fmt::Cop2Cmd:
        return (s.op << 26) | (1u << 25) | ((uint32_t)o.imm & 0x1FFFFFFu);
      case Fmt::Syscall:
        return (((uint32_t)o.imm & 0xFFFFFu) << 6) | s.fn;
    }
    return 0;
  }

  // How the disassembler prints the intended instruction (canonical forms,
  // numeric registers; it keeps its negation names for subtraction from $0).
  static std::string text(const Op& o, uint32_t target) {
    const Spec& s = *o.s;
    const std::string mn = s.mn;
    switch (s.fmt) {
      case Fmt::R3:
        if (o.rs == 0 && (&s == &kSub || &s == &kSubu))
          return std::string(&s == &kSub ? "neg" : "negu") + " " + reg(o.rd) + "," + reg(o.rt);
        return mn + " " + reg(o.rd) + "," + reg(o.rs) + "," + reg(o.rt);
      case Fmt::Shift: return mn + " " + reg(o.rd) + "," + reg(o.rt) + "," + hex(o.sa);
      case Fmt::ShiftV: return mn + " " + reg(o.rd) + "," + reg(o.rt) + "," + reg(o.rs);
      case Fmt::ImmS: return mn + " " + reg(o.rt) + "," + reg(o.rs) + "," + std::to_string((int16_t)o.imm);
      case Fmt::ImmU: return mn + " " + reg(o.rt) + "," + reg(o.rs) + "," + hex((uint32_t)o.imm & 0xFFFFu);
      case Fmt::Lui: return mn + " " + reg(o.rt) + "," + hex((uint32_t)o.imm & 0xFFFFu);
      case Fmt::Mem: return mn + " " + reg(o.rt) + "," + std::to_string((int16_t)o.imm) + "(" + reg(o.rs) + ")";
      case Fmt::Br2: return mn + " " + reg(o.rs) + "," + reg(o.rt) + "," + hex(target);
      case Fmt::Br1: case Fmt::RegImm: return mn + " " + reg(o.rs) + "," + hex(target);
      case Fmt::Jump: return mn + " " + hex(target);
      case Fmt::Jr: return mn + " " + reg(o.rs);
      case Fmt::Jalr: return o.rd == 31 ? mn + " " + reg(o.rs) : mn + " " + reg(o.rd) + "," + reg(o.rs);
      case Fmt::Mul: return mn + " " + reg(o.rs) + "," + reg(o.rt);
      case Fmt::Div: return mn + " $0," + reg(o.rs) + "," + reg(o.rt);
      case Fmt::Mf: return mn + " " + reg(o.rd);
      case Fmt::Mt: return mn + " " + reg(o.rs);
      case Fmt::Mfc0: case Fmt::Cop2Move: return mn + " " + reg(o.rt) + "," + reg(o.rd);
      case Fmt::Cop2Cmd: return mn + " " + hex((uint32_t)o.imm & 0x1FFFFFFu);
      case Fmt::Syscall: return o.imm ? mn + " " + hex((uint32_t)o.imm) : mn;
    }
    return "";
  }
};

}  // namespace

Image generate(uint32_t first_seed, uint32_t count) { return ImageGen(first_seed).run(first_seed, count); }

std::string assembly(const Image& img) {
  std::string o;
  char line[160];
  o += "# Random R3000 programs from tools/rgen. Generated: do not edit.\n";
  o += "    .set noreorder\n    .section .text.start, \"ax\"\n";
  size_t si = 0;
  for (const Word& w : img.text) {
    for (; si < img.symbols.size() && img.symbols[si].first == w.addr; si++) {
      const std::string& n = img.symbols[si].second;
      o += "    .globl " + n + "\n    .type " + n + ", @function\n" + n + ":\n";
    }
    std::snprintf(line, sizeof line, "    .word 0x%08x  # %08x: %s\n", w.word, w.addr, w.text.c_str());
    o += line;
  }
  o += "    .data\n    .p2align 12\n    .globl rg_sandbox\nrg_sandbox:\n";
  for (size_t i = 0; i < img.sandbox_init.size(); i++) {
    std::snprintf(line, sizeof line, "%s0x%08x", i % 8 ? ", " : "    .word ", img.sandbox_init[i]);
    o += line;
    if (i % 8 == 7 || i + 1 == img.sandbox_init.size()) o += "\n";
  }
  return o;
}

}  // namespace rgen
