// The CD-ROM as a read-only device of the file layer: the two routines that
// register the image's device records (B0 call 0x47), and the handlers the
// records' slots lead to: open a file by path, read whole sectors of it, list
// a directory with a wildcard pattern (first and next entry), change the
// current directory. They sit on the ISO 9660 routines and on the status wait
// and sector read of the layer below.
//
// An open file carries the disc signature of its open in its unit word and
// every read rereads the volume first, so a changed disc fails every file
// opened before it (error 16). A listing lives in kernel words (the pattern at
// 0x5288, the listed directory, the first-step flag, the last match); the
// directory cache holds only the listed directory between its steps.
//
// The guest tests no length, and its copies ran over what follows their
// buffers; here each stays inside its buffer (mended): an open whose path,
// with its suffix, does not fit the 35 characters of its stack buffer finds
// no such file (error 2) instead of overwriting the open's saved registers; a
// change of directory to a path of 128 characters or more changes nothing
// and returns 0 instead of overwriting the driver's interrupt chain records
// after the current directory; a listing pattern keeps its first 20
// characters instead of running into the listing's words. The entry record's
// name is copied without a bound (the directory cache's names are the disc's).
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the resume points (est:, the blocks' lengths
// follow from the resume points' addresses), loads timed by their helpers.
#include "generated/bios/cdrom/dir_cache_entry.h"
#include "generated/bios/cdrom/dir_entry_record.h"
#include "generated/bios/files/device_table_layout.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_cdrom_device_handlers)

namespace {
constexpr uint32_t kUnit = file_block::kUnit, kPosition = file_block::kPosition, kError = file_block::kError;
constexpr uint32_t kSize = file_block::kDeviceData0, kFirstSector = file_block::kDeviceData1;  // as the CD-ROM keeps them
constexpr uint32_t kEntryZero = bios_dir_entry::kCleared, kEntrySize = bios_dir_entry::kSize,
                   kEntrySector = bios_dir_entry::kFirstSector;
constexpr uint32_t kDirEntry = cd_dir_cache::kEntrySize, kDirSector = cd_dir_cache::kSector,
                   kDirSize = cd_dir_cache::kBytes, kDirName = cd_dir_cache::kName;

// The CD-ROM device's own error codes (invalid arguments share the file layer's).
constexpr uint32_t kNoSuchFile = 2, kDiscChanged = 16, kInvalid = file_block::kInvalid;
constexpr uint32_t kStatusChanged = 0x10u;  // the drive status bit that asks for a volume reread
constexpr uint32_t kSector = 2048;
constexpr uint32_t kVersionMark = 0x3Bu;  // ';'
constexpr uint32_t kStar = 0x2Au, kWildcard = 0x3Fu;
constexpr uint32_t kPatternEnd = kCdListPattern + 20u;  // where the pattern's terminator goes at most
constexpr uint32_t kB0AddDevice = 0x47u;

constexpr hw::Frame kOpenFrame{64, {{s0, 52}, {s1, 56}, {ra, 60}}};
constexpr hw::Frame kReadFrame{40, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {ra, 32}}};
constexpr hw::Frame kNextFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};
constexpr hw::Frame kFirstFrame{24, {{s0, 16}, {ra, 20}}};
constexpr uint32_t kPathBuffer = 16;  // the open's 36-byte path buffer
constexpr uint32_t kPathRoom = 35;    // the characters it holds before its terminator
constexpr uint32_t kDirRoom = 127;    // the characters the current directory holds

// The length of the string at `a`, up to `limit` (then `limit`): timed loads,
// a bound the guest's string never sets.
uint32_t bounded_length(CPUState* ctx, uint32_t a, uint32_t limit) {
  uint32_t n = 0;
  while (n < limit && hw_lbu(ctx, a + n, hw::regs::v0) != 0) n++;
  hw_cycles(ctx, 4 * n + 2);  // est: a compiler's scan, four instructions a byte
  return n;
}

// 'a' to 'z' turned into upper case by clearing bit 5; nothing else changes.
uint32_t upper(CPUState* ctx, uint32_t c) {
  hw_cycles(ctx, 3);  // addiu / sltiu / beq (the and in its slot)
  return c - 0x61u < 26u ? c & 0xDFu : c;
}
}  // namespace

// ---- registration --------------------------------------------------------------

// The record at ROM 0xBFC09FD0 to B0 call 0x47, whose result is the caller's.
HW_BIOS_ROM(1FC02DD8, kCdShutdown, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC02DD8) {
  HW_BEGIN(VedoDAZU_func_1FC02DD8);
  r[a0] = kCdDeviceRecord;
  r[t2] = kB0CallVector;
  r[t1] = kB0AddDevice;
  hw_cycles(ctx, 5);  // lui / addiu a0 / addiu t2 / jr / addiu t1 (delay slot)
  HW_EXIT_TO(r[t2]);
  HW_END();
}

// The record 80 bytes after it (ROM 0xBFC0A020), likewise.
HW_BIOS_ROM(1FC030BC, kIsoStringAppend, HW_LEAF)
HW_BODY(VedoDAZU_func_1FC030BC) {
  HW_BEGIN(VedoDAZU_func_1FC030BC);
  r[a0] = kCdSecondDeviceRecord;
  r[t2] = kB0CallVector;
  r[t1] = kB0AddDevice;
  hw_cycles(ctx, 5);  // lui / addiu a0 / addiu t2 / jr / addiu t1 (delay slot)
  HW_EXIT_TO(r[t2]);
  HW_END();
}

// ---- open -----------------------------------------------------------------------

// a0 = file control block, a1 = the path after the device name: 0, or -1 with
// the error word set (16: the volume could not be reread after a changed
// status; 2: no such file). The path is upper-cased into the stack buffer,
// the image's version suffix appended when it has no ';', and looked up.
HW_BIOS_ROM(1FC035B4, kCdDeviceRead, HW_NO_FLAGS,
            hw_call(kCdStatusWait).returns_to(0xBFC035D0u).with_args(0), hw_label(0xBFC035DCu),
            hw_call(kIsoVolumeRead).returns_to(0xBFC035E4u).with_args(0), hw_label(0xBFC035ECu),
            hw_label(0xBFC035F8u), hw_label(0xBFC0360Cu), hw_label(0xBFC03610u), hw_label(0xBFC03628u),
            hw_label(0xBFC03634u), hw_label(0xBFC03640u), hw_label(0xBFC03648u), hw_label(0xBFC03658u),
            hw_label(0xBFC03660u), hw_label(0xBFC03664u), hw_call(kIsoLookup).returns_to(0xBFC0366Cu).with_args(2),
            hw_label(0xBFC03678u), hw_label(0xBFC03680u), hw_label(0xBFC036C8u),
            hw_call(kIsoStringAppend).returns_to(0xBFC036D8u).with_args(2))
HW_BODY(VedoDAZU_func_1FC035B4) {
  HW_BEGIN(VedoDAZU_func_1FC035B4);
  hw_frame_open(ctx, kOpenFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  hw_cycles(ctx, 3);  // move / jal / move (delay slot)
  HW_CALL(0, kCdStatusWait);
  r[v0] &= kStatusChanged;
  hw_cycles(ctx, 3);  // andi / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC035ECu);
  HW_LABEL_AT(0xBFC035DCu);  // the status says the disc may have changed
  hw_cycles(ctx, 2);  // jal / nop
  HW_CALL(2, kIsoVolumeRead);
  hw_cycles(ctx, 2);  // bne / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC03658u);
  HW_LABEL_AT(0xBFC035ECu);  // the path, upper-cased, into the buffer
  r[a0] = r[sp] + kPathBuffer;
  r[a1] = r[s1];
  hw_cycles(ctx, 3);  // addiu / move / nop
  HW_LABEL_AT(0xBFC035F8u);
  r[v0] = hw_lbu(ctx, r[a1], v0);
  hw_cycles(ctx, 4);  // est: nop, the test's constant
  HW_LABEL_AT(0xBFC0360Cu);
  r[v0] = upper(ctx, r[v0]);
  HW_LABEL_AT(0xBFC03610u);
  hw_cycles(ctx, 1);  // est: the bound's test
  if (r[v0] != 0 && r[a0] == r[sp] + kPathBuffer + kPathRoom) HW_GOTO_AT(0xBFC03678u);  // does not fit
  hw_sb(ctx, r[a0], r[v0]);
  r[a0] += 1u;
  r[a1] += 1u;
  hw_cycles(ctx, 6);  // sb / addiu / addiu / bne / nop, the next pass's nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC035F8u);
  HW_LABEL_AT(0xBFC03628u);  // a ';' in it?
  r[a0] = r[sp] + kPathBuffer;
  hw_cycles(ctx, 3);  // addiu / addiu / nop
  HW_LABEL_AT(0xBFC03634u);
  r[v0] = hw_lbu(ctx, r[a0], v0);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC036C8u);
  HW_LABEL_AT(0xBFC03640u);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[v0] == kVersionMark) HW_GOTO_AT(0xBFC03664u);
  HW_LABEL_AT(0xBFC03648u);
  r[a0] += 1u;
  hw_cycles(ctx, 4);  // addiu / b / nop, nop
  HW_GOTO_AT(0xBFC03634u);

  HW_LABEL_AT(0xBFC03658u);  // the volume could not be reread
  r[v1] = kDiscChanged;
  hw_sw(ctx, r[s0] + kError, r[v1]);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // addiu / sw (the result in the next block's slot)
  HW_LABEL_AT(0xBFC03660u);
  hw_frame_close(ctx, kOpenFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();

  HW_LABEL_AT(0xBFC03664u);  // the lookup from index 0
  r[a0] = 0;
  r[a1] = r[sp] + kPathBuffer;
  hw_cycles(ctx, 2);  // jal / addiu a1 (delay slot)
  HW_CALL(14, kIsoLookup);
  r[v1] = 0xFFFFFFFFu;
  hw_cycles(ctx, 3);  // addiu / bne / nop
  if (r[v0] != r[v1]) HW_GOTO_AT(0xBFC03680u);
  HW_LABEL_AT(0xBFC03678u);  // no such file
  r[v1] = kNoSuchFile;
  hw_sw(ctx, r[s0] + kError, r[v1]);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // b / addiu, sw (delay slot)
  HW_GOTO_AT(0xBFC03660u);
  HW_LABEL_AT(0xBFC03680u);  // the entry found
  r[v1] = kIsoDirCache + r[v0] * kDirEntry;
  r[v0] = hw_lw(ctx, r[v1] + kDirSector, v0);
  hw_sw(ctx, r[s0] + kFirstSector, r[v0]);
  hw_sw(ctx, r[s0] + kPosition, 0);
  r[v0] = hw_lw(ctx, r[v1] + kDirSize, v0);
  hw_sw(ctx, r[s0] + kSize, r[v0]);
  hw_sw(ctx, r[s0] + kError, 0);
  r[v0] = hw_lw(ctx, kIsoDiscSignature, v0);
  hw_sw(ctx, r[s0] + kUnit, r[v0]);
  r[v0] = 0;
  hw_cycles(ctx, 12);  // est: the entry's address, five sw, lui, b, move v0
  HW_GOTO_AT(0xBFC03660u);

  HW_LABEL_AT(0xBFC036C8u);  // no ';': the version suffix (a0 at the path's terminator), if it fits
  if (r[a0] - (r[sp] + kPathBuffer) + bounded_length(ctx, kCdVersionSuffix, kPathRoom + 1u) > kPathRoom)
    HW_GOTO_AT(0xBFC03678u);
  r[a0] = r[sp] + kPathBuffer;
  r[a1] = kCdVersionSuffix;
  hw_cycles(ctx, 4);  // addiu a0 / lui / jal / addiu a1 (delay slot)
  HW_CALL(18, kIsoStringAppend);
  hw_cycles(ctx, 2);  // b / nop
  HW_GOTO_AT(0xBFC03664u);
  HW_END();
}

// ---- read -------------------------------------------------------------------------

// a0 = file control block, a1 = destination, a2 = bytes (whole sectors, from
// a whole-sector position below the size): the bytes delivered (the file's
// rest at its end; whole sectors always arrive), or -1 with error 22 (the
// arguments) or 16 (a changed status, the volume or the disc changed, the
// sector read failed). The volume is reread before every read.
HW_BIOS_ROM(1FC036E0, kCdDeviceNextEntry, HW_NO_FLAGS,
            hw_label(0xBFC03700u), hw_label(0xBFC03714u), hw_label(0xBFC0371Cu), hw_label(0xBFC03730u),
            hw_label(0xBFC03734u), hw_label(0xBFC0373Cu), hw_label(0xBFC03750u),
            hw_call(kCdStatusWait).returns_to(0xBFC03758u).with_args(0), hw_label(0xBFC03764u),
            hw_label(0xBFC0376Cu), hw_call(kIsoVolumeRead).returns_to(0xBFC03774u).with_args(0),
            hw_label(0xBFC0377Cu), hw_label(0xBFC03794u), hw_call(kCdReadSectors).returns_to(0xBFC037B0u).with_args(3),
            hw_label(0xBFC037C0u), hw_label(0xBFC037E0u), hw_label(0xBFC037E4u))
HW_BODY(VedoDAZU_func_1FC036E0) {
  HW_BEGIN(VedoDAZU_func_1FC036E0);
  hw_frame_open(ctx, kReadFrame);
  r[s0] = r[a0];
  r[s1] = r[a1];
  r[s2] = r[a2];
  r[v0] = r[s2] & (kSector - 1u);
  hw_cycles(ctx, 5);  // move / move / move / andi / bne (a no-op in its slot counted at 0x3714)
  if (r[v0] != 0) HW_GOTO_AT(0xBFC03714u);
  HW_LABEL_AT(0xBFC03700u);
  r[s3] = hw_lw(ctx, r[s0] + kPosition, s3);
  r[v0] = r[s3] & (kSector - 1u);
  hw_cycles(ctx, 4);  // nop / andi / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC0371Cu);
  HW_LABEL_AT(0xBFC03714u);  // invalid count or position
  r[v1] = kInvalid;
  hw_sw(ctx, r[s0] + kError, r[v1]);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 3);  // addiu / b / sw, addiu v0
  HW_GOTO_AT(0xBFC037E4u);
  HW_LABEL_AT(0xBFC0371Cu);
  hw_cycles(ctx, 3);  // bltz / nop, lw
  if (static_cast<int32_t>(r[s2]) < 0) HW_GOTO_AT(0xBFC03714u);
  HW_LABEL_AT(0xBFC03730u);
  r[v0] = hw_lw(ctx, r[s0] + kSize, v0);
  HW_LABEL_AT(0xBFC03734u);
  r[v0] = r[s3] < r[v0] ? 1u : 0u;
  hw_cycles(ctx, 2);  // sltu / beq
  if (r[v0] == 0) HW_GOTO_AT(0xBFC03714u);
  HW_LABEL_AT(0xBFC0373Cu);  // the drive's status
  hw_cycles(ctx, 5);  // est: no-ops, the call's preparation
  HW_LABEL_AT(0xBFC03750u);
  hw_cycles(ctx, 2);  // jal / nop
  HW_CALL(7, kCdStatusWait);
  r[v0] &= kStatusChanged;
  hw_cycles(ctx, 3);  // andi / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC037E0u);
  HW_LABEL_AT(0xBFC03764u);  // the volume, every time
  hw_cycles(ctx, 2);  // est: no-ops
  HW_LABEL_AT(0xBFC0376Cu);
  hw_cycles(ctx, 2);  // jal / nop
  HW_CALL(10, kIsoVolumeRead);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC037E0u);
  HW_LABEL_AT(0xBFC0377Cu);  // the same disc as at the open?
  r[v0] = hw_lw(ctx, kIsoDiscSignature, v0);
  r[v1] = hw_lw(ctx, r[s0] + kUnit, v1);
  hw_cycles(ctx, 4);  // lui / nop / bne / nop
  if (r[v0] != r[v1]) HW_GOTO_AT(0xBFC037E0u);
  HW_LABEL_AT(0xBFC03794u);  // the sectors
  r[a0] = r[s2] >> 11;
  r[v0] = hw_lw(ctx, r[s0] + kFirstSector, v0);
  r[a1] = r[v0] + (r[s3] >> 11);
  r[a2] = r[s1];
  hw_cycles(ctx, 6);  // srl / srl / addu / move a2 / jal / srl a0 (delay slot)
  HW_CALL(13, kCdReadSectors);
  r[v1] = r[s2] >> 11;
  hw_cycles(ctx, 3);  // srl / bne / nop
  if (r[v0] != r[v1]) HW_GOTO_AT(0xBFC037E0u);
  HW_LABEL_AT(0xBFC037C0u);  // delivered: up to the size
  r[v1] = hw_lw(ctx, r[s0] + kSize, v1);
  r[v0] = r[s2];
  r[a0] = r[s3] + r[v0];
  if (r[v1] < r[a0]) r[v0] = r[v1] - r[s3];
  hw_sw(ctx, r[s0] + kPosition, r[s3] + r[v0]);
  hw_cycles(ctx, 8);  // move / addu / sltu / beq / subu / addu / sw / b
  HW_GOTO_AT(0xBFC037E4u);
  HW_LABEL_AT(0xBFC037E0u);  // the drive, the volume or the disc
  r[v1] = kDiscChanged;
  hw_sw(ctx, r[s0] + kError, r[v1]);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // addiu / sw, addiu v0 (the slot)
  HW_LABEL_AT(0xBFC037E4u);
  hw_frame_close(ctx, kReadFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();
  HW_END();
}

// ---- directory listing ----------------------------------------------------------------

// a1 = the entry record (a0 is not read): the next match after the last, its
// name, size and first sector in the record; v0 = the address just past the
// name's terminator in the directory cache, or 0 when nothing more matches or
// the listed directory is no longer the cached one.
HW_BIOS_ROM(1FC037F0, kCdDeviceFirstEntry, HW_NO_FLAGS,
            hw_call(kCdStatusWait).returns_to(0xBFC0380Cu).with_args(0), hw_label(0xBFC03818u),
            hw_call(kIsoVolumeRead).returns_to(0xBFC03824u).with_args(0), hw_label(0xBFC0382Cu),
            hw_label(0xBFC0383Cu), hw_label(0xBFC03840u), hw_label(0xBFC03848u), hw_label(0xBFC0385Cu),
            hw_label(0xBFC03874u), hw_call(kIsoLookup).returns_to(0xBFC03890u).with_args(2), hw_label(0xBFC0389Cu),
            hw_label(0xBFC038D0u), hw_label(0xBFC038E4u))
HW_BODY(VedoDAZU_func_1FC037F0) {
  HW_BEGIN(VedoDAZU_func_1FC037F0);
  hw_frame_open(ctx, kNextFrame);
  r[s0] = r[a1];
  hw_cycles(ctx, 2);  // jal / move s0 (delay slot)
  HW_CALL(0, kCdStatusWait);
  r[v0] &= kStatusChanged;
  hw_cycles(ctx, 3);  // andi / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC03848u);
  HW_LABEL_AT(0xBFC03818u);  // the volume reread, the signature remembered
  r[s1] = hw_lw(ctx, kIsoDiscSignature, s1);
  hw_cycles(ctx, 2);  // lui / jal (the slot: the load)
  HW_CALL(2, kIsoVolumeRead);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC038E4u);
  HW_LABEL_AT(0xBFC0382Cu);
  r[v0] = hw_lw(ctx, kIsoDiscSignature, v0);
  hw_cycles(ctx, 3);  // lui / beq / nop
  if (r[v0] == r[s1]) HW_GOTO_AT(0xBFC03848u);
  HW_LABEL_AT(0xBFC0383Cu);  // another disc: the old signature put back
  hw_sw(ctx, kIsoDiscSignature, r[s1]);
  hw_cycles(ctx, 1);  // sw
  HW_LABEL_AT(0xBFC03840u);  // nothing: 0
  r[v0] = 0;
  hw_cycles(ctx, 2);  // b / move v0 (delay slot)
  HW_GOTO_AT(0xBFC038E4u);
  HW_LABEL_AT(0xBFC03848u);  // after the first step, the listed directory must still be cached
  r[v0] = hw_lw(ctx, kCdListFirstStep, v0);
  hw_cycles(ctx, 3);  // lui / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC03874u);
  HW_LABEL_AT(0xBFC0385Cu);
  r[v0] = hw_lw(ctx, kCdListDirectory, v0);
  r[v1] = hw_lw(ctx, kIsoDirNumber, v1);
  hw_cycles(ctx, 3);  // lui / bne / nop
  if (r[v0] != r[v1]) HW_GOTO_AT(0xBFC03840u);
  HW_LABEL_AT(0xBFC03874u);  // the search from one past the last match
  hw_sw(ctx, kCdListFirstStep, 0);
  r[a0] = hw_lw(ctx, kIsoLastMatch, a0);
  r[a0] += 1u;
  r[a1] = kCdListPattern;
  hw_cycles(ctx, 5);  // sw / lui / addiu a1 / jal / addiu a0 (delay slot)
  HW_CALL(9, kIsoLookup);
  r[v1] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // beq / addiu v1 (delay slot)
  if (r[v0] == r[v1]) HW_GOTO_AT(0xBFC03840u);
  HW_LABEL_AT(0xBFC0389Cu);  // the record filled: the words, then the name
  hw_sw(ctx, kIsoLastMatch, r[v0]);
  r[a0] = kIsoDirCache + r[v0] * kDirEntry;
  hw_sw(ctx, r[s0] + kEntryZero, 0);
  r[v0] = hw_lw(ctx, r[a0] + kDirSector, v0);
  hw_sw(ctx, r[s0] + kEntrySector, r[v0]);
  r[v0] = hw_lw(ctx, r[a0] + kDirSize, v0);
  hw_sw(ctx, r[s0] + kEntrySize, r[v0]);
  r[a0] += kDirName;
  r[a1] = r[s0];
  hw_cycles(ctx, 10);  // est: sw, the entry's address, three sw, addiu a0 / move a1
  HW_LABEL_AT(0xBFC038D0u);
  r[v0] = hw_lbu(ctx, r[a0], v0);
  r[a0] += 1u;
  hw_sb(ctx, r[a1], r[v0]);
  r[a1] += 1u;
  hw_cycles(ctx, 4);  // addiu / sb / bne / addiu (delay slot)
  if (r[v0] != 0) HW_GOTO_AT(0xBFC038D0u);
  r[v0] = r[a0];
  hw_cycles(ctx, 1);  // move v0
  HW_LABEL_AT(0xBFC038E4u);
  hw_frame_close(ctx, kNextFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();
  HW_END();
}

// a1 = the pattern, a2 = the entry record (a0 passed on): the volume reread
// (the directory cache emptied), the pattern built at 0x5288 (upper case; an
// empty one or a '*' filled with '?' to 20 characters, what follows a '*'
// ignored), the listing started, its first step's result.
HW_BIOS_ROM(1FC038FC, kCdDeviceChangeDir, HW_NO_FLAGS,
            hw_call(kIsoVolumeRead).returns_to(0xBFC03918u).with_args(0), hw_label(0xBFC03924u),
            hw_label(0xBFC03930u), hw_label(0xBFC03944u), hw_label(0xBFC0394Cu), hw_label(0xBFC03954u),
            hw_label(0xBFC03964u), hw_label(0xBFC03968u), hw_call(kCdDeviceNextEntry).returns_to(0xBFC03980u).with_args(2),
            hw_label(0xBFC03990u), hw_label(0xBFC039A0u), hw_label(0xBFC039A8u), hw_label(0xBFC039B0u),
            hw_label(0xBFC039BCu), hw_label(0xBFC039C8u), hw_label(0xBFC039D0u), hw_label(0xBFC039E0u),
            hw_label(0xBFC039E8u), hw_label(0xBFC039F4u), hw_label(0xBFC039FCu), hw_label(0xBFC03A08u),
            hw_label(0xBFC03A14u), hw_label(0xBFC03A1Cu))
HW_BODY(VedoDAZU_func_1FC038FC) {
  HW_BEGIN(VedoDAZU_func_1FC038FC);
  hw_frame_open(ctx, kFirstFrame);
  hw_sw(ctx, r[sp] + 24u, r[a0]);
  hw_sw(ctx, r[sp] + 28u, r[a1]);
  hw_sw(ctx, r[sp] + 32u, r[a2]);
  hw_cycles(ctx, 4);  // sw / sw / jal / sw (delay slot)
  HW_CALL(0, kIsoVolumeRead);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC03990u);
  HW_LABEL_AT(0xBFC03924u);  // the pattern
  r[a1] = hw_lw(ctx, r[sp] + 28u, a1);
  r[v0] = hw_lbu(ctx, r[a1], v0);
  hw_cycles(ctx, 1);  // beq (the no-op in its slot counted below)
  if (r[v0] == 0) HW_GOTO_AT(0xBFC039A0u);
  HW_LABEL_AT(0xBFC03930u);
  r[a0] = kCdListPattern;
  hw_cycles(ctx, 5);  // est: nop, lui / addiu, nop
  HW_LABEL_AT(0xBFC03944u);  // one character
  r[v0] = hw_lbu(ctx, r[a1], v0);
  hw_cycles(ctx, 3);  // beq / nop, est: the bound's test
  if (r[v0] == 0 || r[a0] == kPatternEnd) HW_GOTO_AT(0xBFC039E0u);  // its end, or twenty kept
  HW_LABEL_AT(0xBFC0394Cu);
  hw_cycles(ctx, 2);  // beq / addiu (delay slot)
  if (r[v0] == kStar) HW_GOTO_AT(0xBFC039F4u);
  HW_LABEL_AT(0xBFC03954u);
  r[v0] = upper(ctx, r[v0]);
  hw_cycles(ctx, 1);  // nop
  HW_LABEL_AT(0xBFC03964u);
  hw_sb(ctx, r[a0], r[v0]);
  r[a0] += 1u;
  r[a1] += 1u;
  hw_cycles(ctx, 4);  // sb / addiu / b / addiu (delay slot)
  HW_GOTO_AT(0xBFC03944u);

  HW_LABEL_AT(0xBFC03968u);  // the listing starts: its first step
  hw_sw(ctx, kIsoLastMatch, 0);
  hw_sw(ctx, kCdListFirstStep, 1u);
  r[a0] = hw_lw(ctx, r[sp] + 24u, a0);
  r[a1] = hw_lw(ctx, r[sp] + 32u, a1);
  hw_cycles(ctx, 4);  // lui / sw / addiu / sw, jal (the load in its slot)
  HW_CALL(8, kCdDeviceNextEntry);
  r[v1] = hw_lw(ctx, kIsoDirNumber, v1);
  hw_sw(ctx, kCdListDirectory, r[v1]);
  hw_cycles(ctx, 2);  // lui / sw
  HW_LABEL_AT(0xBFC03990u);
  hw_frame_close(ctx, kFirstFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();

  HW_LABEL_AT(0xBFC039A0u);  // an empty pattern: twenty '?'
  r[a0] = kCdListPattern;
  hw_cycles(ctx, 2);  // lui / addiu
  HW_LABEL_AT(0xBFC039A8u);
  r[v0] = kWildcard;
  hw_cycles(ctx, 1);  // addiu v0
  HW_LABEL_AT(0xBFC039B0u);
  hw_sb(ctx, r[a0], r[v0]);
  r[a0] += 1u;
  hw_cycles(ctx, 3);  // sb / addiu / sltu
  HW_LABEL_AT(0xBFC039BCu);
  hw_cycles(ctx, 3);  // bne / nop, nop
  if (r[a0] < kPatternEnd) HW_GOTO_AT(0xBFC039A8u);
  HW_LABEL_AT(0xBFC039C8u);
  hw_sb(ctx, kPatternEnd, 0);
  hw_cycles(ctx, 2);  // lui / sb
  HW_LABEL_AT(0xBFC039D0u);
  hw_cycles(ctx, 2);  // b / nop
  HW_GOTO_AT(0xBFC03968u);
  HW_LABEL_AT(0xBFC039E0u);  // the pattern's end
  hw_sb(ctx, r[a0], 0);
  hw_cycles(ctx, 1);  // sb
  HW_LABEL_AT(0xBFC039E8u);
  hw_cycles(ctx, 2);  // b / nop
  HW_GOTO_AT(0xBFC03968u);
  HW_LABEL_AT(0xBFC039F4u);  // '*': '?' up to 0x529B, what follows ignored
  hw_cycles(ctx, 1);  // nop
  HW_LABEL_AT(0xBFC039FCu);
  r[v0] = r[a0] < kPatternEnd ? 1u : 0u;
  hw_cycles(ctx, 3);  // sltu / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC03A14u);
  HW_LABEL_AT(0xBFC03A08u);
  hw_sb(ctx, r[a0], kWildcard);
  r[a0] += 1u;
  hw_cycles(ctx, 3);  // sb / addiu / bne (its slot: the comparison)
  if (r[a0] < kPatternEnd) HW_GOTO_AT(0xBFC03A08u);
  HW_LABEL_AT(0xBFC03A14u);  // the terminator where the position is (0x529C after the fill)
  hw_sb(ctx, r[a0], 0);
  hw_cycles(ctx, 1);  // sb
  HW_LABEL_AT(0xBFC03A1Cu);
  hw_cycles(ctx, 2);  // b / nop
  HW_GOTO_AT(0xBFC03968u);
  HW_END();
}

// ---- change directory -----------------------------------------------------------------

// a1 = the path: copied to the current directory upper-cased, with its
// terminator, then the volume read by a jump (its result is the caller's); a
// path too long for the current directory changes nothing and gives 0.
// Whether the directory exists is not tested.
HW_BIOS_ROM(1FC03A30, kCdReadSectors, HW_LEAF,
            hw_label(0xBFC03A3Cu), hw_label(0xBFC03A4Cu), hw_label(0xBFC03A54u), hw_label(0xBFC03A60u),
            hw_label(0xBFC03A6Cu))
HW_BODY(VedoDAZU_func_1FC03A30) {
  HW_BEGIN(VedoDAZU_func_1FC03A30);
  if (bounded_length(ctx, r[a1], kDirRoom + 1u) > kDirRoom) {  // does not fit: nothing changes
    r[v0] = 0;
    hw_cycles(ctx, 2);  // est: the result and the return
    HW_RETURN();
  }
  r[v1] = kIsoCurrentDir;
  r[v0] = hw_lbu(ctx, r[a1], v0);
  hw_cycles(ctx, 2);  // lui / addiu (the third instruction: the branch)
  if (r[v0] != 0) HW_GOTO_AT(0xBFC03A54u);
  HW_LABEL_AT(0xBFC03A3Cu);  // an empty path
  hw_cycles(ctx, 2);  // est: no-ops
  HW_LABEL_AT(0xBFC03A4Cu);  // the terminator, then the volume read
  hw_sb(ctx, r[v1], 0);
  hw_cycles(ctx, 2);  // j / sb (delay slot)
  HW_EXIT_TO(kIsoVolumeRead);
  HW_LABEL_AT(0xBFC03A54u);  // one character
  r[v0] = upper(ctx, r[v0]);
  HW_LABEL_AT(0xBFC03A60u);
  hw_sb(ctx, r[v1], r[v0]);
  r[v1] += 1u;
  r[a1] += 1u;
  hw_cycles(ctx, 3);  // sb / addiu / addiu
  HW_LABEL_AT(0xBFC03A6Cu);
  r[v0] = hw_lbu(ctx, r[a1], v0);
  hw_cycles(ctx, 2);  // bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC03A54u);
  HW_GOTO_AT(0xBFC03A4Cu);
  HW_END();
}

HW_PART_END(bios_cdrom_device_handlers)
