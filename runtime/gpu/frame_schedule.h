#pragma once
// The present schedule of one guest frame's span, which the OpenGL presenter
// keeps and the front end's frame interpolation fills (through the hooks).
// Times are performance-counter ticks; all zero is an empty schedule.
struct FrameInterpSchedule {
  double last_end;        // end of the previous span; 0 = none
  double next_present;    // time of the next present
  double span_start;      // the current source frame's span
  double span_end;
  double present_period;  // ticks between presents; 0 or less = empty
};
static_assert(sizeof(FrameInterpSchedule) == 40, "schedule record is 40 bytes");
