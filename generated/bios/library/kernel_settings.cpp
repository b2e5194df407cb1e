// Kernel setting setters and the serial-port handler installers: six leaf
// routines that store 1 (or 0) into setting words the memory-card and
// controller services read, three installers that start a transfer on one of
// the two ports (the step word and the port's words first, the port state byte
// last, which makes the port busy), and the getter of the port argument of the
// port serviced last. The port index is the port argument divided by 16
// (rounding toward zero) and is not bounded.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the resume points (est:), loads timed by
// their helpers.
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_library_kernel_settings)

namespace {
constexpr uint32_t kSettingBase = 0x00010000u;  // the 0xAExx words are formed from it
constexpr uint32_t kSectorLimit = 0x400u;       // the first two kinds refuse a sector above it

// The installers' stores, the state byte last.
void start_transfer(CPUState* ctx, uint32_t i, uint32_t port, uint32_t sector, uint32_t buffer, uint32_t handler,
                    uint32_t state) {
  hw_sw(ctx, kTransferStep, 0);
  hw_sw(ctx, kPortArgumentWords + 4 * i, port);
  hw_sw(ctx, kPortBufferWords + 4 * i, buffer);
  hw_sw(ctx, kPortHandlerWords + 4 * i, handler);
  hw_sw(ctx, kPortSectorWords + 4 * i, sector);
  hw_sb(ctx, kPortStateBytes + i, state);
  hw_cycles(ctx, 11);  // est: the index scaled, the handler's address in two, six stores, two address forms
}
}  // namespace

// The setters: v0 the base the word's address is formed from, v1 the value,
// the store in the return's delay slot.
namespace {
struct Setter {
  uint32_t base, word, value;
};
}  // namespace

#define KERNEL_SETTER(HEX, END, P)                                 \
  HW_BIOS_ROM(HEX, END, HW_LEAF)                                  \
  HW_BODY(VedoDAZU_func_##HEX) {                                  \
    HW_BEGIN(VedoDAZU_func_##HEX);                                \
    r[v0] = (P).base;                                             \
    r[v1] = (P).value;                                            \
    hw_sw(ctx, (P).word, r[v1]);                                  \
    hw_cycles(ctx, 4); /* est: lui / li / jr / sw (delay slot) */ \
    HW_RETURN();                                                  \
    HW_END();                                                     \
  }

namespace {
constexpr Setter kNoAcknowledge{kSettingBase, kCardSettingNoAcknowledge, 1};
constexpr Setter kPortKept{kSettingBase, kCardSettingPortKept, 1};
constexpr Setter kAltPath{kSettingBase, kCardSettingAltPath, 1};
constexpr Setter kExtraCall{kSettingBase, kCardSettingExtraCall, 1};
constexpr Setter kTransferFlag{0, kCardTransferFlag, 1};
}  // namespace

KERNEL_SETTER(1FC07704, kSetCardPortKept, kNoAcknowledge)
KERNEL_SETTER(1FC07714, kSetCardAltPath, kPortKept)
KERNEL_SETTER(1FC07724, kSetCardExtraCall, kAltPath)
KERNEL_SETTER(1FC07734, kClearCardExtraCall, kExtraCall)

// Stores the zero register; v1 is left alone.
HW_BIOS_ROM(1FC07744, kSetCardTransferFlag, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC07744) {
  HW_BEGIN(VedoDAZU_func_1FC07744);
  r[v0] = kSettingBase;
  hw_sw(ctx, kCardSettingExtraCall, 0);
  hw_cycles(ctx, 3);  // est: lui / jr / sw (delay slot)
  HW_RETURN();
  HW_END();
}

KERNEL_SETTER(1FC07750, kInstallFirstTransfer, kTransferFlag)

// The first two transfer kinds: a0 port, a1 sector (at most 0x400), a2
// buffer; 1 when started, 0 with nothing written when the port is busy or the
// sector too high. They differ only in the handler, the state and their
// places.
namespace {
struct Installer {
  uint32_t handler, state;
  uint32_t negative, shift, sector, refuse, start;  // resume points
};
}  // namespace

#define CARD_INSTALLER(HEX, END, P)                                                                         \
  HW_BIOS_ROM(HEX, END, HW_LEAF, hw_label((P).negative), hw_label((P).shift), hw_label((P).sector),         \
              hw_label((P).refuse), hw_label((P).start))                                                    \
  HW_BODY(VedoDAZU_func_##HEX) {                                                                            \
    HW_BEGIN(VedoDAZU_func_##HEX);                                                                          \
    r[v0] = r[a0];                                                                                          \
    hw_cycles(ctx, 2); /* est: the sign test, the copy in its slot */                                       \
    if (static_cast<int32_t>(r[a0]) >= 0) HW_GOTO_AT((P).shift);                                            \
    HW_LABEL_AT((P).negative);                                                                              \
    r[v0] = r[a0] + 15u;                                                                                    \
    hw_cycles(ctx, 1); /* est: the rounding toward zero */                                                  \
    HW_LABEL_AT((P).shift);                                                                                 \
    r[v0] = static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> 4);                                        \
    r[v1] = hw_lbu(ctx, kPortStateBytes + r[v0], v1);                                                       \
    r[v1] &= 1u;                                                                                            \
    hw_cycles(ctx, 5); /* est: the shift, the state byte's address in two, the bit, the branch */           \
    if (r[v1] == 0) HW_GOTO_AT((P).refuse);                                                                 \
    HW_LABEL_AT((P).sector);                                                                                \
    r[v1] = r[a1] < kSectorLimit + 1 ? 1u : 0u;                                                             \
    hw_cycles(ctx, 2); /* est: the bound test, the branch */                                                \
    if (r[v1] != 0) HW_GOTO_AT((P).start);                                                                  \
    HW_LABEL_AT((P).refuse);                                                                                \
    r[v0] = 0;                                                                                              \
    hw_cycles(ctx, 2); /* est: the return, the 0 in its slot */                                             \
    HW_RETURN();                                                                                            \
    HW_LABEL_AT((P).start);                                                                                 \
    start_transfer(ctx, r[v0], r[a0], r[a1], r[a2], (P).handler, (P).state);                                \
    r[v0] = 1;                                                                                              \
    hw_cycles(ctx, 2); /* est: the return, the 1 in its slot */                                             \
    HW_RETURN();                                                                                            \
    HW_END();                                                                                               \
  }

namespace {
constexpr Installer kFirstKind{kFirstTransferHandler, 2, 0xBFC07768u, 0xBFC0776Cu, 0xBFC07790u, 0xBFC07798u,
                               0xBFC077A4u};
constexpr Installer kSecondKind{kSecondTransferHandler, 4, 0xBFC07810u, 0xBFC07814u, 0xBFC07838u, 0xBFC07840u,
                                0xBFC0784Cu};
}  // namespace

CARD_INSTALLER(1FC07760, kInstallSecondTransfer, kFirstKind)
CARD_INSTALLER(1FC07808, kInstallThirdTransfer, kSecondKind)

// Third transfer kind: a0 port; sector and buffer words 0, state 0. a1 and
// a2 are not read. v0 is 0 from the state test on, refusal included.
HW_BIOS_ROM(1FC078B0, kCurrentPortArgument, HW_LEAF,
            hw_label(0xBFC078B8u), hw_label(0xBFC078BCu), hw_label(0xBFC078E0u), hw_label(0xBFC0793Cu))
HW_BODY(VedoDAZU_func_1FC078B0) {
  HW_BEGIN(VedoDAZU_func_1FC078B0);
  r[v0] = r[a0];
  hw_cycles(ctx, 2);  // est: the sign test, the copy in its slot
  if (static_cast<int32_t>(r[a0]) >= 0) HW_GOTO_AT(0xBFC078BCu);
  HW_LABEL_AT(0xBFC078B8u);
  r[v0] = r[a0] + 15u;
  hw_cycles(ctx, 1);  // est: the rounding toward zero
  HW_LABEL_AT(0xBFC078BCu);
  r[t0] = static_cast<uint32_t>(static_cast<int32_t>(r[v0]) >> 4);
  r[v1] = hw_lbu(ctx, kPortStateBytes + r[t0], v1);
  r[v1] &= 1u;
  r[v0] = 0;  // in the branch's delay slot
  hw_cycles(ctx, 6);  // est: the shift, the state byte's address in two, the bit, the branch, the 0 in its slot
  if (r[v1] == 0) HW_GOTO_AT(0xBFC0793Cu);
  HW_LABEL_AT(0xBFC078E0u);
  start_transfer(ctx, r[t0], r[a0], 0, 0, kThirdTransferHandler, 0);
  r[v0] = 1;
  hw_cycles(ctx, 1);  // est: the 1
  HW_LABEL_AT(0xBFC0793Cu);
  hw_cycles(ctx, 2);  // est: the return and its delay slot
  HW_RETURN();
  HW_END();
}

// The port argument word of the port the serial-port interrupt routine
// serviced last (the current port word is not bounded).
HW_BIOS_ROM(1FC07944, kSerialConsoleInit, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC07944) {
  HW_BEGIN(VedoDAZU_func_1FC07944);
  r[v0] = hw_lw(ctx, kCurrentPort, v0);
  r[v0] <<= 2;
  r[v0] = hw_lw(ctx, kPortArgumentWords + r[v0], v0);
  hw_cycles(ctx, 6);  // est: the base, the shift, the add, a no-op, the return and its slot
  HW_RETURN();
  HW_END();
}

#undef KERNEL_SETTER
#undef CARD_INSTALLER

HW_PART_END(bios_library_kernel_settings)
