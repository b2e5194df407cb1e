#include "tests/handwritten/image_check_samples.h"

#include "handwritten/authoring.h"

namespace hw_image_check {
uint32_t g_native_runs = 0;

const std::map<uint32_t, uint32_t> kRomWords = {
    // kLeaf: addu v0, a0, a1; lui t0, 0x8010; sw v0, 0(t0); jr ra; nop
    {0xBFC01000u, 0x00851021u}, {0xBFC01004u, 0x3C088010u}, {0xBFC01008u, 0xAD020000u},
    {0xBFC0100Cu, 0x03E00008u}, {0xBFC01010u, 0u}, {0xBFC01014u, 0u}, {0xBFC01018u, 0u}, {0xBFC0101Cu, 0u},
    // kCaller: addiu sp, sp, -24; sw ra, 20(sp); jal kLeaf; addiu a0, a0, 1;
    //          lw ra, 20(sp); addiu sp, sp, 24; jr ra; nop
    {0xBFC01100u, 0x27BDFFE8u}, {0xBFC01104u, 0xAFBF0014u}, {0xBFC01108u, 0x0FF00400u},
    {0xBFC0110Cu, 0x24840001u}, {0xBFC01110u, 0x8FBF0014u}, {0xBFC01114u, 0x27BD0018u},
    {0xBFC01118u, 0x03E00008u}, {0xBFC0111Cu, 0u},
    // kWrong: addiu v0, a0, 5; jr ra; nop; nop
    {0xBFC01200u, 0x24820005u}, {0xBFC01204u, 0x03E00008u}, {0xBFC01208u, 0u}, {0xBFC0120Cu, 0u},
};
}  // namespace hw_image_check

HW_PART_BEGIN(tests_image_check_samples)

HW_BIOS_ROM(1FC01000, 0xBFC01020u, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC01000) {
  HW_BEGIN(VedoDAZU_func_1FC01000);
  hw_image_check::g_native_runs++;
  r[v0] = r[a0] + r[a1];
  r[t0] = hw_image_check::kData;
  hw_cycles(ctx, 2);
  hw_sw(ctx, r[t0], r[v0]);
  hw_cycles(ctx, 3);  // the store, the return and its delay slot
  HW_RETURN();
  HW_END();
}

HW_BIOS_ROM(1FC01100, 0xBFC01120u, 0, hw_call(hw_image_check::kLeaf).returns_to(0xBFC01110u).with_args(2))
HW_BODY(VedoDAZU_func_1FC01100) {
  HW_BEGIN(VedoDAZU_func_1FC01100);
  hw_image_check::g_native_runs++;
  r[sp] -= 24;
  hw_sw(ctx, r[sp] + 20, r[ra]);
  r[a0] += 1;
  hw_cycles(ctx, 4);  // the frame, the store, the call and its delay slot
  HW_CALL(0, hw_image_check::kLeaf);
  hw_image_check::g_native_runs++;
  r[ra] = hw_lw(ctx, r[sp] + 20, ra);
  r[sp] += 24;
  hw_cycles(ctx, 3);
  HW_RETURN();
  HW_END();
}

// The fault: one more than the guest adds.
HW_BIOS_ROM(1FC01200, 0xBFC01210u, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC01200) {
  HW_BEGIN(VedoDAZU_func_1FC01200);
  hw_image_check::g_native_runs++;
  r[v0] = r[a0] + 6;
  hw_cycles(ctx, 3);
  HW_RETURN();
  HW_END();
}

HW_PART_END(tests_image_check_samples)

namespace hw_image_check {
const HwFunction& leaf = hw_code_tests_image_check_samples::VedoDAZU_func_1FC01000_decl;
const HwFunction& caller = hw_code_tests_image_check_samples::VedoDAZU_func_1FC01100_decl;
const HwFunction& wrong = hw_code_tests_image_check_samples::VedoDAZU_func_1FC01200_decl;
}  // namespace hw_image_check
