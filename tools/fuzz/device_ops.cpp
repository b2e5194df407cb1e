#include "tools/fuzz/device_ops.h"

#include <cstdio>
#include <string>

#include "runtime/core/hooks.h"
#include "runtime/core/memory.h"
#include "runtime/devices/sio.h"
#include "tools/fuzz/gpu_stream.h"

namespace fuzz {
namespace {

// Register windows: base, size in bytes, the access widths they take (bits
// for 1, 2 and 4 bytes).
struct Port {
  uint32_t base, size, widths;
};
const Port kPorts[] = {
    {0x1F801000u, 0x40, 7},   // memory control
    {0x1F801040u, 0x20, 7},   // controller and memory-card port, serial port
    {0x1F801060u, 0x04, 7},   // RAM size
    {0x1F801070u, 0x08, 7},   // interrupt status and mask
    {0x1F801100u, 0x30, 7},   // root counters
    {0x1F801800u, 0x04, 1},   // CD-ROM
    {0x1F801820u, 0x08, 4},   // MDEC
    {0x1F801C00u, 0x400, 6},  // SPU
};
constexpr uint32_t kCacheControl = 0xFFFE0130u;

int width(Input& in, uint32_t widths) {
  for (;;) {
    const int bytes = 1 << in.below(3);
    if (widths & uint32_t(bytes)) return bytes;
    if (in.empty()) return widths & 4 ? 4 : widths & 2 ? 2 : 1;
  }
}

uint32_t value(Input& in, int bytes) { return bytes == 1 ? in.u8() : bytes == 2 ? in.u16() : in.u32(); }

void port_access(Input& in, bool store) {
  const Port& p = kPorts[in.below(uint32_t(std::size(kPorts)))];
  const int bytes = width(in, p.widths);
  const uint32_t address = p.base + (in.below(p.size) & ~uint32_t(bytes - 1));
  if (store)
    bus_write(address, value(in, bytes), bytes);
  else
    bus_read(address, bytes);
}

// A command to the drive: parameters, the command byte, time for the drive
// to answer, then the answer read and the interrupt acknowledged.
void cdrom_command(Input& in) {
  bus_write(0x1F801800u, 0, 1);
  const uint32_t params = in.below(8);
  for (uint32_t i = 0; i < params; ++i) bus_write(0x1F801802u, in.u8(), 1);
  bus_write(0x1F801801u, in.u8(), 1);
  advance(in.below(1 << 20));
  for (uint32_t i = in.below(17); i > 0; --i) bus_read(0x1F801801u, 1);
  bus_write(0x1F801800u, 1, 1);
  bus_write(0x1F801803u, 0x1F, 1);
}

// A transfer on the controller port: select, then bytes each answered in time.
void port_exchange(Input& in) {
  const uint32_t select = 0x1003u | (in.below(2) << 13);
  bus_write(0x1F80104Au, select, 2);
  bus_write(0x1F801040u, in.below(2) ? 0x81u : 0x01u, 1);
  for (uint32_t i = in.below(140); i > 0; --i) {
    advance(in.below(2048));
    bus_read(0x1F801040u, 1);
    bus_write(0x1F80104Au, select | 0x10u, 2);
    bus_write(0x1F801040u, in.u8(), 1);
  }
  advance(in.below(4096));
  bus_write(0x1F80104Au, 0, 2);
}

void gte(Input& in, CPUState* ctx) {
  const PsxHooks& h = g_psx_hooks;
  switch (in.below(5)) {
    case 0: {
      const uint32_t reg = in.below(32);
      h.gte_write_data(ctx, reg, in.u32());
      break;
    }
    case 1: {
      const uint32_t reg = in.below(32);
      h.gte_write_ctrl(ctx, reg, in.u32());
      break;
    }
    case 2: h.gte_execute(ctx, in.u32() & 0x1FFFFFFu); break;
    case 3: h.gte_read_data(ctx, in.below(32)); break;
    case 4: h.gte_read_ctrl(ctx, in.below(32)); break;
  }
}

// Pads as the front end sets them: buttons, type and connection.
void pads(Input& in) {
  const int port = int(in.below(2));
  switch (in.below(4)) {
    case 0: sio_set_pad_state_slot(port, in.u16()); break;
    case 1: sio_request_pad_type(port, int(in.below(2))); break;
    case 2: sio_set_pad_connected(port, int(in.below(2))); break;
    case 3: {
      uint8_t axes[4];
      for (uint8_t& a : axes) a = in.u8();
      sio_set_pad_sticks(port, axes[0], axes[1], axes[2], axes[3]);
      break;
    }
  }
}

uint32_t time_step(Input& in) { return in.below(8) == 0 ? in.below(1 << 21) : in.below(8192); }

// DMA registers: seven channels of MADR, BCR, CHCR (and the ignored fourth
// word), then DPCR and DICR.
uint32_t dma_register(uint32_t index) {
  return index < 28 ? 0x1F801080u + 16 * (index / 4) + 4 * (index % 4) : 0x1F8010F0u + 4 * (index - 28);
}

// Channel control words a guest would use: direction, step, sync mode, start
// and trigger, over random bits.
uint32_t channel_control(Input& in) {
  static const uint32_t kUsual[] = {0x01000000u, 0x01000001u, 0x01000200u, 0x01000201u, 0x01000401u,
                                    0x11000000u, 0x11000002u, 0x01000003u, 0x11000001u, 0x01000202u};
  const uint32_t v = kUsual[in.below(uint32_t(std::size(kUsual)))];
  return in.below(4) ? v : v ^ in.u32();
}

// A linked list for channel 2: nodes anywhere in RAM whose links go on,
// back (loops), past the end marker or outside RAM.
uint32_t linked_list(Input& in) {
  const uint32_t head = in.u32() & 0x1FFFFCu;
  uint32_t at = head;
  for (uint32_t n = in.below(24); n > 0; --n) {
    const uint32_t words = in.below(17);
    uint32_t next;
    switch (in.below(4)) {
      case 0: next = at + 4 * (words + 1); break;
      case 1: next = head; break;
      case 2: next = in.u32(); break;
      default: next = 0xFFFFFFu; break;
    }
    psx_write_word(0x80000000u | at, words << 24 | (next & 0xFFFFFFu));
    for (uint32_t i = 0; i < words; ++i) psx_write_word(0x80000000u | ((at + 4 * (i + 1)) & 0x1FFFFCu), in.u32());
    at = next & 0x1FFFFCu;
  }
  return head;
}

}  // namespace

void io_step(Input& in, CPUState* ctx) {
  switch (in.below(10)) {
    case 0:
    case 1:
    case 2: port_access(in, true); break;
    case 3: port_access(in, false); break;
    case 4: advance(time_step(in)); break;
    case 5: gte(in, ctx); break;
    case 6: pads(in); break;
    case 7: cdrom_command(in); break;
    case 8: port_exchange(in); break;
    case 9:
      if (in.below(2))
        bus_write(kCacheControl, in.u32(), 4);
      else
        bus_read(kCacheControl, 4);
      break;
  }
}

void dma_step(Input& in) {
  switch (in.below(9)) {
    case 0:
    case 1: {
      const uint32_t reg = dma_register(in.below(30));
      const int bytes = width(in, 7);
      bus_write(reg + in.below(4) / uint32_t(bytes) * uint32_t(bytes), value(in, bytes), bytes);
      break;
    }
    case 2: {
      // A channel started as a guest starts one: enabled, address, size, control.
      const uint32_t c = in.below(7);
      bus_write(0x1F8010F0u, bus_read(0x1F8010F0u, 4) | 8u << (4 * c), 4);
      bus_write(0x1F801080u + 16 * c, in.u32(), 4);
      uint32_t bcr;
      if (in.below(4)) {
        bcr = in.u16();
        bcr |= in.below(64) << 16;
      } else {
        bcr = in.u32();
      }
      bus_write(0x1F801084u + 16 * c, bcr, 4);
      bus_write(0x1F801088u + 16 * c, channel_control(in), 4);
      break;
    }
    case 3:
      for (uint32_t n = in.below(16), at = in.u32(); n > 0; --n, at += 4) psx_write_word(0x80000000u | (at & 0x1FFFFCu), in.u32());
      break;
    case 4: {
      const uint32_t head = linked_list(in);
      bus_write(0x1F8010F0u, bus_read(0x1F8010F0u, 4) | 0x800u, 4);
      bus_write(0x1F8010A0u, in.below(4) ? head : in.u32(), 4);
      bus_write(0x1F8010A8u, 0x01000401u, 4);
      break;
    }
    case 5: advance(time_step(in)); break;
    case 6: {
      const uint32_t reg = dma_register(in.below(30));
      const uint32_t offset = in.below(4);
      bus_read(reg + offset, int(1u << in.below(3)));
      break;
    }
    case 7: {
      // What the devices behind the channels are set to: GPU DMA direction,
      // MDEC commands and enables, SPU transfer mode, CD-ROM data request.
      switch (in.below(4)) {
        case 0: bus_write(0x1F801814u, 0x04000000u | in.below(4), 4); break;
        case 1: {
          const uint32_t port = 0x1F801820u + 4 * in.below(2);
          bus_write(port, in.u32(), 4);
          break;
        }
        case 2: bus_write(0x1F801DAAu, in.u16(), 2); break;
        case 3:
          bus_write(0x1F801800u, 0, 1);
          bus_write(0x1F801803u, in.u8(), 1);
          break;
      }
      break;
    }
    case 8: gpu_stream_step(in); break;
  }
}

namespace {

enum PortIndex { kMemoryControl, kSerial, kRamSize, kInterrupts, kCounters, kCdrom, kMdec, kSpu };

int log2_bytes(int bytes) { return bytes == 1 ? 0 : bytes == 2 ? 1 : 2; }

struct IoSeed : InputWriterOf<IoSeed> {
  IoSeed& store(int port, uint32_t offset, int bytes, uint32_t v) {
    below(0, 10).below(uint32_t(port), uint32_t(std::size(kPorts))).below(uint32_t(log2_bytes(bytes)), 3);
    below(offset, kPorts[port].size);
    return bytes == 1 ? u8(v) : bytes == 2 ? u16(v) : u32(v);
  }
  IoSeed& load(int port, uint32_t offset, int bytes) {
    below(3, 10).below(uint32_t(port), uint32_t(std::size(kPorts))).below(uint32_t(log2_bytes(bytes)), 3);
    below(offset, kPorts[port].size);
    return *this;
  }
  IoSeed& time(uint32_t cycles) {
    below(4, 10);
    if (cycles < 8192) return below(1, 8).below(cycles, 8192);
    return below(0, 8).below(cycles, 1 << 21);
  }
  IoSeed& cd(uint32_t command, std::vector<uint8_t> params, uint32_t wait = 200000, uint32_t reads = 4) {
    below(7, 10).below(uint32_t(params.size()), 8);
    for (uint8_t p : params) u8(p);
    u8(command).below(wait, 1 << 20).below(reads, 17);
    return *this;
  }
  IoSeed& exchange(uint32_t port, bool card, std::vector<uint8_t> bytes_after) {
    below(8, 10).below(port, 2).below(card ? 1 : 0, 2).below(uint32_t(bytes_after.size()), 140);
    for (uint8_t b : bytes_after) below(1500, 2048).u8(b);
    below(3000, 4096);
    return *this;
  }
  IoSeed& gte(uint32_t kind, uint32_t reg_or_command, uint32_t v = 0) {
    below(5, 10).below(kind, 5);
    if (kind == 2) return u32(reg_or_command);
    below(reg_or_command, 32);
    return kind < 2 ? u32(v) : *this;
  }
  IoSeed& pad(uint32_t kind, uint32_t port, uint32_t v) {
    below(6, 10).below(port, 2).below(kind, 4);
    if (kind == 0) u16(v);
    if (kind == 1 || kind == 2) below(v, 2);
    if (kind == 3) u32(v);
    return *this;
  }
  // The drive's data request, then bytes read from its data port.
  IoSeed& cd_data(int bytes) {
    store(kCdrom, 0, 1, 0).store(kCdrom, 3, 1, 0x80);
    for (int i = 0; i < bytes; ++i) load(kCdrom, 2, 1);
    return *this;
  }
  IoSeed& spu(uint32_t offset, uint32_t v) { return store(kSpu, offset, 2, v); }
  IoSeed& mdec(uint32_t offset, uint32_t v) { return store(kMdec, offset, 4, v); }
};

struct DmaSeed : InputWriterOf<DmaSeed> {
  DmaSeed& reg(uint32_t index, uint32_t v) {
    below(0, 9).below(index, 30).below(2, 3).below(0, 4).u32(v);
    return *this;
  }
  // usual: the index into channel_control's list of usual words.
  DmaSeed& start(uint32_t channel, uint32_t madr, uint32_t size, uint32_t blocks, uint32_t usual) {
    below(2, 9).below(channel, 7).u32(madr).below(1, 4).u16(size).below(blocks, 64).below(usual, 10).below(1, 4);
    return *this;
  }
  DmaSeed& words(uint32_t at, std::vector<uint32_t> w) {
    below(3, 9).below(uint32_t(w.size()), 16).u32(at);
    for (uint32_t v : w) u32(v);
    return *this;
  }
  struct Node {
    std::vector<uint32_t> words;
    uint32_t link;  // 0 next, 1 head, 2 given, 3 end
    uint32_t given = 0;
  };
  DmaSeed& list(uint32_t head, std::vector<Node> nodes) {
    below(4, 9).u32(head).below(uint32_t(nodes.size()), 24);
    for (const Node& n : nodes) {
      below(uint32_t(n.words.size()), 17).below(n.link, 4);
      if (n.link == 2) u32(n.given);
      for (uint32_t v : n.words) u32(v);
    }
    below(1, 4);
    return *this;
  }
  DmaSeed& time(uint32_t cycles) {
    below(5, 9);
    if (cycles < 8192) return below(1, 8).below(cycles, 8192);
    return below(0, 8).below(cycles, 1 << 21);
  }
  DmaSeed& device(uint32_t which, uint32_t v) {
    below(7, 9).below(which, 4);
    if (which == 0) below(v, 4);
    if (which == 1) below(0, 2).u32(v);
    if (which == 2) u16(v);
    if (which == 3) u8(v);
    return *this;
  }
};

}  // namespace

std::vector<std::vector<uint8_t>> io_seeds() {
  std::vector<std::vector<uint8_t>> out;
  auto add = [&](const IoSeed& s) { out.push_back(s.bytes); };
  // Interrupts unmasked for every device.
  IoSeed irq;
  irq.store(kInterrupts, 4, 4, 0x7FF);
  // The drive: status, start-up, identity, table of contents, seeks, reads
  // of data and XA audio, CD audio play, filters, mute, stop.
  add(IoSeed(irq).cd(0x01, {}).cd(0x0A, {}, 600000).cd(0x1A, {}).cd(0x13, {}).cd(0x14, {0x02}).cd(0x14, {0x00})
          .cd(0x19, {0x20}).cd(0x1E, {}, 1000000));
  add(IoSeed(irq).cd(0x0E, {0x80}).cd(0x02, {0x00, 0x02, 0x05}).cd(0x06, {}, 900000, 2).cd_data(64).time(300000)
          .cd_data(16).cd(0x09, {}).cd(0x10, {}).cd(0x11, {}));
  add(IoSeed(irq).cd(0x0D, {0x01, 0x00}).cd(0x0E, {0xC8}).cd(0x02, {0x00, 0x02, 0x00}).cd(0x1B, {}, 1000000)
          .time(1500000).cd(0x0B, {}).cd(0x0C, {}).cd(0x09, {}));
  add(IoSeed(irq).cd(0x0E, {0x03}).cd(0x03, {0x02}, 1000000).time(1000000).cd(0x11, {}).cd(0x04, {}).cd(0x05, {})
          .cd(0x09, {}).cd(0x08, {}, 600000).cd(0x07, {}, 600000));
  add(IoSeed(irq).cd(0x02, {0x00, 0x02, 0x10}).cd(0x15, {}, 600000).cd(0x16, {}, 600000).cd(0x1C, {}, 300000)
          .store(kCdrom, 0, 1, 2).store(kCdrom, 1, 1, 0x80).store(kCdrom, 2, 1, 0x80).store(kCdrom, 0, 1, 3)
          .store(kCdrom, 1, 1, 0x80).store(kCdrom, 3, 1, 0x20));
  // The controller port: a pad read, analog set-up, memory-card identify,
  // read and write of a sector.
  add(IoSeed(irq).pad(1, 0, 1).pad(0, 0, 0xFFF7).exchange(0, false, {0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
  add(IoSeed(irq).exchange(0, false, {0x43, 0x00, 0x01, 0x00, 0x00}).exchange(0, false, {0x44, 0x00, 0x01, 0x03, 0x00})
          .exchange(0, false, {0x4D, 0x00, 0x00, 0x01, 0xFF, 0xFF}).exchange(0, false, {0x45, 0x00})
          .exchange(0, false, {0x43, 0x00, 0x00}).exchange(1, false, {0x42, 0x00}));
  {
    std::vector<uint8_t> read = {0x52, 0x00, 0x00, 0x00, 0x3F};
    for (int i = 0; i < 134; ++i) read.push_back(0);
    std::vector<uint8_t> write = {0x57, 0x00, 0x00, 0x00, 0x3F};
    uint8_t sum = 0x3F;
    for (int i = 0; i < 128; ++i) {
      write.push_back(uint8_t(i));
      sum ^= uint8_t(i);
    }
    for (uint8_t b : {sum, uint8_t(0), uint8_t(0), uint8_t(0)}) write.push_back(b);
    add(IoSeed(irq).exchange(0, true, {0x53, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}).exchange(0, true, read)
            .exchange(0, true, write).exchange(1, true, {0x52, 0x00, 0x00, 0x00, 0x00}));
  }
  // Sound: the SPU on, a voice keyed on from sound RAM written by the port,
  // reverb, the interrupt address, time for samples.
  add(IoSeed(irq).spu(0x1AA, 0xC000).spu(0x1A6, 0x0040).spu(0x1A8, 0x1234).spu(0x1A8, 0x5678).spu(0x1A8, 0x0703)
          .spu(0x1AA, 0xC010).time(2000).spu(0x1AA, 0xC000).spu(0x180, 0x3FFF).spu(0x182, 0x3FFF)
          .spu(0x000, 0x3FFF).spu(0x002, 0x3FFF).spu(0x004, 0x1000).spu(0x006, 0x0040).spu(0x008, 0x80FF)
          .spu(0x00A, 0x1FC0).spu(0x1A2, 0xF000).spu(0x184, 0x2000).spu(0x186, 0x2000).spu(0x198, 0x0001)
          .spu(0x1A4, 0x0041).spu(0x1AA, 0xC0C0).spu(0x188, 0x0001).time(400000).load(kSpu, 0x1AE, 2)
          .load(kSpu, 0x00C, 2).spu(0x18C, 0x0001).time(100000));
  // Movie decoding: reset, quantization and scale tables, a block decoded.
  {
    IoSeed m(irq);
    m.mdec(4, 0x80000000u).mdec(4, 0x60000000u).mdec(0, 0x40000001u);
    for (int i = 0; i < 32; ++i) m.mdec(0, 0x01010101u * uint32_t(i + 1));
    m.mdec(0, 0x60000000u);
    for (int i = 0; i < 32; ++i) m.mdec(0, 0x5A825A82u);
    m.mdec(0, 0x3800000Au);
    for (int i = 0; i < 10; ++i) m.mdec(0, i % 2 ? 0xFE00FE00u : 0x0801FC01u);
    for (int i = 0; i < 40; ++i) m.load(kMdec, 0, 4);
    m.load(kMdec, 4, 4);
    add(m);
  }
  // Counters in each clock source and mode, and their interrupts.
  add(IoSeed(irq).store(kCounters, 0x08, 2, 0x0100).store(kCounters, 0x04, 2, 0x0058).store(kCounters, 0x14, 2, 0x0100)
          .store(kCounters, 0x18, 2, 0x0010).store(kCounters, 0x24, 2, 0x0278).store(kCounters, 0x28, 2, 0x1000)
          .time(300000).load(kCounters, 0x00, 2).load(kCounters, 0x04, 2).load(kCounters, 0x20, 4)
          .store(kInterrupts, 0, 2, 0).time(700000));
  // The GTE: matrices, a vertex projected, lighting and the other commands.
  {
    IoSeed g;
    for (uint32_t r = 0; r < 32; ++r) g.gte(1, r, 0x01000000u + r * 0x10203u);
    for (uint32_t r = 0; r < 6; ++r) g.gte(0, r, 0x00400080u + r);
    for (uint32_t c : {0x0180001u, 0x0280030u, 0x1400006u, 0x0C8041Eu, 0x0D80420u, 0x0E80413u, 0x0F8002Au,
                       0x108041Bu, 0x118043Fu, 0x1280010u, 0x138041Cu, 0x158002Du, 0x168002Eu, 0x170000Cu,
                       0x190003Du, 0x1A00011u, 0x0A00428u, 0x04A6012u, 0x0400012u})
      g.gte(2, c).gte(3, 7).gte(4, 31);
    add(g);
  }
  // Memory and cache control, RAM size.
  add(IoSeed().store(kMemoryControl, 0x08, 4, 0x0013243Fu).store(kRamSize, 0, 4, 0x00000B88u)
          .store(kMemoryControl, 0x20, 4, 0x31125u).load(kRamSize, 0, 2));
  return out;
}

std::vector<std::vector<uint8_t>> dma_seeds() {
  std::vector<std::vector<uint8_t>> out;
  auto add = [&](const DmaSeed& s) { out.push_back(s.bytes); };
  DmaSeed dicr;
  dicr.reg(29, 0x00FF8000u).reg(29, 0x00FF0000u | 0x00800000u);
  // Ordering table cleared by channel 6, then walked by channel 2.
  add(DmaSeed(dicr).start(6, 0x1000, 16, 0, 6).time(100).device(0, 2)
          .list(0x1000 - 60, {{{0x02FF0000u, 0, 0x00200020u}, 0}, {{0xE1000000u}, 3}}).time(300000));
  // A list that loops, one that leaves RAM, and one cancelled midway.
  add(DmaSeed(dicr).device(0, 2).list(0x2000, {{{0x28FFFFFFu, 0, 0x00000010u, 0x00100000u, 0x00100010u}, 0},
                                               {{0x00000000u}, 1}}).time(2000000));
  add(DmaSeed(dicr).device(0, 2).list(0x1FFFF0, {{{0xE1000000u, 0xE2000000u}, 2, 0x00FFFFF0u}, {{}, 0}}).time(50000)
          .reg(10, 0).time(50000));
  // GPU block and immediate transfers in both directions.
  add(DmaSeed(dicr).device(0, 2).words(0x4000, {0xA0000000u, 0x00000000u, 0x00040008u}).start(2, 0x4000, 3, 0, 0)
          .words(0x5000, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}).start(2, 0x5000, 4, 4, 3).time(1000)
          .device(0, 3).words(0x6000, {0xC0000000u, 0, 0x00040008u}).start(2, 0x6000, 3, 0, 0).start(2, 0x7000, 8, 2, 2)
          .time(1000));
  // Movie decoder in and out, the sound RAM in both directions, the drive,
  // the parallel port.
  add(DmaSeed(dicr).device(1, 0x80000000u).device(1, 0x60000000u).words(0x8000, {0x3800000Au, 0x0801FC01u, 0xFE00FE00u})
          .start(0, 0x8000, 16, 2, 3).start(1, 0x9000, 32, 2, 2).time(200000));
  add(DmaSeed(dicr).device(2, 0xC020).start(4, 0xA000, 16, 4, 3).time(4000).device(2, 0xC030).start(4, 0xB000, 16, 2, 2)
          .time(4000).device(3, 0x80).start(3, 0xC000, 0, 1, 0).time(20000).start(3, 0xC000, 0, 1, 1)
          .start(5, 0xD000, 8, 0, 1).start(5, 0xD000, 8, 0, 0));
  // The controller's registers by bytes and halves, an oversized block.
  add(DmaSeed().below(0, 9).below(8, 30).below(0, 3).below(3, 4).u8(0x01).below(1, 9).below(29, 30).below(1, 3)
          .below(2, 4).u16(0x00FF).start(2, 0, 0xFFFF, 63, 3).reg(28, 0x0FEDCBA9u).time(10));
  return out;
}

const char* disc_cue_path() {
  static const std::string* cue = [] {
    const std::string dir = scratch_dir();
    // Data track: raw Mode 2 sectors with headers; every fourth one is XA
    // audio (real-time, form 2), the others data.
    std::string data(64 * 2352, '\0');
    uint32_t noise = 0x2545F491u;
    for (int s = 0; s < 64; ++s) {
      uint8_t* p = reinterpret_cast<uint8_t*>(&data[size_t(s) * 2352]);
      for (int i = 1; i < 11; ++i) p[i] = 0xFF;
      const int frame = s + 150;
      auto bcd = [](int v) { return uint8_t((v / 10) << 4 | (v % 10)); };
      p[12] = bcd(frame / 4500);
      p[13] = bcd(frame / 75 % 60);
      p[14] = bcd(frame % 75);
      p[15] = 2;
      const bool audio = s % 4 == 3;
      // File 1, channel 0 but for every eighth sector; the audio sectors cycle
      // through mono/stereo and both sample rates.
      const uint8_t sub[4] = {1, uint8_t(s % 8 == 7 ? 1 : 0), uint8_t(audio ? 0x64 : 0x08),
                              uint8_t(audio ? ((s / 4) % 2) | ((s / 8) % 2) << 2 : 0)};
      for (int i = 0; i < 8; ++i) p[16 + i] = sub[i % 4];
      for (int i = 24; i < 2352; ++i) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        p[i] = uint8_t(noise);
      }
    }
    std::string audio(64 * 2352, '\0');
    for (size_t i = 0; i < audio.size(); ++i) audio[i] = char((i * 7) ^ (i >> 9));
    auto put = [&](const std::string& name, const std::string& bytes) {
      FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
      if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::perror("fuzz: disc image");
        std::abort();
      }
      std::fclose(f);
    };
    put("data.bin", data);
    put("audio.bin", audio);
    put("disc.cue",
        "FILE \"data.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
        "FILE \"audio.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
    return new std::string(dir + "/disc.cue");
  }();
  return cue->c_str();
}

}  // namespace fuzz
