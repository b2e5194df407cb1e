#include "state/savestate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/memory.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_fiber.h"
#include "runtime/core/scheduler.h"
#include "runtime/core/display_info.h"
#include "runtime/devices/cdrom.h"
#include "runtime/gpu/gpu.h"
#include "state/boot_state.h"
#include "state/psx_netplay.h"
#include "state/psx_netplay_rb.h"
#include "state/state_frontend_view.h"

namespace fs = std::filesystem;

namespace {

int s_configured = 0;
uint32_t s_bios_checksum = 0;
uint32_t s_entry_pc = 0;
char s_root[512];
char s_bios_token[32];
uint32_t s_vedodazu_wordsum = 0;
char s_dir[512];
char s_disc_token[16];
int s_save_pending = -1;
int s_load_pending = -1;
int s_save_defer_slot = -1;
double s_save_defer_t0 = 0;
uint32_t s_last_save_pc = 0;
int s_save_failed = 0;
int s_load_completed = 0;
int s_load_failed = 0;
uint8_t* s_load_blob = nullptr;
size_t s_load_blob_len = 0;
uint32_t s_status_generation = 0;
int s_status_pending = 0;
int s_status_last_ok = 0;
int s_status_last_load = 0;
int s_status_last_slot = -1;

constexpr uint32_t kDeferMs = 2000;

double (*s_test_clock)(void) = nullptr;

double now_ms() {
  if (s_test_clock) return s_test_clock();
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void copy_text(char* dst, size_t cap, const char* src) {
  const size_t n = src ? std::min(std::strlen(src), cap - 1) : 0;
  if (n) std::memmove(dst, src, n);
  dst[n] = '\0';
}

std::string slot_file(int slot, const char* ext) {
  char name[640];
  std::snprintf(name, sizeof name, "%s%sstate_%08X%s_slot%02d.%s", s_dir, s_dir[0] ? "/" : "", s_entry_pc,
                s_disc_token, slot, ext);
  return name;
}

bool slot_ok(int slot) { return slot >= 0 && slot < kSavestateSlots; }

// Up to `n` bytes from the start of a slot's file; the count read, -1 when it
// is missing or not a regular file (a FIFO must not block the menu).
long read_head(const std::string& path, void* buf, size_t n) {
  const int fd = platform_open_regular(path, nullptr);
  if (fd < 0) return -1;
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd, static_cast<uint8_t*>(buf) + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += size_t(r);
  }
  ::close(fd);
  return long(got);
}

// "state_" + 1 to 8 hex digits + "_slot" + two digits + ".pst": the names of
// states without a disc token.
bool unscoped_state_name(const std::string& name) {
  if (name.rfind("state_", 0) != 0) return false;
  size_t i = 6, hex = 0;
  while (i < name.size() && std::isxdigit(static_cast<unsigned char>(name[i]))) ++i, ++hex;
  if (hex < 1 || hex > 8) return false;
  if (name.compare(i, 5, "_slot") != 0) return false;
  i += 5;
  if (i + 2 > name.size() || !std::isdigit(static_cast<unsigned char>(name[i])) ||
      !std::isdigit(static_cast<unsigned char>(name[i + 1])))
    return false;
  return name.compare(i + 2, std::string::npos, ".pst") == 0;
}

void make_dirs(const char* path) {
  std::error_code ec;
  if (path && *path) fs::create_directories(fs::path(path), ec);
}

// Moves states of older builds, which lay directly in the root folder, into
// the folder of the BIOS image they were taken with; once per root folder.
void migrate(uint32_t vedodazu_wordsum) {
  char marker[600];
  std::snprintf(marker, sizeof marker, "%s/.pst_bios_isolated", s_root);
  if (platform_path_exists(marker)) return;
  make_dirs(s_root);
  int moved = 0, skipped = 0;
  for (const std::string& name : platform_list_files(s_root, "state_*.pst")) {
    if (!unscoped_state_name(name)) continue;
    const fs::path from = fs::path(s_root) / name;
    const char* token = "scph1001";
    if (std::FILE* f = std::fopen(from.c_str(), "rb")) {
      uint32_t h[3] = {0, 0, 0};
      if (std::fread(h, 1, sizeof h, f) == sizeof h && h[0] == kBootStateMagic && h[1] == kBootStateVersion &&
          vedodazu_wordsum != 0 && h[2] == vedodazu_wordsum)
        token = "vedodazu";
      std::fclose(f);
    }
    const fs::path folder = fs::path(s_root) / token;
    make_dirs(folder.c_str());
    const fs::path to = folder / name;
    std::error_code ec;
    if (platform_path_exists(to)) {
      ++skipped;
      continue;
    }
    fs::rename(from, to, ec);
    if (ec) ++skipped;
    else ++moved;
  }
  char text[160];
  std::snprintf(text, sizeof text, "tessarin-pst-bios-isolated-v1\nmoved=%d\nskipped=%d\n", moved, skipped);
  platform_atomic_replace(marker, std::string(text), false);
  if (moved || skipped)
    std::printf("tessarin: savestate BIOS isolate \xE2\x80\x94 migrated %d legacy .pst (skipped %d) under %s\n", moved,
                skipped, s_root);
}

// Where guest code can resume: RAM in any of its mirrors (the memory map's
// own decode) or the BIOS ROM, but not the kernel's vectors and tables in the
// first 0x500 bytes of RAM, where no code is resumed (the kernel-call vector
// stubs aside, which the dispatcher runs itself). Anything else (an I/O
// register, past RAM, the kernel segment above 0xBFFFFFFF) has no code to
// dispatch to: such a state would stop the program at every start.
bool resumable_address(uint32_t pc) {
  if (pc > 0xBFFFFFFFu) return false;
  if ((pc & 0x1F800000u) == 0) {
    const uint32_t off = pc & (PSX_RAM_SIZE - 1);
    return off >= PSX_KERNEL_BLESS_KEY_LO || off == 0xA0u || off == 0xB0u || off == 0xC0u;
  }
  const uint32_t phys = pc & 0x1FFFFFFFu;
  return phys >= 0x1FC00000u && phys < 0x1FC00000u + PSX_BIOS_SIZE;
}

// A save killed between writing and publishing leaves its temporaries
// (".state_....pst.tmp<pid>_<n>", and the picture's); nothing will ever
// publish them.
void remove_stale_temporaries() {
  const fs::path dir = s_dir[0] ? fs::path(s_dir) : fs::path(".");
  for (const std::string& name : platform_list_files(dir, ".state_*.tmp*")) {
    std::error_code ec;
    fs::remove(dir / name, ec);
  }
}

bool usable_pc(uint32_t pc) {
  return pc != 0 && pc != 0x80000000u && !(pc & 3u) && pc != 0x80000080u && pc != 0xBFC00180u &&
         resumable_address(pc) && psx_is_dispatchable(pc);
}

void finish_status(int ok) {
  ++s_status_generation;
  s_status_pending = 0;
  s_status_last_ok = ok;
}

void save_failed_flags() {
  s_last_save_pc = 0;
  s_save_failed = 1;
}

// The thumbnail from the current display, sampled down to 128 x 96.
std::vector<uint8_t> thumbnail_bytes() {
  std::vector<uint8_t> out(kThumbBytes);
  const uint32_t head[3] = {0x48545350u /* "PSTH" */, uint32_t(kThumbWidth), uint32_t(kThumbHeight)};
  std::memcpy(out.data(), head, sizeof head);
  GpuDisplayInfo info{};
  gpu_get_display_info(&info);
  const int w = info.width ? info.width : 320;
  const int h = info.height ? info.height : 240;
  uint32_t* px = reinterpret_cast<uint32_t*>(out.data() + 12);
  for (int r = 0; r < kThumbHeight; ++r)
    for (int c = 0; c < kThumbWidth; ++c) {
      uint32_t v = 0xFF000000u;
      if (!info.disabled) v = gpu_display_pixel_argb(&info, (c * w) >> 7, (r * h) / kThumbHeight) | 0xFF000000u;
      std::memcpy(px + r * kThumbWidth + c, &v, 4);
    }
  return out;
}

void load_failed(int slot) {
  s_load_failed = 1;
  g_state_frontend_view.savestate_notify(1, slot, 0);
  finish_status(0);
}

// Applies the queued load to the machine; 1 when it did (the guest then
// resumes at ctx->pc), 0 after reporting the failure.
int apply_load(CPUState* ctx) {
  const int slot = s_load_pending;
  s_load_pending = -1;
  const double t0 = now_ms();
  const bool blob = s_load_blob != nullptr;
  std::unique_ptr<uint8_t, decltype(&std::free)> data(nullptr, std::free);
  uint64_t len = 0;
  std::string name;
  if (blob) {
    data.reset(s_load_blob);
    len = s_load_blob_len;
    s_load_blob = nullptr;
    s_load_blob_len = 0;
  } else if (!s_configured || !slot_ok(slot)) {
    std::fprintf(stderr, "savestate: LOAD FAILED slot %d (no path)\n", slot);
    load_failed(slot);
    return 0;
  } else {
    name = slot_file(slot, "pst");
    uint8_t* bytes = nullptr;
    if (!boot_state_read_file(name.c_str(), &bytes, &len)) {
      std::fprintf(stderr, "savestate: LOAD FAILED slot %d %s\n", slot, name.c_str());
      load_failed(slot);
      return 0;
    }
    data.reset(bytes);
  }
  // A state whose resume PC cannot be resumed is refused before it is applied.
  uint32_t pc = 0;
  if (boot_state_peek_pc(data.get(), len, &pc) && !usable_pc(pc)) {
    std::fprintf(stderr, "savestate: LOAD FAILED slot %d \xE2\x80\x94 resume pc=0x%08X (null/undispatchable)%s\n", slot, pc,
                 blob ? " [blob]" : "");
    load_failed(slot);
    return 0;
  }
  if (!ctx || !boot_state_load_buffer(data.get(), len, s_bios_checksum, s_entry_pc, ctx)) {
    if (blob) std::fprintf(stderr, "savestate: LOAD FAILED blob (%zu bytes, entry=%08X)\n", size_t(len), s_entry_pc);
    else std::fprintf(stderr, "savestate: LOAD FAILED slot %d %s\n", slot, name.c_str());
    load_failed(slot);
    return 0;
  }
  data.reset();
  const double t1 = now_ms();
  psx_cycles_resync_after_restore(ctx);
  interrupts_resync_after_restore();
  cdrom_accelerate_after_savestate();
  ++s_status_generation;
  s_load_completed = 1;
  s_status_pending = 0;
  s_status_last_ok = 1;
  g_state_frontend_view.savestate_loaded();
  const double t2 = now_ms();
  std::fprintf(stderr, "savestate: LOADED slot %d -> resuming pc=0x%08X (boot=%.1f frontend=%.1f poll_total=%.1f ms)%s\n",
               slot, ctx->pc, t1 - t0, t2 - t1, t2 - t0, blob ? " [blob]" : "");
  g_state_frontend_view.savestate_notify(1, slot, 1);
  return 1;
}

// The resume abandons every host frame up to the scheduler's, so no object
// with a destructor (the slot's path, the state's bytes) may live in this one:
// they live in apply_load's, which has returned.
void do_load(CPUState* ctx) {
  if (apply_load(ctx)) psx_scheduler_resume_at(ctx->pc);
}

void do_save(CPUState* ctx, uint32_t hint) {
  const int slot = s_save_pending;
  const uint32_t cpu_pc = ctx ? ctx->pc : 0;
  const uint32_t ra = ctx ? ctx->gpr[31] : 0;
  const int site = psx_irq_resume_context_snapshot_site();
  const uint32_t candidates[7] = {site ? psx_irq_resume_context_snapshot_pc() : 0u,
                                  hint,
                                  cpu_pc,
                                  psx_compiled_irq_resume_pc(),
                                  psx_last_irq_check_pc(),
                                  psx_netplay_rb_sticky_bb_pc(),
                                  ra};
  uint32_t pc = 0;
  for (uint32_t c : candidates)
    if (usable_pc(c)) {
      pc = c;
      break;
    }
  const int safe_at = pc ? psx_irq_resume_context_snapshot_safe_at(pc) : 0;
  const bool safe = pc && safe_at && (hint != 0 || (cpu_pc != 0 && ((pc ^ cpu_pc) & 0x1FFFFFFFu) == 0));
  if (safe && ctx) {
    s_save_pending = -1;
    s_save_defer_slot = -1;
    if (hint == 0) std::fprintf(stderr, "savestate: slot %d resume_pc was 0 \xE2\x80\x94 using fallback pc=0x%08X\n", slot, pc);
    CPUState copy = *ctx;
    copy.pc = pc;
    const std::string name = slot_file(slot, "pst");
    uint8_t* state = nullptr;
    uint64_t len = 0;
    BootStateSave* save = boot_state_save_begin(&copy, s_bios_checksum, s_entry_pc);
    bool ok = save != nullptr;
    if (ok) {
      // The state and its picture are published together or not at all, so
      // that a slot never shows a picture of another state; the picture's
      // file is written while the state's sections compress.
      const std::vector<uint8_t> thumb = thumbnail_bytes();
      std::string error;
      PlatformAtomicFile picture, file;
      const bool picture_ok = picture.open(slot_file(slot, "thumb"), &error) &&
                              picture.write(thumb.data(), thumb.size(), &error) && picture.prepare(true, &error);
      ok = boot_state_save_finish(save, &state, &len) != 0;
      if (ok) {
        ok = picture_ok && file.open(name, &error) && file.write(state, size_t(len), &error) &&
             file.prepare(true, &error) && platform_atomic_publish_both(file, picture, true, &error);
        if (!ok) std::fprintf(stderr, "savestate: %s\n", error.c_str());
      }
    }
    std::free(state);
    if (ok) {
      s_last_save_pc = pc;
      s_save_failed = 0;
    } else {
      save_failed_flags();
    }
    finish_status(ok ? 1 : 0);
    std::fprintf(stderr, "savestate: %s slot %d @ pc=0x%08X -> %s\n", ok ? "SAVED" : "SAVE FAILED", slot, pc,
                 name.c_str());
    g_state_frontend_view.savestate_notify(0, slot, ok ? 1 : 0);
    return;
  }
  const uint32_t compiled = psx_compiled_irq_resume_pc(), last = psx_last_irq_check_pc();
  const uint32_t sticky = psx_netplay_rb_sticky_bb_pc();
  if (slot != s_save_defer_slot) {
    s_save_defer_slot = slot;
    s_save_defer_t0 = now_ms();
    std::fprintf(stderr,
                 "savestate: deferring slot %d \xE2\x80\x94 no safe resume PC (hint=0x%08X cpu=0x%08X compiled=0x%08X "
                 "last=0x%08X sticky=0x%08X ra=0x%08X safe=%d site=%d)\n",
                 slot, hint, cpu_pc, compiled, last, sticky, ra, safe_at, site);
  }
  if (now_ms() - s_save_defer_t0 < kDeferMs) return;
  s_save_pending = -1;
  s_save_defer_slot = -1;
  save_failed_flags();
  finish_status(0);
  std::fprintf(stderr,
               "savestate: SAVE FAILED slot %d \xE2\x80\x94 no safe resume PC (hint=0x%08X cpu=0x%08X compiled=0x%08X "
               "last=0x%08X sticky=0x%08X ra=0x%08X safe=%d site=%d)\n",
               slot, hint, cpu_pc, compiled, last, sticky, ra, safe_at, site);
  g_state_frontend_view.savestate_notify(0, slot, 0);
}

bool netplay_refuses() {
  if (!psx_netplay_active()) return false;
  std::fprintf(stderr, psx_netplay_is_host() ? "savestate: during netplay use host Shift+F / F (synced path)\n"
                                             : "savestate: netplay guest cannot save/load (host-only)\n");
  return true;
}

}  // namespace

void savestate_set_disc_scope(uint32_t disc_index) {
  if (disc_index > 0) std::snprintf(s_disc_token, sizeof s_disc_token, "_disc%u", disc_index);
  else s_disc_token[0] = '\0';
}

void savestate_configure(const char* root, uint32_t bios_checksum, uint32_t entry_pc, const char* bios_token,
                         uint32_t vedodazu_wordsum) {
  s_configured = 1;
  s_bios_checksum = bios_checksum;
  s_entry_pc = entry_pc;
  if (!root || !*root) {
    s_dir[0] = '\0';
    return;
  }
  if (!bios_token || !*bios_token) {
    copy_text(s_dir, sizeof s_dir, root);
    make_dirs(s_dir);
    remove_stale_temporaries();
    return;
  }
  copy_text(s_root, sizeof s_root, root);
  for (size_t n = std::strlen(s_root); n > 1 && (s_root[n - 1] == '/' || s_root[n - 1] == '\\'); --n)
    s_root[n - 1] = '\0';
  copy_text(s_bios_token, sizeof s_bios_token, bios_token);
  s_vedodazu_wordsum = vedodazu_wordsum;
  migrate(vedodazu_wordsum);
  if (std::snprintf(s_dir, sizeof s_dir, "%s/%s", s_root, s_bios_token) >= int(sizeof s_dir))
    copy_text(s_dir, sizeof s_dir, s_root);
  make_dirs(s_dir);
  remove_stale_temporaries();
  if (s_disc_token[0]) {
    int unscoped = 0;
    for (const std::string& name : platform_list_files(s_dir, "state_*.pst"))
      if (unscoped_state_name(name)) ++unscoped;
    if (unscoped > 0)
      std::printf("tessarin: %d savestate(s) in %s predate per-disc naming and are not listed; nothing in them says "
                  "which disc they were taken on, so rename with the disc token to use one.\n",
                  unscoped, s_dir);
  }
}

int savestate_request_save(int slot) {
  if (netplay_refuses()) return 0;
  return savestate_request_save_protocol(slot);
}

int savestate_request_save_protocol(int slot) {
  if (!s_configured) {
    std::fprintf(stderr, "savestate: not configured\n");
    return 0;
  }
  if (!slot_ok(slot)) return 0;
  s_save_failed = 0;
  s_last_save_pc = 0;
  s_save_defer_slot = -1;
  s_save_pending = slot;
  s_status_pending = 1;
  s_status_last_load = 0;
  s_status_last_slot = slot;
  return 1;
}

// Checks shared by both load requests, then marks the slot's load pending.
static int arm_slot_load(int slot) {
  if (!s_configured) {
    std::fprintf(stderr, "savestate: not configured\n");
    return 0;
  }
  if (!slot_ok(slot)) return 0;
  if (!psx_hle_scheduler_enabled()) {
    std::fprintf(stderr,
                 "savestate: load requires the HLE scheduler (default); PSX_HLE_SCHEDULER=0 run cannot load states.\n");
    return 0;
  }
  s_load_pending = slot;
  s_status_last_slot = slot;
  s_load_failed = 0;
  s_load_completed = 0;
  s_status_pending = 1;
  s_status_last_load = 1;
  return 1;
}

int savestate_request_load(int slot) {
  if (netplay_refuses()) return 0;
  return arm_slot_load(slot);
}

int savestate_request_load_protocol(int slot) {
  std::free(s_load_blob);
  s_load_blob = nullptr;
  s_load_blob_len = 0;
  return arm_slot_load(slot);
}

int savestate_request_load_blob_protocol(const uint8_t* bytes, size_t len) {
  if (!bytes || len == 0 || len > kBootStateMaxBytes) return 0;
  if (!s_configured) {
    std::fprintf(stderr, "savestate: load_blob \xE2\x80\x94 not configured\n");
    return 0;
  }
  if (!psx_hle_scheduler_enabled()) {
    std::fprintf(stderr, "savestate: load_blob requires the HLE scheduler\n");
    return 0;
  }
  auto* copy = static_cast<uint8_t*>(std::malloc(len));
  if (!copy) {
    std::fprintf(stderr, "savestate: load_blob malloc(%zu) failed\n", len);
    return 0;
  }
  std::memcpy(copy, bytes, len);
  std::free(s_load_blob);
  s_load_blob = copy;
  s_load_blob_len = len;
  s_load_pending = 0;
  s_status_last_slot = 0;
  s_load_failed = 0;
  s_load_completed = 0;
  s_status_pending = 1;
  s_status_last_load = 1;
  return 1;
}

void savestate_poll(CPUState* ctx, uint32_t pc) {
  if (s_save_pending >= 0) {
    do_save(ctx, pc);
    // A deferred save holds back a queued load too.
    if (s_save_pending >= 0) return;
  }
  if (s_load_pending >= 0) do_load(ctx);
}

int savestate_pending(void) { return s_save_pending >= 0 || s_load_pending >= 0 ? 1 : 0; }

int savestate_slot_exists(int slot) {
  int64_t t = 0;
  return savestate_slot_mtime(slot, &t);
}

int savestate_slot_mtime(int slot, int64_t* out_time) {
  if (out_time) *out_time = 0;
  if (!s_configured || !slot_ok(slot)) return 0;
  struct stat st;
  if (::stat(slot_file(slot, "pst").c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return 0;
  if (out_time) *out_time = int64_t(st.st_mtime);
  return 1;
}

int savestate_capture_thumb(int slot) {
  if (!s_configured || !slot_ok(slot)) return 0;
  const std::vector<uint8_t> bytes = thumbnail_bytes();
  std::string error;
  if (!platform_atomic_replace(slot_file(slot, "thumb"), bytes.data(), bytes.size(), true, &error)) {
    std::fprintf(stderr, "savestate: thumbnail not written: %s\n", error.c_str());
    return 0;
  }
  return 1;
}

int savestate_read_thumb(int slot, uint32_t* pixels, int width, int height) {
  if (width != kThumbWidth || height != kThumbHeight || !pixels || !s_configured || !slot_ok(slot)) return 0;
  std::vector<uint8_t> file(kThumbBytes);
  if (read_head(slot_file(slot, "thumb"), file.data(), file.size()) != long(kThumbBytes)) return 0;
  uint32_t head[3];
  std::memcpy(head, file.data(), sizeof head);
  if (head[0] != 0x48545350u || head[1] != uint32_t(kThumbWidth) || head[2] != uint32_t(kThumbHeight)) return 0;
  std::memcpy(pixels, file.data() + 12, kThumbBytes - 12);
  return 1;
}

void savestate_status_json(char* buf, size_t cap) {
  if (!buf || cap == 0) return;
  std::snprintf(buf, cap, "\"generation\":%u,\"pending\":%d,\"last_ok\":%d,\"last_op\":\"%s\",\"last_slot\":%d",
                s_status_generation, s_status_pending, s_status_last_ok, s_status_last_load ? "load" : "save",
                s_status_last_slot);
}

const char* savestate_dir(void) { return s_dir; }
const char* savestate_root_dir(void) { return s_root; }
const char* savestate_bios_token(void) { return s_bios_token; }
uint32_t savestate_vedodazu_wordsum(void) { return s_vedodazu_wordsum; }

void savestate_get_integrity(uint32_t* bios_checksum, uint32_t* entry_pc) {
  if (bios_checksum) *bios_checksum = s_bios_checksum;
  if (entry_pc) *entry_pc = s_entry_pc;
}

int savestate_slot_path(int slot, char* buf, size_t cap) {
  if (!buf || cap == 0 || !s_configured || !slot_ok(slot)) return 0;
  const std::string name = slot_file(slot, "pst");
  if (name.size() >= cap) return 0;
  std::memcpy(buf, name.c_str(), name.size() + 1);
  return 1;
}

int savestate_read_slot(int slot, uint8_t** out, size_t* out_len) {
  if (!out || !out_len || !s_configured || !slot_ok(slot)) return 0;
  *out = nullptr;
  *out_len = 0;
  struct stat st;
  const std::string name = slot_file(slot, "pst");
  if (::stat(name.c_str(), &st) != 0 || st.st_size < 1 || st.st_size > (8 << 20)) return 0;
  std::vector<uint8_t> bytes;
  if (!platform_read_file(name, bytes, 8u << 20) || bytes.empty()) return 0;
  auto* copy = static_cast<uint8_t*>(std::malloc(bytes.size()));
  if (!copy) return 0;
  std::memcpy(copy, bytes.data(), bytes.size());
  *out = copy;
  *out_len = bytes.size();
  return 1;
}

int savestate_slot_compatible(int slot, char* why, size_t cap) {
  if (why && cap) why[0] = '\0';
  auto say = [&](const char* text) {
    if (why && cap) copy_text(why, cap, text);
  };
  if (!s_configured) {
    say("not_configured");
    return 0;
  }
  uint8_t head[kBootStateHeaderBytes];
  const std::string name = slot_ok(slot) ? slot_file(slot, "pst") : std::string();
  const long got = slot_ok(slot) ? read_head(name, head, sizeof head) : -1;
  if (got < 0) {
    say("missing");
    return 0;
  }
  if (!boot_state_check_buffer(head, uint64_t(got), s_bios_checksum, s_entry_pc, why, cap)) return 0;
  // The load refuses a state it could not resume; so does the check.
  std::vector<uint8_t> bytes;
  uint32_t pc = 0;
  if (platform_read_file(name, bytes, kBootStateMaxBytes) && boot_state_peek_pc(bytes.data(), bytes.size(), &pc) &&
      !usable_pc(pc)) {
    char text[64];
    std::snprintf(text, sizeof text, "resume_pc=%08X(not resumable)", pc);
    say(text);
    return 0;
  }
  return 1;
}

int savestate_write_slot(int slot, const uint8_t* bytes, size_t len) {
  if (!bytes || len == 0) return 0;
  if (!s_configured || !slot_ok(slot)) {
    std::fprintf(stderr, "savestate: write_slot=%d failed (not configured / bad slot) dir='%s' configured=%d\n", slot,
                 s_dir, s_configured);
    return 0;
  }
  make_dirs(s_dir);
  std::string error;
  if (!platform_atomic_replace(slot_file(slot, "pst"), bytes, len, true, &error)) {
    std::fprintf(stderr, "savestate: write_slot %s\n", error.c_str());
    return 0;
  }
  return 1;
}

int savestate_take_load_completed(void) {
  const int v = s_load_completed;
  s_load_completed = 0;
  return v;
}
int savestate_take_load_failed(void) {
  const int v = s_load_failed;
  s_load_failed = 0;
  return v;
}
int savestate_take_save_failed(void) {
  const int v = s_save_failed;
  s_save_failed = 0;
  return v;
}
uint32_t savestate_last_save_pc(void) { return s_last_save_pc; }

void savestate_set_clock_for_test(double (*now)(void)) { s_test_clock = now; }

void savestate_reset_for_test(void) {
  s_configured = 0;
  s_bios_checksum = s_entry_pc = 0;
  s_root[0] = s_bios_token[0] = s_dir[0] = s_disc_token[0] = '\0';
  s_vedodazu_wordsum = 0;
  s_save_pending = s_load_pending = s_save_defer_slot = -1;
  s_last_save_pc = 0;
  s_save_failed = s_load_completed = s_load_failed = 0;
  std::free(s_load_blob);
  s_load_blob = nullptr;
  s_load_blob_len = 0;
  s_status_generation = 0;
  s_status_pending = s_status_last_ok = s_status_last_load = 0;
  s_status_last_slot = -1;
}
