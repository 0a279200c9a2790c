#include "QVTNCallArguments.h"

#include "tenareccore/model/timeline/QVTNTalkTime.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVGQFunctionArgumentList.h"

#include "QVAssert.h"
#include "QVPath.h"
#include "QVTNException.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

QVTNCallArguments::QVTNCallArguments(const QVGQFunctionArgumentList& call, size_t count) {
  if (call.GetNumArguments() != 1) {
    QV_ASSERT_FAILED("inFnArgList.GetNumArguments() != 1");
    QVTN_THROW("kQVErrorInternal");
  }
  QVVariant arg;
  call.GetNthArgument(0, arg);
  if (arg.Type() != QVVariant::kQVVT_AssocArray) {
    QV_ASSERT_FAILED("arg.Type() != QVVariant::kQVVT_AssocArray");
    QVTN_THROW("kQVErrorInternal");
  }
  if (arg.GetAssocArray().size() != count) {
    QV_ASSERT_FAILED("arg.GetAssocArray().size() != count");
    QVTN_THROW("kQVErrorInternal");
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

int QVTNCallArguments::Int(int index) const { return ToInt(Member(index).GetDouble()); }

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

// The value as the page sent it, so that the words name what it asked for.
std::string Written(double value) {
  if (std::isnan(value)) return "not a number";
  char text[48];
  std::snprintf(text, sizeof(text), "%.17g", value);
  return text;
}

}  // namespace

int QVTNCallArguments::Time(int index) const {
  const double value = Member(index).GetDouble();
  const int time = ToInt(value);
  if (!QVTNIsTalkTime(time) || static_cast<double>(time) != std::trunc(value)) {
    RefuseTime("The time " + Written(value) + " ms lies outside the talk.");
  }
  return time;
}

int QVTNCallArguments::Duration(int startIndex, int index) const {
  const int start = Time(startIndex);
  const double value = Member(index).GetDouble();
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
