#include "QVTNCallArguments.h"

#include "tenareccore/model/timeline/QVTNTalkTime.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVGQFunctionArgumentList.h"

#include "QVPath.h"
#include "QVTNException.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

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
  static const QVVariant kEmpty;
  const auto member = m_members.find(QVString(std::to_string(index)));
  return member == m_members.end() ? kEmpty : member->second;
}

double QVTNCallArguments::Real(int index) const { return Member(index).GetDouble(); }

bool QVTNCallArguments::Bool(int index) const { return Member(index).GetBool(); }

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

}  // namespace

int QVTNCallArguments::Int(int index) const {
  return WholeNumber(index, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                     "a whole number from -2147483648 to 2147483647");
}

int QVTNCallArguments::IntIn(int index, int low, int high, const char* what) const {
  return WholeNumber(index, low, high,
                     std::string(what) + " from " + std::to_string(low) + " to " +
                         std::to_string(high));
}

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

int QVTNCallArguments::SaturatedInt(int index) const { return ToInt(Member(index).GetDouble()); }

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
  const double value = Number(index, "a time in ms");
  const int time = ToInt(value);
  if (!QVTNIsTalkTime(time) || static_cast<double>(time) != std::trunc(value)) {
    RefuseTime("The time " + Written(value) + " ms lies outside the talk.");
  }
  return time;
}

int QVTNCallArguments::ProjectTime(int index, unsigned projectMS) const {
  const int time = Time(index);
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
  const double value = Number(index, "a time in ms");
  return value < 0 ? 0 : Time(index);
}

int QVTNCallArguments::Duration(int startIndex, int index) const {
  const int start = Time(startIndex);
  const double value = Number(index, "a length in ms");
  const int duration = ToInt(value);
  if (!QVTNIsTalkSpan(start, duration) || static_cast<double>(duration) != std::trunc(value)) {
    RefuseTime("A span from " + std::to_string(start) + " ms lasting " + Written(value) +
               " ms does not end inside the talk.");
  }
  return duration;
}

QVString QVTNCallArguments::Text(int index) const { return Member(index).GetString(); }

QVString QVTNCallArguments::TextIfString(int index) const {
  const QVVariant& member = Member(index);
  return member.Type() == QVVariant::kQVVT_String ? member.GetString() : QVString();
}

QVString QVTNCallArguments::StorableText(int index) const {
  QVString text = TextIfString(index);
  if (!QVTNUtils::IsStorablePath(text)) QVTN_THROW("kQVTNTextNotStorable");
  return text;
}

QVString QVTNCallArguments::Path(int index) const {
  QVString path = TextIfString(index);
  QVTNUtils::RequireStorablePath(path);
  return path;
}

QVString QVTNCallArguments::AbsolutePath(int index) const {
  QVString path = Path(index);
  if (!QVPath(path).IsAbsolute()) QVTN_THROW("kQVTNPathNotAbsolute");
  return path;
}

QVString QVTNCallArguments::AbsolutePathOrNone(int index) const {
  return TextIfString(index).IsEmpty() ? QVString() : AbsolutePath(index);
}

QVString QVTNCallArguments::ThemeOrAbsolutePath(int index) const {
  return QVTNUtils::IsCustomPath(TextIfString(index)) ? AbsolutePath(index) : Path(index);
}

uint64_t QVTNCallArguments::Id(int index) const {
  const std::string text = TextIfString(index).GetUTF8String();
  return std::strtoull(text.empty() ? "0" : text.c_str(), nullptr, 10);
}
