// The values of one call from the UI: its one argument, an associative array whose members
// "0", "1", ... are read by position. The shape is checked before anything runs, and every
// value is read for what it must be: one that is not is refused in words naming the call and
// the value, never turned into another value.
//
// Each reader reads through the value's row in the inventory of values from outside
// (QVTNCallValues(): the call's name and the value's place): the row gives its kind, its
// bounds and the words of its refusal. A value read without a row, or with a row of another
// kind, is a fault of this program: it is reported and the call answers the internal error.
#pragma once

#include "TenarecUICoreExport.h"

#include "tenareccore/model/values/QVTNOutsideValues.h"

#include "QVString.h"
#include "QVVariant.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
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

  // A whole number from its row's low to high (a code of a fixed set, such as a pan-zoom
  // speed or a title's place), sent as a number: a fraction, not-a-number, a number outside
  // them, a text or no value raises "kQVTNCallValueNotTaken", naming the value and the bounds.
  int Int(int index) const;
  // A recording's number, from 1 to `recordings`, refused as Int() refuses.
  int Recording(int index, int recordings) const;
  // A count that only informs (the minutes spent editing, for usage statistics): truncated
  // to 32 bits, not-a-number reads 0, values outside the range saturate. A page left open
  // for weeks still closes.
  int SaturatedInt(int index) const;
  // A number sent as one, inside its row's bounds (a pan point from 0 to 1, a zoom of 0 or
  // from 1 to 20) or, for a row without bounds, any number: not-a-number, an infinity
  // outside the bounds, a text or no value raises "kQVTNCallValueNotTaken".
  double Real(int index) const;
  // A truth value: true, or a number other than 0, or the text "true"; anything else false.
  bool Bool(int index) const;
  QVString Text(int index) const;
  // The text of a string member; "" for any other kind.
  QVString TextIfString(int index) const;
  // The text of a member that names one of the things the program has (a microphone): one
  // `known` does not take, or another kind, raises "kQVTNCallValueNotTaken", naming it.
  QVString KnownName(int index, const std::function<bool(const QVString&)>& known) const;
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
  // An identifier written in decimal digits alone, from the row's low to high: a sign, a
  // space, an exponent, letters after the digits, an empty text or another kind raises
  // "kQVTNCallValueNotTaken", where they would have named another identifier.
  uint64_t Id(int index) const;

  static int ToInt(double value);

  // Each row a reader reads through, as it reads it; nothing when empty. For the tests that
  // check every value read has its row and every row is read.
  static void WatchReadsForTesting(std::function<void(const QVTNOutsideValue&)> watcher);

 private:
  // The row of the value at `index`, which must be of `type`, take its bounds from one of
  // `from` and be handled outside them as `outside` says; a missing row or another is a fault.
  const QVTNOutsideValue& RowOf(int index, QVTNValueType type,
                                std::initializer_list<QVTNBoundFrom> from,
                                QVTNOutsideRule outside) const;
  // The time of member `index` as Time() checks it, without its row (a length's start).
  int TalkTime(int index) const;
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
