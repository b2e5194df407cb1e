// The file layer's device table and file control blocks: the set-up (table
// directory words, the sixteen blocks cleared and numbered, the console set-up
// between boot progress values 1 and 2, then A0 calls 0x96 and 0x97), the
// auxiliary word's accessors, the device listing, lookup, removal and
// addition, and the descriptor to block mapping.
//
// The table is plain kernel RAM that nothing guards: a second device of the
// same name takes another slot and the lower slot wins every lookup; a record
// whose name word is 0 is copied and initialised but its slot stays free.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the resume points (est:, the blocks' lengths
// follow from the resume points' addresses), loads timed by their helpers.
#include "generated/bios/files/device_table_layout.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_files_device_table)

namespace {
constexpr uint32_t kDeviceTableEnd = kDeviceTable + device_record::kSlots * device_record::kSize;
constexpr uint32_t kBlocksEnd = kFileControlBlocks + file_block::kBlocks * file_block::kSize;
constexpr uint32_t kListFormat = 0xBFC09704u;    // a device's name and description
constexpr uint32_t kUnknownDevice = 0xBFC09710u;  // the searched name
constexpr uint32_t kUnknownDevice2 = 0xBFC09728u;

constexpr hw::Frame kSetupFrame{24, {{s0, 16}, {ra, 20}}};
constexpr hw::Frame kListFrame{40, {{s0, 24}, {s1, 28}, {ra, 32}}};
constexpr hw::Frame kFindFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {ra, 32}}};
constexpr hw::Frame kAddFrame{32, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};

// The lookup's and the removal's registers: the name kept, the first slot,
// the A0 vector, the table's end.
void walk_slots(CPUState* ctx) {
  uint32_t* const r = ctx->gpr;
  r[s1] = r[a0];
  r[s0] = kDeviceTable;
  r[s2] = kA0CallVector;
  r[s3] = kDeviceTableEnd;
  hw_cycles(ctx, 4);  // est: the name kept, the table, the vector, the end
}
}  // namespace

// Set-up: a0 the console mode. The device table is left as it is.
HW_BIOS_ROM(1FC04080, kGetFileAuxWord, HW_NO_FLAGS,
            hw_label(0xBFC040D4u), hw_label(0xBFC040E4u), hw_label(0xBFC040ECu), hw_label(0xBFC040FCu),
            hw_call(kConsoleSetup).returns_to(0xBFC0410Cu).with_args(1), hw_call_reg().returns_to(0xBFC04134u))
HW_BODY(VedoDAZU_func_1FC04080) {
  HW_BEGIN(VedoDAZU_func_1FC04080);
  hw_frame_open(ctx, kSetupFrame);
  hw_sw(ctx, kFileBlockTableSize, file_block::kBlocks * file_block::kSize);
  hw_sw(ctx, kDeviceTableWord, kDeviceTable);
  hw_sw(ctx, kDeviceTableEndWord, kDeviceTableEnd);
  hw_sw(ctx, kFileBlockTableWord, kFileControlBlocks);
  hw_sw(ctx, kConsoleMode, r[a0]);
  r[v0] = kFileControlBlocks;
  r[v1] = kBlocksEnd;
  hw_cycles(ctx, 11);  // est: four constants and five stores, the loop's two bounds
  HW_LABEL_AT(0xBFC040D4u);  // one byte at a time
  hw_sb(ctx, r[v0], 0);
  r[v0] += 1;
  hw_cycles(ctx, 4);  // sb / addiu / bne / nop
  if (r[v0] != r[v1]) HW_GOTO_AT(0xBFC040D4u);
  HW_LABEL_AT(0xBFC040E4u);  // every block's descriptor
  r[v1] = kFileControlBlocks;
  r[v0] = 0;
  r[a1] = file_block::kBlocks;
  hw_cycles(ctx, 2);  // addiu / move
  HW_LABEL_AT(0xBFC040ECu);
  hw_sw(ctx, r[v1] + file_block::kDescriptor, r[v0]);
  r[v0] += 1;
  r[v1] += file_block::kSize;
  hw_cycles(ctx, 4);  // sw / addiu / bne / addiu (delay slot)
  if (r[v0] != r[a1]) HW_GOTO_AT(0xBFC040ECu);
  HW_LABEL_AT(0xBFC040FCu);
  hw_sb(ctx, kBootProgress, 1);
  hw_cycles(ctx, 4);  // est: the value, the register's half, the call, the store in its slot
  HW_CALL(4, kConsoleSetup);  // a0 is still the mode
  hw_sb(ctx, kBootProgress, 2);
  hw_sw(ctx, kDirectoryBlock, 0);
  hw_sw(ctx, kFileAuxWord, 0);
  r[s0] = kA0CallVector;
  r[t1] = 0x96u;
  hw_cycles(ctx, 10);  // est: the value, the register's half, three stores, the vector, the call and its slot
  HW_CALL_REG(5, r[s0]);
  r[t2] = kA0CallVector;
  r[t1] = 0x97u;
  hw_frame_close(ctx, kSetupFrame);
  hw_cycles(ctx, 3);  // est: the vector, the number, the jump
  HW_EXIT_TO(r[t2]);  // A0 call 0x97 returns to the set-up's caller
  HW_END();
}

// The auxiliary word's reader and writer.
HW_BIOS_ROM(1FC0414C, kSetFileAuxWord, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC0414C) {
  HW_BEGIN(VedoDAZU_func_1FC0414C);
  r[v0] = hw_lw(ctx, kFileAuxWord, v0);
  hw_cycles(ctx, 3);  // nop / jr / nop
  HW_RETURN();
  HW_END();
}

HW_BIOS_ROM(1FC0415C, kListDevices, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC0415C) {
  HW_BEGIN(VedoDAZU_func_1FC0415C);
  hw_sw(ctx, kFileAuxWord, r[a0]);
  hw_cycles(ctx, 3);  // jr / sw (delay slot) / nop
  HW_RETURN();
  HW_END();
}

// Listing: the name and description of every used slot, in table order.
HW_BIOS_ROM(1FC04168, kFindDevice, HW_NO_FLAGS,
            hw_label(0xBFC04190u), hw_label(0xBFC041A0u), hw_call(kA0Call3FForwarder).returns_to(0xBFC041ACu),
            hw_label(0xBFC041B0u), hw_label(0xBFC041BCu))
HW_BODY(VedoDAZU_func_1FC04168) {
  HW_BEGIN(VedoDAZU_func_1FC04168);
  hw_frame_open(ctx, kListFrame);
  r[s0] = kDeviceTable;
  r[s1] = kDeviceTableEnd;
  hw_cycles(ctx, 2);  // est: the two bounds
  HW_LABEL_AT(0xBFC04190u);
  r[a1] = hw_lw(ctx, r[s0] + device_record::kName, a1);
  r[a0] = kListFormat;
  hw_cycles(ctx, 3);  // est: the format's half, the test, the other half in its slot
  if (r[a1] == 0) HW_GOTO_AT(0xBFC041B0u);
  HW_LABEL_AT(0xBFC041A0u);
  r[a2] = hw_lw(ctx, r[s0] + device_record::kDescription, a2);
  hw_sw(ctx, r[sp] + 16, r[a0]);
  hw_cycles(ctx, 2);  // jal / sw (delay slot)
  HW_CALL(2, kA0Call3FForwarder);
  hw_cycles(ctx, 1);  // nop
  HW_LABEL_AT(0xBFC041B0u);
  r[s0] += device_record::kSize;
  hw_cycles(ctx, 3);  // addiu / bne / nop
  if (r[s0] != r[s1]) HW_GOTO_AT(0xBFC04190u);
  HW_LABEL_AT(0xBFC041BCu);
  hw_frame_close(ctx, kListFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();
  HW_END();
}

// Lookup: a0 the name; the first used slot whose name A0 call 0x17 finds
// equal (slot name first), or 0 after the two messages and the listing.
HW_BIOS_ROM(1FC041D0, kRemoveDevice, HW_NO_FLAGS,
            hw_label(0xBFC041FCu), hw_label(0xBFC0420Cu), hw_label(0xBFC04210u), hw_label(0xBFC04218u),
            hw_call(kA0Call3FForwarder).returns_to(0xBFC04220u), hw_call(kA0Call3FForwarder).returns_to(0xBFC0422Cu),
            hw_call(kListDevices).returns_to(0xBFC04234u).with_args(0), hw_label(0xBFC0423Cu),
            hw_call_reg().returns_to(0xBFC04244u), hw_label(0xBFC04250u), hw_label(0xBFC04254u))
HW_BODY(VedoDAZU_func_1FC041D0) {
  HW_BEGIN(VedoDAZU_func_1FC041D0);
  hw_frame_open(ctx, kFindFrame);
  walk_slots(ctx);
  HW_LABEL_AT(0xBFC041FCu);
  r[v0] = hw_lw(ctx, r[s0] + device_record::kName, v0);
  hw_cycles(ctx, 3);  // nop / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC0423Cu);
  HW_LABEL_AT(0xBFC0420Cu);  // the next slot
  r[s0] += device_record::kSize;
  hw_cycles(ctx, 1);  // addiu
  HW_LABEL_AT(0xBFC04210u);
  hw_cycles(ctx, 2);  // bne / nop
  if (r[s0] != r[s3]) HW_GOTO_AT(0xBFC041FCu);
  HW_LABEL_AT(0xBFC04218u);  // no such device
  r[a0] = kUnknownDevice;
  r[a1] = r[s1];
  hw_cycles(ctx, 4);  // est: the message in two, the name, the call
  HW_CALL(4, kA0Call3FForwarder);
  r[a0] = kUnknownDevice2;
  hw_cycles(ctx, 3);  // lui / jal / addiu (delay slot)
  HW_CALL(5, kA0Call3FForwarder);
  hw_cycles(ctx, 2);  // jal / nop
  HW_CALL(6, kListDevices);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // b / move (delay slot)
  HW_GOTO_AT(0xBFC04254u);
  HW_LABEL_AT(0xBFC0423Cu);  // compare the slot's name with the searched one
  r[a0] = r[v0];
  r[a1] = r[s1];
  r[t1] = 0x17u;
  hw_cycles(ctx, 4);  // est: the two arguments, the call, the number in its slot
  HW_CALL_REG(8, r[s2]);
  hw_cycles(ctx, 3);  // bne / nop / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC0420Cu);
  HW_LABEL_AT(0xBFC04250u);
  r[v0] = r[s0];
  hw_cycles(ctx, 1);  // move
  HW_LABEL_AT(0xBFC04254u);
  hw_frame_close(ctx, kFindFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();
  HW_END();
}

// Removal: a0 the name; the first used slot whose name A0 call 0x17 finds
// equal (searched name first) has its remove handler called and its name
// word cleared: 1; 0 when none matches.
HW_BIOS_ROM(1FC04270, kFileBlockOf, HW_NO_FLAGS,
            hw_label(0xBFC04298u), hw_label(0xBFC042A8u), hw_call_reg().returns_to(0xBFC042B0u),
            hw_label(0xBFC042BCu), hw_call_reg().returns_to(0xBFC042D0u), hw_label(0xBFC042D8u),
            hw_label(0xBFC042F0u), hw_label(0xBFC042F4u), hw_label(0xBFC042FCu))
HW_BODY(VedoDAZU_func_1FC04270) {
  HW_BEGIN(VedoDAZU_func_1FC04270);
  hw_frame_open(ctx, kFindFrame);
  walk_slots(ctx);
  HW_LABEL_AT(0xBFC04298u);
  r[v0] = hw_lw(ctx, r[s0] + device_record::kName, v0);
  hw_cycles(ctx, 3);  // nop / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC042D8u);
  HW_LABEL_AT(0xBFC042A8u);
  r[a0] = r[s1];
  r[a1] = r[v0];
  r[t1] = 0x17u;
  hw_cycles(ctx, 3);  // est: the arguments, the call with the number in its slot
  HW_CALL_REG(2, r[s2]);
  hw_cycles(ctx, 3);  // bne / nop / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC042D8u);
  HW_LABEL_AT(0xBFC042BCu);  // found: its remove handler, with the searched name in a0
  r[v0] = hw_lw(ctx, r[s0] + device_record::kRemove, v0);
  r[a0] = r[s1];
  hw_cycles(ctx, 3);  // est: nop, the call, the name in its slot
  HW_CALL_REG(4, r[v0]);
  hw_sw(ctx, r[s0] + device_record::kName, 0);
  r[v0] = 1;
  hw_cycles(ctx, 2);  // b / sw (delay slot)
  HW_GOTO_AT(0xBFC042F4u);
  HW_LABEL_AT(0xBFC042D8u);  // the next slot
  r[s0] += device_record::kSize;
  hw_cycles(ctx, 3);  // addiu / bne / nop
  if (r[s0] != r[s3]) HW_GOTO_AT(0xBFC04298u);
  HW_LABEL_AT(0xBFC042F0u);  // no such device
  r[v0] = 0;
  hw_cycles(ctx, 1);  // move
  HW_LABEL_AT(0xBFC042F4u);
  hw_cycles(ctx, 1);  // est: the result's move into place
  HW_LABEL_AT(0xBFC042FCu);
  hw_frame_close(ctx, kFindFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();
  HW_END();
}

// Descriptor to block: 0x6238 + 44 x a0 for a0 below 16 (unsigned), else 0.
HW_BIOS_ROM(1FC04304, kFileAbort, HW_LEAF, hw_label(0xBFC04310u), hw_label(0xBFC04328u))
HW_BODY(VedoDAZU_func_1FC04304) {
  HW_BEGIN(VedoDAZU_func_1FC04304);
  r[v0] = r[a0] < file_block::kBlocks ? 1u : 0u;
  hw_cycles(ctx, 3);  // sltiu / beq / move (delay slot)
  if (r[v0] == 0) {
    r[v0] = 0;
    HW_GOTO_AT(0xBFC04328u);
  }
  HW_LABEL_AT(0xBFC04310u);
  r[v0] = r[a0] * file_block::kSize + kFileControlBlocks;
  hw_cycles(ctx, 6);  // sll / addu / sll / subu / sll / addiu
  HW_LABEL_AT(0xBFC04328u);
  hw_cycles(ctx, 2);  // jr / nop
  HW_RETURN();
  HW_END();
}

// Addition: a0 a BiosDeviceRecord; copied into the lowest free slot, A0 call
// 0x44, then the copy's init handler: 1; 0 with nothing changed when the
// table is full.
HW_BIOS_ROM(1FC045E0, kConsolePrintOutput, HW_NO_FLAGS,
            hw_label(0xBFC04604u), hw_label(0xBFC04614u), hw_label(0xBFC04620u), hw_label(0xBFC04628u),
            hw_call_reg().returns_to(0xBFC04638u), hw_call_reg().returns_to(0xBFC04640u),
            hw_call_reg().returns_to(0xBFC04650u), hw_label(0xBFC04654u))
HW_BODY(VedoDAZU_func_1FC045E0) {
  HW_BEGIN(VedoDAZU_func_1FC045E0);
  hw_frame_open(ctx, kAddFrame);
  r[s1] = r[a0];
  r[s0] = kDeviceTable;
  r[v1] = kDeviceTableEnd;
  hw_cycles(ctx, 3);  // est: the record kept, the table, the end
  HW_LABEL_AT(0xBFC04604u);
  r[v0] = hw_lw(ctx, r[s0] + device_record::kName, v0);
  hw_cycles(ctx, 3);  // nop / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC04628u);
  HW_LABEL_AT(0xBFC04614u);
  r[s0] += device_record::kSize;
  hw_cycles(ctx, 3);  // addiu / bne / nop
  if (r[s0] != r[v1]) HW_GOTO_AT(0xBFC04604u);
  HW_LABEL_AT(0xBFC04620u);  // the table is full
  r[v0] = 0;
  hw_cycles(ctx, 2);  // b / move (delay slot)
  HW_GOTO_AT(0xBFC04654u);
  HW_LABEL_AT(0xBFC04628u);  // the copy into the free slot
  r[a0] = r[s0];
  r[a1] = r[s1];
  r[a2] = device_record::kSize;
  r[s2] = kA0CallVector;
  r[t1] = 0x2Au;
  hw_cycles(ctx, 5);  // est: the slot, the record, the length, the vector, the call with the number in its slot
  HW_CALL_REG(4, r[s2]);
  r[t1] = 0x44u;
  hw_cycles(ctx, 2);  // jalr / addiu (delay slot)
  HW_CALL_REG(5, r[s2]);
  r[v0] = hw_lw(ctx, r[s0] + device_record::kInit, v0);
  hw_cycles(ctx, 3);  // nop / jalr / nop
  HW_CALL_REG(6, r[v0]);
  r[v0] = 1;
  hw_cycles(ctx, 1);  // addiu
  HW_LABEL_AT(0xBFC04654u);
  hw_frame_close(ctx, kAddFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();
  HW_END();
}

HW_PART_END(bios_files_device_table)
