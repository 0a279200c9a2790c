// The values of one call from the UI: its one argument, an associative array whose members
// "0", "1", ... are read by position. The shape is checked before anything runs.
#pragma once

#include "TenarecUICoreExport.h"

#include "QVString.h"
#include "QVVariant.h"

#include <cstdint>

class QVGQFunctionArgumentList;

class TENARECUICORE_EXPORT QVTNCallArguments {
 public:
  // Exactly one argument, an associative array of exactly `count` members; anything else
  // is reported (assertion) and raises "kQVErrorInternal".
  QVTNCallArguments(const QVGQFunctionArgumentList& call, size_t count);
  // No values: every member reads empty.
  QVTNCallArguments() = default;

  // A number truncated toward zero to 32 bits: not-a-number reads 0, values outside the
  // range saturate.
  int Int(int index) const;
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
  // A time in ms from the start of the talk, read as Int(): one before 0 or past
  // kQVTNLongestTalkMS raises "kQVTNTimeOutsideTheTalk", naming the value, before anything
  // runs, so no sum or difference of times in the timeline can leave 32 bits.
  int Time(int index) const;
  // A length in ms of a span that starts at the time in member `startIndex`: a negative one,
  // or one that would end past kQVTNLongestTalkMS, raises "kQVTNTimeOutsideTheTalk".
  int Duration(int startIndex, int index) const;
  // A string member parsed as an unsigned 64-bit decimal; 0 for any other kind.
  uint64_t Id(int index) const;

  static int ToInt(double value);

 private:
  // A member missing under its key reads as an empty value.
  const QVVariant& Member(int index) const;

  QVVariant::AssocArray m_members;
};
