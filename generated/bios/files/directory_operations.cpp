// The file layer's path-level operations: directory listing (a first-entry
// call with a pattern, then next-entry calls through the block the layer
// keeps for listings), format, erase and rename. Each takes a free file
// control block for the call (the listing keeps one in the word 0x4BF4 from
// its first call until the next set-up, never marking it used), splits the
// path and calls one handler slot of the device's record.
//
// Guest quirks kept: the listing block counts as free, so a later open may
// take it over; rename takes its two blocks without marking the first, so
// both are one record, which ends with the new path's device; a next-entry
// call before any first-entry call reads its device from guest address 0x1C.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the resume points (est:, the blocks' lengths
// follow from the resume points' addresses), loads timed by their helpers.
#include "generated/bios/files/device_table_layout.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_files_directory_operations)

namespace {
// The splitter's two result words on the frame.
constexpr uint32_t kDeviceWord = 32, kUnitWord = 36;
constexpr hw::Frame kListFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};
constexpr hw::Frame kPathFrame{40, {{s0, 16}, {s1, 20}, {ra, 24}}};
// Rename: the old path's words, then the new path's.
constexpr uint32_t kOldDevice = 40, kOldUnit = 44, kNewDevice = 48, kNewUnit = 52;
constexpr hw::Frame kRenameFrame{56, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {s4, 32}, {ra, 36}}};
}  // namespace

// First entry: a0 the path with its pattern, a1 the entry buffer; the
// first_entry handler's result, or 0 (24 no free block, 19 no such device).
HW_BIOS_ROM(1FC03F00, kNextDirEntry, HW_NO_FLAGS,
            hw_label(0xBFC03F1Cu), hw_call(kFreeFileBlock).returns_to(0xBFC03F24u).with_args(0),
            hw_label(0xBFC03F34u), hw_label(0xBFC03F40u), hw_label(0xBFC03F50u), hw_label(0xBFC03F54u),
            hw_call(kSplitPath).returns_to(0xBFC03F5Cu).with_args(3), hw_label(0xBFC03F6Cu),
            hw_label(0xBFC03F80u), hw_call_reg().returns_to(0xBFC03FA8u))
HW_BODY(VedoDAZU_func_1FC03F00) {
  HW_BEGIN(VedoDAZU_func_1FC03F00);
  hw_frame_open(ctx, kListFrame);
  r[s1] = r[a0];
  r[s2] = r[a1];
  r[s0] = hw_lw(ctx, kDirectoryBlock, s0);
  hw_cycles(ctx, 4);  // move / move / bne / nop
  if (r[s0] != 0) HW_GOTO_AT(0xBFC03F50u);
  HW_LABEL_AT(0xBFC03F1Cu);  // the first listing since set-up: a block for good
  hw_cycles(ctx, 2);  // jal / nop
  HW_CALL(1, kFreeFileBlock);
  hw_sw(ctx, kDirectoryBlock, r[v0]);  // even when it is 0
  r[s0] = r[v0];
  hw_cycles(ctx, 4);  // sw / move / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC03F40u);
  HW_LABEL_AT(0xBFC03F34u);  // none free
  hw_sw(ctx, kFileError, file_block::kNoFreeBlock);
  r[v0] = 0;
  hw_frame_close(ctx, kListFrame);
  hw_cycles(ctx, 3);  // addiu / sw / move
  HW_RETURN();
  HW_LABEL_AT(0xBFC03F40u);
  hw_cycles(ctx, 4);  // est: the block's address kept, three no-ops
  HW_LABEL_AT(0xBFC03F50u);
  r[a0] = r[s1];
  hw_cycles(ctx, 1);  // move
  HW_LABEL_AT(0xBFC03F54u);
  r[a1] = r[sp] + kDeviceWord;
  r[a2] = r[sp] + kUnitWord;
  hw_cycles(ctx, 3);  // addiu / jal / addiu (delay slot)
  HW_CALL(6, kSplitPath);
  r[at] = 0xFFFFFFFFu;
  hw_cycles(ctx, 4);  // addiu / bne / nop / nop
  if (r[v0] != r[at]) HW_GOTO_AT(0xBFC03F80u);
  HW_LABEL_AT(0xBFC03F6Cu);  // no such device: the pointer keeps its block
  hw_sw(ctx, kFileError, file_block::kNoDevice);
  hw_sw(ctx, r[s0] + file_block::kMode, 0);
  r[v0] = 0;
  hw_frame_close(ctx, kListFrame);
  hw_cycles(ctx, 3);  // addiu / sw / move
  HW_RETURN();
  HW_LABEL_AT(0xBFC03F80u);
  r[v1] = hw_lw(ctx, r[sp] + kUnitWord, v1);
  r[t0] = hw_lw(ctx, r[sp] + kDeviceWord, t0);
  hw_sw(ctx, r[s0] + file_block::kUnit, r[v1]);
  hw_sw(ctx, r[s0] + file_block::kDevice, r[t0]);
  r[t9] = hw_lw(ctx, r[t0] + device_record::kFirstEntry, t9);
  r[a0] = r[s0];
  r[a1] = r[v0];
  r[a2] = r[s2];
  hw_cycles(ctx, 6);  // sw / sw / move / move / jalr / move (delay slot)
  HW_CALL_REG(9, r[t9]);
  hw_frame_close(ctx, kListFrame);  // its result unchanged, no error copied
  hw_cycles(ctx, 2);  // b / nop
  HW_RETURN();
  HW_END();
}

// Next entry: a0 the entry buffer; a tail call of the listing block's
// device's next_entry handler with (block, buffer). The pointer is not tested.
HW_BIOS_ROM(1FC03FB0, kFormatDevice, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC03FB0) {
  HW_BEGIN(VedoDAZU_func_1FC03FB0);
  r[v0] = hw_lw(ctx, kDirectoryBlock, v0);
  r[a1] = r[a0];
  r[v1] = hw_lw(ctx, r[v0] + file_block::kDevice, v1);
  r[a0] = r[v0];
  r[t9] = hw_lw(ctx, r[v1] + device_record::kNextEntry, t9);
  hw_cycles(ctx, 4);  // move / move / nop / jr
  HW_EXIT_TO(r[t9]);
  HW_END();
}

// Format: a0 the path (its device part and unit select the medium); 1, or
// 0 (24 no free block, 19 no such device, else the handler's error). The
// handler gets the block; a1 is whatever the splitter left there.
HW_BIOS_ROM(1FC03FD4, kFileLayerSetup, HW_NO_FLAGS,
            hw_call(kFreeFileBlock).returns_to(0xBFC03FE8u).with_args(0), hw_label(0xBFC03FF4u),
            hw_label(0xBFC03FFCu), hw_label(0xBFC04000u), hw_label(0xBFC04004u), hw_label(0xBFC04014u),
            hw_call(kSplitPath).returns_to(0xBFC04020u).with_args(3), hw_label(0xBFC0402Cu),
            hw_label(0xBFC0403Cu), hw_call_reg().returns_to(0xBFC04064u), hw_label(0xBFC04074u))
HW_BODY(VedoDAZU_func_1FC03FD4) {
  HW_BEGIN(VedoDAZU_func_1FC03FD4);
  hw_frame_open(ctx, kPathFrame);
  r[s1] = r[a0];
  hw_cycles(ctx, 2);  // jal / move (delay slot)
  HW_CALL(0, kFreeFileBlock);
  r[s0] = r[v0];
  hw_cycles(ctx, 3);  // move / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC04004u);
  HW_LABEL_AT(0xBFC03FF4u);  // none free
  hw_sw(ctx, kFileError, file_block::kNoFreeBlock);
  hw_cycles(ctx, 2);  // addiu / sw
  HW_LABEL_AT(0xBFC03FFCu);
  r[v0] = 0;
  hw_cycles(ctx, 1);  // move
  HW_LABEL_AT(0xBFC04000u);
  hw_frame_close(ctx, kPathFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();
  HW_LABEL_AT(0xBFC04004u);
  r[a0] = r[s1];
  r[a1] = r[sp] + kDeviceWord;
  hw_cycles(ctx, 4);  // move / addiu / two no-ops
  HW_LABEL_AT(0xBFC04014u);
  r[a2] = r[sp] + kUnitWord;
  hw_cycles(ctx, 3);  // jal / addiu (delay slot) / nop
  HW_CALL(6, kSplitPath);
  r[at] = 0xFFFFFFFFu;
  hw_cycles(ctx, 3);  // addiu / bne / nop
  if (r[v0] != r[at]) HW_GOTO_AT(0xBFC0403Cu);
  HW_LABEL_AT(0xBFC0402Cu);  // no such device
  hw_sw(ctx, kFileError, file_block::kNoDevice);
  hw_sw(ctx, r[s0] + file_block::kMode, 0);
  hw_cycles(ctx, 4);  // addiu / sw / b / sw (delay slot)
  HW_GOTO_AT(0xBFC03FFCu);
  HW_LABEL_AT(0xBFC0403Cu);
  r[v1] = hw_lw(ctx, r[sp] + kUnitWord, v1);
  r[t0] = hw_lw(ctx, r[sp] + kDeviceWord, t0);
  hw_sw(ctx, r[s0] + file_block::kUnit, r[v1]);
  hw_sw(ctx, r[s0] + file_block::kDevice, r[t0]);
  r[t9] = hw_lw(ctx, r[t0] + device_record::kFormat, t9);
  r[a0] = r[s0];
  hw_cycles(ctx, 5);  // sw / sw / nop / jalr / move (delay slot)
  HW_CALL_REG(9, r[t9]);
  hw_sw(ctx, r[s0] + file_block::kMode, 0);
  hw_cycles(ctx, 3);  // sw / bne / nop
  if (r[v0] != 0) {
    r[v0] = hw_lw(ctx, r[s0] + file_block::kError, v0);
    hw_sw(ctx, kFileError, r[v0]);
    hw_cycles(ctx, 2);  // sw / b
    HW_GOTO_AT(0xBFC03FFCu);
  }
  HW_LABEL_AT(0xBFC04074u);
  r[v0] = 1;
  hw_cycles(ctx, 2);  // b / addiu (delay slot)
  HW_GOTO_AT(0xBFC04000u);
  HW_END();
}

// Rename: a0 the old path, a1 the new path; 1, or 0 (24 no free block, 19
// no such device, 18 the units differ, else the first block's error). The
// unit comparison comes before the new path's device test.
HW_BIOS_ROM(1FC04FA4, kEraseFile, HW_NO_FLAGS,
            hw_call(kFreeFileBlock).returns_to(0xBFC04FC8u).with_args(0), hw_label(0xBFC04FD0u),
            hw_label(0xBFC04FD8u), hw_label(0xBFC04FDCu), hw_label(0xBFC04FF8u),
            hw_call(kFreeFileBlock).returns_to(0xBFC05000u).with_args(0), hw_label(0xBFC05008u),
            hw_label(0xBFC0501Cu), hw_call(kSplitPath).returns_to(0xBFC0502Cu).with_args(3), hw_label(0xBFC05038u),
            hw_label(0xBFC05044u), hw_call(kSplitPath).returns_to(0xBFC05054u).with_args(3), hw_label(0xBFC05068u),
            hw_label(0xBFC05070u), hw_label(0xBFC05074u), hw_label(0xBFC05080u), hw_label(0xBFC05088u),
            hw_call_reg().returns_to(0xBFC050B8u), hw_label(0xBFC050C0u), hw_label(0xBFC050CCu))
HW_BODY(VedoDAZU_func_1FC04FA4) {
  HW_BEGIN(VedoDAZU_func_1FC04FA4);
  hw_frame_open(ctx, kRenameFrame);
  r[s2] = r[a0];
  r[s3] = r[a1];
  hw_cycles(ctx, 2);  // jal / move (delay slot)
  HW_CALL(0, kFreeFileBlock);
  r[s0] = r[v0];
  hw_cycles(ctx, 2);  // bne / move (delay slot)
  if (r[v0] != 0) HW_GOTO_AT(0xBFC04FF8u);
  HW_LABEL_AT(0xBFC04FD0u);  // none free
  hw_sw(ctx, kFileError, file_block::kNoFreeBlock);
  hw_cycles(ctx, 2);  // addiu / sw
  HW_LABEL_AT(0xBFC04FD8u);
  r[v0] = 0;
  hw_cycles(ctx, 1);  // move
  HW_LABEL_AT(0xBFC04FDCu);
  hw_frame_close(ctx, kRenameFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();
  HW_LABEL_AT(0xBFC04FF8u);  // the second block: the first is not marked, so it is the same one
  hw_cycles(ctx, 2);  // jal / nop
  HW_CALL(5, kFreeFileBlock);
  r[s1] = r[v0];
  hw_cycles(ctx, 2);  // bne / move (delay slot)
  if (r[v0] != 0) HW_GOTO_AT(0xBFC0501Cu);
  HW_LABEL_AT(0xBFC05008u);
  hw_sw(ctx, kFileError, file_block::kNoFreeBlock);
  hw_sw(ctx, r[s0] + file_block::kMode, 0);
  hw_cycles(ctx, 5);  // est: the code, two stores, the branch, its slot
  HW_GOTO_AT(0xBFC04FD8u);
  HW_LABEL_AT(0xBFC0501Cu);  // the old path
  r[a0] = r[s2];
  r[a1] = r[sp] + kOldDevice;
  r[a2] = r[sp] + kOldUnit;
  hw_cycles(ctx, 4);  // move / addiu / jal / addiu (delay slot)
  HW_CALL(8, kSplitPath);
  r[s4] = r[v0];
  r[at] = 0xFFFFFFFFu;
  hw_cycles(ctx, 3);  // move / addiu / bne
  if (r[v0] != r[at]) HW_GOTO_AT(0xBFC05044u);
  HW_LABEL_AT(0xBFC05038u);
  hw_sw(ctx, kFileError, file_block::kNoDevice);
  hw_cycles(ctx, 3);  // addiu / b / sw (delay slot)
  HW_GOTO_AT(0xBFC05080u);  // both freed
  HW_LABEL_AT(0xBFC05044u);  // the new path
  r[a0] = r[s3];
  r[a1] = r[sp] + kNewDevice;
  r[a2] = r[sp] + kNewUnit;
  hw_cycles(ctx, 4);  // move / addiu / jal / addiu (delay slot)
  HW_CALL(11, kSplitPath);
  r[t0] = hw_lw(ctx, r[sp] + kOldUnit, t0);
  r[t1] = hw_lw(ctx, r[sp] + kNewUnit, t1);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[t0] == r[t1]) HW_GOTO_AT(0xBFC05070u);
  HW_LABEL_AT(0xBFC05068u);  // the units differ, whatever the devices
  hw_sw(ctx, kFileError, file_block::kUnitsDiffer);
  hw_cycles(ctx, 2);  // b / addiu (delay slot)
  HW_GOTO_AT(0xBFC05080u);
  HW_LABEL_AT(0xBFC05070u);
  r[at] = 0xFFFFFFFFu;
  hw_cycles(ctx, 1);  // addiu
  if (r[v0] != r[at]) HW_GOTO_AT(0xBFC05088u);
  HW_LABEL_AT(0xBFC05074u);  // no device of the new name
  hw_sw(ctx, kFileError, file_block::kNoDevice);
  hw_cycles(ctx, 3);  // est: the code, its store, a no-op
  HW_LABEL_AT(0xBFC05080u);  // both blocks freed
  hw_sw(ctx, r[s0] + file_block::kMode, 0);
  hw_sw(ctx, r[s1] + file_block::kMode, 0);
  hw_cycles(ctx, 3);  // sw / b / sw (delay slot)
  HW_GOTO_AT(0xBFC04FD8u);
  HW_LABEL_AT(0xBFC05088u);  // the old unit in both, each path's device; the old device's handler
  r[t0] = hw_lw(ctx, r[sp] + kOldUnit, t0);
  r[t1] = hw_lw(ctx, r[sp] + kOldDevice, t1);
  r[t2] = hw_lw(ctx, r[sp] + kNewDevice, t2);
  hw_sw(ctx, r[s0] + file_block::kUnit, r[t0]);
  hw_sw(ctx, r[s0] + file_block::kDevice, r[t1]);
  hw_sw(ctx, r[s1] + file_block::kUnit, r[t0]);
  hw_sw(ctx, r[s1] + file_block::kDevice, r[t2]);
  r[t9] = hw_lw(ctx, r[t1] + device_record::kRename, t9);
  r[a3] = r[v0];
  r[a0] = r[s0];
  r[a1] = r[s4];
  r[a2] = r[s1];
  hw_cycles(ctx, 8);  // sw / sw / sw / sw / move / move / move / jalr (the last in its slot)
  HW_CALL_REG(17, r[t9]);
  hw_sw(ctx, r[s0] + file_block::kMode, 0);
  hw_sw(ctx, r[s1] + file_block::kMode, 0);
  hw_cycles(ctx, 3);  // sw / bne / sw (delay slot)
  if (r[v0] != 0) HW_GOTO_AT(0xBFC050CCu);
  HW_LABEL_AT(0xBFC050C0u);
  r[v0] = 1;
  hw_cycles(ctx, 2);  // b / addiu (delay slot)
  HW_GOTO_AT(0xBFC04FDCu);
  HW_LABEL_AT(0xBFC050CCu);  // the handler failed: the first block's error
  r[v0] = hw_lw(ctx, r[s0] + file_block::kError, v0);
  hw_sw(ctx, kFileError, r[v0]);
  hw_cycles(ctx, 2);  // b / sw (delay slot)
  HW_GOTO_AT(0xBFC04FD8u);
  HW_END();
}

// Erase: a0 the path; the erase handler with (block, remainder); 1, or 0 as
// format gives it.
HW_BIOS_ROM(1FC050DC, kGpuWriteGp1, HW_NO_FLAGS,
            hw_call(kFreeFileBlock).returns_to(0xBFC050F0u).with_args(0), hw_label(0xBFC050FCu),
            hw_label(0xBFC05108u), hw_label(0xBFC0510Cu), hw_label(0xBFC0511Cu),
            hw_call(kSplitPath).returns_to(0xBFC05128u).with_args(3), hw_label(0xBFC05134u),
            hw_label(0xBFC05140u), hw_label(0xBFC05148u), hw_store_site(0xBFC05164u),
            hw_call_reg().returns_to(0xBFC05170u),
            hw_label(0xBFC05178u), hw_label(0xBFC05184u))
HW_BODY(VedoDAZU_func_1FC050DC) {
  HW_BEGIN(VedoDAZU_func_1FC050DC);
  hw_frame_open(ctx, kPathFrame);
  r[s1] = r[a0];
  hw_cycles(ctx, 2);  // jal / move (delay slot)
  HW_CALL(0, kFreeFileBlock);
  r[s0] = r[v0];
  hw_cycles(ctx, 3);  // move / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC0510Cu);
  HW_LABEL_AT(0xBFC050FCu);  // none free
  hw_sw(ctx, kFileError, file_block::kNoFreeBlock);
  hw_cycles(ctx, 3);  // addiu / sw / nop
  HW_LABEL_AT(0xBFC05108u);
  r[v0] = 0;
  hw_frame_close(ctx, kPathFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();
  HW_LABEL_AT(0xBFC0510Cu);
  r[a0] = r[s1];
  r[a1] = r[sp] + kDeviceWord;
  hw_cycles(ctx, 4);  // move / addiu / two no-ops
  HW_LABEL_AT(0xBFC0511Cu);
  r[a2] = r[sp] + kUnitWord;
  hw_cycles(ctx, 3);  // addiu / jal / nop
  HW_CALL(5, kSplitPath);
  r[at] = 0xFFFFFFFFu;
  hw_cycles(ctx, 3);  // addiu / bne / nop
  if (r[v0] != r[at]) HW_GOTO_AT(0xBFC05140u);
  HW_LABEL_AT(0xBFC05134u);  // no such device
  hw_sw(ctx, kFileError, file_block::kNoDevice);
  hw_sw(ctx, r[s0] + file_block::kMode, 0);
  hw_cycles(ctx, 3);  // addiu / sw / b
  HW_GOTO_AT(0xBFC05108u);
  HW_LABEL_AT(0xBFC05140u);
  r[v1] = hw_lw(ctx, r[sp] + kUnitWord, v1);
  hw_sw(ctx, r[s0] + file_block::kUnit, r[v1]);
  hw_cycles(ctx, 1);  // sw
  HW_LABEL_AT(0xBFC05148u);
  r[t0] = hw_lw(ctx, r[sp] + kDeviceWord, t0);
  r[t9] = hw_lw(ctx, r[t0] + device_record::kErase, t9);
  r[a0] = r[s0];
  r[a1] = r[v0];
  HW_SW_AT(0xBFC05164u, r[s0] + file_block::kDevice, r[t0]);  // the last store before the call
  hw_cycles(ctx, 4);  // move / move / sw / jalr (the remainder in its slot)
  HW_CALL_REG(10, r[t9]);
  hw_sw(ctx, r[s0] + file_block::kMode, 0);
  hw_cycles(ctx, 3);  // sw / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC05184u);
  HW_LABEL_AT(0xBFC05178u);  // the handler failed
  r[v0] = hw_lw(ctx, r[s0] + file_block::kError, v0);
  hw_sw(ctx, kFileError, r[v0]);
  hw_cycles(ctx, 2);  // b / sw (delay slot)
  HW_GOTO_AT(0xBFC05108u);
  HW_LABEL_AT(0xBFC05184u);
  r[v0] = 1;
  hw_frame_close(ctx, kPathFrame);
  hw_cycles(ctx, 2);  // addiu / jr
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_files_directory_operations)
