// The boot shell's intro routine: the start-up jumps to it with the kernel's
// return address in ra, and it runs the whole boot intro before it returns 0
// to the kernel. It sets up video, sound and the drive, then loops once per
// video field: the finale counter, the animation channels, the frame counter
// and the outline trigger, the logo's matrix, projection and face depths, the
// disc state, the field wait and screen clear, the outline and the faces.
// The finale, armed when a disc is accepted, ends the intro four seconds in.
//
// One guest routine with a 208-byte frame: the channel step, the logo's
// blocks and the disc-state blocks lie partly out of line, after the loop,
// as the resume points the routine's rows name show; this body follows that
// order. s1 holds the face depths' address, s7 the pass number, fp the spin
// mode and then the stopped flag, s0 the PAL flag during the set-up and then
// sp + 32. The animation channel step keeps the record pointer in t1, the end
// in t4 and its constants in t3, t5, t6 and t7; as the colour blend may
// change every t register, the pointer and the progress wait in s2 and s3
// across it and the constants are set again.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each (est:); loads timed by their helpers, the multiplies and
// divisions by their helpers where their results are read.
#include "generated/bios/shell/shell_anim_channel.h"
#include "generated/bios/shell/shell_colour.h"
#include "generated/bios/shell/shell_image.h"
#include "generated/bios/shell/shell_matrix.h"
#include "generated/bios/shell/shell_point.h"
#include "generated/bios/shell/shell_vector.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_shell_intro_sequence)

namespace {
using shell_image::ram;
namespace ch = shell_anim_channel;

// The intro's globals.
constexpr uint32_t kDiscSeen = 0x80044DA4u, kCdStopped = 0x80044DA8u, kFinaleFrames = 0x80044DACu;
constexpr uint32_t kFinaleArmed = 0x80044DB0u, kAngleY = 0x80044DB4u, kAngleX = 0x80044DB8u;
constexpr uint32_t kSpinAccelZ = 0x80044DBCu, kSpinAccelY = 0x80044DC0u, kSpinAccelX = 0x80044DC4u;
constexpr uint32_t kColourDim = 0x80044DC8u, kColourLit = 0x80044DCCu, kColourBack = 0x80044DD0u;
constexpr uint32_t kRefreshRate = 0x80044DD8u, kSpinMode = 0x80044DDCu, kFrameCount = 0x80044DE0u;
constexpr uint32_t kOutlineAge = 0x80044DE4u, kOutlineCount = 0x80044DE8u, kFaceDepth = 0x80044DECu;
constexpr uint32_t kLogoPoints = 0x80044E04u, kOutlinePoints = 0x80044E44u;
constexpr uint32_t kLogoScale = 0x80043D1Cu, kAngleZ = 0x80043D20u;
constexpr uint32_t kSpinZ = 0x80043D24u, kSpinY = 0x80043D28u, kSpinX = 0x80043D2Cu;
// Image data: the model and the texts for kernel call A0 0x3F.
constexpr uint32_t kNormals = 0x80043624u, kFaces = 0x8004366Cu, kVertices = 0x800436CCu;
constexpr uint32_t kIntroText = 0x80043504u, kDiscText = 0x80043588u, kNoDiscWord = 0x8004352Cu;
constexpr uint32_t kRegionByte = 0xBFC7FF52u;  // 'E' selects 50 fields a second
constexpr uint32_t kExp2Port = 0x1F802084u;
constexpr uint32_t kGp0 = 0x1F801810u, kGp1 = 0x1F801814u, kGpuStat = 0x1F801814u;
constexpr uint32_t kReady = 0x04000000u;
constexpr uint32_t kBase = 0x80040000u;

constexpr uint32_t kOne = shell_matrix::kOne;
constexpr uint32_t kFaceCount = 6, kVertexCount = 8, kOutlineFields = 40;

// The frame: the colour blend's stack arguments, the scratch area, the logo
// matrix and the kept words.
constexpr uint32_t kArg5 = 16, kScratch = 32, kMatrix = 96, kVertexPtr = 136, kDimPtr = 140, kPointsEnd = 144;
constexpr uint32_t kBase148 = 148, kBase152 = 152, kFacesPtr = 156, kCritical = 160, kOutPtr = 164;
constexpr hw::Frame kFrame{208, {{ra, 204}, {fp, 200}, {s7, 196}, {s6, 192}, {s5, 188}, {s4, 184}, {s3, 180},
                                 {s2, 176}, {s1, 172}, {s0, 168}}};

constexpr int32_t sgn(uint32_t v) { return static_cast<int32_t>(v); }

// The product of two 8.24 values, bits 24-55 of the 64-bit product.
inline uint32_t reduced(CPUState* ctx, uint32_t a, uint32_t b) {
  hw_mult(ctx, a, b);
  const uint32_t lo = hw_mflo(ctx);
  const uint32_t hi = hw_mfhi(ctx);
  hw_cycles(ctx, 3);  // est: the two shifts and their sum
  return (lo >> 24) + (hi << 8);
}

// The colour blend's arguments: a0 = the frame's colour bytes, a1-a3 the
// first colour's bytes, the second colour's bytes and the weight on the stack.
inline void blend_arguments(CPUState* ctx, uint32_t from, uint32_t to, uint32_t k) {
  uint32_t* const r = ctx->gpr;
  r[a1] = hw_lbu(ctx, from + shell_colour::kRed, a1);
  r[a2] = hw_lbu(ctx, from + shell_colour::kGreen, a2);
  r[a3] = hw_lbu(ctx, from + shell_colour::kBlue, a3);
  hw_sw(ctx, r[sp] + kArg5, hw_lbu(ctx, to + shell_colour::kRed, v0));
  hw_sw(ctx, r[sp] + kArg5 + 4u, hw_lbu(ctx, to + shell_colour::kGreen, v0));
  hw_sw(ctx, r[sp] + kArg5 + 8u, hw_lbu(ctx, to + shell_colour::kBlue, v0));
  hw_sw(ctx, r[sp] + kArg5 + 12u, k);
  r[a0] = r[sp] + kMatrix;
  hw_cycles(ctx, 6);  // est: four stores, the destination, the call's slot
}

// Waits (no time limit) for GPUSTAT's ready bit, one pass.
inline uint32_t gpu_ready(CPUState* ctx) {
  const uint32_t v = hw_lw(ctx, kGpuStat, ctx->gpr[v0]);
  hw_cycles(ctx, 4);  // est: the bit's half, the and, the branch and its slot
  return v & kReady;
}

// The GP0 colour word from the blended bytes at sp+96.
inline uint32_t blended_colour(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[v0] = hw_lbu(ctx, r[sp] + kMatrix + 2u, v0);
  r[v1] = hw_lbu(ctx, r[sp] + kMatrix + 1u, v1);
  r[a0] = hw_lbu(ctx, r[sp] + kMatrix, a0);
  hw_cycles(ctx, 4);  // est: two shifts, two ors
  return r[v0] << 16 | r[v1] << 8 | r[a0];
}

// The point of a call by its return address, of the n-th SYSCALL.
template <size_t N>
constexpr int call_returning(const std::array<HwPoint, N>& pts, uint32_t ret) {
  for (size_t k = 0; k < N; k++)
    if (pts[k].kind == HW_POINT_CALL && pts[k].addr == ret) return static_cast<int>(k);
  return -1;
}
template <size_t N>
constexpr int syscall_point(const std::array<HwPoint, N>& pts, int n) {
  for (size_t k = 0; k < N; k++)
    if (pts[k].kind == HW_POINT_SYSCALL && n-- == 0) return static_cast<int>(k);
  return -1;
}
}  // namespace

#define INTRO_CALL(ret, target) HW_CALL(call_returning(hw_points, ram(ret)), target)

// An unsigned division whose divisor is tested first: BREAK 7 at `brk` for a
// divisor of 0, the quotient and remainder read from `cont` on.
#define SHELL_DIVU(brk, cont, n, d)                                             \
  hw_divu(ctx, (n), (d));                                                      \
  hw_cycles(ctx, 3); /* est: the divide, the divisor's test and its slot */    \
  if ((d) != 0) HW_GOTO_AT(ram(cont));                                         \
  HW_LABEL_AT(ram(brk));                                                       \
  psx_break(ctx, 7, ram(brk));                                                 \
  HW_LABEL_AT(ram(cont));

#define L(x) hw_label(ram(x))
#define C(target, ret) hw_call(target).returns_to(ram(ret))

HW_BIOS_SHELL(1FC0A564, kShellByteFill, HW_NO_RESULT,
              // set-up
              C(kShellA0Call3F, 0x009C).with_args(1), hw_syscall_site(), L(0x00C8), L(0x00CC),
              C(kShellBuildCosTable, 0x00D8).with_args(0), L(0x00E8), L(0x00EC), C(kShellAnimPreset, 0x012C).with_args(1),
              C(kShellDisplaySetup, 0x0134).with_args(1), C(kShellMusicStart, 0x013C).with_args(0),
              C(kShellCdInit, 0x0144).with_args(0),
              // the loop: finale counter, channels, frame counter, outline trigger
              L(0x0168), L(0x0180), L(0x0190), L(0x01A8), C(kShellAnimPreset, 0x01B0).with_args(1), L(0x01CC),
              L(0x01D0), L(0x01D4), L(0x01E8), L(0x01F8), L(0x020C), L(0x0210), L(0x0220), L(0x0228), L(0x0260),
              L(0x0278), L(0x027C), L(0x0280), L(0x028C), L(0x02A4), L(0x02AC), L(0x02C4), L(0x02C8), L(0x02D8),
              C(kShellConvexHull, 0x02EC).with_args(2), C(kShellSection2Repeat, 0x02F8).with_args(0), L(0x02F8),
              // the opening's matrix, the projection, the opening's depths
              L(0x0300), L(0x0310), L(0x0314), L(0x0358), L(0x035C), C(kShellRotationMatrix, 0x0380).with_args(3),
              C(kShellMatrixScale, 0x038C).with_args(2), L(0x03B0), C(kShellMatrixVector, 0x03C4).with_args(3),
              L(0x03D0), L(0x03E4), L(0x0408), L(0x0410),
              // disc state, field wait, screen clear
              L(0x0434), C(kShellCdPoll, 0x0440).with_args(1), C(kShellCdFinished, 0x0448).with_args(0),
              C(kShellCdFound, 0x0450).with_args(0), L(0x0458), L(0x0468), C(kShellSection4, 0x0474).with_args(0),
              C(kShellAnimPreset, 0x047C).with_args(1), L(0x048C), L(0x0490), C(kShellFieldWait, 0x049C).with_args(2),
              C(kShellScreenClear, 0x04A8).with_args(2),
              // the outline
              L(0x04BC), L(0x04EC), L(0x04F0), C(kShellColourBlend, 0x0534), L(0x0554), L(0x0568), L(0x0584),
              L(0x0588), L(0x05C0), L(0x05CC), C(kShellVertexOutput, 0x05D4).with_args(1), L(0x05EC),
              // the faces
              L(0x05F0), L(0x05F4), L(0x0600), L(0x0610), L(0x0620), L(0x062C), L(0x0634), L(0x0640), L(0x064C),
              L(0x0654), C(kShellColourBlend, 0x06AC), L(0x06C4), L(0x06D8), C(kShellVertexOutput, 0x06FC).with_args(1),
              C(kShellVertexOutput, 0x0710).with_args(1), C(kShellVertexOutput, 0x0724).with_args(1),
              C(kShellVertexOutput, 0x0738).with_args(1), L(0x0740),
              // the finale's later steps and the exit
              L(0x0748), C(kShellSection3, 0x0750).with_args(0), L(0x0754), C(kShellAnimPreset, 0x075C).with_args(1),
              L(0x0764), L(0x0770), L(0x0778), L(0x0780), C(kShellMusicStop, 0x0788).with_args(0), hw_syscall_site(),
              L(0x0798), L(0x079C),
              // the channels' colour and precise kinds
              L(0x07D0), L(0x07D8), C(kShellColourBlend, 0x0818), L(0x0820),
              // the spinning matrix, the spin, the perspective, the depths
              L(0x0874), C(kShellRotationMatrix, 0x088C).with_args(3), C(kShellRotationMatrix, 0x08A8).with_args(3),
              C(kShellMatrixProduct, 0x08BC).with_args(3), C(kShellRotationMatrix, 0x08D0).with_args(3),
              C(kShellMatrixProduct, 0x08E0).with_args(3), C(kShellMatrixScale, 0x08F0).with_args(2), L(0x096C),
              L(0x0978), L(0x0980), L(0x0988), L(0x0994), L(0x09A0), L(0x09A8), L(0x09B0), L(0x09BC), L(0x09C8),
              L(0x09D0), L(0x09D8), L(0x09E0), L(0x09E8), L(0x09F0), L(0x09F4), L(0x09FC), L(0x0A04), L(0x0A0C),
              L(0x0A10), L(0x0A18), L(0x0A20), L(0x0A28), L(0x0A30), L(0x0A3C), L(0x0A48), L(0x0A54), L(0x0A60),
              L(0x0A6C), L(0x0A78), C(kShellFixedDivide, 0x0A90).with_args(2), L(0x0AD8), L(0x0AE8),
              C(kShellVectorDepth, 0x0AFC).with_args(2), L(0x0B14),
              // the disc state's other steps, the outline's points, the face sort, the acceptance
              L(0x0B1C), L(0x0B24), L(0x0B28), L(0x0B38), C(kShellSection2, 0x0B40).with_args(0),
              C(kShellAnimPreset, 0x0B48).with_args(1), L(0x0B50), C(kShellVertexOutput, 0x0B9C).with_args(1),
              L(0x0BA4), L(0x0BD4), L(0x0BDC), L(0x0BE4), L(0x0BF0), L(0x0BF8), L(0x0C08), L(0x0C10), L(0x0C24),
              C(kShellCdState15, 0x0C30).with_args(0), L(0x0C38), C(kShellA0Call3F, 0x0C44).with_args(2), L(0x0C50),
              L(0x0C58))
HW_BODY(VedoDAZU_func_1FC0A564) {
  HW_BEGIN(VedoDAZU_func_1FC0A564);
  // ---- set-up --------------------------------------------------------------
  r[a0] = kIntroText;
  hw_frame_open(ctx, kFrame);
  hw_cycles(ctx, 3);  // est: the text's halves, the call
  INTRO_CALL(0x009C, kShellA0Call3F);
  r[a0] = 1u;
  hw_cycles(ctx, 1);  // est: the argument
  HW_SYSCALL(syscall_point(hw_points, 0), 0);  // interrupts off; v0 = 1 when they were on
  hw_sw(ctx, r[sp] + kCritical, r[v0]);
  r[v1] = hw_lb(ctx, kRegionByte, v1);
  r[v0] = 0x45u;
  r[s0] = 0;
  hw_cycles(ctx, 6);  // est: the store, the ROM's half, the letter, the branch, the flag in its slot
  if (r[v1] != r[v0]) HW_GOTO_AT(ram(0x00C8));
  r[v0] = 50u;
  r[s0] = 1u;
  hw_cycles(ctx, 3);  // est: the rate, the jump and the flag in its slot
  HW_GOTO_AT(ram(0x00CC));
  HW_LABEL_AT(ram(0x00C8));
  r[v0] = 60u;
  hw_cycles(ctx, 1);  // est: the rate
  HW_LABEL_AT(ram(0x00CC));
  hw_sw(ctx, kRefreshRate, r[v0]);  // in the call's delay slot
  hw_cycles(ctx, 3);  // est: the base, the call and its slot
  INTRO_CALL(0x00D8, kShellBuildCosTable);
  r[v1] = hw_lw(ctx, kRefreshRate, v1);
  r[v0] = 0x04000000u;
  hw_cycles(ctx, 2);  // est: the base, the dividend
  SHELL_DIVU(0x00E8, 0x00EC, r[v0], r[v1])
  r[v0] = hw_mflo(ctx);
  hw_sw(ctx, kShellFrameStep, r[v0]);
  hw_sh(ctx, kColourDim + shell_colour::kRed, 0);  // red and green
  hw_sb(ctx, kColourDim + shell_colour::kBlue, 0);  // byte +3 stays
  r[v0] = kColourDim;
  hw_sw(ctx, r[sp] + kDimPtr, r[v0]);
  r[v1] = hw_lw(ctx, kColourDim, v1);
  hw_sw(ctx, kColourLit, r[v1]);
  hw_sw(ctx, kColourBack, r[v1]);  // in the call's delay slot
  r[a0] = 0;
  hw_cycles(ctx, 10);  // est: the bases, six stores, the preset, the call
  INTRO_CALL(0x012C, kShellAnimPreset);
  r[a0] = r[s0];
  hw_cycles(ctx, 2);  // est: the call, the flag in its slot
  INTRO_CALL(0x0134, kShellDisplaySetup);
  hw_cycles(ctx, 2);  // est: the call and its slot
  INTRO_CALL(0x013C, kShellMusicStart);
  hw_cycles(ctx, 2);  // est: the call and its slot
  INTRO_CALL(0x0144, kShellCdInit);
  r[v0] = 0x03000000u;
  hw_sw(ctx, kGp1, r[v0]);  // the display on
  r[v0] = kBase;
  hw_sw(ctx, r[sp] + kBase152, r[v0]);
  r[s1] = kFaceDepth;
  r[v0] = kFaces;
  hw_sw(ctx, r[sp] + kFacesPtr, r[v0]);
  hw_cycles(ctx, 9);  // est: the command's half, the port's half, the store, the bases, the two stores

  // ---- the field loop: the finale counter -------------------------------------
  HW_LABEL_AT(ram(0x0168));
  r[v1] = kBase;
  hw_sw(ctx, r[sp] + kBase148, r[v1]);
  r[v0] = hw_lw(ctx, kFinaleArmed, v0);
  hw_cycles(ctx, 4);  // est: the base, the store, the branch and its slot
  if (r[v0] == 0) HW_GOTO_AT(ram(0x01CC));
  HW_LABEL_AT(ram(0x0180));
  r[v0] = hw_lw(ctx, kSpinMode, v0);
  hw_cycles(ctx, 3);  // est: one no-op, the branch and its slot
  if (r[v0] == 0) HW_GOTO_AT(ram(0x01CC));
  HW_LABEL_AT(ram(0x0190));
  r[v1] = hw_lw(ctx, kFinaleFrames, v1);  // old
  r[v0] = r[v1] + 1u;
  hw_sw(ctx, kFinaleFrames, r[v0]);
  hw_cycles(ctx, 5);  // est: one no-op, the increment, the store, the branch and its slot
  if (r[v1] != 0) HW_GOTO_AT(ram(0x0764));
  HW_LABEL_AT(ram(0x01A8));  // finale pass 0: preset 1, the spin accelerates
  r[a0] = 1u;
  hw_cycles(ctx, 2);  // est: the call, the preset in its slot
  INTRO_CALL(0x01B0, kShellAnimPreset);
  r[v0] = 2503u;
  hw_sw(ctx, kSpinAccelZ, r[v0]);
  hw_sw(ctx, kSpinAccelY, r[v0]);
  hw_sw(ctx, kSpinAccelX, r[v0]);
  hw_cycles(ctx, 5);  // est: the value, the base, three stores
  HW_LABEL_AT(ram(0x01CC));

  // ---- the animation channels ---------------------------------------------------
  HW_LABEL_AT(ram(0x01D0));
  r[t3] = ch::kOne;
  r[t5] = ch::kPrecise;
  r[t6] = ch::kOne + 1u;
  r[t7] = ch::kColour;
  hw_cycles(ctx, 5);  // est: the four constants, one in two halves
  HW_LABEL_AT(ram(0x01D4));
  r[t1] = kShellAnimChannels;
  r[t4] = ch::kEnd;
  hw_cycles(ctx, 4);  // est: the two pointers' halves
  HW_LABEL_AT(ram(0x01E8));  // one record a pass
  r[v0] = hw_lw(ctx, r[t1] + ch::kStep, v0);
  hw_cycles(ctx, 3);  // est: one no-op, the branch and its slot
  if (r[v0] == 0) HW_GOTO_AT(ram(0x0280));  // idle
  HW_LABEL_AT(ram(0x01F8));
  r[t0] = hw_lw(ctx, r[t1] + ch::kProgress, t0);
  r[v0] = sgn(r[t0]) < sgn(r[t3]) ? 1u : 0u;
  hw_cycles(ctx, 4);  // est: one no-op, the compare, the branch and its slot
  if (r[v0] != 0) HW_GOTO_AT(ram(0x0210));
  HW_LABEL_AT(ram(0x020C));  // at 1.0: its last application
  hw_sw(ctx, r[t1] + ch::kStep, 0);
  hw_cycles(ctx, 1);  // est: the store
  HW_LABEL_AT(ram(0x0210));
  r[v1] = hw_lw(ctx, r[t1] + ch::kKind, v1);
  hw_cycles(ctx, 3);  // est: one no-op, the branch and its slot
  if (r[v1] == r[t5]) HW_GOTO_AT(ram(0x0820));
  HW_LABEL_AT(ram(0x0220));
  r[v0] = r[v1] < r[t5] ? 1u : 0u;
  hw_cycles(ctx, 3);  // est: the compare, the branch and its slot
  if (r[v0] == 0) HW_GOTO_AT(ram(0x07D0));
  HW_LABEL_AT(ram(0x0228));  // kinds 0 and 1: the coarse blend of a word
  r[a0] = static_cast<uint32_t>(sgn(r[t0]) >> 16);  // k
  r[a1] = hw_lw(ctx, r[t1] + ch::kStart, a1);
  r[a2] = hw_lw(ctx, r[t1] + ch::kTarget, a2);
  hw_mult(ctx, 256u - r[a0], r[a1]);
  r[a1] = hw_mflo(ctx);
  hw_mult(ctx, r[a0], r[a2]);
  r[a2] = hw_mflo(ctx);
  r[v0] = (r[a1] + r[a2]) >> 8;
  r[a3] = hw_lw(ctx, r[t1] + ch::kVariable, a3);
  hw_sw(ctx, r[a3], r[v0]);
  hw_cycles(ctx, 6);  // est: the shift, the difference, the sum, the shift, one no-op, the store
  HW_LABEL_AT(ram(0x0260));  // the progress advances by the step as it now stands
  r[v0] = hw_lw(ctx, r[t1] + ch::kStep, v0);
  r[t0] += r[v0];
  r[v0] = sgn(r[t0]) < sgn(r[t6]) ? 1u : 0u;
  hw_cycles(ctx, 5);  // est: one no-op, the sum, the compare, the branch and its slot
  if (r[v0] != 0) HW_GOTO_AT(ram(0x027C));
  HW_LABEL_AT(ram(0x0278));
  r[t0] = r[t3];
  hw_cycles(ctx, 1);  // est: the clamp
  HW_LABEL_AT(ram(0x027C));
  hw_sw(ctx, r[t1] + ch::kProgress, r[t0]);
  hw_cycles(ctx, 1);  // est: the store
  HW_LABEL_AT(ram(0x0280));
  r[t1] += ch::kSize;
  hw_cycles(ctx, 3);  // est: the step, the branch and its slot
  if (r[t1] != r[t4]) HW_GOTO_AT(ram(0x01E8));

  // ---- the frame counter and the outline trigger ---------------------------------
  HW_LABEL_AT(ram(0x028C));
  r[s7] = hw_lw(ctx, kFrameCount, s7);
  r[v0] = r[s7] + 1u;
  hw_sw(ctx, kFrameCount, r[v0]);
  r[v1] = hw_lw(ctx, kRefreshRate, v1);
  hw_cycles(ctx, 5);  // est: the base, the increment, the store, the branch and its slot
  if (r[s7] != r[v1]) HW_GOTO_AT(ram(0x02AC));
  HW_LABEL_AT(ram(0x02A4));  // one second in: the spin begins
  r[v0] = 1u;
  hw_sw(ctx, kSpinMode, r[v0]);
  hw_cycles(ctx, 2);  // est: the value, the store
  HW_LABEL_AT(ram(0x02AC));
  r[fp] = hw_lw(ctx, kSpinMode, fp);
  r[v1] = hw_lw(ctx, kRefreshRate, v1);
  r[a0] = r[s7] + 4u * r[v1];
  r[a1] = 5u * r[v1];
  hw_cycles(ctx, 5);  // est: the two multiples in shifts and adds, the sum
  SHELL_DIVU(0x02C4, 0x02C8, r[a0], r[a1])
  r[v0] = hw_mfhi(ctx);
  r[v1] = 1u;
  hw_cycles(ctx, 3);  // est: the constant, the branch and its slot
  if (r[v0] != r[v1]) HW_GOTO_AT(ram(0x02F8));
  HW_LABEL_AT(ram(0x02D8));  // every five seconds: the hull of the points of the pass before
  hw_sw(ctx, kOutlineAge, 0);
  r[a0] = kLogoPoints;
  r[a1] = kVertexCount;
  hw_cycles(ctx, 5);  // est: the store, the points' halves, the count, the call
  INTRO_CALL(0x02EC, kShellConvexHull);
  hw_sw(ctx, kOutlineCount, r[v0]);
  hw_cycles(ctx, 3);  // est: the base, the call, the store in its slot
  INTRO_CALL(0x02F8, kShellSection2Repeat);
  HW_LABEL_AT(ram(0x02F8));

  // ---- the logo: the opening's matrix ------------------------------------------
  r[s0] = r[sp] + kScratch;
  hw_cycles(ctx, 3);  // est: the scratch's address, the branch and its slot
  if (r[fp] != 0) HW_GOTO_AT(ram(0x0874));
  HW_LABEL_AT(ram(0x0300));  // t = pass / R: the face turns and shrinks to its size
  r[v1] = hw_lw(ctx, kRefreshRate, v1);
  r[a0] = r[s7] << 24;
  hw_cycles(ctx, 2);  // est: the base, the shift
  SHELL_DIVU(0x0310, 0x0314, r[a0], r[v1])
  r[s2] = hw_mflo(ctx);
  r[s2] += reduced(ctx, kOne - r[s2], 0x01947AE1u);  // the scale
  r[a0] = r[s7] << 8;
  hw_cycles(ctx, 4);  // est: the difference, the constant's halves, the shift
  SHELL_DIVU(0x0358, 0x035C, r[a0], r[v1])
  r[a1] = 2048u - ((3u * hw_mflo(ctx)) & 0x00FFFFFFu);
  r[a0] = r[sp] + kMatrix;
  r[a2] = 2u;
  hw_cycles(ctx, 8);  // est: the triple in a shift and an add, the mask's halves, the difference, the matrix, the axis, the call
  INTRO_CALL(0x0380, kShellRotationMatrix);
  r[a0] = r[sp] + kMatrix;
  r[a1] = r[s2];
  hw_cycles(ctx, 2);  // est: the call, the matrix in its slot
  INTRO_CALL(0x038C, kShellMatrixScale);
  // ---- the projection ------------------------------------------------------------
  r[v0] = kVertices;
  hw_sw(ctx, r[sp] + kVertexPtr, r[v0]);
  r[v0] = kLogoPoints;
  hw_sw(ctx, r[sp] + kOutPtr, r[v0]);
  r[v0] = kLogoPoints + shell_point::kSize * kVertexCount;
  hw_sw(ctx, r[sp] + kPointsEnd, r[v0]);
  hw_cycles(ctx, 9);  // est: three addresses' halves, three stores
  HW_LABEL_AT(ram(0x03B0));  // w = M x vertex i
  r[a0] = r[sp] + kMatrix;
  r[a1] = hw_lw(ctx, r[sp] + kVertexPtr, a1);
  r[a2] = r[s0];
  hw_cycles(ctx, 3);  // est: the matrix, the call, the result in its slot
  INTRO_CALL(0x03C4, kShellMatrixVector);
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[fp] != 0) HW_GOTO_AT(ram(0x0A78));
  HW_LABEL_AT(ram(0x03D0));  // flat: the point is (w.x, w.y)
  r[v1] = hw_lw(ctx, r[sp] + kOutPtr, v1);
  r[v0] = hw_lw(ctx, r[s0] + shell_vector::kX, v0);
  hw_sw(ctx, r[v1] + shell_point::kX, r[v0]);
  r[v0] = hw_lw(ctx, r[s0] + shell_vector::kY, v0);
  hw_sw(ctx, r[v1] + shell_point::kY, r[v0]);
  hw_cycles(ctx, 2);  // est: the two stores
  HW_LABEL_AT(ram(0x03E4));  // the next vertex
  r[v0] = hw_lw(ctx, r[sp] + kVertexPtr, v0);
  hw_sw(ctx, r[sp] + kVertexPtr, r[v0] + shell_vector::kSize);
  r[v1] = hw_lw(ctx, r[sp] + kOutPtr, v1);
  r[v1] += shell_point::kSize;
  hw_sw(ctx, r[sp] + kOutPtr, r[v1]);
  r[v0] = hw_lw(ctx, r[sp] + kPointsEnd, v0);
  hw_cycles(ctx, 6);  // est: two sums, two stores, the branch and its slot
  if (r[v1] != r[v0]) HW_GOTO_AT(ram(0x03B0));
  HW_LABEL_AT(ram(0x0408));
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[fp] != 0) HW_GOTO_AT(ram(0x0AD8));
  HW_LABEL_AT(ram(0x0410));  // flat: only face 0 faces the viewer
  r[v0] = kOne;
  hw_sw(ctx, r[s1], r[v0]);
  r[v0] = static_cast<uint32_t>(-sgn(kOne));
  for (uint32_t i = 1; i < kFaceCount; i++) hw_sw(ctx, r[s1] + 4u * i, r[v0]);
  hw_cycles(ctx, 8);  // est: the two values, six stores

  // ---- the disc state -------------------------------------------------------------
  HW_LABEL_AT(ram(0x0434));
  r[a0] = hw_lw(ctx, kRefreshRate, a0);
  hw_cycles(ctx, 2);  // est: the base, the call
  INTRO_CALL(0x0440, kShellCdPoll);
  hw_cycles(ctx, 2);  // est: the call and its slot
  INTRO_CALL(0x0448, kShellCdFinished);
  r[fp] = r[v0];  // stopped
  hw_cycles(ctx, 2);  // est: the call, the copy in its slot
  INTRO_CALL(0x0450, kShellCdFound);
  r[s2] = r[v0];  // accepted
  hw_cycles(ctx, 3);  // est: the copy, the branch and its slot
  if (r[fp] == 0) HW_GOTO_AT(ram(0x0B1C));
  HW_LABEL_AT(ram(0x0458));
  r[v0] = hw_lw(ctx, kCdStopped, v0);
  hw_cycles(ctx, 3);  // est: one no-op, the branch and its slot
  if (r[v0] != 0) HW_GOTO_AT(ram(0x048C));
  HW_LABEL_AT(ram(0x0468));  // it has just stopped or given up
  r[v0] = 1u;
  hw_sw(ctx, kCdStopped, r[v0]);  // in the call's delay slot
  hw_cycles(ctx, 3);  // est: the value, the call and its slot
  INTRO_CALL(0x0474, kShellSection4);
  r[a0] = 2u;
  hw_cycles(ctx, 2);  // est: the call, the preset in its slot
  INTRO_CALL(0x047C, kShellAnimPreset);
  r[v0] = kNoDiscWord;
  hw_sw(ctx, kExp2Port, r[v0]);
  hw_cycles(ctx, 6);  // est: the word's halves, the port's half, the store, the jump and its slot
  HW_GOTO_AT(ram(0x0490));
  HW_LABEL_AT(ram(0x048C));  // already stopped: an accepted disc still counts
  hw_cycles(ctx, 1);  // est: the branch
  if (r[s2] != 0) HW_GOTO_AT(ram(0x0C08));
  HW_LABEL_AT(ram(0x0490));  // the field wait and the screen clear
  r[a0] = 1u;
  r[a1] = kShellIdle;
  hw_cycles(ctx, 4);  // est: the mode, the routine's halves, the call
  INTRO_CALL(0x049C, kShellFieldWait);
  r[a0] = 0;
  r[a1] = hw_lw(ctx, kColourBack, a1);
  hw_cycles(ctx, 3);  // est: the base, the call, the mode in its slot
  INTRO_CALL(0x04A8, kShellScreenClear);
  r[v0] = hw_lw(ctx, kOutlineCount, v0);
  hw_cycles(ctx, 3);  // est: the base, the branch and its slot
  if (r[v0] == 0) HW_GOTO_AT(ram(0x05F0));

  // ---- the outline: grows by 3/4 and fades to the back colour over 41 fields ------
  HW_LABEL_AT(ram(0x04BC));
  r[s3] = hw_lw(ctx, kOutlineAge, s3);  // a
  r[v0] = r[s3] + 1u;
  hw_sw(ctx, kOutlineAge, r[v0]);
  r[v1] = hw_lw(ctx, kRefreshRate, v1);
  r[a0] = 768u * r[s3];
  r[a1] = r[v1] << 1;
  hw_cycles(ctx, 6);  // est: the increment, the store, the multiple in shifts and adds, the doubling
  SHELL_DIVU(0x04EC, 0x04F0, r[a0], r[a1])
  blend_arguments(ctx, kColourLit, kColourBack, hw_mflo(ctx));
  INTRO_CALL(0x0534, kShellColourBlend);
  hw_cycles(ctx, 1);  // est: the port's base
  HW_LABEL_AT(ram(0x0554));
  r[v0] = gpu_ready(ctx);
  if (r[v0] == 0) HW_GOTO_AT(ram(0x0554));
  HW_LABEL_AT(ram(0x0568));
  hw_sw(ctx, kGp0, 0x48000000u | blended_colour(ctx));
  r[v1] = hw_lw(ctx, kRefreshRate, v1);
  r[a0] = (3u * r[s3]) << 24;
  r[a1] = r[v1] << 1;
  hw_cycles(ctx, 6);  // est: the or, the store, the triple, the shift, the doubling
  SHELL_DIVU(0x0584, 0x0588, r[a0], r[a1])
  r[v0] = hw_mflo(ctx);  // u
  r[s2] = kOne - r[v0] + reduced(ctx, r[v0], 0x01C00000u);  // s = 1 + 0.75 u
  r[s4] = 0;  // i
  r[s5] = hw_lw(ctx, kOutlineCount, s5);
  hw_cycles(ctx, 6);  // est: the difference, the sum, the counter, the base, the jump and its slot
  HW_GOTO_AT(ram(0x0B50));
  HW_LABEL_AT(ram(0x05C0));  // closed with its first point again
  r[a0] = r[s0];
  hw_cycles(ctx, 3);  // est: the point, the jump and its slot
  HW_LABEL_AT(ram(0x05CC));
  hw_cycles(ctx, 2);  // est: the call and its slot
  INTRO_CALL(0x05D4, kShellVertexOutput);
  r[v0] = 0x50005000u;
  hw_sw(ctx, kGp0, r[v0]);
  r[v0] = r[s3] < kOutlineFields ? 1u : 0u;
  hw_cycles(ctx, 6);  // est: the word's halves, the port's half, the store, the compare, the branch
  if (r[v0] != 0) HW_GOTO_AT(ram(0x05F0));
  HW_LABEL_AT(ram(0x05EC));  // its last field
  hw_sw(ctx, kOutlineCount, 0);
  hw_cycles(ctx, 1);  // est: the store

  // ---- the faces: those facing the viewer, nearest last -------------------------
  HW_LABEL_AT(ram(0x05F0));
  r[s2] = 0;  // i
  r[s3] = 0;  // the list's length
  hw_cycles(ctx, 2);  // est: the two counts
  HW_LABEL_AT(ram(0x05F4));
  r[v0] = hw_lw(ctx, r[s1] + 4u * r[s2], v0);
  hw_cycles(ctx, 4);  // est: the shift, the sum, the branch and its slot
  if (sgn(r[v0]) <= 0) HW_GOTO_AT(ram(0x0610));
  HW_LABEL_AT(ram(0x0600));
  hw_sw(ctx, r[s0] + 4u * r[s3], r[s2]);
  r[s3] += 1u;
  hw_cycles(ctx, 4);  // est: the shift, the sum, the store, the count
  HW_LABEL_AT(ram(0x0610));
  r[s2] += 1u;
  r[v0] = r[s2] < kFaceCount ? 1u : 0u;
  hw_cycles(ctx, 4);  // est: the step, the compare, the branch and its slot
  if (r[v0] != 0) HW_GOTO_AT(ram(0x05F4));
  HW_LABEL_AT(ram(0x0620));  // the bubble sort: q passes (s4), j the pair (s5)
  r[s4] = 0;
  hw_cycles(ctx, 4);  // est: the pass, the compare, the branch and its slot
  if (sgn(r[s3]) < 2) HW_GOTO_AT(ram(0x064C));
  HW_LABEL_AT(ram(0x062C));
  r[s5] = 0;
  hw_cycles(ctx, 1);  // est: the pair
  HW_LABEL_AT(ram(0x0634));
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_GOTO_AT(ram(0x0BD4));
  HW_LABEL_AT(ram(0x0640));
  r[s4] += 1u;
  hw_cycles(ctx, 4);  // est: the step, the bound, the compare, the branch
  if (sgn(r[s4]) < sgn(r[s3] - 1u)) HW_GOTO_AT(ram(0x062C));
  HW_LABEL_AT(ram(0x064C));
  r[s4] = r[s0];  // the list
  r[s5] = r[s3];  // faces left
  hw_cycles(ctx, 3);  // est: the two copies, the branch
  if (r[s5] == 0) HW_GOTO_AT(ram(0x0740));
  HW_LABEL_AT(ram(0x0654));  // one face: its colour by its depth, then its corners c0, c1, c3, c2
  r[v0] = hw_lw(ctx, r[s4], v0);
  r[s6] = hw_lw(ctx, r[sp] + kFacesPtr, s6);
  r[s6] += r[v0] << 4;
  r[v1] = hw_lw(ctx, r[s1] + 4u * r[v0], v1);
  r[a0] = hw_lw(ctx, r[sp] + kDimPtr, a0);
  hw_cycles(ctx, 5);  // est: the shift, the sum, the shift, the sum, the weight's shift
  blend_arguments(ctx, r[a0], r[a0] + (kColourLit - kColourDim), static_cast<uint32_t>(sgn(r[v1]) >> 16));
  INTRO_CALL(0x06AC, kShellColourBlend);
  hw_cycles(ctx, 1);  // est: the port's base
  HW_LABEL_AT(ram(0x06C4));
  r[v0] = gpu_ready(ctx);
  if (r[v0] == 0) HW_GOTO_AT(ram(0x06C4));
  HW_LABEL_AT(ram(0x06D8));
  hw_sw(ctx, kGp0, 0x28000000u | blended_colour(ctx));
  r[a0] = kLogoPoints + (hw_lw(ctx, r[s6], a0) << 3);
  hw_cycles(ctx, 6);  // est: the command's half, the or, the store, the shift, the sum, the call
  INTRO_CALL(0x06FC, kShellVertexOutput);
  r[a0] = kLogoPoints + (hw_lw(ctx, r[s6] + 4u, a0) << 3);
  hw_cycles(ctx, 4);  // est: the base, the shift, the sum, the call
  INTRO_CALL(0x0710, kShellVertexOutput);
  r[a0] = kLogoPoints + (hw_lw(ctx, r[s6] + 12u, a0) << 3);
  hw_cycles(ctx, 4);  // est: the base, the shift, the sum, the call
  INTRO_CALL(0x0724, kShellVertexOutput);
  r[a0] = kLogoPoints + (hw_lw(ctx, r[s6] + 8u, a0) << 3);
  hw_cycles(ctx, 4);  // est: the base, the shift, the sum, the call
  INTRO_CALL(0x0738, kShellVertexOutput);
  r[s4] += 4u;
  r[s5] -= 1u;
  hw_cycles(ctx, 4);  // est: the two steps, the branch and its slot
  if (r[s5] != 0) HW_GOTO_AT(ram(0x0654));
  HW_LABEL_AT(ram(0x0740));  // the pass is over
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_GOTO_AT(ram(0x0168));

  // ---- the finale's later passes --------------------------------------------------
  HW_LABEL_AT(ram(0x0748));  // one second in: section 3, preset 3
  hw_cycles(ctx, 2);  // est: the call and its slot
  INTRO_CALL(0x0750, kShellSection3);
  r[a0] = 3u;
  hw_cycles(ctx, 1);  // est: the preset
  HW_LABEL_AT(ram(0x0754));
  hw_cycles(ctx, 2);  // est: the call and its slot
  INTRO_CALL(0x075C, kShellAnimPreset);
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_GOTO_AT(ram(0x01CC));
  HW_LABEL_AT(ram(0x0764));  // R, 2R and 4R fields into the finale; 3R has no action
  r[v0] = hw_lw(ctx, kRefreshRate, v0);
  hw_cycles(ctx, 3);  // est: the base, the branch and its slot
  if (r[v1] == r[v0]) HW_GOTO_AT(ram(0x0748));
  HW_LABEL_AT(ram(0x0770));
  r[a0] = 4u;
  hw_cycles(ctx, 3);  // est: the doubling, the branch, the preset in its slot
  if (r[v1] == r[v0] << 1) HW_GOTO_AT(ram(0x0754));
  HW_LABEL_AT(ram(0x0778));
  hw_cycles(ctx, 3);  // est: the multiple, the branch and its slot
  if (r[v1] != r[v0] << 2) HW_GOTO_AT(ram(0x01CC));
  HW_LABEL_AT(ram(0x0780));  // four seconds in: the music stops and the intro ends
  hw_cycles(ctx, 2);  // est: the call and its slot
  INTRO_CALL(0x0788, kShellMusicStop);
  r[v0] = hw_lw(ctx, r[sp] + kCritical, v0);
  hw_cycles(ctx, 3);  // est: one no-op, the branch, the argument in its slot
  r[a0] = 2u;
  if (r[v0] != 0) HW_GOTO_AT(ram(0x079C));  // entered with interrupts on: they stay off
  HW_LABEL_AT(ram(0x0798));
  HW_SYSCALL(syscall_point(hw_points, 1), 0);  // interrupts on
  HW_LABEL_AT(ram(0x079C));
  r[v0] = 0;
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 2);  // est: the result, the return
  HW_RETURN();

  // ---- the channels' other kinds --------------------------------------------------
  HW_LABEL_AT(ram(0x07D0));
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[v1] != r[t7]) HW_GOTO_AT(ram(0x0260));  // kinds from 4: only the progress moves
  HW_LABEL_AT(ram(0x07D8));  // kind 3: the colour blend
  r[s2] = r[t1];
  r[s3] = r[t0];
  blend_arguments(ctx, r[t1] + ch::kStart, r[t1] + ch::kTarget, static_cast<uint32_t>(sgn(r[t0]) >> 16));
  r[a0] = hw_lw(ctx, r[t1] + ch::kVariable, a0);
  hw_cycles(ctx, 2);  // est: the two copies
  INTRO_CALL(0x0818, kShellColourBlend);
  r[t1] = r[s2];
  r[t0] = r[s3];
  r[t3] = ch::kOne;
  r[t4] = ch::kEnd;
  r[t5] = ch::kPrecise;
  r[t6] = ch::kOne + 1u;
  r[t7] = ch::kColour;
  hw_cycles(ctx, 11);  // est: the two copies, the constants, three in two halves, the jump and its slot
  HW_GOTO_AT(ram(0x0260));
  HW_LABEL_AT(ram(0x0820));  // kind 2: the precise blend of a word
  r[a1] = hw_lw(ctx, r[t1] + ch::kStart, a1);
  r[a2] = hw_lw(ctx, r[t1] + ch::kTarget, a2);
  r[v0] = reduced(ctx, r[t3] - r[t0], r[a1]);
  r[v0] += reduced(ctx, r[t0], r[a2]);
  r[a3] = hw_lw(ctx, r[t1] + ch::kVariable, a3);
  hw_sw(ctx, r[a3], r[v0]);
  hw_cycles(ctx, 6);  // est: the difference, the sum, one no-op, the store, the jump and its slot
  HW_GOTO_AT(ram(0x0260));

  // ---- the spinning logo's matrix and the spin ------------------------------------
  HW_LABEL_AT(ram(0x0874));
  r[v0] = kBase;
  hw_sw(ctx, r[sp] + kVertexPtr, r[v0]);
  r[a0] = r[sp] + kMatrix;
  r[a1] = static_cast<uint32_t>(sgn(hw_lw(ctx, kAngleZ, a1)) >> 13);
  r[a2] = 2u;
  hw_cycles(ctx, 6);  // est: the base, the store, the matrix, the shift, the axis, the call
  INTRO_CALL(0x088C, kShellRotationMatrix);
  r[a0] = r[s0];
  r[a1] = static_cast<uint32_t>(sgn(hw_lw(ctx, kAngleX, a1)) >> 13);
  r[a2] = 0;
  hw_cycles(ctx, 5);  // est: the base, the matrix, the shift, the axis, the call
  INTRO_CALL(0x08A8, kShellRotationMatrix);
  r[a0] = r[sp] + kMatrix;
  r[a1] = r[s0];
  r[a2] = r[sp] + kMatrix;
  hw_cycles(ctx, 4);  // est: the three matrices, the call
  INTRO_CALL(0x08BC, kShellMatrixProduct);
  r[a0] = r[s0];
  r[a1] = static_cast<uint32_t>(sgn(hw_lw(ctx, kAngleY, a1)) >> 13);
  r[a2] = 1u;
  hw_cycles(ctx, 5);  // est: the base, the matrix, the shift, the axis, the call
  INTRO_CALL(0x08D0, kShellRotationMatrix);
  r[a0] = r[sp] + kMatrix;
  r[a1] = r[s0];
  r[a2] = r[sp] + kMatrix;
  hw_cycles(ctx, 4);  // est: the three matrices, the call
  INTRO_CALL(0x08E0, kShellMatrixProduct);
  r[a0] = r[sp] + kMatrix;
  r[a1] = hw_lw(ctx, kLogoScale, a1);
  hw_cycles(ctx, 3);  // est: the base, the matrix, the call
  INTRO_CALL(0x08F0, kShellMatrixScale);
  // The speeds take their accelerations, the angles the speeds they had.
  r[t0] = hw_lw(ctx, kSpinX, t0);
  r[t1] = hw_lw(ctx, kSpinY, t1);
  r[t2] = hw_lw(ctx, kSpinZ, t2);
  hw_sw(ctx, kSpinX, r[t0] + hw_lw(ctx, kSpinAccelX, v0));
  hw_sw(ctx, kSpinY, r[t1] + hw_lw(ctx, kSpinAccelY, v0));
  hw_sw(ctx, kSpinZ, r[t2] + hw_lw(ctx, kSpinAccelZ, v0));
  r[a0] = hw_lw(ctx, kAngleX, a0) + r[t0];
  hw_sw(ctx, kAngleX, r[a0]);
  r[a1] = hw_lw(ctx, kAngleY, a1) + r[t1];
  hw_sw(ctx, kAngleY, r[a1]);
  r[a2] = hw_lw(ctx, kAngleZ, a2) + r[t2];
  hw_sw(ctx, kAngleZ, r[a2]);
  r[t0] = r[t1] = r[t2] = 0;  // which angles the wrap changes
  r[t3] = kOne;
  hw_cycles(ctx, 17);  // est: the bases, six sums, six stores, the flags, the turn
  // Wrapped into one turn: 1.0 taken off x, y, z while at or above it, then
  // added while below 0. a0-a2 the angles, t0-t2 their changed flags.
  HW_LABEL_AT(ram(0x096C));
  hw_cycles(ctx, 3);  // est: the compare, the branch and its slot
  if (sgn(r[a0]) < sgn(r[t3])) HW_GOTO_AT(ram(0x0994));
  HW_LABEL_AT(ram(0x0978));
  r[a0] -= r[t3];
  hw_cycles(ctx, 1);  // est: the subtraction
  HW_LABEL_AT(ram(0x0980));
  hw_cycles(ctx, 3);  // est: the compare, the branch and its slot
  if (sgn(r[a0]) >= sgn(r[t3])) HW_GOTO_AT(ram(0x0978));
  HW_LABEL_AT(ram(0x0988));
  r[t0] = 1u;
  hw_cycles(ctx, 1);  // est: the flag
  HW_LABEL_AT(ram(0x0994));
  hw_cycles(ctx, 3);  // est: the compare, the branch and its slot
  if (sgn(r[a1]) < sgn(r[t3])) HW_GOTO_AT(ram(0x09BC));
  HW_LABEL_AT(ram(0x09A0));
  r[a1] -= r[t3];
  hw_cycles(ctx, 1);  // est: the subtraction
  HW_LABEL_AT(ram(0x09A8));
  hw_cycles(ctx, 3);  // est: the compare, the branch and its slot
  if (sgn(r[a1]) >= sgn(r[t3])) HW_GOTO_AT(ram(0x09A0));
  HW_LABEL_AT(ram(0x09B0));
  r[t1] = 1u;
  hw_cycles(ctx, 1);  // est: the flag
  HW_LABEL_AT(ram(0x09BC));
  hw_cycles(ctx, 3);  // est: the compare, the branch and its slot
  if (sgn(r[a2]) < sgn(r[t3])) HW_GOTO_AT(ram(0x09E0));
  HW_LABEL_AT(ram(0x09C8));
  r[a2] -= r[t3];
  hw_cycles(ctx, 1);  // est: the subtraction
  HW_LABEL_AT(ram(0x09D0));
  hw_cycles(ctx, 3);  // est: the compare, the branch and its slot
  if (sgn(r[a2]) >= sgn(r[t3])) HW_GOTO_AT(ram(0x09C8));
  HW_LABEL_AT(ram(0x09D8));
  r[t2] = 1u;
  hw_cycles(ctx, 1);  // est: the flag
  HW_LABEL_AT(ram(0x09E0));
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (sgn(r[a0]) >= 0) HW_GOTO_AT(ram(0x09FC));
  HW_LABEL_AT(ram(0x09E8));
  r[a0] += r[t3];
  hw_cycles(ctx, 1);  // est: the addition
  HW_LABEL_AT(ram(0x09F0));
  hw_cycles(ctx, 1);  // est: the branch
  if (sgn(r[a0]) < 0) HW_GOTO_AT(ram(0x09E8));
  HW_LABEL_AT(ram(0x09F4));
  r[t0] = 1u;
  hw_cycles(ctx, 2);  // est: the slot, the flag
  HW_LABEL_AT(ram(0x09FC));
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (sgn(r[a1]) >= 0) HW_GOTO_AT(ram(0x0A18));
  HW_LABEL_AT(ram(0x0A04));
  r[a1] += r[t3];
  hw_cycles(ctx, 1);  // est: the addition
  HW_LABEL_AT(ram(0x0A0C));
  hw_cycles(ctx, 1);  // est: the branch
  if (sgn(r[a1]) < 0) HW_GOTO_AT(ram(0x0A04));
  HW_LABEL_AT(ram(0x0A10));
  r[t1] = 1u;
  hw_cycles(ctx, 2);  // est: the slot, the flag
  HW_LABEL_AT(ram(0x0A18));
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (sgn(r[a2]) >= 0) HW_GOTO_AT(ram(0x0A3C));
  HW_LABEL_AT(ram(0x0A20));
  r[a2] += r[t3];
  hw_cycles(ctx, 1);  // est: the addition
  HW_LABEL_AT(ram(0x0A28));
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (sgn(r[a2]) < 0) HW_GOTO_AT(ram(0x0A20));
  HW_LABEL_AT(ram(0x0A30));
  r[t2] = 1u;
  hw_cycles(ctx, 1);  // est: the flag
  HW_LABEL_AT(ram(0x0A3C));  // only the changed angles are stored again
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[t0] == 0) HW_GOTO_AT(ram(0x0A48));
  hw_sw(ctx, kAngleX, r[a0]);
  hw_cycles(ctx, 1);  // est: the store
  HW_LABEL_AT(ram(0x0A48));
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[t1] == 0) HW_GOTO_AT(ram(0x0A54));
  hw_sw(ctx, kAngleY, r[a1]);
  hw_cycles(ctx, 1);  // est: the store
  HW_LABEL_AT(ram(0x0A54));
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[t2] == 0) HW_GOTO_AT(ram(0x0A60));
  hw_sw(ctx, kAngleZ, r[a2]);
  hw_cycles(ctx, 1);  // est: the store
  HW_LABEL_AT(ram(0x0A60));  // the projection, with perspective
  r[v0] = kVertices;
  hw_sw(ctx, r[sp] + kVertexPtr, r[v0]);
  r[v0] = kLogoPoints;
  hw_sw(ctx, r[sp] + kOutPtr, r[v0]);
  hw_cycles(ctx, 4);  // est: two addresses' halves, two stores
  HW_LABEL_AT(ram(0x0A6C));
  r[v0] = kLogoPoints + shell_point::kSize * kVertexCount;
  hw_sw(ctx, r[sp] + kPointsEnd, r[v0]);
  hw_cycles(ctx, 4);  // est: the end's halves, the store, the jump
  HW_GOTO_AT(ram(0x03B0));
  HW_LABEL_AT(ram(0x0A78));  // f = 12 / (13 - z), then (f x, f y)
  r[a0] = 0x0C000000u;
  r[a1] = 0x0D000000u - hw_lw(ctx, r[s0] + shell_vector::kZ, a1);
  hw_cycles(ctx, 4);  // est: the two constants, the difference, the call
  INTRO_CALL(0x0A90, kShellFixedDivide);
  r[v1] = hw_lw(ctx, r[sp] + kOutPtr, v1);
  hw_sw(ctx, r[v1] + shell_point::kX, reduced(ctx, r[v0], hw_lw(ctx, r[s0] + shell_vector::kX, a0)));
  hw_sw(ctx, r[v1] + shell_point::kY, reduced(ctx, r[v0], hw_lw(ctx, r[s0] + shell_vector::kY, a0)));
  hw_cycles(ctx, 4);  // est: the two stores, the jump and its slot
  HW_GOTO_AT(ram(0x03E4));
  HW_LABEL_AT(ram(0x0AD8));  // the depth of each turned normal
  r[v0] = kFaceDepth + 4u * kFaceCount;
  hw_sw(ctx, r[sp] + kVertexPtr, r[v0]);  // the end
  hw_sw(ctx, r[sp] + kPointsEnd, r[s1]);  // the output
  r[s2] = kNormals;
  hw_cycles(ctx, 5);  // est: the end's halves, two stores, the normals' halves
  HW_LABEL_AT(ram(0x0AE8));
  r[a0] = r[sp] + kMatrix;
  r[a1] = r[s2];
  hw_cycles(ctx, 3);  // est: the matrix, the call, the normal in its slot
  INTRO_CALL(0x0AFC, kShellVectorDepth);
  r[v1] = hw_lw(ctx, r[sp] + kPointsEnd, v1);
  hw_sw(ctx, r[v1], r[v0]);
  r[v1] += 4u;
  hw_sw(ctx, r[sp] + kPointsEnd, r[v1]);
  r[s2] += shell_vector::kSize;
  r[v0] = hw_lw(ctx, r[sp] + kVertexPtr, v0);
  hw_cycles(ctx, 6);  // est: two stores, two steps, the branch and its slot
  if (r[v1] != r[v0]) HW_GOTO_AT(ram(0x0AE8));
  HW_LABEL_AT(ram(0x0B14));
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_GOTO_AT(ram(0x0434));

  // ---- the disc state's other steps ------------------------------------------------
  HW_LABEL_AT(ram(0x0B1C));  // not stopped: an accepted disc, else the stop cleared
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[s2] != 0) HW_GOTO_AT(ram(0x0C08));
  HW_LABEL_AT(ram(0x0B24));
  HW_LABEL_AT(ram(0x0B28));
  r[v0] = hw_lw(ctx, kCdStopped, v0);
  hw_cycles(ctx, 3);  // est: one no-op, the branch and its slot
  if (r[v0] == 0) HW_GOTO_AT(ram(0x0490));
  HW_LABEL_AT(ram(0x0B38));  // it runs again: section 2, preset 0
  hw_sw(ctx, kCdStopped, 0);  // in the call's delay slot
  hw_cycles(ctx, 2);  // est: the call and its slot
  INTRO_CALL(0x0B40, kShellSection2);
  r[a0] = 0;
  hw_cycles(ctx, 2);  // est: the call, the preset in its slot
  INTRO_CALL(0x0B48, kShellAnimPreset);
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_GOTO_AT(ram(0x0490));

  // ---- the outline's points, scaled by s -------------------------------------------
  HW_LABEL_AT(ram(0x0B50));
  r[v1] = kOutlinePoints + (r[s4] << 3);
  r[a0] = r[s0] + (r[s4] << 3);
  hw_sw(ctx, r[a0] + shell_point::kX, reduced(ctx, r[s2], hw_lw(ctx, r[v1] + shell_point::kX, v0)));
  hw_sw(ctx, r[a0] + shell_point::kY, reduced(ctx, r[s2], hw_lw(ctx, r[v1] + shell_point::kY, v0)));
  hw_cycles(ctx, 8);  // est: the shift, the two sums, the points' halves, two stores, the call
  INTRO_CALL(0x0B9C, kShellVertexOutput);
  r[s4] += 1u;
  hw_cycles(ctx, 4);  // est: the step, the compare, the branch and its slot
  if (sgn(r[s4]) < sgn(r[s5])) HW_GOTO_AT(ram(0x0B50));
  HW_LABEL_AT(ram(0x0BA4));
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_GOTO_AT(ram(0x05C0));

  // ---- the face sort's pair: the deeper of two adjacent faces goes later ----------
  HW_LABEL_AT(ram(0x0BD4));
  r[a0] = r[s0] + (r[s5] << 2);
  r[v0] = hw_lw(ctx, r[a0], v0);       // list[j]
  r[v1] = hw_lw(ctx, r[a0] + 4u, v1);  // list[j + 1]
  r[a1] = hw_lw(ctx, r[s1] + (r[v0] << 2), a1);
  r[a2] = hw_lw(ctx, r[s1] + (r[v1] << 2), a2);
  hw_cycles(ctx, 9);  // est: three shifts, three sums, the compare, the branch and its slot
  if (!(sgn(r[a2]) < sgn(r[a1]))) HW_GOTO_AT(ram(0x0BF0));
  HW_LABEL_AT(ram(0x0BDC));
  hw_sw(ctx, r[a0], r[v1]);
  hw_cycles(ctx, 1);  // est: the store
  HW_LABEL_AT(ram(0x0BE4));
  hw_sw(ctx, r[a0] + 4u, r[v0]);
  hw_cycles(ctx, 1);  // est: the store
  HW_LABEL_AT(ram(0x0BF0));
  r[s5] += 1u;
  hw_cycles(ctx, 1);  // est: the step
  HW_LABEL_AT(ram(0x0BF8));
  hw_cycles(ctx, 5);  // est: the bound in two steps, the compare, the branch and its slot
  if (sgn(r[s5]) < sgn(r[s3] - 1u - r[s4])) HW_GOTO_AT(ram(0x0634));
  HW_GOTO_AT(ram(0x0640));

  // ---- the disc's acceptance: the finale is armed once --------------------------------
  HW_LABEL_AT(ram(0x0C08));
  r[v0] = hw_lw(ctx, kDiscSeen, v0);
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[v0] != 0) HW_GOTO_AT(ram(0x0C50));
  HW_LABEL_AT(ram(0x0C10));
  r[v0] = 1u;
  hw_sw(ctx, kDiscSeen, r[v0]);
  hw_cycles(ctx, 2);  // est: the value, the store
  HW_LABEL_AT(ram(0x0C24));
  r[fp] = 1u;
  hw_cycles(ctx, 2);  // est: the call, the flag in its slot
  INTRO_CALL(0x0C30, kShellCdState15);
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[v0] != 0) HW_GOTO_AT(ram(0x0490));
  HW_LABEL_AT(ram(0x0C38));
  r[a0] = kDiscText;
  r[a1] = kShellEntry;
  hw_cycles(ctx, 4);  // est: the two addresses' halves, the call
  INTRO_CALL(0x0C44, kShellA0Call3F);
  r[v0] = hw_lw(ctx, r[sp] + kBase148, v0);
  r[v1] = 1u;
  hw_sw(ctx, r[v0] + (kFinaleArmed - kBase), r[v1]);
  hw_cycles(ctx, 4);  // est: one no-op, the value, the jump, the store in its slot
  HW_GOTO_AT(ram(0x0490));
  HW_LABEL_AT(ram(0x0C50));  // seen before: a stopped sequence goes on waiting
  hw_cycles(ctx, 2);  // est: the branch and its slot
  if (r[fp] != 0) HW_GOTO_AT(ram(0x0490));
  HW_LABEL_AT(ram(0x0C58));
  hw_cycles(ctx, 2);  // est: the jump and its slot
  HW_GOTO_AT(ram(0x0B28));
  HW_END();
}

#undef L
#undef C
#undef SHELL_DIVU
#undef INTRO_CALL

HW_PART_END(bios_shell_intro_sequence)
