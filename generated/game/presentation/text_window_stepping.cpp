// The text windows from frame to frame: starting a text on an idle window,
// the per-frame step (waits, typing by period or all at once, full pages,
// scrolling, centring), stepping and drawing every window with blinking, and
// one text shown in window 0 at once.
//
// Timing basis: the documented steps (no listing); each routine is charged
// the instructions a compiler makes of them, loads timed by their helpers,
// erring low.
#include "generated/game/presentation/text_window_layout.h"
#include "generated/game/symbols.h"
#include "handwritten/authoring.h"

HW_PART_BEGIN(game_presentation_text_window_stepping)

namespace {
using namespace text_window;
constexpr uint32_t kDefaultPeriod = 16, kPeriodGain = 8;
constexpr uint32_t kEndOfText = 0xFF;
constexpr uint32_t kKeepText = 0x1, kAllAtOnce = 0x2, kAutoContinue = 0x8, kCentre = 0x10, kGapped = 0x80;
}  // namespace

constexpr hw::Frame kShowNowFrame{24, {{s0, 16}, {ra, 20}}};

// Clear and show at once: typing goes on from the text pointer as it is.
HW_GAME(80018A94, 0x80018B30u, HW_NO_RESULT, hw_call(kClearTextWindow).with_args(1),
        hw_call(kStepTextWindow).with_args(1), hw_call(kDrawTextWindow).with_args(1))
HW_BODY(func_80018A94) {
  HW_BEGIN(func_80018A94);
  hw_frame_open(ctx, kShowNowFrame);
  r[s0] = r[a0] & 0xFFFFu;
  r[v0] = hw_lhu(ctx, r[a1] + 2, v0);
  hw_cycles(ctx, 3);  // est: the mask, the compare and its branch
  if ((r[a2] & 0xFFFFu) < r[v0]) {
    r[a0] = r[s0];
    hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
    HW_CALL(0, kClearTextWindow);
    hw_sb(ctx, window_address(ctx, r[s0]) + kState, kTyping);
    r[a0] = r[s0];
    hw_cycles(ctx, 4);  // est: the state, the argument, the call and its delay slot
    HW_CALL(1, kStepTextWindow);
    r[a0] = window_address(ctx, r[s0]);
    hw_cycles(ctx, 2);  // est: the call and its delay slot
    HW_CALL(2, kDrawTextWindow);
  }
  hw_frame_close(ctx, kShowNowFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The entry of the step of all windows: its one word loads the window count.
HW_GAME(80018B30, 0x80018B34u, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(func_80018B30) {
  HW_BEGIN(func_80018B30);
  r[v0] = hw_lhu(ctx, kTextWindowCount, v0);
  HW_FALL_INTO(kStepTextWindowsBody);
  HW_END();
}

constexpr hw::Frame kStepAllFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};

// Step of all windows (count in v0): every window that is not free, in order.
HW_GAME(80018B34, 0x80018BA8u, HW_NO_RESULT, hw_call(kStepTextWindow).with_args(1))
HW_BODY(func_80018B34) {
  HW_BEGIN(func_80018B34);
  hw_frame_open(ctx, kStepAllFrame);
  r[s1] = r[v0] & 0xFFFFu;
  r[s0] = 0;
  hw_cycles(ctx, 3);  // est: the count, the index, the test
  while (r[s0] < r[s1]) {
    r[v0] = hw_lbu(ctx, window_address(ctx, r[s0]) + kState, v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] != kFree) {
      r[a0] = r[s0];
      hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
      HW_CALL(0, kStepTextWindow);
    }
    r[s0] = (r[s0] + 1u) & 0xFFFFu;
    hw_cycles(ctx, 4);  // est: the increment, its mask, the compare and the branch
  }
  hw_frame_close(ctx, kStepAllFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

// The entry of the draw of all windows: its one word loads the window count.
HW_GAME(80018BA8, 0x80018BACu, HW_LEAF | HW_FALLS_INTO_NEXT | HW_NO_RESULT)
HW_BODY(func_80018BA8) {
  HW_BEGIN(func_80018BA8);
  r[v0] = hw_lhu(ctx, kTextWindowCount, v0);
  HW_FALL_INTO(kDrawTextWindowsBody);
  HW_END();
}

constexpr hw::Frame kDrawAllFrame{32, {{s0, 16}, {s1, 20}, {ra, 24}}};

// Draw of all windows (count in v0) with blinking: the counter runs from 0
// to shown + hidden, and the window is drawn while it is below shown.
HW_GAME(80018BAC, 0x80018C7Cu, HW_NO_RESULT, hw_call(kDrawTextWindow).with_args(1))
HW_BODY(func_80018BAC) {
  HW_BEGIN(func_80018BAC);
  hw_frame_open(ctx, kDrawAllFrame);
  r[s1] = r[v0] & 0xFFFFu;
  r[s0] = 0;
  hw_cycles(ctx, 3);  // est: the count, the index, the test
  while (r[s0] < r[s1]) {
    r[a0] = window_address(ctx, r[s0]);
    r[v0] = hw_lbu(ctx, r[a0] + kState, v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v0] != kFree) {
      r[t0] = hw_lbu(ctx, r[a0] + kBlinkShown, t0);
      r[t1] = hw_lbu(ctx, r[a0] + kBlinkHidden, t1);
      hw_cycles(ctx, 3);  // est: the OR, the test and its delay slot
      r[t3] = 1;  // draw
      if ((r[t0] | r[t1]) != 0) {
        r[t2] = hw_lbu(ctx, r[a0] + kBlinkCounter, t2);
        r[t2] = (r[t2] + 1u) & 0xFFu;
        hw_sb(ctx, r[a0] + kBlinkCounter, r[t2]);
        hw_cycles(ctx, 5);  // est: the increment, the store, the sum, the compare and its branch
        if (r[t0] + r[t1] < r[t2]) {
          r[t2] = 0;
          hw_sb(ctx, r[a0] + kBlinkCounter, 0);
          hw_cycles(ctx, 1);  // est: the store
        }
        hw_cycles(ctx, 2);  // est: the compare and its branch
        r[t3] = r[t2] < r[t0];
      }
      if (r[t3] != 0) {
        hw_cycles(ctx, 2);  // est: the call and its delay slot
        HW_CALL(0, kDrawTextWindow);
      }
    }
    r[s0] = (r[s0] + 1u) & 0xFFFFu;
    hw_cycles(ctx, 4);  // est: the increment, its mask, the compare and the branch
  }
  hw_frame_close(ctx, kDrawAllFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

constexpr hw::Frame kStartFrame{32, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};

// Starting a text: only on an idle window and a number up to the bank's
// count (equal passes). With the shown text kept, it scrolls up first when
// there is any.
HW_GAME(800192F4, 0x800193B8u, HW_NO_RESULT, hw_call(kBankTextAddress).with_args(2),
        hw_call(kClearTextWindow).with_args(1))
HW_BODY(func_800192F4) {
  HW_BEGIN(func_800192F4);
  hw_frame_open(ctx, kStartFrame);
  r[s0] = r[a0] & 0xFFFFu;
  r[s1] = r[a1];
  r[s2] = r[a2] & 0xFFFFu;
  r[a0] = r[s2];
  r[a1] = r[s1];
  hw_cycles(ctx, 7);  // est: the copies and masks, the arguments, the call and its slot
  HW_CALL(0, kBankTextAddress);
  r[v1] = hw_lhu(ctx, r[s1] + 2, v1);
  hw_cycles(ctx, 2);  // est: the compare and its branch
  if (r[v1] >= r[s2]) {
    r[a0] = window_address(ctx, r[s0]);
    r[t0] = hw_lbu(ctx, r[a0] + kState, t0);
    hw_cycles(ctx, 2);  // est: the compare and its delay slot
    if (r[t0] == kIdle) {
      hw_sw(ctx, r[a0] + kText, r[v0]);
      hw_sb(ctx, r[a0] + kLinesBegun, 0);
      r[t1] = hw_lhu(ctx, r[a0] + kAttributes, t1);
      hw_cycles(ctx, 4);  // est: two stores, the test and its delay slot
      if ((r[t1] & kKeepText) == 0) {
        r[a0] = r[s0];
        hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
        HW_CALL(1, kClearTextWindow);
        hw_sb(ctx, window_address(ctx, r[s0]) + kState, kTyping);
        hw_cycles(ctx, 1);  // est: the state's store
      } else {
        r[t2] = hw_lh(ctx, r[a0] + kLineY, t2);
        hw_cycles(ctx, 2);  // est: the test and its delay slot
        if (r[t2] != 0) {
          hw_sb(ctx, r[a0] + kScroll, 0);
          hw_sb(ctx, r[a0] + kState, kScrolling);
          hw_cycles(ctx, 2);  // est: two stores
        } else {
          hw_sb(ctx, r[a0] + kState, kTyping);
          hw_cycles(ctx, 2);  // est: the constant and the store
        }
      }
    }
  }
  hw_frame_close(ctx, kStartFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

constexpr hw::Frame kContinueFrame{24, {{s0, 16}, {ra, 20}}};

// Continuing a full page: cleared and typed on, or scrolled when the shown
// text is kept.
HW_GAME(800193C0, 0x80019438u, HW_NO_RESULT, hw_call(kClearTextWindow).with_args(1))
HW_BODY(func_800193C0) {
  HW_BEGIN(func_800193C0);
  hw_frame_open(ctx, kContinueFrame);
  r[s0] = r[a0] & 0xFFFFu;
  r[a1] = window_address(ctx, r[s0]);
  r[v0] = hw_lbu(ctx, r[a1] + kState, v0);
  hw_cycles(ctx, 2);  // est: the compare and its branch
  if (r[v0] == kPageFull) {
    r[v0] = hw_lhu(ctx, r[a1] + kAttributes, v0);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if ((r[v0] & kKeepText) == 0) {
      r[a0] = r[s0];
      hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
      HW_CALL(0, kClearTextWindow);
      hw_sb(ctx, window_address(ctx, r[s0]) + kState, kTyping);
      hw_cycles(ctx, 1);  // est: the state's store
    } else {
      hw_sb(ctx, r[a1] + kScroll, 0);
      hw_sb(ctx, r[a1] + kState, kScrolling);
      hw_cycles(ctx, 2);  // est: two stores
    }
  }
  hw_frame_close(ctx, kContinueFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

constexpr hw::Frame kStepFrame{32, {{s0, 16}, {s1, 20}, {s2, 24}, {ra, 28}}};

// One frame of one window. Waits count down first, in every state; a full
// page may continue by itself; scrolling is the scroll step's; typing goes
// all at once (finish-now or attribute) or by the period, 8 per frame into
// the accumulator, the remainder carried over.
HW_GAME(800194B4, 0x800196E0u, HW_NO_RESULT, hw_call(kContinueTextPage).with_args(1),
        hw_call(kScrollTextWindow).with_args(1), hw_call(kTypeText).with_args(1), hw_call(kTypeText).with_args(1))
HW_BODY(func_800194B4) {
  HW_BEGIN(func_800194B4);
  hw_frame_open(ctx, kStepFrame);
  r[s0] = r[a0] & 0xFFFFu;
  r[s1] = window_address(ctx, r[s0]);
  r[s2] = hw_lhu(ctx, r[s1] + kPeriod, s2);
  hw_cycles(ctx, 3);  // est: the mask, the test and the default
  if (r[s2] == 0) r[s2] = kDefaultPeriod;
  r[v0] = hw_lhu(ctx, r[s1] + kWait, v0);
  hw_cycles(ctx, 2);  // est: the test and its delay slot
  if (r[v0] != 0) {
    hw_sh(ctx, r[s1] + kWait, r[v0] - 1u);
    hw_cycles(ctx, 2);  // est: the decrement and the store
    goto done;
  }
  r[v0] = hw_lbu(ctx, r[s1] + kState, v0);
  hw_cycles(ctx, 4);  // est: the compares of the state
  if (r[v0] == kPageFull) {
    r[v1] = hw_lhu(ctx, r[s1] + kAttributes, v1);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v1] & kAutoContinue) {
      r[a0] = r[s0];
      hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
      HW_CALL(0, kContinueTextPage);
    }
    goto done;
  }
  if (r[v0] == kScrolling) {
    r[a0] = r[s1];
    hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
    HW_CALL(1, kScrollTextWindow);
    goto done;
  }
  if (r[v0] != kTyping) goto done;
  r[v0] = hw_lbu(ctx, r[s1] + kFinishNow, v0);
  r[v1] = hw_lhu(ctx, r[s1] + kAttributes, v1);
  hw_cycles(ctx, 3);  // est: the test, the mask and its test
  if (r[v0] != 0 || (r[v1] & kAllAtOnce) != 0) {
    do {
      r[a0] = r[s1];
      hw_cycles(ctx, 2);  // est: the call and its delay slot
      HW_CALL(2, kTypeText);
      r[v0] &= 0xFFu;
      hw_sb(ctx, r[s1] + kState, r[v0]);
      hw_cycles(ctx, 3);  // est: the mask, the store, the compare
    } while (r[v0] == kTyping);
    hw_cycles(ctx, 1);  // est: the test after the loop
    if (r[v0] != kScrolling) {
      hw_sb(ctx, r[s1] + kFinishNow, 0);  // a scroll keeps the request for the next page
      hw_cycles(ctx, 1);  // est: the store
    }
    r[v1] = hw_lhu(ctx, r[s1] + kAttributes, v1);
    hw_cycles(ctx, 2);  // est: the test and its delay slot
    if (r[v1] & kCentre) {
      r[t0] = hw_lhu(ctx, r[s1] + kWidest, t0);
      r[t1] = hw_lhu(ctx, kGlyphCellWidth, t1);
      hw_cycles(ctx, 2);  // est: the test and its delay slot
      if (r[v1] & kGapped) {
        r[t2] = 321u - r[t0] * (r[t1] + 1u);
      } else {
        r[t2] = 320u - r[t0] * r[t1];
      }
      r[t2] = static_cast<uint32_t>(static_cast<int32_t>(r[t2]) / 2);
      r[t3] = hw_lhu(ctx, r[s1] + kCentreBase, t3);
      hw_sh(ctx, r[s1] + kX, r[t3] + r[t2]);
      hw_cycles(ctx, 10);  // est: the multiply's issue and read, the difference, the halving, the sum, the store
    }
    goto done;
  }
  r[v0] = hw_lhu(ctx, r[s1] + kAccumulator, v0);
  r[v0] = (r[v0] + kPeriodGain) & 0xFFFFu;
  hw_sh(ctx, r[s1] + kAccumulator, r[v0]);
  hw_cycles(ctx, 4);  // est: the sum, its mask, the store, the compare
  if (r[v0] < r[s2]) goto done;
  do {
    r[v0] = hw_lbu(ctx, r[s1] + kState, v0);
    hw_cycles(ctx, 2);  // est: the compare and its delay slot
    if (r[v0] == kTyping) {
      r[v1] = hw_lw(ctx, r[s1] + kText, v1);
      r[v1] = hw_lbu(ctx, r[v1], v1);
      hw_cycles(ctx, 2);  // est: the compare and its delay slot
      if (r[v1] != kEndOfText) {
        r[a0] = r[s1];
        hw_cycles(ctx, 2);  // est: the call and its delay slot
        HW_CALL(3, kTypeText);
        hw_sb(ctx, r[s1] + kState, r[v0] & 0xFFu);
        hw_cycles(ctx, 2);  // est: the mask and the store
      }
    }
    r[v0] = hw_lhu(ctx, r[s1] + kAccumulator, v0);
    r[v0] = (r[v0] - r[s2]) & 0xFFFFu;
    hw_sh(ctx, r[s1] + kAccumulator, r[v0]);
    hw_cycles(ctx, 4);  // est: the difference, its mask, the store, the compare and the branch
  } while (r[v0] >= r[s2]);
done:
  hw_frame_close(ctx, kStepFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

constexpr hw::Frame kOneShotFrame{56, {{s0, 36}, {s1, 40}, {s2, 44}, {s3, 48}, {ra, 52}}};

// One text in window 0 at once: the pool reset, window 0 opened to type its
// page in one step, the text started, stepped and drawn, the pool reset again.
HW_GAME(8001A2BC, 0x8001A3A4u, HW_NO_RESULT, hw_call(kResetTextWindows).with_args(0), hw_call(kOpenTextWindow),
        hw_call(kStartBankText).with_args(3), hw_call(kStepTextWindow).with_args(1),
        hw_call(kDrawTextWindow).with_args(1), hw_call(kResetTextWindows).with_args(0))
HW_BODY(func_8001A2BC) {
  HW_BEGIN(func_8001A2BC);
  hw_frame_open(ctx, kOneShotFrame);
  r[s0] = r[a0];
  r[s1] = r[a1] & 0xFFFFu;
  r[s2] = r[a2] & 0xFFFFu;
  r[s3] = r[a3] & 0xFFFFu;
  hw_cycles(ctx, 7);  // est: the copies and masks, the call and its delay slot
  HW_CALL(0, kResetTextWindows);
  r[v0] = hw_lw(ctx, r[sp] + kOneShotFrame.size + 20, v0);  // rows
  hw_sw(ctx, r[sp] + 16, r[v0] & 0xFFFFu);
  r[v0] = hw_lw(ctx, r[sp] + kOneShotFrame.size + 24, v0);  // extra line spacing
  hw_sw(ctx, r[sp] + 20, r[v0] & 0xFFFFu);
  hw_sw(ctx, r[sp] + 24, kAllAtOnce);       // the whole page in one step
  r[v0] = hw_lw(ctx, r[sp] + kOneShotFrame.size + 28, v0);  // drawing-layer record
  hw_sw(ctx, r[sp] + 28, r[v0]);
  r[v0] = hw_lw(ctx, r[sp] + kOneShotFrame.size + 32, v0);  // ordering-table index
  hw_sw(ctx, r[sp] + 32, r[v0] & 0xFFFFu);
  r[a3] = hw_lw(ctx, r[sp] + kOneShotFrame.size + 16, a3);  // columns
  r[a3] &= 0xFFFFu;
  r[a0] = 0;
  r[a1] = r[s2];
  r[a2] = r[s3];
  hw_cycles(ctx, 16);  // est: the masks, six stores, the arguments, the call and its delay slot
  HW_CALL(1, kOpenTextWindow);
  r[a0] = 0;
  r[a1] = r[s0];
  r[a2] = r[s1];
  hw_cycles(ctx, 5);  // est: the three arguments, the call and its delay slot
  HW_CALL(2, kStartBankText);
  r[a0] = 0;
  hw_cycles(ctx, 3);  // est: the argument, the call and its delay slot
  HW_CALL(3, kStepTextWindow);
  r[a0] = hw_lw(ctx, kTextWindows, a0);
  hw_cycles(ctx, 3);  // est: the call and its delay slot, the address half
  HW_CALL(4, kDrawTextWindow);
  hw_cycles(ctx, 2);  // est: the call and its delay slot
  HW_CALL(5, kResetTextWindows);
  hw_frame_close(ctx, kOneShotFrame);
  hw_cycles(ctx, 1);  // est: the return
  HW_RETURN();
  HW_END();
}

HW_PART_END(game_presentation_text_window_stepping)
