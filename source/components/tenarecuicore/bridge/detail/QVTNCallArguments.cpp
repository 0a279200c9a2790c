/*
 * Turns the one list a UI call carries into typed, checked values for the handler that runs it.
 * The constructor settles the shape and copies the members; after that each public reader first
 * fetches its inventory row through RowOf, then reads the member and returns it, clamps it or
 * throws a QVTNException. The throw leaves the row's lambda before the handler operation is
 * entered, provided the value is read as one of its arguments or earlier. Rows and members are
 * both found by call name and zero-based index, so a reader, its index and the inventory have to
 * change together.
 */
#include "QVTNCallArguments.h"

#include "tenareccore/model/timeline/QVTNTalkTime.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVGQFunctionArgumentList.h"

#include "QVAssert.h"
#include "QVPath.h"
#include "QVTNException.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace {

// A function-local static is built on first use, so there is no initialization order to mind. An
// empty function means nobody watches, which RowOf tests before calling it.
std::function<void(const QVTNOutsideValue&)>& ReadWatcher() {
  static std::function<void(const QVTNOutsideValue&)> watcher;
  return watcher;
}

std::string Values(size_t count) {
  return std::to_string(count) + (count == 1 ? " value" : " values");
}

// A call the page built otherwise than the call takes: named with what it carried, so the
// person (or whoever wrote the script) reads which call and how it differs.
[[noreturn]] void RefuseShape(const std::string& name, size_t count, const std::string& carried) {
  QVTNException refused("kQVTNCallValuesNotTaken", __FILE__, __LINE__);
  refused.SetDetail(QVString((name + " takes " + Values(count) + " in one list; the call carried " +
                              carried + ".")
                                 .c_str()));
  throw refused;
}

}  // namespace

// The checks go from the outside in, since each relies on the one before: exactly one argument,
// that argument a list, the list of the expected size. Only the size is compared, not the keys, so
// a list of the right length with other keys passes here and its missing members read as empty
// later.
QVTNCallArguments::QVTNCallArguments(const QVGQFunctionArgumentList& call, size_t count)
    : m_name(call.GetFunctionName().GetUTF8String()) {
  const int arguments = call.GetNumArguments();
  if (arguments == 0) RefuseShape(m_name, count, "no value");
  if (arguments != 1) {
    RefuseShape(m_name, count, std::to_string(arguments) + " separate values, not one list");
  }
  QVVariant arg;
  call.GetNthArgument(0, arg);
  if (arg.Type() != QVVariant::kQVVT_AssocArray) {
    RefuseShape(m_name, count, "a single value, not a list");
  }
  if (arg.GetAssocArray().size() != count) {
    RefuseShape(m_name, count, Values(arg.GetAssocArray().size()));
  }
  m_members = arg.GetAssocArray();
}

// Truncates toward zero and saturates, because casting a double outside int's range is undefined
// behaviour. So 1500.7 gives 1500, 1e300 gives 2147483647 and not-a-number gives 0. Callers that
// must refuse such input compare the result with the truncated original, as TalkTime does.
int QVTNCallArguments::ToInt(double value) {
  if (std::isnan(value)) return 0;
  const double truncated = std::trunc(value);
  if (truncated <= static_cast<double>(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  if (truncated >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  return static_cast<int>(truncated);
}

const QVVariant& QVTNCallArguments::Member(int index) const {
  // Static because a reference to it is returned and must outlive the call.
  static const QVVariant kEmpty;
  // The list is an associative array keyed by decimal text, so index 0 is looked up as "0".
  const auto member = m_members.find(QVString(std::to_string(index)));
  return member == m_members.end() ? kEmpty : member->second;
}

void QVTNCallArguments::WatchReadsForTesting(
    std::function<void(const QVTNOutsideValue&)> watcher) {
  ReadWatcher() = std::move(watcher);
}

// Ties a reader to the inventory: the row must exist and agree in type, in outcome when out of
// bounds, and in one of the bound sources the reader can handle. Changing a value's row without
// changing its reader in the call table therefore makes that call fail with an internal error.
const QVTNOutsideValue& QVTNCallArguments::RowOf(int index, QVTNValueType type,
                                                 std::initializer_list<QVTNBoundFrom> from,
                                                 QVTNOutsideRule outside) const {
  const QVTNOutsideValue* row = QVTNFindOutsideValue(m_name, std::to_string(index));
  if (row == nullptr || row->type != type || row->outside != outside ||
      std::find(from.begin(), from.end(), row->from) == from.end()) {
    // A reader the inventory does not describe: its bounds and words would be guessed.
    QV_ASSERT_FAILED(("QVTNCallArguments: no row of its kind for value " +
                      std::to_string(index) + " of " + m_name)
                         .c_str());
    // Ends the call even where the assertion above returns, since the row may be null here.
    QVTN_THROW("kQVErrorInternal");
  }
  // Reported only once the row has matched, so a watcher sees just the rows that a reader really
  // used.
  if (ReadWatcher()) ReadWatcher()(*row);
  return *row;
}

bool QVTNCallArguments::Bool(int index) const {
  RowOf(index, QVTNValueType::kBool, {QVTNBoundFrom::kNone}, QVTNOutsideRule::kTaken);
  return Member(index).GetBool();
}

namespace {

[[noreturn]] void RefuseTime(const std::string& what) {
  QVTNException refused("kQVTNTimeOutsideTheTalk", __FILE__, __LINE__);
  refused.SetDetail(QVString((what + " The talk runs from 0 to " +
                              std::to_string(kQVTNLongestTalkMS) + " ms.")
                                 .c_str()));
  throw refused;
}

// The value as the page sent it, so that the words name what it asked for: a number in its
// shortest form ("1e+300", "1.5").
std::string Written(double value) {
  if (std::isnan(value)) return "not a number";
  // The size passed below is one less than the buffer, which keeps a place for the terminator that
  // to_chars does not write.
  char text[48];
  const auto result = std::to_chars(text, text + sizeof(text) - 1, value);
  *result.ptr = '\0';
  return text;
}

std::string Shown(const QVVariant& value) {
  switch (value.Type()) {
    case QVVariant::kQVVT_Number: return Written(value.GetDouble());
    case QVVariant::kQVVT_String: return "the text \"" + value.GetString().GetUTF8String() + "\"";
    case QVVariant::kQVVT_Bool: return value.GetBool() ? "true" : "false";
    case QVVariant::kQVVT_Empty: return "no value";
    default: return "a list";
  }
}

// What a bounded value must be, in the words of its refusal: "a pan-zoom speed from 0 to 5".
std::string Bounded(const QVTNOutsideValue& row, int64_t low, int64_t high) {
  return std::string(row.meaning) + " from " + std::to_string(low) + " to " +
         std::to_string(high);
}

}  // namespace

// The row's bounds are narrowed to int for the check, so a row read here must have bounds that fit
// one.
int QVTNCallArguments::Int(int index) const {
  const QVTNOutsideValue& row = RowOf(index, QVTNValueType::kWholeNumber,
                                      {QVTNBoundFrom::kFixed}, QVTNOutsideRule::kCallRefused);
  return WholeNumber(index, static_cast<int>(row.low), static_cast<int>(row.high),
                     Bounded(row, row.low, row.high));
}

// Recordings count from 1. With none in the project the range becomes 1 to 0, which no number
// meets, so any value is refused.
int QVTNCallArguments::Recording(int index, int recordings) const {
  const QVTNOutsideValue& row = RowOf(index, QVTNValueType::kWholeNumber,
                                      {QVTNBoundFrom::kRecordings}, QVTNOutsideRule::kCallRefused);
  return WholeNumber(index, 1, recordings, Bounded(row, 1, recordings));
}

// A zoom row also takes exactly 0, even when that lies below its lower bound. A row without bounds
// takes any number except not-a-number.
double QVTNCallArguments::Real(int index) const {
  const QVTNOutsideValue& row =
      RowOf(index, QVTNValueType::kReal,
            {QVTNBoundFrom::kFixed, QVTNBoundFrom::kZoom, QVTNBoundFrom::kNone},
            QVTNOutsideRule::kCallRefused);
  const bool bounded = row.from != QVTNBoundFrom::kNone;
  const std::string takes =
      bounded ? Bounded(row, row.low, row.high) : std::string(row.meaning);
  const QVVariant& member = Member(index);
  const double value = member.GetDouble();
  // Not-a-number fails every comparison, so it falls out with the rest.
  const bool inBounds = bounded ? (value >= static_cast<double>(row.low) &&
                                   value <= static_cast<double>(row.high)) ||
                                      (row.from == QVTNBoundFrom::kZoom && value == 0.0)
                                : !std::isnan(value);
  if (member.Type() != QVVariant::kQVVT_Number || !inBounds) RefuseValue(index, member, takes);
  return value;
}

// Unlike the time readers, this refuses fractions instead of dropping them: 3.0 passes, 3.5 does
// not. Infinity equals its own truncation but then fails the range, so the final cast only sees
// values that fit.
int QVTNCallArguments::WholeNumber(int index, int low, int high, const std::string& takes) const {
  const QVVariant& member = Member(index);
  const double value = member.GetDouble();
  // Not-a-number fails every comparison, so it falls out with the rest.
  if (member.Type() != QVVariant::kQVVT_Number || !(std::trunc(value) == value) ||
      !(value >= low && value <= high)) {
    RefuseValue(index, member, takes);
  }
  return static_cast<int>(value);
}

// Never refuses for size: 3e9 becomes 2147483647.
int QVTNCallArguments::SaturatedInt(int index) const {
  RowOf(index, QVTNValueType::kWholeNumber, {QVTNBoundFrom::kFixed}, QVTNOutsideRule::kClamped);
  return ToInt(Member(index).GetDouble());
}

// Positions are counted from 1 in the message, so index 2 of a four-member list reads "value 3 of
// 4".
void QVTNCallArguments::RefuseValue(int index, const QVVariant& value,
                                    const std::string& takes) const {
  QVTNException refused("kQVTNCallValueNotTaken", __FILE__, __LINE__);
  refused.SetDetail(QVString((m_name + ": value " + std::to_string(index + 1) + " of " +
                              std::to_string(m_members.size()) + " is " + Shown(value) +
                              "; it must be " + takes + ".")
                                 .c_str()));
  throw refused;
}

double QVTNCallArguments::Number(int index, const char* takes) const {
  const QVVariant& member = Member(index);
  if (member.Type() != QVVariant::kQVVT_Number) RefuseValue(index, member, takes);
  return member.GetDouble();
}

int QVTNCallArguments::Time(int index) const {
  RowOf(index, QVTNValueType::kWholeNumber, {QVTNBoundFrom::kLongestTalk},
        QVTNOutsideRule::kCallRefused);
  return TalkTime(index);
}

// Does the checking shared by the time readers without looking up a row, as the row's bound source
// differs between them. Fractions are dropped, so 1500.7 ms is taken as 1500. The comparison with
// the truncated value catches what ToInt altered: 1e300 saturates and no longer matches, and
// not-a-number equals nothing, though ToInt made it 0.
int QVTNCallArguments::TalkTime(int index) const {
  const double value = Number(index, "a time in ms");
  const int time = ToInt(value);
  if (!QVTNIsTalkTime(time) || static_cast<double>(time) != std::trunc(value)) {
    RefuseTime("The time " + Written(value) + " ms lies outside the talk.");
  }
  return time;
}

int QVTNCallArguments::ProjectTime(int index, unsigned projectMS) const {
  RowOf(index, QVTNValueType::kWholeNumber, {QVTNBoundFrom::kProjectLength},
        QVTNOutsideRule::kCallRefused);
  const int time = TalkTime(index);
  // The end itself is allowed: in a project of 60000 ms, 60000 passes and 60001 is refused.
  // TalkTime runs first so that a negative time is refused before the cast could turn it into a
  // huge unsigned one.
  if (static_cast<unsigned>(time) > projectMS) {
    QVTNException refused("kQVTNTimePastTheProject", __FILE__, __LINE__);
    refused.SetDetail(QVString(("The time " + std::to_string(time) +
                                " ms lies past the end of the project, which is " +
                                std::to_string(projectMS) + " ms long.")
                                   .c_str()));
    throw refused;
  }
  return time;
}

int QVTNCallArguments::SeekTime(int index) const {
  RowOf(index, QVTNValueType::kWholeNumber, {QVTNBoundFrom::kLongestTalk},
        QVTNOutsideRule::kClamped);
  const double value = Number(index, "a time in ms");
  // Only the low side is clamped: -20 seeks to 0, while a time past the talk is still refused by
  // TalkTime. Not-a-number is not below 0, so it goes there too.
  return value < 0 ? 0 : TalkTime(index);
}

// The start is read again through TalkTime, without its row, because that row may be bounded by
// the project instead of the talk; the callers read it with ProjectTime beforehand. The span is
// judged as a whole, so a length that is fine alone is refused when it starts too late.
int QVTNCallArguments::Duration(int startIndex, int index) const {
  RowOf(index, QVTNValueType::kWholeNumber, {QVTNBoundFrom::kLongestTalk},
        QVTNOutsideRule::kCallRefused);
  const int start = TalkTime(startIndex);
  const double value = Number(index, "a length in ms");
  const int duration = ToInt(value);
  if (!QVTNIsTalkSpan(start, duration) || static_cast<double>(duration) != std::trunc(value)) {
    RefuseTime("A span from " + std::to_string(start) + " ms lasting " + Written(value) +
               " ms does not end inside the talk.");
  }
  return duration;
}

namespace {

// The text of a string member; "" for any other kind.
QVString StringOf(const QVVariant& member) {
  return member.Type() == QVVariant::kQVVT_String ? member.GetString() : QVString();
}

// Hands the path back so that the check can stand inside a return expression.
QVString StorablePath(const QVString& path) {
  QVTNUtils::RequireStorablePath(path);
  return path;
}

QVString StorableAbsolutePath(const QVString& path) {
  StorablePath(path);
  if (!QVPath(path).IsAbsolute()) QVTN_THROW("kQVTNPathNotAbsolute");
  return path;
}

}  // namespace

QVString QVTNCallArguments::Text(int index) const {
  RowOf(index, QVTNValueType::kText, {QVTNBoundFrom::kNone}, QVTNOutsideRule::kTaken);
  return Member(index).GetString();
}

// A member that is not a string, a missing one included, reads as empty text and does not refuse
// the call.
QVString QVTNCallArguments::TextIfString(int index) const {
  RowOf(index, QVTNValueType::kText, {QVTNBoundFrom::kNone}, QVTNOutsideRule::kTaken);
  return StringOf(Member(index));
}

QVString QVTNCallArguments::KnownName(int index,
                                      const std::function<bool(const QVString&)>& known) const {
  const QVTNOutsideValue& row = RowOf(index, QVTNValueType::kText, {QVTNBoundFrom::kNone},
                                      QVTNOutsideRule::kCallRefused);
  const QVVariant& member = Member(index);
  // The kind is tested first, so the predicate is only asked about real strings. What is returned
  // is the page's own text, not the entry it matched; for a microphone that text may merely
  // contain the device's name.
  if (member.Type() != QVVariant::kQVVT_String || !known(member.GetString())) {
    RefuseValue(index, member, std::string(row.meaning));
  }
  return member.GetString();
}

QVString QVTNCallArguments::StorableText(int index) const {
  RowOf(index, QVTNValueType::kText, {QVTNBoundFrom::kNone}, QVTNOutsideRule::kCallRefused);
  QVString text = StringOf(Member(index));
  if (!QVTNUtils::IsStorablePath(text)) QVTN_THROW("kQVTNTextNotStorable");
  return text;
}

QVString QVTNCallArguments::Path(int index) const {
  RowOf(index, QVTNValueType::kPath, {QVTNBoundFrom::kNone}, QVTNOutsideRule::kCallRefused);
  return StorablePath(StringOf(Member(index)));
}

QVString QVTNCallArguments::AbsolutePath(int index) const {
  RowOf(index, QVTNValueType::kPath, {QVTNBoundFrom::kNone}, QVTNOutsideRule::kCallRefused);
  return StorableAbsolutePath(StringOf(Member(index)));
}

QVString QVTNCallArguments::AbsolutePathOrNone(int index) const {
  RowOf(index, QVTNValueType::kPath, {QVTNBoundFrom::kNone}, QVTNOutsideRule::kCallRefused);
  const QVString path = StringOf(Member(index));
  // Empty means none and skips the path checks. A member that is not a string also arrives here as
  // empty, so it counts as none too.
  return path.IsEmpty() ? QVString() : StorableAbsolutePath(path);
}

QVString QVTNCallArguments::ThemeOrAbsolutePath(int index) const {
  RowOf(index, QVTNValueType::kPath, {QVTNBoundFrom::kNone}, QVTNOutsideRule::kCallRefused);
  const QVString path = StringOf(Member(index));
  // Only a custom path has to be absolute; any other text, such as a theme's name, just has to be
  // storable.
  return QVTNUtils::IsCustomPath(path) ? StorableAbsolutePath(path) : StorablePath(path);
}

// An id travels as text because a double holds whole numbers exactly only up to 2^53. Leading
// zeros are accepted, so "007" gives 7, while "7 ", "+7" and "1e3" are refused.
uint64_t QVTNCallArguments::Id(int index) const {
  const QVTNOutsideValue& row = RowOf(index, QVTNValueType::kId, {QVTNBoundFrom::kFixed},
                                      QVTNOutsideRule::kCallRefused);
  const QVVariant& member = Member(index);
  const std::string text = StringOf(member).GetUTF8String();
  uint64_t id = 0;
  // A number too large for 64 bits sets an error code here and is refused below, not wrapped
  // around.
  const auto read = std::from_chars(text.data(), text.data() + text.size(), id);
  // Digits alone: from_chars takes no space, sign or exponent, and what follows the digits
  // must be nothing.
  const bool digits = member.Type() == QVVariant::kQVVT_String && !text.empty() &&
                      text.front() != '-' && read.ec == std::errc() &&
                      read.ptr == text.data() + text.size();
  if (!digits || id < static_cast<uint64_t>(row.low) || id > static_cast<uint64_t>(row.high)) {
    RefuseValue(index, member, Bounded(row, row.low, row.high));
  }
  return id;
}
