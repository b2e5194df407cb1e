// guestrun: runs a bare-metal guest program on the runtime's own machine
// (interpreter, memory map, clock, devices, vertical blanks) with no BIOS,
// then writes what was asked. A compiled variant (guestrun_<program>) runs the
// same way with that program's recompiled code installed: the dispatcher runs
// it natively wherever the code guard finds the loaded bytes unchanged.
//
//   guestrun [options] FILE
//
// FILE          a PS-X EXE (PC, GP and SP from its header), or with --raw a
//               flat binary
// --raw ADDR    load FILE as a raw binary at guest address ADDR (PC = ADDR)
// --pc ADDR     start at ADDR instead
// --sp ADDR     initial stack pointer (default: the EXE header's, else 0x801FFF00)
// --until ADDR  stop when execution reaches ADDR
// --frames N    stop after N vertical blanks (default 60 unless --until is given)
// --dump ADDR:LEN:OUT   write LEN bytes of RAM from ADDR to the file OUT (repeatable)
// --vram-png OUT        write VRAM (1024 x 512) as a PNG when the run ends
// --png OUT             write the displayed area as a PNG when the run ends
//
// Exit status: 0 when the run ended as asked; 1 with a message on stderr for
// a bad command line or file; 2 when the guest could not be run to the end.
#include "tools/guestrun/guestrun.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/ps1_exe_parser.h"
#include "platform/fs.h"
#include "platform/png_writer.h"
#include "runtime/core/code_guards.h"
#include "runtime/core/dma.h"
#include "runtime/core/interpreted_dispatch.h"
#include "runtime/core/interpreter.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_bios_backend.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_icache.h"
#include "runtime/core/scheduler.h"
#include "runtime/core/timers.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_render.h"
#include "runtime/machine/machine.h"

namespace {

struct Dump {
  uint32_t addr = 0, len = 0;
  std::string path;
};

struct Options {
  std::string file;
  bool raw = false;
  uint32_t raw_addr = 0;
  bool has_pc = false, has_sp = false, has_until = false;
  uint32_t pc = 0, sp = 0, until = 0;
  long frames = -1;
  std::vector<Dump> dumps;
  std::string vram_png;
  std::string png;
};

int fail(const char* fmt, const std::string& a = std::string(), const std::string& b = std::string()) {
  std::fprintf(stderr, "guestrun: ");
  std::fprintf(stderr, fmt, a.c_str(), b.c_str());
  std::fprintf(stderr, "\n");
  return 1;
}

bool parse_u32(const char* s, uint32_t* out) {
  if (!s || !*s) return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(s, &end, 0);
  if (errno || *end || v > 0xFFFFFFFFull) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// RAM range [addr, addr + len) inside the 2 MiB of RAM (any segment).
bool ram_range_ok(uint32_t addr, uint64_t len) {
  const uint32_t seg = addr & 0xE0000000u;
  if (seg != 0 && seg != 0x80000000u && seg != 0xA0000000u) return false;
  const uint32_t phys = addr & 0x1FFFFFFFu;
  return phys < PSX_RAM_SIZE && len <= PSX_RAM_SIZE - phys;
}

int parse_args(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) return nullptr;
      (void)what;
      return argv[++i];
    };
    if (a == "--raw") {
      if (!parse_u32(value("--raw"), &o->raw_addr)) return fail("--raw needs a guest address");
      o->raw = true;
    } else if (a == "--pc") {
      if (!parse_u32(value("--pc"), &o->pc)) return fail("--pc needs a guest address");
      o->has_pc = true;
    } else if (a == "--sp") {
      if (!parse_u32(value("--sp"), &o->sp)) return fail("--sp needs a guest address");
      o->has_sp = true;
    } else if (a == "--until") {
      if (!parse_u32(value("--until"), &o->until)) return fail("--until needs a guest address");
      o->has_until = true;
    } else if (a == "--frames") {
      uint32_t n;
      if (!parse_u32(value("--frames"), &n) || n == 0) return fail("--frames needs a positive count");
      o->frames = n;
    } else if (a == "--dump") {
      const char* v = value("--dump");
      if (!v) return fail("--dump needs ADDR:LEN:OUT");
      const std::string s = v;
      const size_t c1 = s.find(':'), c2 = c1 == std::string::npos ? c1 : s.find(':', c1 + 1);
      Dump d;
      if (c2 == std::string::npos || !parse_u32(s.substr(0, c1).c_str(), &d.addr) ||
          !parse_u32(s.substr(c1 + 1, c2 - c1 - 1).c_str(), &d.len) || c2 + 1 >= s.size())
        return fail("bad --dump '%s' (want ADDR:LEN:OUT)", s);
      d.path = s.substr(c2 + 1);
      if (d.len == 0 || !ram_range_ok(d.addr, d.len)) return fail("--dump range '%s' does not lie in RAM", s);
      o->dumps.push_back(d);
    } else if (a == "--vram-png") {
      const char* v = value("--vram-png");
      if (!v) return fail("--vram-png needs a file name");
      o->vram_png = v;
    } else if (a == "--png") {
      const char* v = value("--png");
      if (!v) return fail("--png needs a file name");
      o->png = v;
    } else if (!a.empty() && a[0] == '-') {
      return fail("unknown option '%s'", a);
    } else if (o->file.empty()) {
      o->file = a;
    } else {
      return fail("more than one program file given ('%s', '%s')", o->file, a);
    }
  }
  if (o->file.empty()) {
    std::fprintf(stderr,
                 "usage: guestrun [--raw ADDR] [--pc ADDR] [--sp ADDR] [--until ADDR] [--frames N]\n"
                 "                [--dump ADDR:LEN:OUT]... [--vram-png OUT] [--png OUT] FILE\n");
    return 1;
  }
  if (o->frames < 0 && !o->has_until) o->frames = 60;
  return 0;
}

// A back end with no BIOS code: the nested dispatcher loops (an interrupt
// handler's run, a call the interpreter hands off) find every guest address
// through the game tables or the interpreter.
const PsxDispatchEntry kNoBiosRows[1] = {{0xFFFFFFFFu, 0, nullptr}};
void no_bios_dispatch(CPUState* ctx, uint32_t pc) { psx_dispatch_impl_table(ctx, pc, 0, kNoBiosRows, 0); }
void no_bios_dispatch_call(CPUState* ctx, uint32_t pc, uint32_t ret) {
  psx_dispatch_impl_table(ctx, pc, ret, kNoBiosRows, 0);
}
const PsxBiosImage kNoBiosImage{};
const PsxBiosBackend kNoBios{&kNoBiosImage, no_bios_dispatch, no_bios_dispatch_call, nullptr, 0};

void build_machine(CPUState* ctx) {
  machine_reset(ctx);
  ctx->cop0[PSX_COP0_SR] = 0;  // no BIOS: no boot exception vectors
  psx_bios_activate(&kNoBios);
}

void load_bytes(uint32_t addr, const uint8_t* data, size_t n) {
  std::memcpy(memory_get_ram_ptr() + (addr & 0x1FFFFFu), data, n);
  // Code that no compiler has seen: the interpreter follows it freely.
  dirty_ram_mark_executable_range(addr & 0x1FFFFFu, static_cast<uint32_t>(n));
}

// Stops runs at the frame boundary asked for. Interpreted: a call bail makes
// the interpreter return to the loop below at its next control transfer.
// Compiled code never looks at the bail (it only leaves at guest control
// transfers), so a compiled run unwinds from the vertical blank instead; the
// machine is not run again afterwards.
struct FrameStop {
  bool in_compiled;
};
long s_frames_left = -1;
bool s_unwind_at_frame = false;
void (*s_frame_hook)(void) = nullptr;
void on_vblank() {
  if (s_frame_hook) s_frame_hook();
  if (s_frames_left > 0 && --s_frames_left == 0) {
    g_psx_call_bail = 1;
    if (s_unwind_at_frame) throw FrameStop{g_exec_phase == 3};
  }
}

// The compiled variant: installs the program's tables and text reference.
// --until must stop where it says, and compiled code only comes back to the
// loop below when it leaves a function, so the function holding that address
// stays interpreted (the interpreter stops there).
std::vector<PsxGameDispatchEntry> s_rows;
void install_compiled(const GuestrunCompiled& c, bool has_until, uint32_t until) {
  c.install();
  s_rows.assign(c.rows, c.rows + *c.row_count);
  if (has_until) {
    const uint32_t u = until & 0x1FFFFFFFu;
    for (PsxGameDispatchEntry& r : s_rows) {
      if (r.range_count == 0 || r.first_range >= *c.range_count) continue;
      const PsxCodeRange& range = c.ranges[r.first_range];
      if (u - (range.addr & 0x1FFFFFFFu) < range.len) r.range_count = 0;
    }
  }
  psx_game_tables_install(s_rows.data(), static_cast<uint32_t>(s_rows.size()), c.ranges, *c.range_count);
}

bool write_vram_png(const std::string& path, std::string* error) {
  const uint16_t* vram = gpu_get_vram();
  if (!vram) {
    *error = "no VRAM";
    return false;
  }
  std::vector<uint8_t> rgb(1024 * 512 * 3);
  for (size_t i = 0; i < 1024 * 512; i++) {
    const uint16_t p = vram[i];
    const uint32_t r = p & 31u, g = (p >> 5) & 31u, b = (p >> 10) & 31u;
    rgb[3 * i] = static_cast<uint8_t>((r << 3) | (r >> 2));
    rgb[3 * i + 1] = static_cast<uint8_t>((g << 3) | (g >> 2));
    rgb[3 * i + 2] = static_cast<uint8_t>((b << 3) | (b >> 2));
  }
  return platform_png_write_rgb(path, 1024, 512, rgb.data(), 1024 * 3, error);
}

bool write_display_png(const std::string& path, std::string* error) {
  GpuDisplayInfo info{};
  gpu_get_display_info(&info);
  const int w = info.width > 0 ? info.width : 320, h = info.height > 0 ? info.height : 240;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
        gpu_display_pixel_argb(&info, x, y);
  return platform_png_write_argb32(path, w, h, pixels.data(), static_cast<size_t>(w) * 4, error);
}

}  // namespace

void guestrun_set_frame_hook(void (*hook)(void)) { s_frame_hook = hook; }

GuestrunStop guestrun_run(CPUState* ctx_ptr, uint32_t pc, bool has_until, uint32_t until, long frames,
                          const GuestrunCompiled* compiled) {
  CPUState& ctx = *ctx_ptr;
  GuestrunStop stop{2, pc, 0};
  const uint64_t vblank0 = PSX_LOAD(g_vblank_raise_count);
  s_frames_left = frames;
  s_unwind_at_frame = compiled != nullptr;
  gpu_set_vblank_callback(on_vblank);
  if (!has_until) until = 0;
  uint64_t native_entries = 0;
  try {
    for (;;) {
      if (has_until && ((pc ^ until) & 0x1FFFFFFFu) == 0) break;
      if (frames > 0 && PSX_LOAD(g_vblank_raise_count) - vblank0 >= static_cast<uint64_t>(frames)) break;
      // The dispatcher runs compiled code first whenever the guard accepts it.
      if (compiled && psx_game_text_native_ok(pc)) native_entries++;
      if (!dirty_ram_dispatch(&ctx, pc, until)) {
        std::fprintf(stderr, "guestrun: nothing can run at PC 0x%08X", pc);
        if (g_unsupported_reason) std::fprintf(stderr, " (%s)", g_unsupported_reason);
        std::fprintf(stderr, "\n");
        gpu_set_vblank_callback(nullptr);
        return stop;
      }
      const bool frame_stop = g_psx_call_bail && s_frames_left == 0;
      g_psx_call_bail = 0;  // no caller to unwind to at the top level
      if (frame_stop) {
        if (ctx.pc) pc = ctx.pc;
        break;
      }
      if (ctx.pc == 0) {
        std::fprintf(stderr, "guestrun: the run stopped with nothing to continue at (last entry 0x%08X", pc);
        if (g_dirty_ram_last_unsupported_reason)
          std::fprintf(stderr, ", %s at 0x%08X", g_dirty_ram_last_unsupported_reason,
                       g_dirty_ram_last_unsupported_pc);
        std::fprintf(stderr, ")\n");
        gpu_set_vblank_callback(nullptr);
        return stop;
      }
      pc = ctx.pc;
    }
  } catch (const FrameStop& f) {
    // Inside compiled code the closest address known is the function's.
    if (f.in_compiled) pc = g_psx_last_fn_entry;
    g_psx_call_bail = 0;
  }
  gpu_set_vblank_callback(nullptr);
  return {0, pc, native_entries};
}

bool guestrun_load_raw(CPUState* ctx, uint32_t addr, const std::vector<uint8_t>& bytes,
                       const GuestrunCompiled* compiled, bool has_until, uint32_t until) {
  if (bytes.empty() || !ram_range_ok(addr, bytes.size())) return false;
  build_machine(ctx);
  load_bytes(addr, bytes.data(), bytes.size());
  ctx->gpr[29] = ctx->gpr[30] = 0x801FFF00u;
  // A caller running several programs in turn: no earlier program's tables stay.
  psx_game_tables_install(nullptr, 0, nullptr, 0);
  if (compiled) install_compiled(*compiled, has_until, until);
  return true;
}

int guestrun_main(int argc, char** argv, const GuestrunCompiled* compiled) {
  Options o;
  if (const int rc = parse_args(argc, argv, &o)) return rc;

  std::vector<uint8_t> bytes;
  std::string error;
  // Nothing larger than RAM and a PS-X EXE header can be run.
  if (!platform_read_file(o.file, bytes, PSX_RAM_SIZE + 0x800, &error)) return fail("%s", error);

  CPUState ctx;
  build_machine(&ctx);
  uint32_t pc, gp = 0, sp = 0x801FFF00u;
  if (o.raw) {
    if (bytes.empty()) return fail("'%s' is empty", o.file);
    if (!ram_range_ok(o.raw_addr, bytes.size()))
      return fail("'%s' does not fit in RAM at the given address", o.file);
    load_bytes(o.raw_addr, bytes.data(), bytes.size());
    pc = o.raw_addr;
  } else {
    auto exe = Tessarin::PS1ExeParser::parse_buffer(bytes, error);
    if (!exe) return fail("'%s' is not a usable PS-X EXE: %s", o.file, error);
    const Tessarin::PS1ExeHeader& h = exe->header;
    if (!ram_range_ok(h.load_address, exe->payload.size()))
      return fail("'%s': the program does not fit in RAM", o.file);
    load_bytes(h.load_address, exe->payload.data(), exe->payload.size());
    if (h.bss_size && ram_range_ok(h.bss_address, h.bss_size))
      std::memset(memory_get_ram_ptr() + (h.bss_address & 0x1FFFFFu), 0, h.bss_size);
    pc = h.entry_pc;
    gp = h.initial_gp;
    if (h.stack_base) sp = h.stack_base + h.stack_offset;
  }
  if (o.has_pc) pc = o.pc;
  if (o.has_sp) sp = o.sp;
  ctx.gpr[28] = gp;
  ctx.gpr[29] = sp;
  ctx.gpr[30] = sp;

  if (compiled) install_compiled(*compiled, o.has_until, o.until);
  const uint64_t vblank0 = PSX_LOAD(g_vblank_raise_count);
  const GuestrunStop stop = guestrun_run(&ctx, pc, o.has_until, o.until, o.frames, compiled);
  if (stop.rc) return stop.rc;
  pc = stop.pc;
  const uint64_t native_entries = stop.native_entries;

  int rc = 0;
  const uint8_t* ram = memory_get_ram_ptr();
  for (const Dump& d : o.dumps) {
    std::string err;
    if (!platform_atomic_replace(d.path, ram + (d.addr & 0x1FFFFFu), d.len, false, &err)) {
      std::fprintf(stderr, "guestrun: cannot write '%s': %s\n", d.path.c_str(), err.c_str());
      rc = 1;
    }
  }
  if (!o.vram_png.empty()) {
    std::string err;
    if (!write_vram_png(o.vram_png, &err)) {
      std::fprintf(stderr, "guestrun: cannot write '%s': %s\n", o.vram_png.c_str(), err.c_str());
      rc = 1;
    }
  }
  if (!o.png.empty()) {
    std::string err;
    if (!write_display_png(o.png, &err)) {
      std::fprintf(stderr, "guestrun: cannot write '%s': %s\n", o.png.c_str(), err.c_str());
      rc = 1;
    }
  }
  std::printf("guestrun: stopped at PC 0x%08X after %" PRIu64 " instructions, %" PRIu64 " vertical blanks\n", pc,
              static_cast<uint64_t>(g_dirty_ram_insns_run),
              static_cast<uint64_t>(PSX_LOAD(g_vblank_raise_count) - vblank0));
  std::printf("guestrun: %" PRIu64 " guest cycles\n", static_cast<uint64_t>(psx_get_cycle_count()));
  if (compiled) {
    // Instructions above count the interpreted ones only.
    std::printf("guestrun: compiled code of %s entered %" PRIu64 " times from the top level\n",
                compiled->program, native_entries);
    if (native_entries == 0)
      std::fprintf(stderr, "guestrun: warning: no compiled code ran (the program's code differs from %s's)\n",
                   compiled->program);
  }
  return rc;
}
