// On-demand loading: the lazy index of every function record of every indexed
// manifest, the choice of the one library whose recorded code matches RAM
// around a missed address, the guard that refuses libraries the candidate
// table has no room for, and the image-warm thread that maps small boot-text
// libraries in the background so that their later load is cheap.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "overlays/overlay_loader.h"
#include "overlays/overlay_loader_internal.h"
#include "platform/dynlib.h"
#include "runtime/core/code_guards.h"

namespace overlay_internal {

LazyManifest s_lazy_man[kLazyCap];
int s_lazy_man_n = 0;
int s_lazy_man_overflow = 0;
static int32_t s_lazy_entry_head[kLazyBuckets];
int32_t s_lazy_bundle_head[kCacheIndexCap];
static int32_t s_lazy_page_head[kPages], s_lazy_page_tail[kPages];
static Link s_lazy_range_links[kLazyLinkCap];
static int s_lazy_range_link_n = 0;
uint32_t s_checked[kCheckedCap];
int s_nchecked = 0;
int s_last_file_found = 0;
ImageWarmSlot s_image_warm[kCacheIndexCap];
int s_image_warm_enabled = 1;
uint64_t s_image_warm_not_before_ms = 0;
static int s_capacity_warm_dropped = 0;
std::atomic<int> g_overlay_image_warm_pending{0}, g_overlay_image_warm_loaded{0};

namespace {

bool s_lazy_ready = false;  // heads initialised

inline uint32_t bucket_of(uint32_t entry) { return ((entry & kPhys) * kGoldenRatio) & (kLazyBuckets - 1); }

void lazy_clear() {
  std::memset(s_exact_entry_bitmap, 0, sizeof s_exact_entry_bitmap);
  s_lazy_man_n = 0;
  s_lazy_range_link_n = 0;
  s_lazy_man_overflow = 0;
  for (uint32_t b = 0; b < kLazyBuckets; ++b) s_lazy_entry_head[b] = -1;
  for (int i = 0; i < kCacheIndexCap; ++i) s_lazy_bundle_head[i] = -1;
  for (uint32_t p = 0; p < kPages; ++p) s_lazy_page_head[p] = s_lazy_page_tail[p] = -1;
  s_lazy_ready = true;
}

inline void set_entry_bit(uint32_t phys) {
  if ((phys & 3u) == 0 && phys < kRamSize) s_exact_entry_bitmap[phys >> 7] |= 1u << ((phys >> 2) & 31u);
}

// Links the pages a record's ranges cover; false when the links ran out.
bool link_record_pages(int index) {
  const ManifestEntry& m = s_lazy_man[index].man;
  for (int r = 0; r < m.nranges; ++r) {
    const uint32_t s = m.start[r] & kPhys;
    if (s >= kRamSize || m.len[r] == 0) continue;
    const uint32_t first = s >> 12;
    uint32_t last = static_cast<uint32_t>((uint64_t{s} + m.len[r] - 1) >> 12);
    if (last > kPages - 1) last = kPages - 1;
    for (uint32_t p = first; p <= last; ++p) {
      const int32_t tail = s_lazy_page_tail[p];
      if (tail >= 0 && s_lazy_range_links[tail].item == index) continue;
      if (s_lazy_range_link_n >= kLazyLinkCap) return false;
      const int32_t link = s_lazy_range_link_n++;
      s_lazy_range_links[link] = {index, -1};
      if (tail >= 0) s_lazy_range_links[tail].next = link;
      else s_lazy_page_head[p] = link;
      s_lazy_page_tail[p] = link;
    }
  }
  return true;
}

bool usable(const LazyManifest& lm) {
  if (lm.cache_index < 0 || lm.cache_index >= s_cache_idx_count) return false;
  const CacheIndexEntry& e = s_cache_idx[lm.cache_index];
  return !e.load_failed && !e.suppressed && !path_is_loaded(e.path);
}

// Library preference: the higher tier, then the later write time, then the
// greater path.
bool prefer(int a, int b) {
  const CacheIndexEntry &x = s_cache_idx[a], &y = s_cache_idx[b];
  if (x.tier != y.tier) return x.tier > y.tier;
  if (x.write_time != y.write_time) return x.write_time > y.write_time;
  return std::strcmp(x.path, y.path) > 0;
}

bool bundle_matches(int cache_index) {
  const CacheIndexEntry& e = s_cache_idx[cache_index];
  if (e.manifest_count <= 0 || e.manifest_count != e.lazy_count || s_lazy_bundle_head[cache_index] < 0) return false;
  for (int i = s_lazy_bundle_head[cache_index]; i >= 0; i = s_lazy_man[i].next_in_bundle)
    if (!lazy_man_matches(&s_lazy_man[i])) return false;
  return true;
}

void consider(int record, int* choice) {
  if (*choice < 0 || prefer(s_lazy_man[record].cache_index, s_lazy_man[*choice].cache_index)) *choice = record;
}

// The slot's library reference, released by whoever wins the slot from "loaded".
void warm_release(int cache_index) {
  ImageWarmSlot& s = s_image_warm[cache_index];
  int32_t loaded = kWarmLoaded;
  if (s.state.compare_exchange_strong(loaded, kWarmIdle, std::memory_order_acq_rel)) {
    void* h = s.handle;
    s.handle = nullptr;
    platform_library_close(h);
  }
}

void warm_cancel(int cache_index) {
  int32_t queued = kWarmQueued;
  s_image_warm[cache_index].state.compare_exchange_strong(queued, kWarmCancelled, std::memory_order_acq_rel);
}

// ---- the image-warm thread ----

struct WarmJob {
  int cache_index;
  std::string path;
};

std::mutex s_warm_mutex;
std::condition_variable s_warm_cv;
bool s_warm_stop = false;
std::thread* s_warm_thread = nullptr;  // never destroyed while running: joined by overlay_image_warm_stop
bool s_warm_atexit = false;

uint64_t now_ms() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void overlay_image_warm_main(std::vector<WarmJob> jobs, std::string root, uint64_t not_before_ms) {
  platform_thread_set_name("overlay-warm");
  platform_thread_set_idle_priority();
  {
    std::unique_lock<std::mutex> lock(s_warm_mutex);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(not_before_ms > now_ms() ? not_before_ms - now_ms() : 0);
    s_warm_cv.wait_until(lock, deadline, [] { return s_warm_stop; });
  }
  for (const WarmJob& job : jobs) {
    bool stop;
    {
      std::lock_guard<std::mutex> lock(s_warm_mutex);
      stop = s_warm_stop;
    }
    ImageWarmSlot& s = s_image_warm[job.cache_index];
    if (!stop && s.state.load(std::memory_order_acquire) == kWarmQueued) {
      std::string error;
      void* h = overlay_open_library_below(job.path.c_str(), root.c_str(), &error);
      int32_t queued = kWarmQueued;
      if (h) {
        s.handle = h;
        if (s.state.compare_exchange_strong(queued, kWarmLoaded, std::memory_order_acq_rel)) {
          g_overlay_image_warm_loaded.fetch_add(1, std::memory_order_relaxed);
        } else {
          s.handle = nullptr;
          platform_library_close(h);
          s.state.store(kWarmIdle, std::memory_order_release);
        }
      } else if (!s.state.compare_exchange_strong(queued, kWarmFailed, std::memory_order_acq_rel)) {
        s.state.store(kWarmIdle, std::memory_order_release);
      }
    } else if (stop) {
      int32_t queued = kWarmQueued;
      s.state.compare_exchange_strong(queued, kWarmIdle, std::memory_order_acq_rel);
    }
    g_overlay_image_warm_pending.fetch_sub(1, std::memory_order_relaxed);
  }
}

void warm_stop_at_exit() { overlay_image_warm_stop(); }

}  // namespace

uint32_t lazy_region_start(uint32_t phys) {
  const uint32_t p = phys >> 12;
  uint32_t floor_page = 0;
  if (phys >= 0x10000u) {
    floor_page = g_overlay_region_floor >> 12;
    if (p < floor_page) floor_page = 16;
  }
  uint32_t page = p;
  while (page > floor_page && ((dirty_ram_get_bitmap_word((page - 1) >> 5) >> ((page - 1) & 31u)) & 1u)) --page;
  return page << 12;
}

void lazy_index_rebuild(void) {
  lazy_clear();
  bool stop = false;
  for (int ci = 0; ci < s_cache_idx_count && !stop; ++ci) {
    CacheIndexEntry& e = s_cache_idx[ci];
    e.manifest_count = e.lazy_count = 0;
    e.has_manifest = 0;
    char manifest[800];
    if (!overlay_library_companion(e.path, ".ranges", manifest, sizeof manifest)) continue;
    int count = 0;
    ManifestEntry* rec = parse_manifest(manifest, &count, nullptr, nullptr, nullptr);
    if (!rec) continue;
    e.has_manifest = 1;
    e.manifest_count = count;
    for (int i = 0; i < count; ++i) {
      const ManifestEntry& m = rec[i];
      if (!m.valid || m.nranges < 1) continue;
      set_entry_bit(m.entry & kPhys);
      if (s_lazy_man_n >= kLazyCap) {
        s_lazy_man_overflow = 1;
        stop = true;
        break;
      }
      const int index = s_lazy_man_n++;
      LazyManifest& lm = s_lazy_man[index];
      lm.cache_index = ci;
      lm.man = m;
      lm.gen_sum = 0;
      lm.match_state = 255;
      const uint32_t b = bucket_of(m.entry);
      lm.next_by_entry = s_lazy_entry_head[b];
      s_lazy_entry_head[b] = index;
      lm.next_in_bundle = s_lazy_bundle_head[ci];
      s_lazy_bundle_head[ci] = index;
      e.lazy_count++;
      for (int r = 0; r < m.nranges; ++r) overlay_watch_set_range(m.start[r] & kPhys, m.len[r]);
      if (!link_record_pages(index)) {
        s_lazy_man_overflow = 1;
        stop = true;
        break;
      }
    }
    std::free(rec);
  }
  for (int i = 0; i < s_cand_n; ++i) set_entry_bit(s_cand[i].entry);
}

int lazy_man_matches(LazyManifest* lm) {
  const ManifestEntry& m = lm->man;
  if (!man_structurally_valid(&m)) {
    lm->match_state = 1;
    return 0;
  }
  uint32_t starts[16];
  for (int r = 0; r < m.nranges; ++r) starts[r] = m.start[r] & kPhys;
  const uint32_t total = ranges_gen_sum(starts, m.len, m.nranges);
  if (total == static_cast<uint32_t>(lm->gen_sum) && lm->match_state != 255) return lm->match_state == 0 ? 1 : 0;
  const uint32_t crc = ranges_crc(starts, m.len, m.nranges);
  lm->gen_sum = static_cast<int32_t>(total);
  s_last_crc = crc;
  if (crc != m.crc) {
    lm->match_state = 1;
    return 0;
  }
  const int ok = ranges_delay_slots_hashed(starts, m.len, m.nranges);
  lm->match_state = ok ? 0 : 1;
  return ok;
}

bool lazy_entry_indexed(uint32_t phys) {
  if (!s_lazy_ready) return false;
  for (int i = s_lazy_entry_head[bucket_of(phys)]; i >= 0; i = s_lazy_man[i].next_by_entry)
    if ((s_lazy_man[i].man.entry & kPhys) == phys) return true;
  return false;
}

int try_load_region(uint32_t phys) {
  if (!s_lazy_ready) return 0;
  const uint32_t region = lazy_region_start(phys);
  bool seen = false;
  for (int i = 0; i < s_nchecked; ++i) seen = seen || s_checked[i] == region;
  if (!seen && s_nchecked < kCheckedCap) s_checked[s_nchecked++] = region;

  for (int round = 0; round < s_cache_idx_count; ++round) {
    int t = -1, u = -1;
    for (int i = s_lazy_entry_head[bucket_of(phys)]; i >= 0; i = s_lazy_man[i].next_by_entry) {
      LazyManifest& lm = s_lazy_man[i];
      if ((lm.man.entry & kPhys) != phys || !usable(lm) || !lazy_man_matches(&lm)) continue;
      if (s_cache_idx[lm.cache_index].region == region) consider(i, &t);
      if (bundle_matches(lm.cache_index)) consider(i, &u);
    }
    if (t < 0 && phys < kRamSize) {
      for (int l = s_lazy_page_head[phys >> 12]; l >= 0; l = s_lazy_range_links[l].next) {
        const int i = s_lazy_range_links[l].item;
        LazyManifest& lm = s_lazy_man[i];
        if ((lm.man.entry & kPhys) == phys || !usable(lm) || s_cache_idx[lm.cache_index].region != region) continue;
        bool inside = false;
        for (int r = 0; r < lm.man.nranges && !inside; ++r) {
          const uint32_t s = lm.man.start[r] & kPhys;
          inside = phys >= s && phys < s + lm.man.len[r];
        }
        if (!inside || !lazy_man_matches(&lm)) continue;
        consider(i, &t);
        if (bundle_matches(lm.cache_index)) consider(i, &u);
      }
    }
    if (u < 0) u = t;
    if (u < 0) return 0;
    if (t >= 0 && s_cache_idx[s_lazy_man[t].cache_index].tier > s_cache_idx[s_lazy_man[u].cache_index].tier) u = t;
    const int ci = s_lazy_man[u].cache_index;
    CacheIndexEntry& e = s_cache_idx[ci];
    if (!usable(s_lazy_man[u]) || e.manifest_count < 1) continue;
    warm_cancel(ci);
    s_last_file_found = 1;
    if (s_nloaded_paths >= kLibraryCap) {
      loader_log("*** LOADED-LIBRARY TABLE FULL (%d): refusing %s -- its region stays interpreted. Raise "
                 "MAX_LOADED_DLLS.",
                 kLibraryCap, e.path);
    } else if (load_one_dll(e.path, nullptr) > 0) {
      warm_release(ci);
      return 1;
    }
    e.load_failed = 1;
    warm_release(ci);
  }
  return 0;
}

int cache_entry_suppress_for_shortfall(int cache_index, int needed) {
  if (cache_index < 0 || cache_index >= s_cache_idx_count || needed <= 0) return 0;
  CacheIndexEntry& e = s_cache_idx[cache_index];
  if (e.suppressed) return 1;
  if (kCandCap - s_cand_n >= needed) return 0;
  if (s_cand_n >= kCandCap && !s_capacity_warm_dropped) {
    for (int i = 0; i < kCacheIndexCap; ++i) {
      warm_cancel(i);
      warm_release(i);
    }
    s_capacity_warm_dropped = 1;
  } else {
    warm_cancel(cache_index);
    warm_release(cache_index);
  }
  s_cand_overflow += static_cast<uint64_t>(needed);
  e.suppressed = 1;
  loader_log(
      "*** CANDIDATE TABLE SHORTFALL (%d): suppressing %s (%d manifest candidates, %d slots remain); native "
      "coverage is falling back to the interpreter",
      kCandCap, e.path, needed, kCandCap - s_cand_n);
  return 1;
}

void overlay_image_warm_seed_boot_text(void) {
  std::vector<WarmJob> jobs;
  std::vector<int> collected;
  for (int i = 0; i < s_cache_idx_count; ++i) {
    const CacheIndexEntry& e = s_cache_idx[i];
    if (e.region == 0x00010000u && !e.suppressed && e.manifest_count >= 1 && e.manifest_count <= 8)
      collected.push_back(i);
  }
  if (!s_image_warm_enabled || s_capacity_warm_dropped || s_cand_n >= kCandCap || collected.empty()) return;
  if (s_warm_thread || !overlay_cache_root_canonical()) return;  // one warm run per process
  for (int i : collected) {
    int32_t idle = kWarmIdle;
    if (!s_image_warm[i].state.compare_exchange_strong(idle, kWarmQueued, std::memory_order_acq_rel)) continue;
    jobs.push_back({i, s_cache_idx[i].path});
    g_overlay_image_warm_pending.fetch_add(1, std::memory_order_relaxed);
  }
  if (jobs.empty()) return;
  {
    std::lock_guard<std::mutex> lock(s_warm_mutex);
    s_warm_stop = false;
  }
  try {
    const std::vector<WarmJob> copy = jobs;
    s_warm_thread = new std::thread(overlay_image_warm_main, copy, std::string(s_cache_root_canon),
                                    s_image_warm_not_before_ms);
    if (!s_warm_atexit) {
      // Exit must not find the thread inside dlopen: joined before the loader's own exit work.
      s_warm_atexit = true;
      std::atexit(warm_stop_at_exit);
    }
  } catch (...) {
    for (const WarmJob& j : jobs) {
      s_image_warm[j.cache_index].state.store(kWarmIdle, std::memory_order_release);
      g_overlay_image_warm_pending.fetch_sub(1, std::memory_order_relaxed);
    }
  }
}

void overlay_image_warm_stop(void) {
  if (!s_warm_thread) return;
  {
    std::lock_guard<std::mutex> lock(s_warm_mutex);
    s_warm_stop = true;
  }
  s_warm_cv.notify_all();
  if (s_warm_thread->joinable()) s_warm_thread->join();
  delete s_warm_thread;
  s_warm_thread = nullptr;
}

void lazy_reset(void) {
  overlay_image_warm_stop();
  for (int i = 0; i < kCacheIndexCap; ++i) {
    ImageWarmSlot& s = s_image_warm[i];
    if (s.state.load() == kWarmLoaded && s.handle) platform_library_close(s.handle);
    s.handle = nullptr;
    s.state.store(kWarmIdle);
  }
  lazy_clear();
  s_nchecked = 0;
  s_last_file_found = 0;
  s_image_warm_enabled = 1;
  s_image_warm_not_before_ms = 0;
  s_capacity_warm_dropped = 0;
  g_overlay_image_warm_pending.store(0);
  g_overlay_image_warm_loaded.store(0);
}

}  // namespace overlay_internal
