// The resolver against synthetic images: one accepted declaration, one case
// per reason of refusal, linked functions, the switches, and the published
// rows (sorted, unique, sharing their function's range; none for a refusal).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "handwritten/registry.h"
#include "handwritten/resolver.h"
#include "tests/support/hw_harness.h"

namespace {

// A declaration built at run time (the resolver needs nothing else).
struct Decl {
  std::vector<HwPoint> points;
  std::vector<uint32_t> resume, at;
  HwResolution res{};
  HwFunction fn{};
  Decl(const char* name, uint32_t entry, uint32_t end, uint32_t flags, std::vector<HwPoint> pts,
       HwArea area = HW_AREA_GAME)
      : points(std::move(pts)), resume(points.size() + 1), at(points.size() + 1) {
    res = HwResolution{0, 0, resume.data(), at.data(), 0};
    fn = HwFunction{name,  area,    entry,   entry,  end,     flags,   points.data(), static_cast<uint32_t>(points.size()),
                    dummy, nullptr, nullptr, nullptr, kHwCalleeSaved, &res};
  }
  static void dummy(CPUState*) {}
};

constexpr uint32_t kTextLo = 0x80030000u;  // start of every synthetic text here

// The text image of the declarations (as the harness builds it), with
// per-case changes on top.
struct Image {
  std::vector<uint8_t> text;
  HwImages images;
  explicit Image(const std::vector<const HwFunction*>& fns, const std::map<uint32_t, uint32_t>& changes = {}) {
    std::map<uint32_t, uint32_t> words;
    for (const HwFunction* f : fns)
      for (const auto& [a, w] : test_support::hw_synthetic_code(*f)) words[a] = w;
    for (const auto& [a, w] : changes) words[a] = w;
    text.assign(0x10000, 0);
    for (const auto& [a, w] : words) std::memcpy(text.data() + (a - kTextLo), &w, 4);
    images.text = text.data();
    images.text_lo = kTextLo & 0x1FFFFFu;
    images.text_size = static_cast<uint32_t>(text.size());
  }
};

uint32_t jal(uint32_t target) { return 0x0C000000u | ((target >> 2) & 0x03FFFFFFu); }

const HwVerdict& verdict_of(const HwTables& t, const HwFunction& fn) {
  for (const HwVerdict& v : t.verdicts)
    if (v.fn == &fn) return v;
  static HwVerdict none;
  return none;
}

TEST(HandwrittenResolver, AcceptsADeclarationThatMatchesAndPublishesItsRows) {
  // Calls of two targets (one repeated), a JALR, a BAL, a label and an entry.
  Decl d("func_80030000", 0x80030000u, 0x80030100u, 0,
         {hw_call(0x80031000u), hw_call(0x80032000u), hw_call(0x80031000u), hw_call_reg(), hw_bal(0x80030040u),
          hw_label(0x80030080u), hw_entry(0x800300C0u)});
  Image img({&d.fn});
  const HwTables t = hw_resolve({&d.fn}, img.images, {});
  ASSERT_EQ(verdict_of(t, d.fn).status, HW_ACCEPTED) << verdict_of(t, d.fn).reason;
  EXPECT_EQ(d.res.accepted, 1u);
  // Repeated targets take their sites in address order.
  EXPECT_LT(d.res.at[0], d.res.at[2]);
  for (int k = 0; k < 5; k++) EXPECT_EQ(d.res.resume[k], d.res.at[k] + 8) << k;
  EXPECT_EQ(d.res.resume[5], 0x80030080u);
  EXPECT_EQ(d.res.resume[6], 0x800300C0u);
  // Entry plus one row per return, label and entry, sorted and unique, all
  // pointing at the function's one code range.
  ASSERT_EQ(t.game_rows.size(), 8u);
  ASSERT_EQ(t.game_ranges.size(), 1u);
  EXPECT_EQ(t.game_ranges[0].addr, 0x80030000u);
  EXPECT_EQ(t.game_ranges[0].len, 0x100u);
  EXPECT_EQ(t.game_rows[0].pc, 0x80030000u);
  EXPECT_EQ(t.game_rows[0].resume, 0u);
  for (size_t i = 0; i < t.game_rows.size(); i++) {
    if (i) {
      EXPECT_LT(t.game_rows[i - 1].pc, t.game_rows[i].pc);
    }
    if (i) {
      EXPECT_EQ(t.game_rows[i].resume, t.game_rows[i].pc);
    }
    EXPECT_EQ(t.game_rows[i].first_range, 0u);
    EXPECT_EQ(t.game_rows[i].range_count, 1u);
    EXPECT_EQ(t.game_rows[i].fn, &Decl::dummy);
  }
}

// One case per reason of refusal: the declaration or the image is changed so
// that they no longer agree.
struct RefusalCase {
  const char* name;
  std::vector<HwPoint> points;
  uint32_t flags;
  std::map<uint32_t, uint32_t> changes;  // words over the synthetic image
  const char* reason;                    // what the refusal says
  std::vector<HwPoint> built = {};       // the points the image is made from (default: the calls unnamed)
};

TEST(HandwrittenResolver, RefusesEachDisagreementWithItsReasonAndPublishesNoRow) {
  const uint32_t f = 0x80030000u, end = 0x80030100u;
  // The synthetic image puts the first unnamed call at f + 0, the next at f + 8.
  const std::vector<RefusalCase> cases = {
      {"count", {hw_call(0x80031000u)}, 0, {{f + 0x20, jal(0x80031000u)}}, "count: 2 calls in the code, 1 declared"},
      {"target", {hw_call(0x80031000u)}, 0, {{f + 0, jal(0x80032000u)}}, "target: the code makes no call of 0x80031000"},
      {"repeated-target order",
       {hw_call(0x80031000u).returns_to(f + 0x30), hw_call(0x80031000u).returns_to(f + 0x10)},
       0,
       {},
       "repeated-target order: call 1 of 0x80031000 returns to 0x80030010 in the code, the declaration names 0x80030030",
       {hw_call(0x80031000u).returns_to(f + 0x10), hw_call(0x80031000u).returns_to(f + 0x30)}},
      {"named return",
       {hw_call(0x80031000u).returns_to(f + 0x20)},
       0,
       {},
       "named return: the call at 0x80030010 returns to 0x80030018, the declaration names 0x80030020",
       {hw_call(0x80031000u).returns_to(f + 0x18)}},
      {"data JALR", {hw_call(0x80031000u)}, 0, {{end - 4, 0x0320F809u}}, "JALR: 1 in the code, 0 declared"},
      {"leaf with a call", {}, HW_LEAF, {{f + 0x20, jal(0x80031000u)}}, "leaf with a call at 0x80030020"},
      {"label not a block boundary", {hw_label(f + 0x44)}, 0, {{f + 0, 0}}, "label 0x80030044 is not a block boundary"},
      {"label outside", {hw_label(end + 8)}, 0, {}, "label 0x80030108 lies outside the code"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    Decl d("func_80030000", f, end, c.flags, c.points);
    // The image is made from the declaration as it should have been: for the
    // named cases from the plain calls, so the sites stay where the code has them.
    std::vector<HwPoint> plain = c.built;
    if (plain.empty())
      for (HwPoint p : c.points) plain.push_back(p.kind == HW_POINT_CALL ? hw_call(p.target) : p);
    Decl as_built("func_80030000", f, end, c.flags & ~HW_LEAF, plain);
    Image img({&as_built.fn}, c.changes);
    const HwTables t = hw_resolve({&d.fn}, img.images, {});
    const HwVerdict& v = verdict_of(t, d.fn);
    EXPECT_EQ(v.status, HW_REFUSED);
    EXPECT_NE(v.reason.find(c.reason), std::string::npos) << v.reason;
    EXPECT_EQ(d.res.accepted, 0u);
    EXPECT_TRUE(t.game_rows.empty());
    EXPECT_TRUE(t.game_ranges.empty());
  }
}

TEST(HandwrittenResolver, AReturnThatIsAnotherFunctionsEntryRefusesBoth) {
  // A's last call sits in its last two words: its return is B's entry.
  Decl a("func_80030000", 0x80030000u, 0x80030020u, HW_FALLS_INTO_NEXT, {hw_call(0x80031000u).returns_to(0x80030020u)});
  Decl b("func_80030020", 0x80030020u, 0x80030040u, HW_LEAF, {});
  Image img({&a.fn, &b.fn});
  const HwTables t = hw_resolve({&a.fn, &b.fn}, img.images, {});
  EXPECT_EQ(verdict_of(t, a.fn).status, HW_REFUSED);
  EXPECT_NE(verdict_of(t, a.fn).reason.find("is the entry of func_80030020"), std::string::npos)
      << verdict_of(t, a.fn).reason;
  EXPECT_EQ(verdict_of(t, b.fn).status, HW_REFUSED);
  EXPECT_NE(verdict_of(t, b.fn).reason.find("is a return address of func_80030000"), std::string::npos)
      << verdict_of(t, b.fn).reason;
  EXPECT_TRUE(t.game_rows.empty());

  // Declared as returning into the next function, the pair is accepted and
  // linked: the return has no row of A's, B's entry row serves it.
  Decl a2("func_80030000", 0x80030000u, 0x80030020u, HW_FALLS_INTO_NEXT,
          {hw_call(0x80031000u).returns_to(0x80030020u).returns_elsewhere()});
  const HwTables t2 = hw_resolve({&a2.fn, &b.fn}, img.images, {});
  EXPECT_EQ(verdict_of(t2, a2.fn).status, HW_ACCEPTED) << verdict_of(t2, a2.fn).reason;
  EXPECT_EQ(verdict_of(t2, b.fn).status, HW_ACCEPTED) << verdict_of(t2, b.fn).reason;
  ASSERT_EQ(t2.game_rows.size(), 2u);
  EXPECT_EQ(t2.game_rows[1].pc, 0x80030020u);
  EXPECT_EQ(t2.game_rows[1].resume, 0u);
  // Refusing one by name refuses its linked partner too.
  HwResolveOptions opt;
  opt.refuse = {"func_80030020"};
  const HwTables t3 = hw_resolve({&a2.fn, &b.fn}, img.images, opt);
  EXPECT_EQ(verdict_of(t3, b.fn).reason, "refused by PSX_HANDWRITTEN_REFUSE");
  EXPECT_NE(verdict_of(t3, a2.fn).reason.find("linked with func_80030020"), std::string::npos);
  EXPECT_TRUE(t3.game_rows.empty());
}

TEST(HandwrittenResolver, OverlappingCodeIsRefusedAndOtherFunctionsStayAccepted) {
  Decl a("func_80030000", 0x80030000u, 0x80030040u, HW_LEAF, {});
  Decl b("func_80030020", 0x80030020u, 0x80030060u, HW_LEAF, {});
  Decl c("func_80030080", 0x80030080u, 0x800300A0u, HW_LEAF, {});
  Image img({&a.fn, &c.fn});
  const HwTables t = hw_resolve({&a.fn, &b.fn, &c.fn}, img.images, {});
  EXPECT_NE(verdict_of(t, a.fn).reason.find("overlaps func_80030020"), std::string::npos);
  EXPECT_EQ(verdict_of(t, b.fn).status, HW_REFUSED);
  EXPECT_EQ(verdict_of(t, c.fn).status, HW_ACCEPTED);
  ASSERT_EQ(t.game_rows.size(), 1u);
  EXPECT_EQ(t.game_rows[0].pc, 0x80030080u);
  EXPECT_EQ(t.accepted_game, 1u);
  EXPECT_EQ(t.refused, 2u);
}

// Shared code with several entries: the body has no row of its own; each
// entry function has its entry row, and the body's other resume points go to
// the first entry function. They are accepted or refused together.
void alias_body(CPUState*, uint32_t) {}
void thunk_a(CPUState*) {}
void thunk_b(CPUState*) {}
void thunk_c(CPUState*) {}
struct AliasSet {
  Decl body{"psx_alias_body_80030000", 0x80030000u, 0x80030100u, HW_ALIAS_BODY,
            {hw_entry(0x80030040u), hw_call(0x80031000u), hw_entry(0x80030080u)}};
  Decl first{"func_80030040", 0x80030040u, 0, HW_ALIAS_THUNK, {}};
  Decl own{"func_80030000", 0x80030000u, 0, HW_ALIAS_THUNK, {}};
  Decl third{"func_80030080", 0x80030080u, 0, HW_ALIAS_THUNK, {}};
  AliasSet() {
    body.fn.fn = nullptr;
    body.fn.body = alias_body;
    first.fn.fn = thunk_a;
    own.fn.fn = thunk_b;
    third.fn.fn = thunk_c;
    for (Decl* d : {&first, &own, &third}) d->fn.alias_body = &body.fn;
  }
  std::vector<const HwFunction*> all() { return {&body.fn, &first.fn, &own.fn, &third.fn}; }
};

TEST(HandwrittenResolver, AliasBodiesPublishTheirEntryFunctionsRowsAndShareTheirVerdict) {
  {
    AliasSet a;
    Image img({&a.body.fn});
    const HwTables t = hw_resolve(a.all(), img.images, {});
    for (const HwFunction* f : a.all()) EXPECT_EQ(verdict_of(t, *f).status, HW_ACCEPTED) << f->name;
    std::map<uint32_t, PsxCompiledFn> rows;
    for (const PsxGameDispatchEntry& r : t.game_rows) {
      rows[r.pc] = r.fn;
      EXPECT_EQ(r.first_range, t.game_rows[0].first_range) << "one code range for all";
    }
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0x80030000u], &thunk_b);
    EXPECT_EQ(rows[0x80030040u], &thunk_a);
    EXPECT_EQ(rows[0x80030080u], &thunk_c);
    EXPECT_EQ(rows[a.body.res.at[1] + 8], &thunk_a) << "the call's return goes to the first entry function";
  }
  {
    // An entry function at no entry of the body: all of them are refused.
    AliasSet a;
    a.third.fn.entry = a.third.fn.name_addr = 0x80030084u;
    Image img({&a.body.fn});
    const HwTables t = hw_resolve(a.all(), img.images, {});
    EXPECT_NE(verdict_of(t, a.third.fn).reason.find("is no entry of its body"), std::string::npos);
    for (const HwFunction* f : {&a.body.fn, &a.first.fn, &a.own.fn})
      EXPECT_NE(verdict_of(t, *f).reason.find("linked with"), std::string::npos) << f->name;
    EXPECT_TRUE(t.game_rows.empty());
  }
  {
    // A body refused for its code: its entry functions give the same reason.
    AliasSet a;
    Image img({});
    const HwTables t = hw_resolve(a.all(), img.images, {});
    const std::string why = verdict_of(t, a.body.fn).reason;
    EXPECT_NE(why.find("calls"), std::string::npos) << why;
    for (const HwFunction* f : {&a.first.fn, &a.own.fn, &a.third.fn}) EXPECT_EQ(verdict_of(t, *f).reason, why);
    EXPECT_TRUE(t.game_rows.empty());
  }
}

TEST(HandwrittenResolver, SwitchesAndTheMissingImageDecideBeforeAnyRowIsPublished) {
  Decl a("func_80030000", 0x80030000u, 0x80030020u, HW_LEAF, {});
  Image img({&a.fn});
  HwResolveOptions off;
  off.enabled = false;
  const HwTables t = hw_resolve({&a.fn}, img.images, off);
  EXPECT_EQ(verdict_of(t, a.fn).reason, "hand-written code is switched off (PSX_HANDWRITTEN=0)");
  EXPECT_TRUE(t.game_rows.empty());
  HwResolveOptions listed;
  listed.refused_before = {"func_80030000"};
  EXPECT_EQ(verdict_of(hw_resolve({&a.fn}, img.images, listed), a.fn).reason,
            "refused by the verifier in an earlier run");
  // No executable registered: no game row, the function counts as without its image.
  const HwTables none = hw_resolve({&a.fn}, HwImages{}, {});
  EXPECT_EQ(verdict_of(none, a.fn).status, HW_UNAVAILABLE);
  EXPECT_TRUE(none.game_rows.empty());
  EXPECT_EQ(hw_summary_line(none),
            "tessarin: hand-written code: 0 of 1 functions native (game 0, BIOS 0); 0 refused, 1 without their image, "
            "0 kept interpreted");
  EXPECT_EQ(verdict_of(none, a.fn).reason, "no game executable registered");
  // Only refusals make the report; the missing image is in the summary.
  EXPECT_EQ(hw_refusal_report(none), "");
  EXPECT_EQ(hw_refusal_report(t), "func_80030000: hand-written code is switched off (PSX_HANDWRITTEN=0)\n");
}

TEST(HandwrittenResolver, BiosRowsAreKeyedByTheDispatcherKeyWithKernelBodies) {
  // A kernel routine named by RAM address with a point given in its KSEG1
  // storage form, and a ROM routine.
  Decl k("VedoDAZU_func_00000540", 0x540u, 0x600u, 0,
         {hw_call(0x2610u).returns_to(0xBFC1E51Cu + 0x20), hw_label(0xBFC1E51Cu)}, HW_AREA_KERNEL);
  HwEntryFn conts[2] = {&Decl::dummy, &Decl::dummy};
  k.fn.conts = conts;
  std::vector<uint8_t> rom(0x80000, 0);
  for (const auto& [run, w] : test_support::hw_synthetic_code(k.fn))
    std::memcpy(rom.data() + 0x1E4D4 + (run - 0x500), &w, 4);
  HwImages img;
  img.rom = rom.data();
  img.rom_size = static_cast<uint32_t>(rom.size());
  const HwTables t = hw_resolve({&k.fn}, img, {});
  ASSERT_EQ(verdict_of(t, k.fn).status, HW_ACCEPTED) << verdict_of(t, k.fn).reason;
  // The label 0xBFC1E51C is RAM 0x548; the call returns to 0x568.
  EXPECT_EQ(k.res.at[1], 0x548u);
  EXPECT_EQ(k.res.resume[1], 0xBFC1E51Cu);
  EXPECT_EQ(k.res.resume[0], 0xBFC1E53Cu);
  ASSERT_EQ(t.bios_rows.size(), 3u);
  EXPECT_EQ(t.bios_rows[0].key, 0x540u);
  EXPECT_EQ(t.bios_rows[1].key, 0x548u);
  EXPECT_EQ(t.bios_rows[2].key, 0x568u);
  ASSERT_EQ(t.kernel_bodies.size(), 3u);
  for (const PsxBiosKernelBody& b : t.kernel_bodies) {
    EXPECT_EQ(b.body_lo, 0x540u);
    EXPECT_EQ(b.body_hi, 0x600u);
  }
  EXPECT_EQ(hw_registered_names(k.fn),
            (std::vector<std::string>{"VedoDAZU_func_00000540", "VedoDAZU_func_00000540_cont_BFC1E53C",
                                      "VedoDAZU_func_00000540_cont_BFC1E51C"}));
}

}  // namespace
