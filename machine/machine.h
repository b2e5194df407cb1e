#pragma once
// The whole machine: the real devices wired into the core, and the one
// bring-up order that the program, the tools, the benches and the tests use.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "runtime/core/cpu_state.h"
#include "runtime/core/dma_devices.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"

struct PsxBiosImage;

// The real devices behind the I/O ports, the guest clock's event service and
// the DMA channels.
const PsxIoRoutes* machine_io_routes();
const PsxClockDevices* machine_clock_devices();
const DmaDeviceOps* machine_dma_device_ops();

// Wires the real devices into the core: the three tables above and the device
// slots of the hooks (GTE, precision geometry and widescreen for the
// interpreter, the vertical-blank tick, the serial port and SPU queries, the
// game-profile values). Takes back any table a test installed.
void machine_install(void);

struct MachineConfig {
  // The BIOS image: 512 KiB of bytes, or a file to read; neither gives an
  // all-zero ROM.
  const uint8_t* bios_image = nullptr;
  size_t bios_size = 0;
  const char* bios_path = nullptr;
  // Renderer back end as gr_set_backend takes it: 0 software, 1 OpenGL.
  int renderer = 0;
  // The SPU's higher-precision mix.
  bool spu_high_quality = false;
  // Disc image to mount (null: the drive keeps what it holds).
  const char* disc_path = nullptr;
};

// Power-on, in the one order: the wiring, the guest clock and run counters,
// the memory map with the BIOS image, the renderer and the GPU, DMA, MDEC,
// the root counters, the interrupt controller, the controller ports, the SPU
// and the CD-ROM drive; then the CPU context (when given, machine_attach_cpu;
// without one the memory map and the interrupt controller keep no context
// until it is attached). 0 when the BIOS image
// was refused (too short); the program stops on a BIOS file it cannot read.
int machine_build(const MachineConfig& config, CPUState* ctx);

// The CPU context's part of the bring-up: the context at its start-up values
// (reset vector, BEV set, no pending load), the instruction cache reset, and
// its status and cause registers given to the memory map and the interrupt
// controller.
void machine_attach_cpu(CPUState* ctx);

// machine_build with an all-zero ROM, no disc and the software renderer: the
// state a test, a tool or a bench starts from.
void machine_reset(CPUState* ctx);

// Compares a loaded image with the descriptor's expected size, CRC-32, word
// sum and SHA-256. 1 when all match. 0 otherwise, with a reason in err (when
// not null, at most cap bytes); unknown expected digests never match.
int psx_bios_image_verify(const PsxBiosImage* image, const uint8_t* data, uint64_t size, char* err,
                          uint32_t cap);

// The hand-written BIOS and game code for the run: resolves what the build
// registered against the registered text reference and the loaded BIOS image,
// installs the accepted functions into the dispatcher, arms the verifier
// (PSX_HANDWRITTEN_VERIFY) with the persisted refusal list, checks the first
// runs of every function over an image whose digests the build does not know
// (the verdicts kept per image in the refusal list's folder), writes the
// refusals to `report` (one line each; nothing when all were accepted) and
// prints the summary line. Call once the machine is built and the text image
// registered, before the guest runs.
void machine_install_handwritten(const std::filesystem::path& refused_list, const std::filesystem::path& report);
