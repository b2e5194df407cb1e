// Every device's save record: the devices are driven into some state, one
// device's record is taken and mutated (bytes flipped or set anywhere in it,
// sometimes its size changed) and read back. A refused record must leave the
// device exactly as it was (its record before and after compared); an
// accepted one must leave a device that runs on without fault and accepts
// its own record again.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/core/dma.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/psx_cycles.h"
#include "runtime/core/psx_icache.h"
#include "runtime/core/timers.h"
#include "runtime/devices/cdrom.h"
#include "runtime/devices/sio.h"
#include "runtime/devices/spu.h"
#include "runtime/geometry/mdec.h"
#include "runtime/gpu/gpu.h"
#include "tools/fuzz/device_ops.h"
#include "tools/fuzz/gpu_stream.h"

namespace {

using Record = std::vector<uint8_t>;

// The root counters and the interrupt controller have no record functions of
// their own: the state container packs what their getters give and hands it
// to their setters (the counters' one refuses states no counter can be in).
// Their records here are packed the same way (counters: three u16 counts,
// three u32 modes, three u16 targets, three u32 toggles, three u32 prescaler
// remainders; interrupts: I_STAT, I_MASK, cycles since the last vertical
// blank).
constexpr size_t kCounterBytes = 48, kInterruptBytes = 12;

template <typename T>
void pack(uint8_t*& p, const T* v) {
  for (int i = 0; i < 3; ++i, p += sizeof(T)) std::memcpy(p, &v[i], sizeof(T));
}
template <typename T>
void unpack(const uint8_t*& p, T* v) {
  for (int i = 0; i < 3; ++i, p += sizeof(T)) std::memcpy(&v[i], p, sizeof(T));
}

Record counters_write() {
  uint16_t counts[3], targets[3];
  uint32_t modes[3], toggles[3], fractions[3];
  timers_get_snapshot(counts, modes, targets, toggles, fractions);
  Record r(kCounterBytes);
  uint8_t* p = r.data();
  pack(p, counts), pack(p, modes), pack(p, targets), pack(p, toggles), pack(p, fractions);
  return r;
}

int counters_read(const uint8_t* d, size_t n) {
  if (n != kCounterBytes) return 0;
  uint16_t counts[3], targets[3];
  uint32_t modes[3], toggles[3], fractions[3];
  unpack(d, counts), unpack(d, modes), unpack(d, targets), unpack(d, toggles), unpack(d, fractions);
  return timers_set_snapshot(counts, modes, targets, toggles, fractions);
}

Record interrupts_write() {
  const uint32_t words[3] = {PSX_LOAD(i_stat), PSX_LOAD(i_mask), interrupts_get_cycles_since_vblank()};
  Record r(kInterruptBytes);
  std::memcpy(r.data(), words, sizeof words);
  return r;
}

int interrupts_read(const uint8_t* d, size_t n) {
  if (n != kInterruptBytes) return 0;
  uint32_t words[3];
  std::memcpy(words, d, sizeof words);
  PSX_STORE(i_stat, words[0]);
  PSX_STORE(i_mask, words[1]);
  interrupts_set_cycles_since_vblank(words[2]);
  return 1;
}

struct Device {
  const char* name;
  Record (*write)();
  int (*read)(const uint8_t* data, size_t size);
};

template <size_t N>
Record fixed(void (*write)(uint8_t*)) {
  Record r(N);
  write(r.data());
  return r;
}

const Device kDevices[] = {
    {"GPU",
     [] {
       Record r(gpu_snapshot_bytes());
       gpu_snapshot_write(r.data());
       return r;
     },
     [](const uint8_t* d, size_t n) { return gpu_snapshot_read(d, uint32_t(n)); }},
    {"DMA",
     [] {
       Record r(dma_snapshot_bytes());
       dma_snapshot_write(r.data());
       return r;
     },
     [](const uint8_t* d, size_t n) { return dma_snapshot_read(d, int(n)); }},
    {"MDEC",
     [] {
       Record r(mdec_snapshot_bytes());
       mdec_snapshot_write(r.data());
       return r;
     },
     [](const uint8_t* d, size_t n) { return mdec_snapshot_read(d, n); }},
    {"SIO",
     [] {
       Record r(sio_snapshot_bytes());
       sio_snapshot_write(r.data());
       return r;
     },
     [](const uint8_t* d, size_t n) { return sio_snapshot_read(d, n); }},
    {"SPU",
     [] {
       Record r(spu_snapshot_bytes());
       spu_snapshot_write(r.data());
       return r;
     },
     [](const uint8_t* d, size_t n) { return spu_snapshot_read(d, uint32_t(n)); }},
    {"CD-ROM",
     [] {
       Record r(cdrom_snapshot_bytes());
       cdrom_snapshot_write(r.data());
       return r;
     },
     [](const uint8_t* d, size_t n) { return cdrom_snapshot_read(d, uint32_t(n)); }},
    {"clock", [] { return fixed<PSX_CYCLES_RECORD_BYTES>(psx_cycles_snapshot_write); },
     [](const uint8_t* d, size_t n) { return psx_cycles_snapshot_read(d, uint32_t(n)); }},
    {"instruction cache", [] { return fixed<PSX_ICACHE_RECORD_BYTES>(psx_icache_snapshot_write); },
     [](const uint8_t* d, size_t n) { return psx_icache_snapshot_read(d, uint32_t(n)); }},
    {"root counters", counters_write, counters_read},
    {"interrupt controller", interrupts_write, interrupts_read},
};

// Operations of one kind (drive, DMA or GPU), so that the states (and the
// run after a restore) cover every device.
void drive(fuzz::Input& in, CPUState* ctx, uint32_t kind, int steps) {
  for (int i = 0; i < steps && !in.empty() && fuzz::budget_operation(); ++i) {
    switch (kind) {
      case 0: fuzz::io_step(in, ctx); break;
      case 1: fuzz::dma_step(in); break;
      default: fuzz::gpu_stream_step(in); break;
    }
  }
}

[[noreturn]] void finding(const Device& d, const char* what) {
  std::fprintf(stderr, "fuzz: %s record: %s\n", d.name, what);
  std::abort();
}

void set_up(int, char**) { fuzz::disc_cue_path(); }

// States worth saving: the other targets' seeds, each followed by one
// device's record read back unchanged.
std::vector<std::vector<uint8_t>> seeds() {
  std::vector<std::vector<uint8_t>> states[3] = {fuzz::io_seeds(), fuzz::dma_seeds(), fuzz::gpu_stream_seeds()};
  for (auto& s : states[2]) s.erase(s.begin());  // the GPU seeds' renderer set-up byte
  std::vector<std::vector<uint8_t>> out;
  const uint32_t n = uint32_t(std::size(kDevices));
  uint32_t d = 0;
  for (uint32_t kind = 0; kind < 3; ++kind)
    for (const auto& state : states[kind]) {
      fuzz::InputWriter w;
      w.below(d++ % n, n).below(kind, 3).u16(uint32_t(state.size()));
      w.bytes.insert(w.bytes.end(), state.begin(), state.end());
      w.below(1, 2).below(0, 64).below(1, 16).below(kind, 3);
      out.push_back(w.bytes);
    }
  return out;
}

}  // namespace

const fuzz::Target fuzz::kTarget = {seeds, set_up};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  fuzz::guarded([&] {
    MachineConfig config;
    config.disc_path = fuzz::disc_cue_path();
    CPUState* ctx = fuzz::power_on(config);
    const Device& dev = kDevices[in.below(uint32_t(std::size(kDevices)))];
    {
      // The state: a block of operations of one kind.
      const uint32_t kind = in.below(3);
      size_t got = 0;
      const uint8_t* block = in.take(in.u16(), &got);
      fuzz::Input state(block, got);
      drive(state, ctx, kind, 1 << 16);
    }

    const Record before = dev.write();
    Record mutated = before;
    if (in.below(2) == 0) {
      // Bytes flipped from the front.
      size_t got = 0;
      const uint8_t* mask = in.take(in.below(256), &got);
      for (size_t i = 0; i < got && i < mutated.size(); ++i) mutated[i] ^= mask[i];
    } else {
      // Bytes set anywhere.
      for (uint32_t n = in.below(64); n > 0 && !mutated.empty(); --n) {
        const size_t at = in.below(uint32_t(mutated.size()));
        mutated[at] = in.u8();
      }
    }
    if (in.below(16) == 0) mutated.resize(size_t(std::max<int64_t>(0, int64_t(mutated.size()) + int8_t(in.u8()))));
    // Exactly the record's bytes on the heap: a read past them is reported.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[mutated.size()]);
    std::memcpy(exact.get(), mutated.data(), mutated.size());

    if (!dev.read(exact.get(), mutated.size())) {
      if (dev.write() != before) finding(dev, "refused, but the device changed");
      return;
    }
    // What the state loader does once every record is in; then the run on
    // gets a share of work of its own.
    fuzz::budget_renew();
    psx_cycles_resync_after_restore(ctx);
    interrupts_resync_after_restore();
    drive(in, ctx, in.below(3), 64);
    fuzz::advance(100000);
    const Record own = dev.write();
    if (!dev.read(own.data(), own.size())) finding(dev, "its own record is refused after a restore");
  });
  return 0;
}
