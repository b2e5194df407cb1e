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

inline constexpr uint32_t kA0CallVector = 0x000000A0u;  // A0 kernel call entry: the RAM copy of the ROM's A0 call stub
inline constexpr uint32_t kKernelTableDirectory = 0x00000100u;  // kernel table directory: address and size pairs
inline constexpr uint32_t kProcessTable = 0x00000108u;  // word: the process table's address (its first word names the running thread's block)
inline constexpr uint32_t kEventTable = 0x00000120u;  // word: the event table's address
inline constexpr uint32_t kEventTableSize = 0x00000124u;  // word: the event table's size in bytes
inline constexpr uint32_t kA0Table = 0x00000200u;  // the A0 call table, one routine address per call number
inline constexpr uint32_t kKernelMemoryFill = 0x00000540u;  // kernel memory fill: a0 address, a1 byte, a2 count
inline constexpr uint32_t kInterruptEventRoutine = 0x000016E4u;  // interrupt event routine: pending enabled lines as events
inline constexpr uint32_t kCounter3Test = 0x00001A74u;  // root counter 3 (vertical blank) test: delivers its event
inline constexpr uint32_t kCounter2Test = 0x00001ACCu;  // root counter 2 test: delivers its event
inline constexpr uint32_t kCounter1Test = 0x00001B24u;  // root counter 1 test: delivers its event
inline constexpr uint32_t kCounter0Test = 0x00001B7Cu;  // root counter 0 test: delivers its event
inline constexpr uint32_t kCounter3Tail = 0x00001BD0u;  // root counter 3 tail: acknowledges and leaves the interrupt
inline constexpr uint32_t kCounter2Tail = 0x00001C04u;  // root counter 2 tail: acknowledges and leaves the interrupt
inline constexpr uint32_t kCounter1Tail = 0x00001C38u;  // root counter 1 tail: acknowledges and leaves the interrupt
inline constexpr uint32_t kCounter0Tail = 0x00001C6Cu;  // root counter 0 tail: acknowledges and leaves the interrupt
inline constexpr uint32_t kInstallInterruptEvents = 0x00001CA0u;  // interrupt event installer: a0 chain priority
inline constexpr uint32_t kSetAutoAcknowledge = 0x00001CC8u;  // sets a line's auto-acknowledge word: a0 line, a1 word
inline constexpr uint32_t kInstallRootCounters = 0x00001CE0u;  // root counter installer: a0 chain priority
inline constexpr uint32_t kExchangeCounterTail = 0x00001D84u;  // exchanges a counter's tail word: a0 counter, a1 word
inline constexpr uint32_t kReadRootCounter = 0x00001DA0u;  // reads a root counter's value: a0 counter
inline constexpr uint32_t kSetUpRootCounter = 0x00001DC4u;  // sets up a root counter: a0 counter, a1 target, a2 flags
inline constexpr uint32_t kEnableCounterInterrupt = 0x00001E24u;  // enables a root counter's interrupt: a0 counter
inline constexpr uint32_t kDisableCounterInterrupt = 0x00001E58u;  // disables a root counter's interrupt: a0 counter
inline constexpr uint32_t kResetRootCounter = 0x00001E8Cu;  // resets a root counter's value: a0 counter
inline constexpr uint32_t kChainEnqueue = 0x00001EB8u;  // interrupt handler chain enqueue: a0 priority, a1 node
inline constexpr uint32_t kChainDequeue = 0x00001EDCu;  // interrupt handler chain dequeue: a0 priority, a1 node
inline constexpr uint32_t kSystemCallHandler = 0x00001F6Cu;  // system-call handler, a handler of the interrupt chain
inline constexpr uint32_t kInstallSystemCallHandler = 0x0000207Cu;  // system-call handler installer: a0 chain priority
inline constexpr uint32_t kHeapAllocate = 0x00002088u;  // kernel heap allocate: a0 size, a1 heap
inline constexpr uint32_t kHeapFree = 0x000021B0u;  // kernel heap free: a0 payload, a1 heap
inline constexpr uint32_t kHeapResize = 0x00002308u;  // kernel heap resize: a0 payload, a1 size, a2 heap
inline constexpr uint32_t kHeap0Allocate = 0x00002580u;  // heap 0 allocate: a0 size
inline constexpr uint32_t kHeap0Free = 0x00002588u;  // heap 0 free: a0 payload
inline constexpr uint32_t kHeap0Resize = 0x00002590u;  // heap 0 resize: a0 payload, a1 size
inline constexpr uint32_t kHeap0Init = 0x00002598u;  // heap 0 initialise: a0 start, a1 size
inline constexpr uint32_t kHeap1Allocate = 0x000025C8u;  // heap 1 allocate: a0 size
inline constexpr uint32_t kHeap1Free = 0x000025D0u;  // heap 1 free: a0 payload
inline constexpr uint32_t kHeap1Resize = 0x000025D8u;  // heap 1 resize: a0 payload, a1 size
inline constexpr uint32_t kHeap1Init = 0x000025E0u;  // heap 1 initialise: a0 start, a1 size
inline constexpr uint32_t kDeliverEvent = 0x00002610u;  // DeliverEvent: a0 class, a1 spec
inline constexpr uint32_t kRearmEvents = 0x000026E4u;  // re-arm of ready mark-ready event blocks: a0 class, a1 spec
inline constexpr uint32_t kZeroedArrayAllocate = 0x0000275Cu;  // zeroed array allocation from heap 0: a0 count, a1 size
inline constexpr uint32_t kCauseReader = 0x0000279Cu;  // cause reader: v0 = cause, v1 = EPC
inline constexpr uint32_t kExceptionEntry = 0x000027ACu;  // the kernel's exception entry
inline constexpr uint32_t kExceptionReturn = 0x000029CCu;  // return from exception: the running thread restored with RFE
inline constexpr uint32_t kA0Dispatcher = 0x00002A80u;  // the A0 call table's dispatcher
inline constexpr uint32_t kB0Dispatcher = 0x00002AA0u;  // the B0 call table's dispatcher
inline constexpr uint32_t kC0Dispatcher = 0x00002AC0u;  // the C0 call table's dispatcher
inline constexpr uint32_t kFourthDispatcher = 0x00002AE0u;  // the fourth call table's dispatcher (reached by nothing)
inline constexpr uint32_t kCallTableDefault = 0x00002AFCu;  // default entry of the call tables: reports the call
inline constexpr uint32_t kKernelA0Call3FForwarder = 0x00002B14u;  // the kernel's forwarder to A0 call 0x3F
inline constexpr uint32_t kC0Table = 0x0000494Cu;  // the C0 call table
inline constexpr uint32_t kB0Table = 0x000049CCu;  // the B0 call table
inline constexpr uint32_t kDefaultExitBuffer = 0x00004B4Cu;  // jump buffer of the kernel image that the exception return leaves through by default
inline constexpr uint32_t kExitBuffer = 0x00004BF8u;  // word: the jump buffer through which the exception return leaves an unhandled exception
inline constexpr uint32_t kHeapListEnd = 0x00006538u;  // end marker of both heaps' free lists, the word after the interrupt acknowledge words
inline constexpr uint32_t kReportUnimplementedCall = 0xBFC05C8Cu;  // report of a kernel call without a routine, then a halt

}  // namespace bios_symbols
