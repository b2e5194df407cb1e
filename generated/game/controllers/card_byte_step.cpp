// The card transfer's byte step: the first step selects the card and sends
// the card-select byte; every later step sends the send callback's byte,
// files the card's response to the byte before and hands it to the receive
// callback, and with one byte left reads that last response without sending.
//
// Timing basis: the described steps, one cycle per instruction estimated per
// stretch; loads timed by their helpers; the final-byte poll charges its read,
// its test and its branch per pass.
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_controllers_card_byte_step)

namespace {
constexpr uint32_t kSioPtrFinal = 0x800A6610u;   // word: serial port 0's register block
constexpr uint32_t kFinalLength = 0x800EB13Cu;   // word, signed: final-byte length of kinds 0x0E and 0x0F
constexpr uint32_t kReceiveLog = 0x800EB160u;    // 152 bytes
constexpr uint32_t kSendLog = 0x800EB1F8u;       // 156 bytes
constexpr uint32_t kUnderWay = 4;
constexpr uint32_t kCardSelect = 0x81;
constexpr uint32_t kExchangeFailed = 1000, kRefused = 2000, kLastRefused = 3000;
constexpr hw::Frame kFrame{24, {{s0, 16}, {ra, 20}}};
}  // namespace

// One step: 0 goes on, 1 complete, else a failure code. s0 = 1.
HW_GAME(8009850C, kCardTransferStart, HW_NO_FLAGS, hw_call(kCardSelectPort).with_args(1),
        hw_call(kCardExchangeByte).with_args(1), hw_call_reg(), hw_call(kCardExchangeByte).with_args(1),
        hw_call_reg(), hw_call_reg())
HW_BODY(func_8009850C) {
  HW_BEGIN(func_8009850C);
  hw_frame_open(ctx, kFrame);
  r[s0] = 1;
  r[v0] = hw_lw(ctx, kCardPhase, v0);
  hw_cycles(ctx, 4);  // est: the constant, the address half, the compare and its delay slot
  if (r[v0] == r[s0]) {
    hw_sw(ctx, kCardStatus, kUnderWay);
    r[a0] = static_cast<uint32_t>(static_cast<int32_t>(hw_lw(ctx, kCardPortCode, a0)) >> 4);
    hw_cycles(ctx, 6);  // est: the constant, the store, the shift, the call and its delay slot
    HW_CALL(0, kCardSelectPort);
    r[a0] = ~(kCardSelect + (hw_lw(ctx, kCardPortCode, a0) & 0xFu));
    hw_cycles(ctx, 5);  // est: the and, the sum, the complement, the call and its delay slot
    HW_CALL(1, kCardExchangeByte);
    r[v0] = kCardSelect + (hw_lw(ctx, kCardPortCode, v0) & 0xFu);
    hw_sb(ctx, kSendLog, r[v0]);
    r[v1] = hw_lw(ctx, kCardSendIndex, v1) + 1;
    hw_sw(ctx, kCardSendIndex, r[v1]);
    r[v0] = 0;
    hw_cycles(ctx, 8);  // est: the and, the sum, the store, the increment, the store, the result
    goto out;
  }
  r[v0] = hw_lw(ctx, kCardRemaining, v0) - 1;
  hw_sw(ctx, kCardRemaining, r[v0]);
  r[v0] = hw_lw(ctx, kCardSendCallbackWord, v0);
  hw_cycles(ctx, 6);  // est: the decrement, the store, the address half, the call and its delay slot
  HW_CALL_REG(2, r[v0]);
  r[a0] = r[v0] & 0xFFu;
  r[v1] = hw_lw(ctx, kCardSendIndex, v1);
  hw_sb(ctx, kSendLog + r[v1], r[a0]);
  hw_sw(ctx, kCardSendIndex, r[v1] + 1);
  hw_cycles(ctx, 8);  // est: the and, the log's address, two stores, the increment, the call and its slot
  HW_CALL(3, kCardExchangeByte);
  hw_cycles(ctx, 2);  // est: the sign test and its delay slot
  if (static_cast<int32_t>(r[v0]) < 0) {
    r[v0] -= kExchangeFailed;
    goto out;
  }
  r[v1] = hw_lw(ctx, kCardReceiveIndex, v1);
  hw_sb(ctx, kReceiveLog + r[v1], r[v0]);
  hw_sw(ctx, kCardReceiveIndex, r[v1] + 1);
  r[a0] = r[v0] & 0xFFu;
  r[v0] = hw_lw(ctx, kCardReceiveCallbackWord, v0);
  hw_cycles(ctx, 8);  // est: the log's address, two stores, the increment, the and, the call and its slot
  HW_CALL_REG(4, r[v0]);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    r[v0] -= kRefused;
    goto out;
  }
  r[v1] = hw_lw(ctx, kCardRemaining, v1);
  hw_cycles(ctx, 4);  // est: the two compares and their delay slots
  if (r[v1] == 0) {
    r[v0] = r[s0];
    goto out;
  }
  if (r[v1] != 1) {
    r[v0] = 0;
    goto out;
  }
  // One byte left: its response, read without sending.
  r[a1] = hw_lw(ctx, kSioPtrFinal, a1);
  r[v0] = hw_lw(ctx, kCardRequestKind, v0);
  hw_cycles(ctx, 4);  // est: the kind's compares and their branches
  {
    bool poll = true;
    if (r[v0] == 0x0Eu || r[v0] == 0x0Fu) {
      r[v1] = hw_lw(ctx, kCardReceiveIndex, v1);
      r[v0] = hw_lw(ctx, kFinalLength, v0) + 4;
      hw_cycles(ctx, 3);  // est: the sum, the compare and its delay slot
      poll = r[v1] != r[v0];
    }
    if (poll) {
      for (;;) {
        r[v0] = hw_lhu(ctx, r[a1] + 4, v0) & 0x0002u;
        hw_cycles(ctx, 3);  // est: the and, the branch and its delay slot
        if (r[v0] != 0) break;
        HW_LOOP_SAFE_POINT();
      }
    }
  }
  r[v0] = hw_lw(ctx, kCardPhase, v0) + 1;
  hw_sw(ctx, kCardPhase, r[v0]);
  r[v0] = hw_lw(ctx, kCardRemaining, v0) - 1;
  hw_sw(ctx, kCardRemaining, r[v0]);
  r[a0] = hw_lbu(ctx, r[a1], a0);
  r[v1] = hw_lw(ctx, kCardReceiveIndex, v1);
  hw_sb(ctx, kReceiveLog + r[v1], r[a0]);
  hw_sw(ctx, kCardReceiveIndex, r[v1] + 1);
  r[v0] = hw_lw(ctx, kCardReceiveCallbackWord, v0);
  hw_cycles(ctx, 11);  // est: two increments and decrements, four stores, the log's address, the call and its slot
  HW_CALL_REG(5, r[v0]);
  hw_cycles(ctx, 3);  // est: the test, its delay slot, the result
  if (r[v0] == 0) {
    r[v0] = r[s0];
  } else {
    r[v0] -= kLastRefused;
  }
out:
  hw_frame_close(ctx, kFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_controllers_card_byte_step)
