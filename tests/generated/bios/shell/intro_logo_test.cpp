// The intro's logo: the opening's turning and shrinking flat face, the spin's
// matrix, integration and wrap, the projection with perspective, the face
// depths, order and colours, and the outline that grows and fades.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/generated/bios/shell/shell_intro_fixture.h"

namespace intro_logo_test {

using namespace shell_intro_fixture;

TEST(ShellIntroLogo, OpeningTurnsAndShrinksAFlatFaceDrawnInTheLitColour) {
  Intro in;  // 60 Hz
  in.h.write32(kColourDim, 0);
  in.on_field = [](uint32_t p, CPUState& cpu) {
    if (p == 0) cpu.write_word(kColourLit, 0x00405060u);  // the set-up made it black; the faces follow the wait
  };
  in.end_after = 3;
  const HwRun run = in.run();
  ASSERT_TRUE(run.completed) << run.missing;
  const auto rot = calls_to(run, kShellRotationMatrix);
  const auto scale = calls_to(run, kShellMatrixScale);
  ASSERT_EQ(rot.size(), 3u);
  ASSERT_EQ(scale.size(), 3u);
  for (uint32_t p = 0; p < 3; p++) {
    SCOPED_TRACE(p);
    const uint32_t t = (p << 24) / 60;
    EXPECT_EQ(scale[p].a[1], t + mul24(kOne - t, 0x01947AE1u));
    EXPECT_EQ(rot[p].a[1], 2048u - ((3u * ((p * 256u) / 60u)) & 0xFFFFFFu));
    EXPECT_EQ(rot[p].a[2], 2u);
    EXPECT_EQ(rot[p].a[0], scale[p].a[0]);
  }
  EXPECT_EQ(scale[0].a[1], 0x01947AE1u);
  EXPECT_EQ(rot[0].a[1], 2048u);
  // The points are the scaled vertices' x and y; only face 0 is drawn.
  const uint32_t s = scale[2].a[1];
  for (uint32_t i = 0; i < 8; i++) {
    EXPECT_EQ(in.h.read32(kLogoPoints + 8 * i), mul24(s, in.h.read32(kVertices + 12 * i))) << i;
    EXPECT_EQ(in.h.read32(kLogoPoints + 8 * i + 4), mul24(s, in.h.read32(kVertices + 12 * i + 4))) << i;
  }
  EXPECT_EQ(in.h.read32(kFaceDepth), kOne);
  for (uint32_t f = 1; f < 6; f++) EXPECT_EQ(in.h.read32(kFaceDepth + 4 * f), 0xFF000000u) << f;
  const std::vector<uint32_t> gp0 = gp0_words(run);
  ASSERT_EQ(gp0.size(), 3u);
  for (uint32_t w : gp0) EXPECT_EQ(w, 0x28405060u);  // lit exactly (k = 256): 0x00BBGGRR
  const auto blends = calls_to(run, kShellColourBlend);
  ASSERT_EQ(blends.size(), 3u);
  EXPECT_EQ(blends[1].stack[3], 256u);
  EXPECT_EQ(blends[1].stack[0], 0x60u);
  // Corners c0, c1, c3, c2 of face 0 (vertices 0, 1, 3, 2), three passes.
  ASSERT_EQ(in.vertices_out.size(), 12u);
  const uint32_t order[4] = {0, 1, 2, 3};
  const uint32_t corner[4] = {0, 1, 2, 3};  // face 0 is {0, 1, 3, 2}: c0, c1, c3, c2 = 0, 1, 2, 3
  for (uint32_t k = 0; k < 4; k++) {
    const uint32_t vtx = corner[order[k]];
    EXPECT_EQ(in.vertices_out[8 + k].first, sg(in.h.read32(kLogoPoints + 8 * vtx))) << k;
    EXPECT_EQ(in.vertices_out[8 + k].second, sg(in.h.read32(kLogoPoints + 8 * vtx + 4))) << k;
  }
}

TEST(ShellIntroLogo, SpinComposesTheMatrixIntegratesAndWrapsTheAngles) {
  struct Case {
    uint32_t angle, speed, accel;
    uint32_t angle_after, speed_after;
  };
  const Case x{0x00FFFFF0u, 0x15u, 7u, 5u, 0x1Cu};            // past one turn: 5
  const Case y{5u, 0xFFFFFFF8u, 0u, 0x00FFFFFDu, 0xFFFFFFF8u};  // below 0: one turn less 3
  const Case z{0x00123456u, 0x10u, 0xFFFFFFFFu, 0x00123466u, 0xFu};
  Intro in;
  in.h.write32(kSpinMode, 1);
  in.h.write32(kFrameCount, 200);  // spinning, no outline
  in.h.write32(kAngleX, x.angle), in.h.write32(kSpinX, x.speed), in.h.write32(kSpinAccelX, x.accel);
  in.h.write32(kAngleY, y.angle), in.h.write32(kSpinY, y.speed), in.h.write32(kSpinAccelY, y.accel);
  in.h.write32(kAngleZ, z.angle), in.h.write32(kSpinZ, z.speed), in.h.write32(kSpinAccelZ, z.accel);
  in.h.write32(kLogoScale, 0x00C00000u);
  in.end_after = 1;
  const HwRun run = in.run();
  ASSERT_TRUE(run.completed) << run.missing;
  EXPECT_EQ(in.h.read32(kAngleX), x.angle_after);
  EXPECT_EQ(in.h.read32(kAngleY), y.angle_after);
  EXPECT_EQ(in.h.read32(kAngleZ), z.angle_after);
  EXPECT_EQ(in.h.read32(kSpinX), x.speed_after);
  EXPECT_EQ(in.h.read32(kSpinY), y.speed_after);
  EXPECT_EQ(in.h.read32(kSpinZ), z.speed_after);
  // The matrix from the angles as they were: z, then x (axis 0), y (axis 1),
  // each product into the logo matrix, then the scale.
  std::vector<uint32_t> order;
  for (const auto& c : run.calls)
    if (c.target == kShellRotationMatrix || c.target == kShellMatrixProduct || c.target == kShellMatrixScale)
      order.push_back(c.target);
  EXPECT_EQ(order, (std::vector<uint32_t>{kShellRotationMatrix, kShellRotationMatrix, kShellMatrixProduct,
                                          kShellRotationMatrix, kShellMatrixProduct, kShellMatrixScale}));
  const auto rot = calls_to(run, kShellRotationMatrix);
  const auto prod = calls_to(run, kShellMatrixProduct);
  const auto scale = calls_to(run, kShellMatrixScale);
  EXPECT_EQ(rot[0].a[1], z.angle >> 13);
  EXPECT_EQ(rot[0].a[2], 2u);
  EXPECT_EQ(rot[1].a[1], x.angle >> 13);
  EXPECT_EQ(rot[1].a[2], 0u);
  EXPECT_EQ(rot[2].a[1], static_cast<uint32_t>(sg(y.angle) >> 13));
  EXPECT_EQ(rot[2].a[2], 1u);
  const uint32_t m = rot[0].a[0], second = rot[1].a[0];
  EXPECT_EQ(second, m - 64);  // sp+32 and sp+96
  for (const auto& p : prod) {
    EXPECT_EQ(p.a[0], m);
    EXPECT_EQ(p.a[1], second);
    EXPECT_EQ(p.a[2], m);
  }
  EXPECT_EQ(scale[0].a[0], m);
  EXPECT_EQ(scale[0].a[1], 0x00C00000u);
}

TEST(ShellIntroLogo, PerspectiveDepthsAndFacesInOrderOfDepth) {
  Intro in;
  in.h.write32(kSpinMode, 1);
  in.h.write32(kFrameCount, 200);
  // Vertex 0 at turned z = 1.0, vertex 1 at z = 0, the rest at z = -1.0.
  const int32_t verts[8][3] = {{1, 2, 2}, {2, -1, 0}, {1, 1, -2}, {-1, 1, -2}, {1, -1, -2}, {-1, -1, -2}, {3, 3, -2}, {-3, 3, -2}};
  for (uint32_t i = 0; i < 8; i++)
    for (uint32_t j = 0; j < 3; j++) in.h.write32(kVertices + 12 * i + 4 * j, static_cast<uint32_t>(verts[i][j] * 0x00800000));
  // Normals' z are the depths with an identity matrix.
  const double depth[6] = {0.5, -0.25, 0.75, 0.0, 0.1, 0.9};
  for (uint32_t f = 0; f < 6; f++) in.h.write32(kNormals + 12 * f + 8, fx(depth[f]));
  in.on_field = [](uint32_t, CPUState& cpu) { cpu.write_word(kColourLit, 0x00FFFFFFu); };  // the set-up made it black
  in.end_after = 1;
  const HwRun run = in.run();
  ASSERT_TRUE(run.completed) << run.missing;
  // f = 12 / (13 - z): 1.0 at z = 1.0, 12/13 at z = 0.
  const auto div = calls_to(run, kShellFixedDivide);
  ASSERT_EQ(div.size(), 8u);
  EXPECT_EQ(div[0].a[0], 0x0C000000u);
  EXPECT_EQ(div[0].a[1], 0x0C000000u);
  EXPECT_EQ(div[1].a[1], 0x0D000000u);
  EXPECT_EQ(in.h.read32(kLogoPoints), fx(0.5));
  EXPECT_EQ(in.h.read32(kLogoPoints + 4), fx(1.0));
  const uint32_t f12_13 = static_cast<uint32_t>((static_cast<int64_t>(12) << 24) / 13);
  EXPECT_EQ(in.h.read32(kLogoPoints + 8), mul24(f12_13, fx(1.0)));
  EXPECT_EQ(in.h.read32(kLogoPoints + 12), mul24(f12_13, fx(-0.5)));
  for (uint32_t f = 0; f < 6; f++) EXPECT_EQ(in.h.read32(kFaceDepth + 4 * f), fx(depth[f])) << f;
  // Faces with positive depth, nearest (smallest) first: 4, 0, 2, 5.
  const auto blends = calls_to(run, kShellColourBlend);
  std::vector<uint32_t> ks;
  for (const auto& b : blends) ks.push_back(b.stack[3]);
  EXPECT_EQ(ks, (std::vector<uint32_t>{fx(0.1) >> 16, fx(0.5) >> 16, fx(0.75) >> 16, fx(0.9) >> 16}));
  const std::vector<uint32_t> gp0 = gp0_words(run);
  ASSERT_EQ(gp0.size(), 4u);
  for (uint32_t i = 0; i < 4; i++) {
    const uint32_t k = ks[i], g = (0xFF * k) >> 8;
    EXPECT_EQ(gp0[i], 0x28000000u | g << 16 | g << 8 | g) << i;
  }
  // Each face's corners c0, c1, c3, c2.
  const uint32_t faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 4, 5}, {2, 3, 6, 7}, {0, 3, 4, 7}, {1, 2, 5, 6}};
  const uint32_t drawn[4] = {4, 0, 2, 5};
  ASSERT_EQ(in.vertices_out.size(), 16u);
  for (uint32_t i = 0; i < 4; i++)
    for (uint32_t k = 0; k < 4; k++) {
      const uint32_t vtx = faces[drawn[i]][k == 2 ? 3 : k == 3 ? 2 : k];
      EXPECT_EQ(in.vertices_out[4 * i + k].first, sg(in.h.read32(kLogoPoints + 8 * vtx))) << i << " " << k;
      EXPECT_EQ(in.vertices_out[4 * i + k].second, sg(in.h.read32(kLogoPoints + 8 * vtx + 4))) << i << " " << k;
    }
}

TEST(ShellIntroLogo, OutlineGrowsFadesToTheBackColourAndEndsAfterFortyOneFields) {
  struct Case {
    uint32_t rate_region, age, count;
    uint32_t k, scale;  // the blend's weight and the points' scale
    bool last;
  } cases[] = {
      {'A', 0, 3, 0, kOne, false},
      {'A', 20, 5, 128, 0x01600000u, false},
      {'A', 40, 8, 256, 0x01C00000u, true},  // exactly the back colour
      {0x45, 40, 4, 307, 0x01E66666u, true},  // at 50 Hz the blend overshoots
      {'A', 0, 0, 0, 0, false},              // none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "age " << c.age << ", count " << c.count);
    Intro in(static_cast<uint8_t>(c.rate_region));
    in.h.write32(kSpinMode, 1);
    in.h.write32(kFrameCount, 200);
    in.h.write32(kOutlineAge, c.age);
    in.h.write32(kOutlineCount, c.count);
    for (uint32_t i = 0; i < 8; i++) {
      in.h.write32(kOutlinePoints + 8 * i, static_cast<uint32_t>((static_cast<int32_t>(i) - 3) * 0x00400000));
      in.h.write32(kOutlinePoints + 8 * i + 4, static_cast<uint32_t>(0x00100000 * static_cast<int32_t>(i + 1)));
    }
    in.on_field = [](uint32_t, CPUState& cpu) {
      cpu.write_word(kColourLit, 0x00C08040u);
      cpu.write_word(kColourBack, 0x00102030u);
    };
    in.end_after = 1;
    const HwRun run = in.run();
    ASSERT_TRUE(run.completed) << run.missing;
    const std::vector<uint32_t> gp0 = gp0_words(run);
    if (c.count == 0) {
      for (uint32_t w : gp0) EXPECT_NE(w & 0xFF000000u, 0x48000000u);
      EXPECT_EQ(in.h.read32(kOutlineAge), 0u);
      continue;
    }
    EXPECT_EQ(in.h.read32(kOutlineAge), c.age + 1);
    EXPECT_EQ(in.h.read32(kOutlineCount), c.last ? 0u : c.count);
    const auto blend = calls_to(run, kShellColourBlend)[0];
    EXPECT_EQ(blend.stack[3], c.k);
    EXPECT_EQ(blend.a[1], 0x40u);  // lit red
    EXPECT_EQ(blend.stack[0], 0x30u);  // back red
    uint32_t colour = 0;
    for (uint32_t i = 0; i < 3; i++) {
      const uint32_t from = (0x00C08040u >> (8 * i)) & 0xFF, to = (0x00102030u >> (8 * i)) & 0xFF;
      colour |= (((from * (256 - c.k) + to * c.k) >> 8) & 0xFF) << (8 * i);
    }
    ASSERT_GE(gp0.size(), 2u);
    EXPECT_EQ(gp0[0], 0x48000000u | colour);
    if (c.k == 256) {
      EXPECT_EQ(colour, 0x00102030u);
    }
    EXPECT_EQ(gp0[1], 0x50005000u);  // the terminator after the vertices
    // The vertices: the scaled hull points, then the first again.
    ASSERT_GE(in.vertices_out.size(), c.count + 1);
    for (uint32_t i = 0; i <= c.count; i++) {
      const uint32_t j = i == c.count ? 0 : i;
      EXPECT_EQ(static_cast<uint32_t>(in.vertices_out[i].first), mul24(c.scale, in.h.read32(kOutlinePoints + 8 * j))) << i;
      EXPECT_EQ(static_cast<uint32_t>(in.vertices_out[i].second), mul24(c.scale, in.h.read32(kOutlinePoints + 8 * j + 4)))
          << i;
    }
  }
}

}  // namespace intro_logo_test
