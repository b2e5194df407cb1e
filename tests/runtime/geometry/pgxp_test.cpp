// Precision geometry tracking: records through loads, stores and GTE
// transfers, the renderer's precise-vertex query with its fallbacks and
// tolerance, switching, suppression and the integer-instruction rules.
#include <gtest/gtest.h>

#include "runtime/core/hooks.h"
#include "runtime/geometry/gte_precision.h"
#include "runtime/geometry/pgxp.h"
#include "tests/runtime/core/r3k_asm.h"

using namespace r3k;

namespace {

constexpr uint32_t lwc2(uint32_t rt, int16_t off, uint32_t rs) { return I(0x32, rs, rt, static_cast<uint16_t>(off)); }
constexpr uint32_t swc2(uint32_t rt, int16_t off, uint32_t rs) { return I(0x3A, rs, rt, static_cast<uint16_t>(off)); }
constexpr uint32_t cfc2(uint32_t rt, uint32_t rd) { return (0x12u << 26) | (2u << 21) | (rt << 16) | (rd << 11); }

constexpr uint32_t kWord = 0x80100000u;
constexpr uint32_t kScratch = 0x1F800010u;
constexpr uint32_t pack(int x, int y) { return (uint32_t(uint16_t(y)) << 16) | uint16_t(x); }
constexpr int32_t fx(int whole, int frac) { return whole * 0x10000 + frac; }

// A projected vertex at (100.25, 50.375), depth 300.
constexpr uint32_t kVert = pack(100, 50);
constexpr int32_t kX = fx(100, 0x4000), kY = fx(50, 0x6000);

class Pgxp : public ::testing::Test {
 protected:
  void SetUp() override {
    psx_hooks_reset();
    while (pgxp_test_suppress_depth() != 0) pgxp_suppress_end();
    gte_geometry_correction_set(0);
    pgxp_set_enabled(0);
    pgxp_set_enabled(1);
    ASSERT_EQ(g_pgxp_active, 1);
    pgxp_set_cpu_mode(1);
    pgxp_set_tolerance(0.5f);
    pgxp_get_stats(&before_);
  }
  void TearDown() override {
    while (pgxp_test_suppress_depth() != 0) pgxp_suppress_end();
    pgxp_set_enabled(0);
    pgxp_set_cpu_mode(0);
    gte_geometry_correction_set(0);
    psx_hooks_reset();
  }
  // Projects the vertex into SXY2 (and SXY_PUSH).
  static void project(uint32_t packed = kVert, int32_t x = kX, int32_t y = kY, uint32_t z = 300) {
    pgxp_gte_push_sxy(x, y, z, packed);
  }
  static const PgxpShadowRecord& gpr(uint32_t r) { return *pgxp_test_gpr(r); }
  static const PgxpShadowRecord& mem(uint32_t a) { return *pgxp_test_memory(a); }
  static bool current(const PgxpShadowRecord& r) { return r.generation == pgxp_test_generation(); }
  PgxpStats delta() const {
    PgxpStats now{};
    pgxp_get_stats(&now);
    const uint64_t* a = &now.lookups;
    const uint64_t* b = &before_.lookups;
    PgxpStats d{};
    uint64_t* out = &d.lookups;
    for (int i = 0; i < 10; ++i) out[i] = a[i] - b[i];
    return d;
  }
  PgxpStats before_{};
  CPUState* ctx = nullptr;
};

TEST_F(Pgxp, ProjectionTravelsThroughSwc2LwSwIntoAPacketWord) {
  project();
  psx_pgxp_cop2(ctx, swc2(14, 0, 4), kVert, kWord);  // SWC2 SXY2
  psx_pgxp_load(ctx, lw(8, 0, 4), kWord, kVert);     // LW t0
  psx_pgxp_store(ctx, sw(8, 8, 5), kWord + 0x108, kVert);
  int32_t x = 0, y = 0;
  uint16_t z = 0;
  EXPECT_EQ(pgxp_get_precise_vertex(kWord + 0x108, kVert, 100, 50, &x, &y, &z), 2);
  EXPECT_EQ(x, kX);
  EXPECT_EQ(y, kY);
  EXPECT_EQ(z, 300);
  const PgxpStats d = delta();
  EXPECT_EQ(d.produced, 1u);
  EXPECT_EQ(d.dataflow_hit, 1u);
  EXPECT_EQ(d.w_valid, 1u);
  // The GTE-side store used by compiled code does the same.
  project(pack(7, 8), fx(7, 1), fx(8, 2), 0);
  gte_precision_store_word(kScratch, 14);
  EXPECT_EQ(mem(kScratch).x, fx(7, 1));
  EXPECT_EQ(mem(kScratch).flags, PGXP_VALID_X | PGXP_VALID_Y) << "depth 0: z not valid";
  EXPECT_EQ(delta().swc2_stores, 1u);
  gte_precision_store_word(kScratch + 4, 8);  // not a screen-XY register: ignored
  EXPECT_FALSE(current(mem(kScratch + 4)));
}

TEST_F(Pgxp, Lwc2MtcMfcKeepTheRecordWhileTheWordIsUnchanged) {
  project();
  psx_pgxp_cop2(ctx, swc2(14, 0, 4), kVert, kWord);
  psx_pgxp_cop2(ctx, lwc2(0, 0, 4), kVert, kWord);  // into VXY0
  EXPECT_EQ(pgxp_test_gte(0)->x, kX);
  psx_pgxp_cop2(ctx, mfc2(9, 0), kVert, 0);  // GTE 0 -> t1
  EXPECT_EQ(gpr(9).y, kY);
  psx_pgxp_cop2(ctx, mtc2(9, 1), kVert, 0);  // t1 -> GTE 1
  EXPECT_EQ(pgxp_test_gte(1)->x, kX);
  // MTC2 of a changed word: the record follows the native halves.
  psx_pgxp_cop2(ctx, mtc2(9, 2), pack(101, 50), 0);
  EXPECT_EQ(pgxp_test_gte(2)->flags & (PGXP_VALID_X | PGXP_VALID_Z), 0) << "low half changed";
  EXPECT_TRUE(pgxp_test_gte(2)->flags & PGXP_VALID_Y) << "high half kept";
  // CFC2 always gives a plain record; MTC2 from register 0 a plain one.
  psx_pgxp_cop2(ctx, cfc2(9, 31), 0x1234u, 0);
  EXPECT_EQ(gpr(9).flags, 0);
  EXPECT_EQ(gpr(9).value, 0x1234u);
  psx_pgxp_cop2(ctx, mtc2(0, 3), 0, 0);
  EXPECT_EQ(pgxp_test_gte(3)->flags, 0);
  // SWC2 of a register whose record is stale stores a plain record.
  pgxp_gte_reg_written(13, 0x55);
  psx_pgxp_cop2(ctx, swc2(13, 0, 4), 0x55, kWord + 4);
  EXPECT_TRUE(current(mem(kWord + 4)));
  EXPECT_EQ(mem(kWord + 4).flags, 0);
}

TEST_F(Pgxp, HalfwordAndByteStoresAndLoads) {
  project();
  psx_pgxp_cop2(ctx, swc2(14, 0, 4), kVert, kWord);
  // LH of the high half with y valid: register x = that y, flags 3.
  psx_pgxp_load(ctx, lh(10, 2, 4), kWord + 2, 50);
  EXPECT_EQ(gpr(10).x, kY);
  EXPECT_EQ(gpr(10).flags, PGXP_VALID_X | PGXP_VALID_Y);
  // LHU of the low half.
  psx_pgxp_load(ctx, lhu(11, 0, 4), kWord, 100);
  EXPECT_EQ(gpr(11).x, kX);
  // LH whose loaded bits differ from the record: only the extension is exact.
  psx_pgxp_load(ctx, lh(12, 0, 4), kWord, 0xFFFF8000u);
  EXPECT_EQ(gpr(12).flags, PGXP_VALID_Y);
  EXPECT_EQ(gpr(12).y, int32_t(0xFFFF0000u));
  // SB into the low half clears x and z valid, keeps y.
  psx_pgxp_store(ctx, sb(0, 0, 4), kWord, 0x65);
  EXPECT_EQ(mem(kWord).flags, PGXP_VALID_Y);
  EXPECT_EQ(mem(kWord).value, pack(0x65, 50));
  EXPECT_EQ(mem(kWord).z, 0);
  // SH of a register whose x matches puts that x in the addressed half.
  psx_pgxp_store(ctx, sh(11, 0, 4), kWord, 100);
  EXPECT_EQ(mem(kWord).x, kX);
  EXPECT_EQ(mem(kWord).flags, PGXP_VALID_X | PGXP_VALID_Y);
  psx_pgxp_store(ctx, sh(11, 2, 4), kWord + 2, 100);
  EXPECT_EQ(mem(kWord).y, kX) << "the register's x goes to the high half";
  EXPECT_EQ(mem(kWord).value, pack(100, 100));
  // SH into a stale word restarts it with the stored half and nothing valid.
  psx_pgxp_store(ctx, sh(0, 2, 4), kWord + 0x42, 0x1234);
  EXPECT_TRUE(current(mem(kWord + 0x40)));
  EXPECT_EQ(mem(kWord + 0x40).value, 0x12340000u);
  EXPECT_EQ(mem(kWord + 0x40).flags, 0);
  // SWL and SWR void the word.
  psx_pgxp_store(ctx, swl(8, 3, 4), kWord + 3, 0);
  EXPECT_FALSE(current(mem(kWord)));
  // SB into a stale word changes nothing.
  psx_pgxp_store(ctx, sb(0, 0, 4), kWord, 0x11);
  EXPECT_FALSE(current(mem(kWord)));
  // Other loads give plain records; register 0 is never written.
  psx_pgxp_load(ctx, lbu(13, 0, 4), kWord, 0x11);
  EXPECT_EQ(gpr(13).flags, 0);
  EXPECT_TRUE(current(gpr(13)));
  psx_pgxp_load(ctx, lw(0, 0, 4), kWord, 1);
  EXPECT_FALSE(current(gpr(0)));
  // I/O and ROM addresses have no record.
  EXPECT_EQ(pgxp_test_memory(0x1F801810u), nullptr);
  EXPECT_EQ(pgxp_test_memory(0xBFC00000u), nullptr);
  EXPECT_EQ(pgxp_test_memory(0xA0100000u), pgxp_test_memory(0x00100000u)) << "RAM mirrors share records";
}

TEST_F(Pgxp, PreciseVertexFallsBackThroughTheCacheToNative) {
  int32_t x = 0, y = 0;
  uint16_t z = 9;
  struct Case {
    int32_t px;
    int source;
    const char* what;
  } cases[] = {
      {fx(100, 0x8000), 2, "half a pixel: accepted"},
      {fx(100, 0x8001), 0, "beyond half a pixel: tolerance"},
      {fx(100, 0) - 1, 0, "truncates to 99"},
  };
  for (const Case& c : cases) {
    pgxp_get_stats(&before_);
    project(kVert, c.px, fx(50, 0), 0);
    psx_pgxp_cop2(ctx, swc2(14, 0, 4), kVert, kWord);
    EXPECT_EQ(pgxp_get_precise_vertex(kWord, kVert, 100, 50, &x, &y, &z), c.source) << c.what;
    EXPECT_EQ(x, c.source ? c.px : fx(100, 0)) << c.what;
    const PgxpStats d = delta();
    EXPECT_EQ(d.tolerance_reject, c.px == fx(100, 0x8001) ? 1u : 0u) << c.what;
    EXPECT_EQ(d.trunc_reject, c.px == fx(100, 0) - 1 ? 1u : 0u) << c.what;
    EXPECT_EQ(d.native, c.source ? 0u : 1u) << c.what;
  }
  // A negative tolerance accepts any fraction.
  pgxp_set_tolerance(-1.0f);
  project(kVert, fx(100, 0xFFFF), fx(50, 0), 0);
  psx_pgxp_cop2(ctx, swc2(14, 0, 4), kVert, kWord);
  EXPECT_EQ(pgxp_get_precise_vertex(kWord, kVert, 100, 50, &x, &y, &z), 2);
  pgxp_set_tolerance(0.5f);
  // A word whose value no longer matches its record: value mismatch, then the
  // geometry cache, then native.
  pgxp_get_stats(&before_);
  gte_geometry_correction_set(1);
  gte_geometry_correction_record(fx(101, 0x1000), fx(50, 0x2000), pack(101, 50));
  EXPECT_EQ(pgxp_get_precise_vertex(kWord, pack(101, 50), 101, 50, &x, &y, &z), 1);
  EXPECT_EQ(x, fx(101, 0x1000));
  EXPECT_EQ(z, 0);
  EXPECT_EQ(delta().value_mismatch, 1u);
  EXPECT_EQ(delta().fallback_hit, 1u);
  // No address: straight to the cache.
  pgxp_get_stats(&before_);
  EXPECT_EQ(pgxp_get_precise_vertex(0xFFFFFFFFu, pack(101, 50), 101, 50, &x, &y, &z), 1);
  EXPECT_EQ(delta().value_mismatch, 0u);
  EXPECT_EQ(pgxp_get_precise_vertex(0xFFFFFFFFu, pack(-3, -4), -3, -4, &x, &y, &z), 0);
  EXPECT_EQ(x, fx(-3, 0));
  EXPECT_EQ(y, fx(-4, 0));
}

TEST_F(Pgxp, LoadPreciseWordReportsTheDepth) {
  int32_t x = 0, y = 0;
  uint16_t z = 77;
  project(kVert, kX, kY, 0);
  psx_pgxp_cop2(ctx, swc2(14, 0, 4), kVert, kWord);
  EXPECT_EQ(pgxp_load_precise_word(kWord, kVert, &x, &y, &z), 0) << "no depth";
  EXPECT_EQ(x, kX);
  EXPECT_EQ(z, 0);
  project(kVert, kX, kY, 512);
  psx_pgxp_cop2(ctx, swc2(14, 0, 4), kVert, kWord);
  EXPECT_EQ(gte_precision_load_word(kWord, kVert, nullptr, nullptr, &z), 1);
  EXPECT_EQ(z, 512);
  EXPECT_EQ(pgxp_load_precise_word(kWord, kVert + 1, &x, &y, &z), 0) << "another value";
  gte_precision_speculative_begin();
  EXPECT_EQ(gte_precision_load_word(kWord, kVert, nullptr, nullptr, &z), 0) << "speculating";
  gte_precision_speculative_end();
}

TEST_F(Pgxp, SuppressionDefersActivationAndInvalidation) {
  project();
  psx_pgxp_cop2(ctx, swc2(14, 0, 4), kVert, kWord);
  pgxp_set_enabled(0);
  pgxp_suppress_begin();
  pgxp_suppress_begin();
  pgxp_set_enabled(1);
  EXPECT_EQ(pgxp_enabled(), 1);
  EXPECT_EQ(g_pgxp_active, 0) << "suppressed: hooks stay off";
  const uint32_t gen = pgxp_test_generation();
  pgxp_invalidate_all();
  EXPECT_EQ(pgxp_test_generation(), gen) << "deferred";
  pgxp_gte_reg_written(14, 1);  // ignored while suppressed
  pgxp_suppress_end();
  EXPECT_EQ(g_pgxp_active, 0);
  pgxp_suppress_end();
  EXPECT_EQ(g_pgxp_active, 1);
  EXPECT_EQ(pgxp_test_generation(), gen + 1);
  pgxp_suppress_end();  // not open: nothing
  EXPECT_EQ(pgxp_test_suppress_depth(), 0u);
  // Switching changes the generation; the same state twice does not.
  pgxp_set_enabled(1);
  EXPECT_EQ(pgxp_test_generation(), gen + 1);
  pgxp_set_enabled(0);
  EXPECT_EQ(g_pgxp_active, 0);
  EXPECT_EQ(pgxp_test_generation(), gen + 2);
  int32_t x, y;
  uint16_t z;
  EXPECT_EQ(pgxp_get_precise_vertex(kWord, kVert, 100, 50, &x, &y, &z), 0) << "off: native";
  // The generation wraps to 1 with every record cleared.
  pgxp_set_enabled(1);
  project();
  psx_pgxp_cop2(ctx, swc2(14, 0, 4), kVert, kWord);
  pgxp_test_set_generation(0xFFFFFFFFu);
  pgxp_invalidate_all();
  EXPECT_EQ(pgxp_test_generation(), 1u);
  EXPECT_EQ(mem(kWord).generation, 0u);
}

TEST_F(Pgxp, GteScreenRegistersShiftAndAreChecked) {
  project(pack(1, 1), fx(1, 1), fx(1, 1), 10);
  project(pack(2, 2), fx(2, 2), fx(2, 2), 20);
  project(pack(3, 3), fx(3, 3), fx(3, 3), 30);
  int32_t x = 0, y = 0;
  for (uint32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(pgxp_get_gte_sxy_checked(i, pack(int(i) + 1, int(i) + 1), 1, &x, &y), 1) << i;
    EXPECT_EQ(x, fx(int(i) + 1, int(i) + 1));
  }
  EXPECT_EQ(pgxp_get_gte_sxy_checked(3, pack(3, 3), 1, &x, &y), 1) << "SXYP mirrors SXY2";
  EXPECT_EQ(pgxp_get_gte_sxy_checked(0, pack(9, 9), 1, &x, &y), 0) << "value check";
  EXPECT_EQ(pgxp_get_gte_sxy(0, nullptr, nullptr), 1) << "unchecked";
  EXPECT_EQ(pgxp_get_gte_sxy_checked(4, 0, 0, &x, &y), 0);
  pgxp_gte_reg_written(13, pack(2, 2));
  EXPECT_EQ(pgxp_get_gte_sxy_checked(1, pack(2, 2), 1, &x, &y), 0) << "a register write makes it plain";
  pgxp_test_seed_gte_sxy(0, 5, 6, 7, 0, 0);
  uint32_t v = 0;
  EXPECT_EQ(pgxp_test_get_gte_sxy(0, &v, &x, &y, nullptr), 0) << "seeded stale";
  EXPECT_EQ(v, 5u);
  // The hooks table hands out the five hooks in order.
  EXPECT_EQ(pgxp_hooks_table.load, &psx_pgxp_load);
  EXPECT_EQ(pgxp_hooks_table.cop2, &psx_pgxp_cop2);
}

// ---- integer instructions ----------------------------------------------------------

class PgxpAlu : public Pgxp {
 protected:
  // Gives register r the value v with precise halves x and y.
  static void seed(uint32_t r, uint32_t v, int32_t x, int32_t y) {
    pgxp_gte_push_sxy(x, y, 0, v);
    psx_pgxp_cop2(nullptr, mfc2(r, 14), v, 0);
  }
};

TEST_F(PgxpAlu, LuiOriBuildsAnExactWord) {
  psx_pgxp_alu(ctx, lui(8, 0x00A0), 0x00A00000u, 0, 0);
  EXPECT_EQ(gpr(8).flags, PGXP_VALID_X | PGXP_VALID_Y);
  EXPECT_EQ(gpr(8).y, 0x00A00000);
  psx_pgxp_alu(ctx, ori(9, 8, 0x50), 0x00A00050u, 0x00A00000u, 0x50);
  EXPECT_EQ(gpr(9).x, 0x50 << 16);
  EXPECT_EQ(gpr(9).y, 0x00A00000);
  EXPECT_EQ(gpr(9).flags, PGXP_VALID_X | PGXP_VALID_Y);
  pgxp_set_cpu_mode(0);
  psx_pgxp_alu(ctx, ori(9, 8, 0x50), 0x00A00050u, 0x00A00000u, 0x50);
  EXPECT_EQ(gpr(9).flags, 0) << "CPU mode off: plain";
  EXPECT_EQ(gpr(8).flags, PGXP_VALID_X | PGXP_VALID_Y) << "LUI needs no CPU mode";
}

TEST_F(PgxpAlu, RulesTable) {
  // Register 8 holds (160.5, 20.25) as 0x00140 0A0; register 9 (1.0, 0.5) as 0x00000001.
  struct Case {
    const char* what;
    uint32_t insn, result, a, b;
    uint16_t flags;   // of the destination
    int32_t x, y;     // checked when the flag is set
    bool cpu_mode;
  };
  const uint32_t v8 = pack(160, 20), v9 = pack(1, 0);
  const Case cases[] = {
      {"ADDIU +1", addiu(10, 8, 1), v8 + 1, v8, 1, 3, fx(161, 0x8000), fx(20, 0x4000), true},
      {"ADDIU 0 moves", addiu(10, 8, 0), v8, v8, 0, 3, fx(160, 0x8000), fx(20, 0x4000), false},
      {"ADDIU carry", addiu(10, 11, 1), 0x00010000u, 0x0000FFFFu, 1, 0, 0, 0, true},
      {"ADDIU CPU mode off", addiu(10, 8, 1), v8 + 1, v8, 1, 0, 0, 0, false},
      {"ADDU two", addu(10, 8, 9), v8 + v9, v8, v9, 3, fx(161, 0x8000), fx(20, 0x4000) + 0x8000, true},
      {"ADDU carry", addu(10, 8, 12), v8 + 0xFF60u, v8, 0xFF60u, 0, 0, 0, true},
      {"ADDU move", addu(10, 0, 8), v8, 0, v8, 3, fx(160, 0x8000), fx(20, 0x4000), false},
      {"OR move", or_(10, 8, 0), v8, v8, 0, 3, fx(160, 0x8000), fx(20, 0x4000), false},
      {"SUBU", subu(10, 8, 9), v8 - v9, v8, v9, 3, fx(159, 0x8000), fx(20, 0x4000) - 0x8000, true},
      {"SUBU borrow", subu(10, 9, 8), v9 - v8, v9, v8, 0, 0, 0, true},
      {"SRA 16", sra(10, 8, 16), 20, v8, 16, 3, fx(20, 0x4000), 0, true},
      {"SRL 16", srl(10, 8, 16), 20, v8, 16, 3, fx(20, 0x4000), 0, true},
      {"SLL 16", sll(10, 8, 16), v8 << 16, v8, 16, 3, 0, fx(160, 0x8000), true},
      {"SLLV 16", sllv(10, 8, 13), v8 << 16, v8, 16, 3, 0, fx(160, 0x8000), true},
      {"SLL 8", sll(10, 8, 8), v8 << 8, v8, 8, 0, 0, 0, true},
      {"MTHI copy", mthi(8), v8, v8, v8, 0, 0, 0, true},
      {"XOR-like other", R(8, 9, 10, 0, 0x26), v8 ^ v9, v8, v9, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    pgxp_set_cpu_mode(c.cpu_mode ? 1 : 0);
    seed(8, v8, fx(160, 0x8000), fx(20, 0x4000));
    seed(9, v9, fx(1, 0), fx(0, 0x8000));
    seed(11, 0x0000FFFFu, fx(-1, 0), 0);
    seed(12, 0xFF60u, fx(-160, 0), 0);
    psx_pgxp_alu(ctx, c.insn, c.result, c.a, c.b);
    const uint32_t dest = (c.insn >> 26) ? (c.insn >> 16) & 31u : (c.insn >> 11) & 31u;
    const PgxpShadowRecord& d = (c.insn & 63u) == 0x11 && (c.insn >> 26) == 0 ? gpr(32) : gpr(dest);
    EXPECT_TRUE(current(d)) << c.what;
    EXPECT_EQ(d.value, c.result) << c.what;
    if ((c.insn & 63u) == 0x11 && (c.insn >> 26) == 0) {
      EXPECT_EQ(d.x, fx(160, 0x8000)) << c.what << ": HI is a copy";
      continue;
    }
    EXPECT_EQ(d.flags & 3, c.flags) << c.what;
    if (c.flags & 1) {
      EXPECT_EQ(d.x, c.x) << c.what;
    }
    if (c.flags & 2) {
      EXPECT_EQ(d.y, c.y) << c.what;
    }
  }
}

TEST_F(PgxpAlu, OrOfSplitHalvesAndShiftsOfNegativeValues) {
  // rs 0x00A00000 with a usable high half, rt 0x00000050 with a usable low half.
  seed(8, 0x00A00000u, 0, fx(160, 0x4000));
  seed(9, 0x00000050u, fx(80, 0x2000), 0);
  psx_pgxp_alu(ctx, or_(10, 8, 9), 0x00A00050u, 0x00A00000u, 0x50);
  EXPECT_EQ(gpr(10).flags & 3, 3);
  EXPECT_EQ(gpr(10).x, fx(80, 0x2000));
  EXPECT_EQ(gpr(10).y, fx(160, 0x4000));
  // Overlapping bits: plain.
  seed(8, 0x00A00001u, fx(1, 0), fx(160, 0));
  seed(9, 0x00000001u, fx(1, 0), 0);
  psx_pgxp_alu(ctx, or_(10, 8, 9), 0x00A00001u, 0x00A00001u, 1);
  EXPECT_EQ(gpr(10).flags, 0);
  // SRA by 16 of a negative high half: x = its y, y the sign extension.
  seed(8, pack(5, -3), fx(5, 0), fx(-3, 0x4000));
  psx_pgxp_alu(ctx, sra(10, 8, 16), 0xFFFFFFFDu, pack(5, -3), 16);
  EXPECT_EQ(gpr(10).x, fx(-3, 0x4000));
  EXPECT_EQ(gpr(10).y, int32_t(0xFFFF0000u));
  EXPECT_EQ(gpr(10).flags & 3, 3);
  // MFHI after a MULT is plain (the multiply left HI plain).
  psx_pgxp_muldiv(ctx, mult(8, 9), 7, 8, 0, 0);
  psx_pgxp_alu(ctx, mfhi(10), 7, 7, 0);
  EXPECT_EQ(gpr(10).flags, 0);
  EXPECT_EQ(gpr(10).value, 7u);
  // MTLO then MFLO carry a record in CPU mode.
  const uint32_t v8 = pack(160, 20);
  seed(8, v8, fx(160, 0x8000), fx(20, 0));
  psx_pgxp_alu(ctx, mtlo(8), v8, v8, v8);
  psx_pgxp_alu(ctx, mflo(11), v8, v8, 0);
  EXPECT_EQ(gpr(11).x, fx(160, 0x8000));
  // Nothing happens while tracking is inactive.
  pgxp_suppress_begin();
  psx_pgxp_alu(ctx, lui(12, 1), 0x10000u, 0, 0);
  pgxp_suppress_end();
  EXPECT_NE(gpr(12).value, 0x10000u);
}

}  // namespace
