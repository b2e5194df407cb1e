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
inline constexpr uint32_t kPatchScan = 0xBFC07E84u;  // kernel patch detection over the code that asked for a table
inline constexpr uint32_t kBlockCopy = 0xBFC085D8u;  // block copy: a0 destination, a1 source, a2 count
inline constexpr uint32_t kBlockFill = 0xBFC086C4u;  // block fill: a0 destination, a1 byte value, a2 count
inline constexpr uint32_t kParseNumber = 0xBFC086E8u;  // text to number in a base
inline constexpr uint32_t kDebugPrint = 0xBFC091ECu;  // debug print engine
inline constexpr uint32_t kKernelImageRom = 0xBFC1E4D4u;  // the kernel image in the ROM, run at RAM 0x500

}  // namespace bios_symbols
