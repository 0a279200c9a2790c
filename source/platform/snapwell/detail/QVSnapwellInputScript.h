// The timed input script that stands in for the user's pointer and control key while the
// synthetic screen is recorded. One event a line, times in milliseconds from the start of
// the recording, never decreasing; blank lines and lines starting with '#' are skipped:
//   <ms> move <x> <y>   the pointer goes to screen pixel (x, y)
//   <ms> down           the left button goes down
//   <ms> up             the left button comes up
//   <ms> ctrl down      the control key goes down
//   <ms> ctrl up        the control key comes up
// Without a script the pointer stays in the middle of the screen, no button and no control
// key down.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace snapwell {

struct InputState {
  bool hasPosition = false;  // false: no move yet, the pointer is where it was (the middle)
  int x = 0;
  int y = 0;
  bool buttonDown = false;
  bool ctrlDown = false;
};

class InputScript {
 public:
  // Replaces the script with `text`; false, with "line N: ..." in `error`, when a line does
  // not parse (the script is then unchanged).
  bool Parse(const std::string& text, std::string* error);
  bool IsEmpty() const { return m_events.empty(); }
  // The state once every event at or before `timeNS100` (100-ns units from the start) has
  // happened.
  InputState StateAt(uint64_t timeNS100) const;

 private:
  enum class Kind { kMove, kDown, kUp, kCtrlDown, kCtrlUp };
  struct Event {
    uint64_t timeMS;
    Kind kind;
    int x;
    int y;
  };
  std::vector<Event> m_events;
};

}  // namespace snapwell
