// The times a project can hold: from 0 to the longest talk, and spans that end inside it.
// Every time a project file or a call of the page brings in is held to these, so that the
// sums and differences the timeline takes of them stay far inside 32 bits.
#pragma once

#include <cstdint>

// 100 hours, in ms: a talk far longer than anyone records, and twice it still fits an int.
constexpr int kQVTNLongestTalkMS = 100 * 3600 * 1000;

inline bool QVTNIsTalkTime(int64_t timeMS) { return timeMS >= 0 && timeMS <= kQVTNLongestTalkMS; }

// A span from a time in the talk, of no negative length, that ends inside the talk.
inline bool QVTNIsTalkSpan(int64_t startMS, int64_t durationMS) {
  return QVTNIsTalkTime(startMS) && durationMS >= 0 && startMS + durationMS <= kQVTNLongestTalkMS;
}
