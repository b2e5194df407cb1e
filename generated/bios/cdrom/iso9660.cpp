// The BIOS's ISO 9660 reading: the volume read (the primary volume
// descriptor checked, the disc's signature, the first sector of the type-L
// path table cached), the path lookup (a backslash-separated path walked
// through the path table cache, the final directory's first sector cached,
// the name found with a one-character wildcard) and the string append both
// use to build paths. Everything lives in fixed kernel RAM; sectors come one
// at a time from the sector read into the sector buffer at 0x8598, and the
// fields of the records are fetched through the library's block copy.
//
// The guest's lookup tests no length: a full path past its 128 bytes ran
// over the listing's pattern and words and the directory cache, a component
// past its 44 over the lookup's saved registers. Here (mended) a full path of
// 128 characters or more, or a component of 44 or more, finds nothing (-1)
// before anything is written. Only the first sector of the path table and of
// a directory is read.
//
// Timing basis: the described steps, one cycle per instruction a compiler
// makes of each block between the resume points (est:, the blocks' lengths
// follow from the resume points' addresses), loads timed by their helpers.
#include "generated/bios/cdrom/dir_cache_entry.h"
#include "generated/bios/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(bios_cdrom_iso9660)

namespace {
constexpr uint32_t kBufferEnd = kSectorBuffer + 2048u;
// CdPathTableEntry (44 bytes, 45 of them from 0x5674): its number, its
// parent's number, its first sector, its identifier (32 bytes, no terminator).
constexpr uint32_t kPathEntry = 44, kPathEntries = 45;
constexpr uint32_t kPathParent = 4, kPathSector = 8, kPathName = 12;
constexpr uint32_t kDirEntry = cd_dir_cache::kEntrySize, kDirEntries = cd_dir_cache::kEntries;
constexpr uint32_t kSeparator = 0x5Cu;  // '\'
constexpr uint32_t kWildcard = 0x3Fu;   // '?'
constexpr uint32_t kDepth = 8;          // seven directory components at most
constexpr uint32_t kFullPathRoom = 127;  // the characters the full path holds before its terminator
constexpr uint32_t kComponentRoom = 43;  // the characters a component holds before its terminator

constexpr hw::Frame kLookupFrame{112, {{s0, 72}, {s1, 76}, {s2, 80}, {s3, 84}, {s4, 88}, {s5, 92}, {s6, 96},
                                       {ra, 100}}};
constexpr hw::Frame kVolumeFrame{56, {{s0, 24}, {s1, 28}, {s2, 32}, {s3, 36}, {ra, 40}}};
constexpr uint32_t kComponent = 16;  // the lookup's 44-byte component buffer
constexpr uint32_t kFieldWord = 64;  // the lookup's word for a copied field
constexpr uint32_t kVolumeWord = 16;  // the volume read's word for a copied field

// The length of the string at `a`, up to `limit` (then `limit`): timed loads,
// a bound the guest's string never sets.
uint32_t bounded_length(CPUState* ctx, uint32_t a, uint32_t limit) {
  uint32_t n = 0;
  while (n < limit && hw_lbu(ctx, a + n, hw::regs::v0) != 0) n++;
  hw_cycles(ctx, 4 * n + 2);  // est: a compiler's scan, four instructions a byte
  return n;
}

// The length of the full path the lookup would assemble for `path`, up to
// one past what its buffer holds.
uint32_t full_path_length(CPUState* ctx, uint32_t path) {
  constexpr uint32_t kOver = kFullPathRoom + 1u;
  if (hw_lbu(ctx, path, hw::regs::v0) == kSeparator) return bounded_length(ctx, path, kOver);
  uint32_t n = bounded_length(ctx, kIsoCurrentDir, kOver);
  if (n < kOver) n += bounded_length(ctx, kIsoSeparator, kOver - n);
  if (n < kOver) n += bounded_length(ctx, path, kOver - n);
  return n;
}
}  // namespace

// ---- string append ---------------------------------------------------------------

// a1 appended to a0 with its terminator; v0 = 0. No bound.
HW_BIOS_ROM(1FC030D0, kIsoLookup, HW_LEAF, hw_label(0xBFC030E0u), hw_label(0xBFC030F0u), hw_label(0xBFC030F8u),
            hw_label(0xBFC03100u))
HW_BODY(VedoDAZU_func_1FC030D0) {
  HW_BEGIN(VedoDAZU_func_1FC030D0);
  r[v0] = hw_lbu(ctx, r[a0], v0);
  hw_cycles(ctx, 3);  // nop / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC030F8u);
  HW_LABEL_AT(0xBFC030E0u);  // one byte of a1, up to its terminator
  r[v0] = hw_lbu(ctx, r[a1], v0);
  r[a1] += 1u;
  hw_cycles(ctx, 3);  // addiu / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC030F0u);
  hw_sb(ctx, r[a0], r[v0]);
  r[a0] += 1u;
  hw_cycles(ctx, 4);  // sb / addiu / b / nop
  HW_GOTO_AT(0xBFC030E0u);
  HW_LABEL_AT(0xBFC030F0u);  // the terminator
  hw_sb(ctx, r[a0], 0);
  r[v0] = 0;
  hw_cycles(ctx, 2);  // jr / sb (delay slot)
  HW_RETURN();
  HW_LABEL_AT(0xBFC030F8u);  // the destination's end
  r[a0] += 1u;
  hw_cycles(ctx, 1);  // addiu
  HW_LABEL_AT(0xBFC03100u);
  r[v0] = hw_lbu(ctx, r[a0], v0);
  hw_cycles(ctx, 3);  // nop / bne / nop
  if (r[v0] != 0) HW_GOTO_AT(0xBFC030F8u);
  HW_GOTO_AT(0xBFC030E0u);
  HW_END();
}

// ---- path lookup -------------------------------------------------------------------

// a0 = the directory cache index the search starts at, a1 = the path; the
// index of the matching entry (also stored at 0x52A8), or -1 for a missing
// directory, a path deeper than seven directories or a missing name. The
// final directory's first sector is read when it is not the cached one; a
// failed read leaves the cache as it was and the search runs over it.
HW_BIOS_ROM(1FC0310C, kIsoVolumeRead, HW_NO_FLAGS,
            hw_label(0xBFC03150u), hw_label(0xBFC03154u), hw_label(0xBFC03168u), hw_label(0xBFC0316Cu),
            hw_label(0xBFC03188u), hw_label(0xBFC03190u), hw_label(0xBFC031A0u), hw_label(0xBFC031A8u),
            hw_label(0xBFC031B4u), hw_label(0xBFC031C0u), hw_label(0xBFC031D4u),
            hw_call(kIsoStringAppend).returns_to(0xBFC031E4u).with_args(2),
            hw_call(kIsoStringAppend).returns_to(0xBFC031F0u).with_args(2), hw_label(0xBFC031F8u),
            hw_label(0xBFC031FCu), hw_label(0xBFC03204u), hw_label(0xBFC03218u),
            hw_call(kCdReadSectors).returns_to(0xBFC03248u).with_args(3), hw_label(0xBFC03254u),
            hw_label(0xBFC03264u), hw_label(0xBFC03274u), hw_call(kBlockCopy).returns_to(0xBFC03280u).with_args(3),
            hw_call(kBlockCopy).returns_to(0xBFC03298u).with_args(3),
            hw_call(kBlockCopy).returns_to(0xBFC032B4u).with_args(3), hw_label(0xBFC032D4u),
            hw_label(0xBFC032E0u), hw_label(0xBFC032ECu), hw_label(0xBFC0330Cu), hw_label(0xBFC03318u),
            hw_label(0xBFC03320u), hw_label(0xBFC03330u), hw_label(0xBFC03338u), hw_label(0xBFC03340u),
            hw_label(0xBFC0334Cu), hw_label(0xBFC03354u), hw_label(0xBFC03360u), hw_label(0xBFC03370u),
            hw_label(0xBFC03378u), hw_label(0xBFC0338Cu), hw_label(0xBFC03398u), hw_label(0xBFC033A4u),
            hw_label(0xBFC033A8u), hw_label(0xBFC033DCu), hw_label(0xBFC033E8u), hw_label(0xBFC033F0u),
            hw_label(0xBFC033F8u))
HW_BODY(VedoDAZU_func_1FC0310C) {
  HW_BEGIN(VedoDAZU_func_1FC0310C);
  hw_frame_open(ctx, kLookupFrame);
  r[s0] = r[a0];  // the start index
  r[s1] = r[a1];  // the path
  if (full_path_length(ctx, r[s1]) > kFullPathRoom) {  // does not fit the buffer: nothing found
    r[v0] = 0xFFFFFFFFu;
    HW_GOTO_AT(0xBFC033F8u);
  }
  r[v0] = hw_lbu(ctx, r[s1], v0);
  r[v1] = kSeparator;
  hw_cycles(ctx, 5);  // move / move / addiu v1 / bne / nop
  if (r[v0] != r[v1]) HW_GOTO_AT(0xBFC0316Cu);
  HW_LABEL_AT(0xBFC03150u);  // an absolute path: copied as it is
  r[a0] = kIsoFullPath;
  hw_cycles(ctx, 1);  // lui / addiu (counted as one: the other is in the branch's slot)
  HW_LABEL_AT(0xBFC03154u);
  r[v0] = hw_lbu(ctx, r[s1], v0);
  hw_sb(ctx, r[a0], r[v0]);
  r[s1] += 1u;
  r[a0] += 1u;
  hw_cycles(ctx, 4);  // sb / addiu / addiu / bne (its no-op counted with the next)
  if (r[v0] != 0) HW_GOTO_AT(0xBFC03154u);
  HW_LABEL_AT(0xBFC03168u);
  hw_cycles(ctx, 2);  // b / nop
  HW_GOTO_AT(0xBFC031F8u);

  HW_LABEL_AT(0xBFC0316Cu);  // a relative one: the current directory first
  r[a0] = kIsoFullPath;
  r[v1] = kIsoCurrentDir;
  hw_cycles(ctx, 4);  // lui / addiu / lui / addiu
  HW_LABEL_AT(0xBFC03188u);
  r[v0] = hw_lbu(ctx, r[v1], v0);
  hw_cycles(ctx, 1);  // nop
  HW_LABEL_AT(0xBFC03190u);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC031A8u);
  HW_LABEL_AT(0xBFC031A0u);
  hw_sb(ctx, r[a0], r[v0]);
  r[a0] += 1u;
  r[v1] += 1u;
  hw_cycles(ctx, 4);  // sb / addiu / b / addiu (delay slot)
  HW_GOTO_AT(0xBFC03188u);
  HW_LABEL_AT(0xBFC031A8u);
  hw_sb(ctx, r[a0], 0);
  hw_cycles(ctx, 3);  // sb / lui / addiu
  HW_LABEL_AT(0xBFC031B4u);  // then the separator and the path, appended
  r[a0] = kIsoFullPath;
  hw_cycles(ctx, 3);  // lui / addiu / nop
  HW_LABEL_AT(0xBFC031C0u);
  r[a1] = kIsoSeparator;
  hw_cycles(ctx, 5);  // est: the text's address, the call's preparation
  HW_LABEL_AT(0xBFC031D4u);
  hw_cycles(ctx, 2);  // jal / nop
  HW_CALL(11, kIsoStringAppend);
  r[a0] = kIsoFullPath;
  r[a1] = r[s1];
  hw_cycles(ctx, 3);  // lui / jal / move a1 (delay slot)
  HW_CALL(12, kIsoStringAppend);
  hw_cycles(ctx, 2);  // est: no-ops

  HW_LABEL_AT(0xBFC031F8u);  // the walk: from the second byte, in the root
  r[s2] = kIsoFullPath + 1u;
  r[s3] = 1;       // the current directory's number
  r[s6] = kDepth;  // counts the directory components down
  hw_cycles(ctx, 2);  // addiu s3 / addiu s6
  HW_LABEL_AT(0xBFC031FCu);  // a component
  r[s4] = r[sp] + kComponent;
  hw_cycles(ctx, 2);  // addiu / addiu
  HW_LABEL_AT(0xBFC03204u);
  r[v0] = hw_lbu(ctx, r[s2], v0);
  hw_cycles(ctx, 5);  // addiu / beq / nop / beq / nop
  if (r[v0] == kSeparator) HW_GOTO_AT(0xBFC03370u);
  if (r[v0] == 0) HW_GOTO_AT(0xBFC03218u);
  hw_cycles(ctx, 1);  // est: the bound's test
  if (r[s4] == r[sp] + kComponent + kComponentRoom) {  // does not fit the buffer: nothing found
    r[v0] = 0xFFFFFFFFu;
    HW_GOTO_AT(0xBFC033F8u);
  }
  hw_sb(ctx, r[s4], r[v0]);
  r[s2] += 1u;
  r[s4] += 1u;
  hw_cycles(ctx, 5);  // sb / addiu / addiu / b / nop
  HW_GOTO_AT(0xBFC03204u);

  HW_LABEL_AT(0xBFC03218u);  // the name: its directory cached?
  hw_sb(ctx, r[s4], 0);
  r[v0] = hw_lw(ctx, kIsoDirNumber, v0);
  hw_cycles(ctx, 3);  // sb / lui / beq
  if (r[v0] == r[s3]) HW_GOTO_AT(0xBFC032E0u);
  r[a1] = hw_lw(ctx, kIsoPathCache + (r[s3] - 1u) * kPathEntry + kPathSector, a1);
  r[a0] = 1;
  r[a2] = kSectorBuffer;
  hw_cycles(ctx, 7);  // est: the entry's address (multiply by 44), lui / addiu a2, jal / addiu a0
  HW_CALL(17, kCdReadSectors);
  r[at] = 1;
  hw_cycles(ctx, 3);  // addiu at / bne / nop
  if (r[v0] != r[at]) HW_GOTO_AT(0xBFC032E0u);
  HW_LABEL_AT(0xBFC03254u);  // the directory's records into the cache
  r[s4] = kSectorBuffer;
  r[s5] = 0;  // entries written
  hw_cycles(ctx, 4);  // lui / addiu / move / nop
  HW_LABEL_AT(0xBFC03264u);
  r[v0] = hw_lbu(ctx, r[s4], v0);
  hw_cycles(ctx, 3);  // nop / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC032D4u);
  HW_LABEL_AT(0xBFC03274u);
  r[s6] = kIsoDirCache + r[s5] * kDirEntry;
  r[a0] = r[sp] + kFieldWord;
  r[a1] = r[s4] + 2u;
  r[a2] = 4;
  hw_cycles(ctx, 3);  // est: the entry's address, jal / addiu a2 (delay slot)
  HW_CALL(21, kBlockCopy);
  r[v0] = hw_lw(ctx, r[sp] + kFieldWord, v0);
  hw_sw(ctx, r[s6] + cd_dir_cache::kSector, r[v0]);
  r[a0] = r[sp] + kFieldWord;
  r[a1] = r[s4] + 10u;
  r[a2] = 4;
  hw_cycles(ctx, 5);  // sw / addiu a0 / addiu a1 / jal / addiu a2 (delay slot)
  HW_CALL(22, kBlockCopy);
  r[v0] = hw_lw(ctx, r[sp] + kFieldWord, v0);
  hw_sw(ctx, r[s6] + cd_dir_cache::kBytes, r[v0]);
  r[a2] = hw_lbu(ctx, r[s4] + 32u, a2);
  r[a0] = r[s6] + cd_dir_cache::kName;
  r[a1] = r[s4] + 33u;
  hw_cycles(ctx, 4);  // sw / addiu a0 / jal / addiu a1 (delay slot)
  HW_CALL(23, kBlockCopy);
  r[v0] = hw_lbu(ctx, r[s4] + 32u, v0);
  hw_sb(ctx, r[s6] + cd_dir_cache::kName + r[v0], 0);
  r[v1] = hw_lbu(ctx, r[s4], v1);
  r[s4] += r[v1];
  r[s5] += 1u;
  r[at] = r[s4] < kBufferEnd ? 1u : 0u;
  r[v0] = r[s5] < kDirEntries ? 1u : 0u;
  hw_cycles(ctx, 10);  // est: addu / sb / addu / addiu / sltu / beq / sltiu / bne / nop / b
  if (r[at] != 0 && r[v0] != 0) HW_GOTO_AT(0xBFC03264u);
  HW_LABEL_AT(0xBFC032D4u);  // the count and the directory's number
  hw_sw(ctx, kIsoDirCount, r[s5]);
  hw_sw(ctx, kIsoDirNumber, r[s3]);
  hw_cycles(ctx, 3);  // lui / sw / sw

  HW_LABEL_AT(0xBFC032E0u);  // the search from the start index
  r[s5] = r[s0];
  hw_cycles(ctx, 3);  // move / lui / nop
  HW_LABEL_AT(0xBFC032ECu);
  r[v0] = hw_lw(ctx, kIsoDirCount, v0);
  r[v0] = static_cast<int32_t>(r[s5]) < static_cast<int32_t>(r[v0]) ? 1u : 0u;
  hw_cycles(ctx, 7);  // est: slt / beq / nop, the entry's name address
  if (r[v0] == 0) HW_GOTO_AT(0xBFC033DCu);
  HW_LABEL_AT(0xBFC0330Cu);  // pattern against the entry's name
  r[a0] = kIsoDirCache + r[s5] * kDirEntry + cd_dir_cache::kName;  // e
  r[a1] = r[sp] + kComponent;                      // p
  hw_cycles(ctx, 3);  // est: the name's address, addiu a1
  HW_LABEL_AT(0xBFC03318u);
  r[v0] = hw_lbu(ctx, r[a0], v0);
  hw_cycles(ctx, 1);  // nop
  HW_LABEL_AT(0xBFC03320u);
  r[v1] = hw_lbu(ctx, r[a1], v1);
  hw_cycles(ctx, 3);  // nop / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC03338u);
  HW_LABEL_AT(0xBFC03330u);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[v1] == kWildcard) HW_GOTO_AT(0xBFC03354u);
  HW_GOTO_AT(0xBFC0334Cu);
  HW_LABEL_AT(0xBFC03338u);  // the entry's name has ended
  hw_cycles(ctx, 2);  // beq / nop
  if (r[v1] == 0) HW_GOTO_AT(0xBFC033E8u);
  HW_LABEL_AT(0xBFC03340u);
  hw_cycles(ctx, 3);  // addiu / beq / nop
  if (r[v1] == kWildcard) HW_GOTO_AT(0xBFC033E8u);
  HW_GOTO_AT(0xBFC03360u);
  HW_LABEL_AT(0xBFC0334Cu);
  hw_cycles(ctx, 2);  // bne / nop
  if (r[v0] != r[v1]) HW_GOTO_AT(0xBFC03360u);
  HW_LABEL_AT(0xBFC03354u);  // this position matches
  r[a0] += 1u;
  r[a1] += 1u;
  hw_cycles(ctx, 3);  // addiu / b / addiu (delay slot)
  HW_GOTO_AT(0xBFC03318u);
  HW_LABEL_AT(0xBFC03360u);  // the next entry
  r[s5] += 1u;
  hw_cycles(ctx, 4);  // addiu / b / nop, nop
  HW_GOTO_AT(0xBFC032ECu);

  HW_LABEL_AT(0xBFC03370u);  // a directory component: in the path table cache
  hw_sb(ctx, r[s4], 0);
  r[s5] = 0;
  hw_cycles(ctx, 2);  // sb / move
  HW_LABEL_AT(0xBFC03378u);
  r[v0] = hw_lw(ctx, kIsoPathCount, v0);
  r[v0] = static_cast<int32_t>(r[s5]) < static_cast<int32_t>(r[v0]) ? 1u : 0u;
  hw_cycles(ctx, 4);  // lui / slt / beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC033DCu);
  HW_LABEL_AT(0xBFC0338Cu);  // the parent first
  r[a0] = kIsoPathCache + r[s5] * kPathEntry;
  r[v0] = hw_lw(ctx, r[a0] + kPathParent, v0);
  hw_cycles(ctx, 3);  // est: the entry's address, bne / nop
  if (r[v0] != r[s3]) HW_GOTO_AT(0xBFC033A8u);
  r[a0] += kPathName;
  r[a1] = r[sp] + kComponent;
  hw_cycles(ctx, 2);  // addiu / addiu
  HW_LABEL_AT(0xBFC03398u);  // the identifier, up to the component's terminator
  r[v0] = hw_lbu(ctx, r[a1], v0);
  r[v1] = hw_lbu(ctx, r[a0], v1);
  hw_cycles(ctx, 2);  // bne / nop
  if (r[v0] != r[v1]) HW_GOTO_AT(0xBFC033A8u);
  HW_LABEL_AT(0xBFC033A4u);
  r[a0] += 1u;
  r[a1] += 1u;
  hw_cycles(ctx, 3);  // beq / addiu / addiu (delay slot)
  if (r[v0] == 0) HW_GOTO_AT(0xBFC033F0u);
  HW_GOTO_AT(0xBFC03398u);
  HW_LABEL_AT(0xBFC033A8u);  // the next entry
  r[s5] += 1u;
  hw_cycles(ctx, 3);  // addiu / b / nop
  HW_GOTO_AT(0xBFC03378u);

  HW_LABEL_AT(0xBFC033DCu);  // not found
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 2);  // b / addiu v0 (delay slot)
  HW_GOTO_AT(0xBFC033F8u);
  HW_LABEL_AT(0xBFC033E8u);  // found: the index kept
  hw_sw(ctx, kIsoLastMatch, r[s5]);
  r[v0] = r[s5];
  hw_cycles(ctx, 3);  // lui / sw / b, move v0 (delay slot)
  HW_GOTO_AT(0xBFC033F8u);
  HW_LABEL_AT(0xBFC033F0u);  // a directory found: one deeper, at most seven
  r[s3] = r[s5] + 1u;
  r[s6] = r[s6] - 1u;
  r[s2] += 1u;
  hw_cycles(ctx, 4);  // addiu / addiu / addiu / bne
  if (r[s6] != 0) HW_GOTO_AT(0xBFC031FCu);
  r[v0] = 0xFFFFFFFFu;
  hw_cycles(ctx, 1);  // addiu v0 (delay slot)
  HW_LABEL_AT(0xBFC033F8u);
  hw_frame_close(ctx, kLookupFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();
  HW_END();
}

// ---- volume read -------------------------------------------------------------------

// 1 when sector 16 carries the image's identifier and the path table's first
// sector was read: the signature (the volume space size exclusive-or'ed with
// the 512 words of that sector), the path table cache rebuilt (at most 45
// entries), the directory cache invalidated. 0 otherwise, with the caches as
// they were.
HW_BIOS_ROM(1FC03404, kCdDeviceOpen, HW_NO_FLAGS,
            hw_call(kCdReadSectors).returns_to(0xBFC0343Cu).with_args(3), hw_label(0xBFC03448u),
            hw_label(0xBFC0344Cu), hw_label(0xBFC03478u), hw_label(0xBFC0348Cu), hw_label(0xBFC034A4u),
            hw_label(0xBFC034ACu), hw_label(0xBFC034B8u), hw_call(kCdReadSectors).returns_to(0xBFC034DCu).with_args(3),
            hw_label(0xBFC034ECu), hw_label(0xBFC034F8u), hw_label(0xBFC03508u), hw_label(0xBFC0351Cu),
            hw_label(0xBFC0352Cu), hw_call(kBlockCopy).returns_to(0xBFC03538u).with_args(3),
            hw_call(kBlockCopy).returns_to(0xBFC03564u).with_args(3), hw_label(0xBFC03578u), hw_label(0xBFC0357Cu),
            hw_label(0xBFC0358Cu), hw_label(0xBFC03594u), hw_label(0xBFC035ACu))
HW_BODY(VedoDAZU_func_1FC03404) {
  HW_BEGIN(VedoDAZU_func_1FC03404);
  hw_frame_open(ctx, kVolumeFrame);
  r[a0] = 1;
  r[a1] = 16;
  r[a2] = kSectorBuffer;
  hw_cycles(ctx, 4);  // addiu a1 / lui / jal / addiu a2 (delay slot, a0 before)
  HW_CALL(0, kCdReadSectors);
  r[at] = 1;
  hw_cycles(ctx, 3);  // addiu at / bne / nop
  if (r[v0] != r[at]) HW_GOTO_AT(0xBFC035ACu);
  HW_LABEL_AT(0xBFC03448u);  // bytes 1 to 5 against the image's identifier
  r[s0] = 0;
  hw_cycles(ctx, 1);  // move s0
  HW_LABEL_AT(0xBFC0344Cu);
  r[v0] = hw_lbu(ctx, kSectorBuffer + 1u + r[s0], v0);
  r[v1] = hw_lbu(ctx, kIsoIdentifier + r[s0], v1);
  hw_cycles(ctx, 6);  // est: the two addresses, nop
  HW_LABEL_AT(0xBFC03478u);
  hw_cycles(ctx, 2);  // bne / nop
  if (r[v0] != r[v1]) HW_GOTO_AT(0xBFC035ACu);
  HW_LABEL_AT(0xBFC0348Cu);
  hw_cycles(ctx, 2);  // beq / nop
  if (r[v0] == 0) HW_GOTO_AT(0xBFC034B8u);
  HW_LABEL_AT(0xBFC034A4u);
  r[s0] += 1u;
  hw_cycles(ctx, 1);  // addiu
  HW_LABEL_AT(0xBFC034ACu);
  r[at] = r[s0] < 5u ? 1u : 0u;
  hw_cycles(ctx, 3);  // sltiu / bne / nop
  if (r[at] != 0) HW_GOTO_AT(0xBFC0344Cu);
  HW_LABEL_AT(0xBFC034B8u);  // the volume space size, the path table's location
  r[v0] = hw_lw(ctx, kSectorBuffer + 80u, v0);
  hw_cycles(ctx, 1);  // lwr (the unaligned load's second half)
  hw_sw(ctx, kIsoDiscSignature, r[v0]);
  r[a1] = hw_lw(ctx, kSectorBuffer + 140u, a1);
  r[a0] = 1;
  r[a2] = kSectorBuffer;
  hw_cycles(ctx, 5);  // lwr / sw / lui / jal / addiu a2 (delay slot)
  HW_CALL(8, kCdReadSectors);
  r[at] = 1;
  hw_cycles(ctx, 3);  // addiu at / bne / nop
  if (r[v0] != r[at]) HW_GOTO_AT(0xBFC035ACu);
  HW_LABEL_AT(0xBFC034ECu);  // the signature over the sector's words
  r[v1] = hw_lw(ctx, kIsoDiscSignature, v1);
  r[a0] = kSectorBuffer;
  hw_cycles(ctx, 2);  // lui / addiu
  HW_LABEL_AT(0xBFC034F8u);
  r[v0] = hw_lw(ctx, r[a0], v0);
  r[a0] += 4u;
  r[v1] ^= r[v0];
  r[at] = r[a0] < kBufferEnd ? 1u : 0u;
  hw_cycles(ctx, 3);  // addiu / xor / sltu, bne (the no-op in its slot below)
  if (r[at] != 0) HW_GOTO_AT(0xBFC034F8u);
  HW_LABEL_AT(0xBFC03508u);  // the path table cache, from entry 1
  hw_sw(ctx, kIsoDiscSignature, r[v1]);
  r[s0] = kSectorBuffer;  // the record
  r[s1] = 1;              // its number
  hw_cycles(ctx, 5);  // sw / lui / addiu / addiu s1 / nop
  HW_LABEL_AT(0xBFC0351Cu);
  r[s3] = hw_lbu(ctx, r[s0], s3);  // the identifier's length
  hw_cycles(ctx, 3);  // nop / beq / nop
  if (r[s3] == 0) HW_GOTO_AT(0xBFC0358Cu);
  HW_LABEL_AT(0xBFC0352Cu);
  r[s2] = kIsoPathCache + (r[s1] - 1u) * kPathEntry;
  hw_sw(ctx, r[s2], r[s1]);
  r[a0] = r[sp] + kVolumeWord;
  r[a1] = r[s0] + 2u;
  r[a2] = 4;
  hw_cycles(ctx, 4);  // est: the entry's address, sw, addiu a0 / addiu a1 (a2 in the call's slot)
  HW_CALL(14, kBlockCopy);
  r[v0] = hw_lw(ctx, r[sp] + kVolumeWord, v0);
  hw_sw(ctx, r[s2] + kPathSector, r[v0]);
  r[v0] = hw_lbu(ctx, r[s0] + 6u, v0);
  r[v1] = hw_lbu(ctx, r[s0] + 7u, v1);
  r[v0] += r[v1];
  hw_sw(ctx, r[s2] + kPathParent, r[v0]);
  r[a0] = r[s2] + kPathName;
  r[a1] = r[s0] + 8u;
  r[a2] = r[s3];
  hw_cycles(ctx, 7);  // sw / addu / sw / addiu a0 / addiu a1 / jal / move a2 (delay slot)
  HW_CALL(15, kBlockCopy);
  r[s0] += 8u + r[s3] + (r[s3] & 1u);
  r[s1] += 1u;
  hw_cycles(ctx, 5);  // andi / addu / addiu / addu / addiu
  HW_LABEL_AT(0xBFC03578u);
  r[at] = r[s0] < kBufferEnd ? 1u : 0u;
  hw_cycles(ctx, 1);  // sltu
  HW_LABEL_AT(0xBFC0357Cu);
  hw_cycles(ctx, 4);  // beq / sltiu / bne / nop
  if (r[at] != 0 && r[s1] < kPathEntries + 1u) HW_GOTO_AT(0xBFC0351Cu);
  HW_LABEL_AT(0xBFC0358Cu);  // the entries' count; no directory cached
  hw_sw(ctx, kIsoDirNumber, 0);
  hw_sw(ctx, kIsoPathCount, r[s1] - 1u);
  r[v0] = 1;
  hw_cycles(ctx, 4);  // lui / sw / addiu / sw, addiu v0 (delay slot)
  HW_LABEL_AT(0xBFC03594u);
  hw_frame_close(ctx, kVolumeFrame);
  hw_cycles(ctx, 1);  // jr
  HW_RETURN();
  HW_LABEL_AT(0xBFC035ACu);  // failed: 0
  r[v0] = 0;
  hw_cycles(ctx, 2);  // b / move v0 (delay slot)
  HW_GOTO_AT(0xBFC03594u);
  HW_END();
}

HW_PART_END(bios_cdrom_iso9660)
