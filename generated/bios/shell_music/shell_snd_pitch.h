#pragma once
// The shell's guarded division (the divisor tested after the divide, BREAK 7
// at `brk` for 0, the result read from `cont` on) and the module player's
// pitch output built on it, for the bodies of hand-written shell routines
// (they use the body's labels and registers).
#include "generated/bios/shell_music/shell_snd_channel.h"

#define SHELL_GUARDED_DIV(divide, brk, cont, n, d)                          \
  divide(ctx, (n), (d));                                                    \
  hw_cycles(ctx, 3); /* est: the divide, the divisor's test and its slot */ \
  if ((d) != 0) HW_GOTO_AT(cont);                                           \
  HW_LABEL_AT(brk);                                                         \
  psx_break(ctx, 7, (brk));                                                 \
  HW_LABEL_AT(cont);

// The SPU pitch of the doubled period in v0, into v0: 7093789 / (2 p) Hz,
// shifted up 12 and divided by 44100 (both signed).
#define SHELL_SND_PITCH(brk1, cont1, brk2, cont2)                                 \
  SHELL_GUARDED_DIV(hw_div, brk1, cont1, shell_snd_channel::kPaulaClock, r[v0])    \
  r[v0] = hw_mflo(ctx) << 12;                                                     \
  r[v1] = shell_snd_channel::kSpuRate;                                            \
  hw_cycles(ctx, 2); /* est: the shift and the constant */                        \
  SHELL_GUARDED_DIV(hw_div, brk2, cont2, r[v0], r[v1])                             \
  r[v0] = hw_mflo(ctx);
