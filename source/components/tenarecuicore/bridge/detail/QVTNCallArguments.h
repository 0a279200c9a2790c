// The values of one call from the UI: its one argument, an associative array whose members
// "0", "1", ... are read by position. The shape is checked before anything runs, and every
// value is read for what it must be: one that is not is refused in words naming the call and
// the value, never turned into another value.
#pragma once

#include "TenarecUICoreExport.h"

#include "QVString.h"
#include "QVVariant.h"

#include <cstdint>
#include <string>

class QVGQFunctionArgumentList;

class TENARECUICORE_EXPORT QVTNCallArguments {
 public:
  // Exactly one argument, an associative array of exactly `count` members (a call without
  // arguments carries none): anything else raises "kQVTNCallValuesNotTaken", naming the
  // call, how many values it takes and what it carried.
  QVTNCallArguments(const QVGQFunctionArgumentList& call, size_t count);
  // No values: every member reads empty.
  QVTNCallArguments() = default;

  // A whole number of 32 bits, sent as a number: a fraction, not-a-number, a number past 32
  // bits, a text or no value raises "kQVTNCallValueNotTaken", naming the value.
  int Int(int index) const;
  // Int() from `low` to `high` (a code of a fixed set, such as a pan-zoom speed); `what` names
  // the value in the words of a refusal.
  int IntIn(int index, int low, int high, const char* what) const;
  // A count that only informs (the minutes spent editing, for usage statistics): truncated
  // to 32 bits, not-a-number reads 0, values outside the range saturate. A page left open
  // for weeks still closes.
  int SaturatedInt(int index) const;
  double Real(int index) const;
  bool Bool(int index) const;
  QVString Text(int index) const;
  // The text of a string member; "" for any other kind.
  QVString TextIfString(int index) const;
  // The text of a string member ("" for any other kind) that goes into the project file: one
  // that file cannot store as it is (a control character but tab and line ends, U+FFFE,
  // U+FFFF) raises "kQVTNTextNotStorable", where the writer would drop those characters.
  QVString StorableText(int index) const;
  // A string member that names a file or folder ("" for any other kind). One the project
  // and preferences files cannot store as it is (a control character, U+FFFE, U+FFFF)
  // raises "kQVTNPathNotStorable", so the call is refused in words before anything runs.
  QVString Path(int index) const;
  // A path that names a project, a publish folder or a file: besides Path()'s rule, one that
  // does not start at "/" (empty included) raises "kQVTNPathNotAbsolute". Resolved against
  // the program's working folder it would name whatever lies there.
  QVString AbsolutePath(int index) const;
  // The same where "" says "none" (an icon switched off, no script) and passes.
  QVString AbsolutePathOrNone(int index) const;
  // A branding value: an installed theme's name (no folder in it) or "" passes as Path()
  // reads it; a file named with its folder must start at "/" as AbsolutePath() says.
  QVString ThemeOrAbsolutePath(int index) const;
  // A time in ms from the start of the talk, sent as a number (another kind raises
  // "kQVTNCallValueNotTaken"), a fraction truncated toward zero: one before 0, past
  // kQVTNLongestTalkMS or not a number raises "kQVTNTimeOutsideTheTalk", naming the value,
  // before anything runs, so no sum or difference of times in the timeline can leave 32 bits.
  int Time(int index) const;
  // A length in ms of a span that starts at the time in member `startIndex`: a negative one,
  // or one that would end past kQVTNLongestTalkMS, raises "kQVTNTimeOutsideTheTalk".
  int Duration(int startIndex, int index) const;
  // A Time() that places something in the project (a title, a cut, a pan-zoom key): one
  // past the project's end (`projectMS` long) raises "kQVTNTimePastTheProject", naming the
  // time and the project's length; nobody could see or remove what stands there.
  int ProjectTime(int index, unsigned projectMS) const;
  // The time a seek goes to: one before 0 is 0 (a drag past the start of the timeline);
  // not-a-number and one past kQVTNLongestTalkMS are refused as Time() refuses them.
  int SeekTime(int index) const;
  // A string member parsed as an unsigned 64-bit decimal; 0 for any other kind.
  uint64_t Id(int index) const;

  static int ToInt(double value);

 private:
  // A member missing under its key reads as an empty value.
  const QVVariant& Member(int index) const;
  // A member sent as a number; another kind is refused with RefuseValue() and `takes`.
  double Number(int index, const char* takes) const;
  // A number member that is whole and from `low` to `high`; else RefuseValue() with `takes`.
  int WholeNumber(int index, int low, int high, const std::string& takes) const;
  // Raises "kQVTNCallValueNotTaken" naming the call, the value's place and the value, and
  // what the value must be.
  [[noreturn]] void RefuseValue(int index, const QVVariant& value, const std::string& takes) const;

  // The call's name, for the words of a refusal.
  std::string m_name;
  QVVariant::AssocArray m_members;
};
