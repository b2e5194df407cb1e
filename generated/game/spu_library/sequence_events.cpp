// The sequence event reader: one event at the record's read position, with
// running status, passed to one of five handlers whose addresses it loads
// from the library's handler words; the end-of-track meta event and the
// repeat end go to the end of the pass. Note-on events also read the delta
// time that follows; the delta reader returns it in tenths of a tick.
//
// Timing basis: the routines' steps and lengths (235 and 41 words),
// estimated per stretch; loads timed by their helpers.
#include "generated/game/spu_library/sequence_record.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_spu_library_sequence_events)

namespace {
constexpr uint32_t kNoteOnHandler = 0x800E7130u, kProgramHandler = 0x800E7134u, kBendHandler = 0x800E7138u,
                   kMetaHandler = 0x800E713Cu, kControlHandler = 0x800E7140u;
constexpr uint32_t kEndOfTrack = 0x2F;
constexpr hw::Frame kReaderFrame{48, {{s0, 16}, {s1, 20}, {s2, 24}, {s3, 28}, {s4, 32}, {s5, 36}, {ra, 40}}};

// The byte at the read position, the position moved on past it.
uint32_t next_byte(CPUState* ctx, uint32_t record) {
  const uint32_t pos = hw_lw(ctx, record + seq_record::kReadPos, hw::regs::v1);
  const uint32_t b = hw_lbu(ctx, pos, hw::regs::v0);
  hw_sw(ctx, record + seq_record::kReadPos, pos + 1);
  hw_cycles(ctx, 2);  // est: the increment and the store
  return b;
}
}  // namespace

// Kinds 0x8n, 0xAn and 0xDn, and any other running status, are passed over
// with nothing more read: their data bytes come next as events.
HW_GAME(80086460, kSeqReadDelta, HW_NO_FLAGS, hw_call(kSeqEndOfPass).returns_to(0x80086518u).with_args(2),
        hw_call(kSeqReadDelta).returns_to(0x800865B8u).with_args(2),
        hw_call(kSeqReadDelta).returns_to(0x800866FCu).with_args(2), hw_call_reg().returns_to(0x80086720u),
        hw_call_reg().returns_to(0x80086788u), hw_call(kSeqEndOfPass).returns_to(0x800867BCu).with_args(2),
        hw_call_reg().returns_to(0x800867E4u))
HW_BODY(func_80086460) {
  HW_BEGIN(func_80086460);
  hw_frame_open(ctx, kReaderFrame);
  r[s1] = hw_sext16(r[a0]);
  r[s0] = hw_sext16(r[a1]);
  r[s5] = 0;
  hw_cycles(ctx, 5);  // est: two extension pairs, the result
  r[s3] = seq_record::address(ctx, r[s1], r[s0]);
  r[s2] = next_byte(ctx, r[s3]);
  r[v0] = hw_lw(ctx, r[s3] + seq_record::kFlags, v0);
  hw_cycles(ctx, 3);  // est: the mask, the compare and its branch
  if ((r[v0] & (seq_record::kRepeatSet | seq_record::kPlaying)) ==
      (seq_record::kRepeatSet | seq_record::kPlaying)) {
    r[v1] = hw_lw(ctx, r[s3] + seq_record::kRepeatEnd, v1);
    r[v0] = hw_lw(ctx, r[s3] + seq_record::kReadPos, v0);
    hw_cycles(ctx, 3);  // est: the increment, the compare and its branch
    if (r[v0] == r[v1] + 1) {
      r[a0] = r[s1];
      r[a1] = r[s0];
      hw_cycles(ctx, 3);  // est: the arguments and the call
      HW_CALL(0, kSeqEndOfPass);
      r[s5] = 0xFFFFFFFFu;
      hw_cycles(ctx, 1);  // est: the result
      goto done;
    }
  }
  hw_cycles(ctx, 2);  // est: the status test and its branch
  if (r[s2] & 0x80u) {
    hw_sb(ctx, r[s3] + seq_record::kChannel, r[s2] & 0x0Fu);
    r[v1] = r[s2] & 0xF0u;
    hw_cycles(ctx, 5);  // est: two masks, the store, the first compare and its branch
    if (r[v1] == 0xC0u) {
      hw_sb(ctx, r[s3] + seq_record::kRunningStatus, 0xC0u);
      r[a2] = next_byte(ctx, r[s3]);
      r[v0] = hw_lw(ctx, kProgramHandler, v0);
      hw_cycles(ctx, 2);  // est: the constant and the store
      goto handler;
    }
    if (r[v1] == 0x90u) {
      hw_sb(ctx, r[s3] + seq_record::kRunningStatus, 0x90u);
      r[s2] = next_byte(ctx, r[s3]);
      r[s4] = next_byte(ctx, r[s3]);
      r[a0] = r[s1];
      r[a1] = r[s0];
      hw_cycles(ctx, 6);  // est: the compares, the constant, the store, the arguments, the call
      HW_CALL(1, kSeqReadDelta);
      goto note_on;
    }
    if (r[v1] == 0xB0u) {
      hw_sb(ctx, r[s3] + seq_record::kRunningStatus, 0xB0u);
      r[a2] = next_byte(ctx, r[s3]);
      r[v0] = hw_lw(ctx, kControlHandler, v0);
      hw_cycles(ctx, 4);  // est: the compares, the constant and the store
      goto handler;
    }
    if (r[v1] == 0xE0u) {
      hw_sb(ctx, r[s3] + seq_record::kRunningStatus, 0xE0u);
      next_byte(ctx, r[s3]);
      hw_cycles(ctx, 4);  // est: the compares, the constant and the store
      goto bend;
    }
    if (r[v1] == 0xF0u) {
      hw_sb(ctx, r[s3] + seq_record::kRunningStatus, 0xFFu);
      r[s2] = next_byte(ctx, r[s3]);
      hw_cycles(ctx, 6);  // est: the compares, the constant, the store, the type's compare and its branch
      if (r[s2] == kEndOfTrack) goto end_of_track;
      r[a2] = r[s2];
      r[v0] = hw_lw(ctx, kMetaHandler, v0);
      goto handler;
    }
    hw_cycles(ctx, 4);  // est: the compares of the kinds not taken
    goto done;
  }
  r[v1] = hw_lbu(ctx, r[s3] + seq_record::kRunningStatus, v1);
  hw_cycles(ctx, 2);  // est: the first compare and its branch
  if (r[v1] == 0xC0u) {
    r[a2] = r[s2];
    r[v0] = hw_lw(ctx, kProgramHandler, v0);
    goto handler;
  }
  if (r[v1] == 0x90u) {
    r[s4] = next_byte(ctx, r[s3]);
    r[a0] = r[s1];
    r[a1] = r[s0];
    hw_cycles(ctx, 5);  // est: the compares, the arguments, the call
    HW_CALL(2, kSeqReadDelta);
    goto note_on;
  }
  if (r[v1] == 0xB0u) {
    r[a2] = r[s2];
    r[v0] = hw_lw(ctx, kControlHandler, v0);
    hw_cycles(ctx, 3);  // est: the compares and the argument
    goto handler;
  }
  if (r[v1] == 0xE0u) {
    hw_cycles(ctx, 4);  // est: the compares
    goto bend;
  }
  hw_cycles(ctx, 6);  // est: the compares
  if (r[v1] == 0xFFu) {
    hw_cycles(ctx, 2);  // est: the type's compare and its branch
    if (r[s2] == kEndOfTrack) goto end_of_track;
    r[a2] = r[s2];
    r[v0] = hw_lw(ctx, kMetaHandler, v0);
    goto handler;
  }
  goto done;

note_on:
  hw_sw(ctx, r[s3] + seq_record::kDue, r[v0]);
  r[v0] = hw_lw(ctx, kNoteOnHandler, v0);
  r[a0] = r[s1];
  r[a1] = r[s0];
  r[a2] = r[s2];
  r[a3] = r[s4];
  hw_cycles(ctx, 7);  // est: the store, the four arguments, the call and its delay slot
  HW_CALL_REG(3, r[v0]);
  goto done;

bend:
  r[v0] = hw_lw(ctx, kBendHandler, v0);
  r[a0] = r[s1];
  r[a1] = r[s0];
  hw_cycles(ctx, 4);  // est: the arguments, the call and its delay slot
  HW_CALL_REG(4, r[v0]);
  goto done;

end_of_track:
  r[a0] = r[s1];
  r[a1] = r[s0];
  hw_cycles(ctx, 3);  // est: the arguments and the call
  HW_CALL(5, kSeqEndOfPass);
  r[s5] = 1;
  hw_cycles(ctx, 1);  // est: the result
  goto done;

handler:
  r[a0] = r[s1];
  r[a1] = r[s0];
  hw_cycles(ctx, 4);  // est: the arguments, the call and its delay slot
  HW_CALL_REG(6, r[v0]);

done:
  r[v0] = r[s5];
  hw_frame_close(ctx, kReaderFrame);
  hw_cycles(ctx, 2);  // est: the result and the return
  HW_RETURN();
  HW_END();
}

// A variable-length quantity of 7 bits a byte, most significant first, times
// 10; added to the elapsed time. A first byte 0 returns 0 and adds nothing.
HW_GAME(80086810, 0x80086810u + 164, HW_LEAF)  // the entry + its 164 bytes
HW_BODY(func_80086810) {
  HW_BEGIN(func_80086810);
  r[a2] = seq_record::address(ctx, r[a0], r[a1]);
  r[a3] = next_byte(ctx, r[a2]);
  hw_cycles(ctx, 2);  // est: the test and its branch
  if (r[a3] == 0) {
    r[v0] = 0;
    hw_cycles(ctx, 2);  // est: the result and the return
    HW_RETURN();
  }
  r[v0] = r[a3];
  hw_cycles(ctx, 2);  // est: the copy and the bit test
  if (r[a3] & 0x80u) {
    r[v0] = r[a3] & 0x7Fu;
    do {
      r[a3] = next_byte(ctx, r[a2]);
      r[v0] = (r[v0] << 7) + (r[a3] & 0x7Fu);
      hw_cycles(ctx, 5);  // est: the shift, the mask, the sum, the bit test and its branch
      HW_LOOP_SAFE_POINT();
    } while (r[a3] & 0x80u);
  }
  r[v0] *= 10u;
  r[v1] = hw_lw(ctx, r[a2] + seq_record::kElapsed, v1);
  hw_sw(ctx, r[a2] + seq_record::kElapsed, r[v1] + r[v0]);
  hw_cycles(ctx, 6);  // est: the multiply by shifts and adds, the sum, the store, the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_spu_library_sequence_events)
