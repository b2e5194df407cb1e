#pragma once
// The BIOS's guest addresses that topic files call or share, one name per
// address and one line per name, sorted by address:
//   inline constexpr uint32_t kName = 0xXXXXXXXXu;  // what it is
// Kernel routines and variables by their RAM address, ROM routines by their
// KSEG1 address (0xBFC...), shell routines by their RAM address (0x8003....).
// Add the names a topic file needs in address order; a test checks the form,
// the order and that no address or name appears twice in this header and the
// game's.
#include <cstdint>

namespace bios_symbols {

inline constexpr uint32_t kRamSizeMiB = 0x00000060u;  // RAM size in MiB (the memory-size setting)
inline constexpr uint32_t kExceptionVector = 0x00000080u;  // exception vector: the RAM copy of the ROM's exception stub
inline constexpr uint32_t kA0CallVector = 0x000000A0u;  // A0 kernel call entry: the RAM copy of the ROM's A0 call stub
inline constexpr uint32_t kB0CallVector = 0x000000B0u;  // B0 kernel call entry: the RAM copy of the ROM's B0 call stub
inline constexpr uint32_t kC0CallVector = 0x000000C0u;  // C0 kernel call entry: the RAM copy of the ROM's C0 call stub
inline constexpr uint32_t kKernelTableDirectory = 0x00000100u;  // kernel table directory: address and size pairs
inline constexpr uint32_t kProcessTable = 0x00000108u;  // word: the process table's address (its first word names the running thread's block)
inline constexpr uint32_t kProcessTableSize = 0x0000010Cu;  // word: the process table's size in bytes
inline constexpr uint32_t kThreadTable = 0x00000110u;  // word: the thread table's address (thread 0's block)
inline constexpr uint32_t kThreadTableSize = 0x00000114u;  // word: the thread table's size in bytes
inline constexpr uint32_t kEventTable = 0x00000120u;  // word: the event table's address
inline constexpr uint32_t kEventTableSize = 0x00000124u;  // word: the event table's size in bytes
inline constexpr uint32_t kA0Table = 0x00000200u;  // the A0 call table, one routine address per call number
inline constexpr uint32_t kKernelImage = 0x00000500u;  // the RAM-resident kernel image, copied from the ROM
inline constexpr uint32_t kKernelMemoryFill = 0x00000540u;  // kernel memory fill: a0 address, a1 byte, a2 count
inline constexpr uint32_t kExceptionEntry = 0x000027ACu;  // the kernel's exception entry
inline constexpr uint32_t kA0Dispatcher = 0x00002A80u;  // the A0 call table's dispatcher
inline constexpr uint32_t kB0Dispatcher = 0x00002AA0u;  // the B0 call table's dispatcher
inline constexpr uint32_t kC0Dispatcher = 0x00002AC0u;  // the C0 call table's dispatcher
inline constexpr uint32_t kA0TableImage = 0x0000464Cu;  // the A0 call table as the kernel image holds it
inline constexpr uint32_t kC0Table = 0x0000494Cu;  // the C0 call table
inline constexpr uint32_t kB0Table = 0x000049CCu;  // the B0 call table
inline constexpr uint32_t kDefaultExitBuffer = 0x00004B4Cu;  // jump buffer of the kernel image that the exception return leaves through by default
inline constexpr uint32_t kKernelData = 0x00004BA0u;  // the kernel's data, cleared at boot
inline constexpr uint32_t kExitBuffer = 0x00004BF8u;  // word: the jump buffer through which the exception return leaves an unhandled exception
inline constexpr uint32_t kSectorBuffer = 0x00008598u;  // sector buffer: boot configuration text, EXE header
inline constexpr uint32_t kConfigThreadCount = 0x0000AE88u;  // configured thread control blocks
inline constexpr uint32_t kConfigEventCount = 0x0000AE8Cu;  // configured event control blocks
inline constexpr uint32_t kConfigStackAddress = 0x0000AE90u;  // configured stack of the boot executable
inline constexpr uint32_t kShellEntry = 0x80030000u;  // the boot shell's entry in RAM
inline constexpr uint32_t kResetVector = 0xBFC00000u;  // reset vector: bus timing and RAM size, then the boot entry
inline constexpr uint32_t kBiosExit = 0xBFC00084u;  // exit: exit handlers, termination table, final stop
inline constexpr uint32_t kBiosMain = 0xBFC00144u;  // BIOS main routine: ends in the boot preamble
inline constexpr uint32_t kBootPointerClear = 0xBFC0019Cu;  // clears the word RAM 0x4B88 points at
inline constexpr uint32_t kBootEntry = 0xBFC001ACu;  // boot entry: bus, kernel copy, stack, start-up
inline constexpr uint32_t kCdEventSetup = 0xBFC02E70u;  // CD-ROM interrupt chain and event set-up
inline constexpr uint32_t kCdDriveStartup = 0xBFC02FB8u;  // CD-ROM drive start-up at boot
inline constexpr uint32_t kFontGlyphIndex = 0xBFC03DE0u;  // Shift-JIS code to glyph index
inline constexpr uint32_t kFontGlyphAddress = 0xBFC03E70u;  // Shift-JIS code to its glyph's ROM address
inline constexpr uint32_t kFormattedPrint = 0xBFC04F64u;  // formatted print to the console (the printf entry)
inline constexpr uint32_t kEventTableSetup = 0xBFC05578u;  // event control block table set-up: a0 event count
inline constexpr uint32_t kFindFreeEvent = 0xBFC05600u;  // free event control block search
inline constexpr uint32_t kOpenEvent = 0xBFC05648u;  // open an event control block
inline constexpr uint32_t kEnableEvent = 0xBFC056B4u;  // enable an event
inline constexpr uint32_t kDisableEvent = 0xBFC056ECu;  // disable an event
inline constexpr uint32_t kCloseEvent = 0xBFC05724u;  // close an event
inline constexpr uint32_t kTestEvent = 0xBFC0574Cu;  // test and consume a delivered event
inline constexpr uint32_t kWaitEvent = 0xBFC0578Cu;  // wait for and consume a delivered event
inline constexpr uint32_t kFlushCache = 0xBFC057F0u;  // instruction-cache flush
inline constexpr uint32_t kCopyVectorStub = 0xBFC05AFCu;  // copy of one 16-byte vector stub
inline constexpr uint32_t kInstallCallVectors = 0xBFC05B24u;  // call-vector install: the three kernel call stubs
inline constexpr uint32_t kInstallExceptionVector = 0xBFC05B64u;  // install the exception stub at RAM 0x80
inline constexpr uint32_t kSetDefaultExitBuffer = 0xBFC05B74u;  // point the exception-exit buffer word at the kernel's default buffer
inline constexpr uint32_t kSetExitBuffer = 0xBFC05B88u;  // set the exception-exit buffer word
inline constexpr uint32_t kClearWordAt24 = 0xBFC05B94u;  // zero the word at a0 + 24
inline constexpr uint32_t kReturnZero = 0xBFC05B9Cu;  // return 0
inline constexpr uint32_t kRomExceptionVectorAddress = 0xBFC05BA4u;  // return the ROM's exception vector address 0xBFC00080
inline constexpr uint32_t kGetB0Table = 0xBFC05BB0u;  // B0 call table address, after the patch scan
inline constexpr uint32_t kGetC0Table = 0xBFC05BD8u;  // C0 call table address, after the patch scan
inline constexpr uint32_t kDecimalNumber = 0xBFC05C00u;  // decimal text to number without an end position
inline constexpr uint32_t kDecimalNumberAgain = 0xBFC05C0Cu;  // second entry of the same decimal conversion
inline constexpr uint32_t kFillA0FromB0 = 0xBFC05C14u;  // A0 call table entries from B0 entries
inline constexpr uint32_t kReportUnimplementedCall = 0xBFC05C8Cu;  // report of a kernel call without a routine, then a halt
inline constexpr uint32_t kInstallKernelImage = 0xBFC05E10u;  // kernel image install and the kernel data clear
inline constexpr uint32_t kInstallA0Table = 0xBFC05E54u;  // A0 call table install
inline constexpr uint32_t kGuardedZeroFill = 0xBFC06084u;  // guarded zero fill: a0 address, a1 count
inline constexpr uint32_t kSetMemorySize = 0xBFC062A8u;  // memory-size setting: a0 size in MiB
inline constexpr uint32_t kReadExeHeader = 0xBFC06324u;  // header read: a0 descriptor, a1 header record
inline constexpr uint32_t kReadNamedExeHeader = 0xBFC0637Cu;  // header of a named file: a0 name, a1 header record
inline constexpr uint32_t kLoadExe = 0xBFC063E4u;  // executable load: a0 name, a1 header record; 1 loaded
inline constexpr uint32_t kLoadAndExecute = 0xBFC0648Cu;  // load and execute: a0 name, a1 stack, a2 its size
inline constexpr uint32_t kExec = 0xBFC06634u;  // Exec: a0 header record, a1 and a2 for the program
inline constexpr uint32_t kSaveJumpBuffer = 0xBFC066B0u;  // jump-buffer save: a0 buffer
inline constexpr uint32_t kRestoreJumpBuffer = 0xBFC066ECu;  // non-local return through a jump buffer
inline constexpr uint32_t kThreadTableSetup = 0xBFC06728u;  // process and thread table set-up
inline constexpr uint32_t kFindFreeThread = 0xBFC06834u;  // free thread control block search
inline constexpr uint32_t kOpenThread = 0xBFC0688Cu;  // open a thread
inline constexpr uint32_t kCloseThread = 0xBFC068F8u;  // close a thread
inline constexpr uint32_t kChangeThread = 0xBFC06924u;  // change to a thread
inline constexpr uint32_t kExceptionStub = 0xBFC06950u;  // ROM template of the exception vector stub
inline constexpr uint32_t kA0CallStub = 0xBFC06960u;  // ROM template of the A0 call stub
inline constexpr uint32_t kB0CallStub = 0xBFC06970u;  // ROM template of the B0 call stub
inline constexpr uint32_t kC0CallStub = 0xBFC06980u;  // ROM template of the C0 call stub
inline constexpr uint32_t kA0Call3FForwarder = 0xBFC06990u;  // A0 call 0x3F for BIOS routines
inline constexpr uint32_t kIsWhiteSpace = 0xBFC0699Cu;  // white-space test: 1 for a blank and for 0x09-0x0D
inline constexpr uint32_t kBoundedCompare = 0xBFC069B8u;  // bounded compare of two strings over at most a2 characters
inline constexpr uint32_t kSpuMute = 0xBFC069F4u;  // SPU mute: the reverb output and main volumes to 0
inline constexpr uint32_t kBootFailure = 0xBFC06A10u;  // boot failure report: a0 failure code
inline constexpr uint32_t kChainTableSetup = 0xBFC06A38u;  // interrupt chain table set-up
inline constexpr uint32_t kBootStringCopy = 0xBFC06A8Cu;  // string copy of the boot: a0 destination, a1 source
inline constexpr uint32_t kBootStringAppend = 0xBFC06AA8u;  // string append of the boot: a0 destination, a1 source
inline constexpr uint32_t kParseConfigNumber = 0xBFC06AE4u;  // configuration number parser: a0 destination, a1 key
inline constexpr uint32_t kBootHandOver = 0xBFC06C54u;  // hand-over to Exec with the display enabled
inline constexpr uint32_t kBootSequence = 0xBFC06C7Cu;  // boot sequence: a0 config path, a1 default EXE path
inline constexpr uint32_t kBootPreamble = 0xBFC07390u;  // boot preamble: the two paths, then the boot sequence
inline constexpr uint32_t kSetBootConfig = 0xBFC073E0u;  // setter of the three configured values
inline constexpr uint32_t kGetBootConfig = 0xBFC073F8u;  // getter of the three configured values
inline constexpr uint32_t kEmptyBootHook = 0xBFC07424u;  // empty routine main calls after the expansion hook
inline constexpr uint32_t kExpansionHook1 = 0xBFC0742Cu;  // expansion hook called by main
inline constexpr uint32_t kExpansionHook2 = 0xBFC07484u;  // expansion hook called by the boot sequence
inline constexpr uint32_t kShellLaunch = 0xBFC074DCu;  // shell launch: copies the shell to RAM, jumps to it
inline constexpr uint32_t kPatchScan = 0xBFC07E84u;  // kernel patch detection over the code that asked for a table
inline constexpr uint32_t kStartupHook3 = 0xBFC08330u;  // start-up hook, the third call: returns at once
inline constexpr uint32_t kDebugPutString = 0xBFC08338u;  // writes a zero-terminated string to the debug port
inline constexpr uint32_t kStartupHook1 = 0xBFC08370u;  // start-up hook, the first call: returns at once
inline constexpr uint32_t kStartupHook4 = 0xBFC08378u;  // start-up hook after the table walk: returns at once
inline constexpr uint32_t kStartupHook6 = 0xBFC08380u;  // start-up hook, the sixth: returns at once
inline constexpr uint32_t kProgramEndHook = 0xBFC08388u;  // program-end routine of status 0: returns at once
inline constexpr uint32_t kEndlessWait = 0xBFC08390u;  // program-end wait: branches to itself
inline constexpr uint32_t kStartupHook2 = 0xBFC08398u;  // start-up hook, the second call: returns at once
inline constexpr uint32_t kStartupHook5 = 0xBFC083A0u;  // start-up hook, the fifth: returns at once
inline constexpr uint32_t kStartupHook7 = 0xBFC083A8u;  // start-up hook, the last before main: returns at once
inline constexpr uint32_t kStartupTableWalk = 0xBFC083B8u;  // start-up table walk
inline constexpr uint32_t kBlockCopy = 0xBFC085D8u;  // block copy: a0 destination, a1 source, a2 count
inline constexpr uint32_t kBlockFill = 0xBFC086C4u;  // block fill: a0 destination, a1 byte value, a2 count
inline constexpr uint32_t kParseNumber = 0xBFC086E8u;  // text to number in a base
inline constexpr uint32_t kFinalStop = 0xBFC09108u;  // final stop: a0 exit status; spins for ever
inline constexpr uint32_t kBiosStartup = 0xBFC0912Cu;  // start-up routine: hooks, banner, main, exit
inline constexpr uint32_t kDebugPrint = 0xBFC091ECu;  // debug print engine
inline constexpr uint32_t kKernelImageRom = 0xBFC1E4D4u;  // the kernel image in the ROM, run at RAM 0x500

}  // namespace bios_symbols
