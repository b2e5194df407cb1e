// Memory-card engine behind SIO0: read-sector, write-sector and identify
// commands byte by byte, the saved engine state of each slot, and the
// transaction log of every card command.
#include <cstring>
#include <memory>

#include "runtime/devices/card_read_summary.h"
#include "runtime/devices/memcard.h"
#include "runtime/devices/sio_core_link.h"
#include "runtime/devices/sio_internal.h"

static SioCardTxn sio_txn_cur;
int32_t sio_txn_open;
static uint32_t sio_txn_idx;
static uint32_t sio_txn_seq;

namespace {

std::unique_ptr<SioCardTxn[]> s_txn_buf;  // allocated with the first closed record

constexpr uint16_t kMaxSector = 0x3FF;

void answer(uint8_t v, bool ack) {
  g_sio.sio_rx_data = v;
  g_sio.sio_stat |= 0x0007;
  if (ack) g_sio.sio_stat |= kStatAck;
}

uint8_t xor_sector(uint8_t msb, uint8_t lsb, const uint8_t* data) {
  uint8_t x = msb ^ lsb;
  for (int i = 0; i < 128; ++i) x ^= data[i];
  return x;
}

}  // namespace

void mc_process_byte(uint8_t b) {
  if (g_sio.mc_state > 0 && static_cast<uint32_t>(g_sio.mc_state) > g_sio_counters.sio_mc_max_state)
    g_sio_counters.sio_mc_max_state = static_cast<uint32_t>(g_sio.mc_state);
  switch (g_sio.mc_state) {
    case 0: {
      g_sio.mc_slot = g_sio.selected_slot;
      if (memcard_is_present(g_sio.mc_slot)) {
        g_sio_counters.sio_mc_ack_count += 1;
        g_sio.mc_state = 1;
        answer(0xFF, true);
      } else {
        answer(0xFF, false);
      }
      return;
    }
    case 1:
      g_sio_counters.sio_mc_cmd_count += 1;
      g_sio.mc_cmd = b;
      if (b == 0x52 || b == 0x57 || b == 0x53) {
        if (b == 0x52) g_sio_counters.sio_mc_read_count += 1;
        g_sio.mc_state = 2;
        answer(g_sio.mc_flag, true);
      } else {
        g_sio.mc_state = 0;
        answer(0xFF, false);
      }
      return;
    case 2: g_sio.mc_state = 3; answer(0x5A, true); return;
    case 3: g_sio.mc_state = (g_sio.mc_cmd == 0x53) ? 19 : 4; answer(0x5D, true); return;
    case 4:
      g_sio.mc_sector_msb = b;
      g_sio.mc_state = 5;
      answer(0x00, true);
      return;
    case 5:
      g_sio.mc_sector_lsb = b;
      g_sio.mc_sector = static_cast<uint16_t>(g_sio.mc_sector_msb << 8 | b);
      if (g_sio.mc_cmd == 0x57) {
        g_sio.mc_data_idx = 0;
        g_sio.mc_state = 13;
        answer(g_sio.mc_sector_msb, true);
      } else {
        if (g_sio.mc_sector > kMaxSector) std::memset(g_sio.mc_data, 0xFF, sizeof(g_sio.mc_data));
        else memcard_read_sector(g_sio.mc_slot, g_sio.mc_sector, g_sio.mc_data);  // no image: data kept
        g_sio.mc_data_idx = 0;
        g_sio.mc_checksum = xor_sector(g_sio.mc_sector_msb, g_sio.mc_sector_lsb, g_sio.mc_data);
        g_sio.mc_state = 6;
        answer(0x00, true);
      }
      return;
    case 6: g_sio.mc_state = 7; answer(0x5C, true); return;
    case 7: g_sio.mc_state = 8; answer(0x5D, true); return;
    case 8: g_sio.mc_state = 9; answer(g_sio.mc_sector_msb, true); return;
    case 9:
      g_sio.mc_data_idx = 0;
      g_sio.mc_state = 10;
      answer(g_sio.mc_sector_lsb, true);
      return;
    case 10: {
      // The index is always in range here (restored records are checked); a
      // stray one ends the data phase rather than reading past the sector.
      uint8_t v = (g_sio.mc_data_idx >= 0 && g_sio.mc_data_idx < 128) ? g_sio.mc_data[g_sio.mc_data_idx] : 0xFF;
      g_sio.mc_data_idx += 1;
      if (g_sio.mc_data_idx >= 128) g_sio.mc_state = 11;
      answer(v, true);
      return;
    }
    case 11: g_sio.mc_state = 12; answer(g_sio.mc_checksum, true); return;
    case 12: {
      g_sio_counters.sio_mc_read_done += 1;
      g_sio.mc_state = 0;
      answer(g_sio.mc_sector > kMaxSector ? 0xFF : 0x47, false);
      card_read_summary_record(g_sio.mc_slot, g_sio.mc_cmd, g_sio.mc_sector, g_sio.mc_checksum, g_sio.mc_data_idx,
                               g_sio.mc_data);
      return;
    }
    case 13:
      g_sio.mc_data[0] = b;
      g_sio.mc_data_idx = 1;
      g_sio.mc_state = 14;
      answer(g_sio.mc_sector_lsb, true);
      return;
    case 14:
      if (g_sio.mc_data_idx >= 0 && g_sio.mc_data_idx < 128) g_sio.mc_data[g_sio.mc_data_idx] = b;
      g_sio.mc_data_idx += 1;
      if (g_sio.mc_data_idx >= 128) g_sio.mc_state = 15;
      answer(0x00, true);
      return;
    case 15: {
      uint8_t expected = xor_sector(g_sio.mc_sector_msb, g_sio.mc_sector_lsb, g_sio.mc_data);
      if (g_sio.mc_sector > kMaxSector) {
        g_sio.mc_checksum = 0xFF;
      } else if (b != expected) {
        g_sio.mc_checksum = 0x4E;
      } else {
        memcard_write_sector(g_sio.mc_slot, g_sio.mc_sector, g_sio.mc_data);
        memcard_flush(g_sio.mc_slot);
        // A failed file write leaves the image dirty for the next flush; the
        // sector itself is in memory, so the guest is told it succeeded.
        g_sio.mc_checksum = 0x47;
      }
      g_sio.mc_state = 16;
      answer(0x00, true);
      return;
    }
    case 16: g_sio.mc_state = 17; answer(0x5C, true); return;
    case 17: g_sio.mc_state = 18; answer(0x5D, true); return;
    case 18:
      g_sio.mc_state = 0;
      g_sio.mc_flag = 0x00;
      answer(g_sio.mc_checksum, false);
      return;
    case 19: g_sio.mc_state = 20; answer(0x04, true); return;
    case 20: g_sio.mc_state = 21; answer(0x00, true); return;
    case 21: g_sio.mc_state = 22; answer(0x00, true); return;
    case 22: g_sio.mc_state = 0; answer(0x80, false); return;
    default: g_sio.mc_state = 0; answer(0xFF, false); return;
  }
}

void mc_load_slot(int slot) {
  if (slot != 0 && slot != 1) return;
  const McSlotRecord& r = g_sio.mc_slots[slot];
  g_sio.mc_state = r.state;
  g_sio.mc_cmd = r.cmd;
  g_sio.mc_sector = r.sector;
  g_sio.mc_sector_msb = r.sector_msb;
  g_sio.mc_sector_lsb = r.sector_lsb;
  std::memcpy(g_sio.mc_data, r.data, sizeof(g_sio.mc_data));
  g_sio.mc_data_idx = r.data_idx;
  g_sio.mc_checksum = r.checksum;
  g_sio.mc_flag = r.flag;
}

void mc_save_slot() {
  if (g_sio.mc_slot != 0 && g_sio.mc_slot != 1) return;
  McSlotRecord& r = g_sio.mc_slots[g_sio.mc_slot];
  r.state = g_sio.mc_state;
  r.cmd = g_sio.mc_cmd;
  r.sector = g_sio.mc_sector;
  r.sector_msb = g_sio.mc_sector_msb;
  r.sector_lsb = g_sio.mc_sector_lsb;
  std::memcpy(r.data, g_sio.mc_data, sizeof(r.data));
  r.data_idx = g_sio.mc_data_idx;
  r.checksum = g_sio.mc_checksum;
  r.flag = g_sio.mc_flag;
}

void mc_clear_saved_commands() {
  for (McSlotRecord& r : g_sio.mc_slots) {
    r.state = 0;
    r.cmd = 0;
    r.sector = 0;
    r.sector_msb = 0;
    r.sector_lsb = 0;
    r.data_idx = 0;
    r.checksum = 0;
  }
}

// ---- transaction log ------------------------------------------------------------------

void txn_open() {
  std::memset(&sio_txn_cur, 0, sizeof(sio_txn_cur));
  sio_txn_cur.id = sio_txn_seq;
  sio_txn_cur.first_seq = sio_trace_seq;
  sio_txn_cur.opener = g_debug_current_func_addr;
  sio_txn_cur.slot = static_cast<uint8_t>(g_sio.selected_slot);
  sio_txn_cur.sector = -1;
  sio_txn_open = 1;
}

void txn_log_byte(uint8_t sent, uint8_t answer_byte, int acked_selection) {
  SioCardTxn& t = sio_txn_cur;
  if (t.byte_count < 256) {
    t.sent[t.byte_count] = sent;
    t.answered[t.byte_count] = answer_byte;
  }
  if (t.byte_count < 0xFFFF) t.byte_count += 1;  // saturates: a long record never looks short
  t.last_seq = sio_trace_seq;
  if (t.cmd == 0 && g_sio.mc_cmd != 0) t.cmd = g_sio.mc_cmd;
  if (g_sio.mc_state >= 6) t.sector = static_cast<int16_t>(g_sio.mc_sector);
  if (acked_selection) t.acks += 1;
}

void txn_close(int code, int32_t state, uint32_t func) {
  SioCardTxn& t = sio_txn_cur;
  t.closer = func;
  t.close_state = static_cast<uint8_t>(state);
  t.close_code = static_cast<uint8_t>(code);
  card_unstick_inspect_closed_txn(t);
  if (!s_txn_buf) s_txn_buf.reset(new SioCardTxn[kSioTxnCap]());
  s_txn_buf[sio_txn_idx % kSioTxnCap] = t;
  sio_txn_seq += 1;
  sio_txn_open = 0;
  sio_txn_idx = (sio_txn_idx + 1) % kSioTxnCap;
  card_unstick_after_close();
}

uint32_t sio_get_card_txns(const SioCardTxn** ring, uint32_t* next_idx, int* open) {
  if (ring) *ring = s_txn_buf.get();
  if (next_idx) *next_idx = sio_txn_idx;
  if (open) *open = sio_txn_open;
  return sio_txn_seq;
}

const SioCardTxn* sio_get_card_txn_live() { return sio_txn_open ? &sio_txn_cur : nullptr; }

int32_t sio_card_protocol_active() {
  return (g_sio.mc_state != 0 || g_sio.mc_slots[0].state != 0 || g_sio.mc_slots[1].state != 0) ? 1 : 0;
}
