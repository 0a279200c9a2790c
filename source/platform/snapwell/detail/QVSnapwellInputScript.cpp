/*
 * Turns the text of a timed input script into a list of events and replays that list to tell the
 * pointer, button and control key at a given moment. Parse stores the events in time order, and
 * StateAt relies on that order. StateAt keeps nothing between calls, so moments can be asked for
 * in any order.
 */
#include "detail/QVSnapwellInputScript.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

namespace snapwell {
namespace {

bool ParseNumber(const std::string& word, long long low, long long high, long long* value) {
  if (word.empty()) {
    return false;
  }
  char* end = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(word.c_str(), &end, 10);
  // A word without digits leaves `end` at its start, so `*end` refuses it as it does "12x"; errno
  // tells of overflow.
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) {
    return false;
  }
  *value = parsed;
  return true;
}

}  // namespace

bool InputScript::Parse(const std::string& text, std::string* error) {
  std::vector<Event> events;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  uint64_t lastMS = 0;
  while (std::getline(lines, line)) {
    ++number;
    std::istringstream words(line);
    std::vector<std::string> parts;
    for (std::string word; words >> word;) {
      parts.push_back(word);
    }
    // Skipped lines are already counted, so the number in an error matches the text.
    if (parts.empty() || parts[0][0] == '#') {
      continue;
    }
    const auto refuse = [&](const char* why) {
      *error = "line " + std::to_string(number) + ": " + why + ": '" + line + "'";
      return false;
    };
    long long timeMS = 0;
    // The upper limit keeps `timeMS * 10000` in StateAt from overflowing.
    if (!ParseNumber(parts[0], 0, LLONG_MAX / 10000, &timeMS)) {
      return refuse("expected a time in milliseconds first");
    }
    // Equal times pass and take effect in line order.
    if (static_cast<uint64_t>(timeMS) < lastMS) {
      return refuse("the time goes back");
    }
    lastMS = static_cast<uint64_t>(timeMS);
    Event event{lastMS, Kind::kMove, 0, 0};
    const std::string what = parts.size() > 1 ? parts[1] : std::string();
    long long x = 0;
    long long y = 0;
    if (what == "move" && parts.size() == 4 && ParseNumber(parts[2], 0, INT_MAX, &x) &&
        ParseNumber(parts[3], 0, INT_MAX, &y)) {
      event.x = static_cast<int>(x);
      event.y = static_cast<int>(y);
    } else if (what == "down" && parts.size() == 2) {
      event.kind = Kind::kDown;
    } else if (what == "up" && parts.size() == 2) {
      event.kind = Kind::kUp;
    } else if (what == "ctrl" && parts.size() == 3 && (parts[2] == "down" || parts[2] == "up")) {
      event.kind = parts[2] == "down" ? Kind::kCtrlDown : Kind::kCtrlUp;
    } else {
      return refuse(
          "expected 'move <x> <y>', 'down', 'up', 'ctrl down' or 'ctrl up' after the time");
    }
    events.push_back(event);
  }
  // Reached only once all lines have parsed, so a refusal leaves `m_events` untouched.
  m_events.swap(events);
  return true;
}

InputState InputScript::StateAt(uint64_t timeNS100) const {
  InputState state;
  for (const Event& event : m_events) {
    // An event at 20 ms counts from 200,000 units on, not at 199,999; those after it are no
    // earlier, so the scan ends.
    if (event.timeMS * 10000 > timeNS100) {
      break;
    }
    switch (event.kind) {
      case Kind::kMove:
        state.hasPosition = true;
        state.x = event.x;
        state.y = event.y;
        break;
      case Kind::kDown:
        state.buttonDown = true;
        break;
      case Kind::kUp:
        state.buttonDown = false;
        break;
      case Kind::kCtrlDown:
        state.ctrlDown = true;
        break;
      case Kind::kCtrlUp:
        state.ctrlDown = false;
        break;
    }
  }
  return state;
}

}  // namespace snapwell
