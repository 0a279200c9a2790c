/*
 * Turns each call from the share dialog into one call on the event handler and writes the text the
 * dialog gets back. Call runs Dispatch inside a try block; Dispatch picks the handler method by
 * the call's name, reading arguments through CallMembers where the name takes them. A wrong
 * argument count throws before the handler is touched, so a malformed call has no partial effect.
 * Exceptions end in Call, where the handler also supplies the message text for the reply.
 */
#include "QVSocialShareSWFExtIntCallable.h"

#include "QVSocialShareUIEventHandler.h"

#include "QVGQInvokeText.h"

#include "QVAssert.h"
#include "QVTNException.h"
#include "QVVariant.h"

#include <cmath>
#include <limits>

namespace {

// The members "0", "1", ... of the call's one associative-array argument; any other count
// than the call takes is an internal error, found before anything runs.
class CallMembers {
 public:
  // Without an argument the map stays empty, and since callers require at least one member, that
  // fails the same count test. Only the count is tested here, not the member names.
  CallMembers(const QVGQFunctionArgumentList& call, size_t required) {
    QVVariant argument;
    if (call.GetNthArgument(0, argument)) {
      m_members = argument.GetAssocArray();
    }
    if (m_members.size() != required) {
      QV_ASSERT_FAILED("few arguments provided");
      QVTN_THROW("kQVErrorInternal");
    }
  }

  QVString String(const char* name) const { return Member(name).GetString(); }
  bool Bool(const char* name) const { return Member(name).GetBool(); }
  double Double(const char* name) const { return Member(name).GetDouble(); }
  // Truncated toward zero, held within int (a dialog number may be anything).
  int Int(const char* name) const {
    const double value = Double(name);
    // NaN compares false with both limits below and would reach the cast, which is undefined for
    // it.
    if (std::isnan(value)) {
      return 0;
    }
    // Casting a double outside int's range is undefined, so 3e9 gives 2147483647 here, while 12.9
    // passes both tests and becomes 12.
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
      return std::numeric_limits<int>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) {
      return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
  }

 private:
  const QVVariant& Member(const char* name) const {
    // Static because a reference to it is returned; a member missing under the expected name reads
    // as an empty variant instead of failing.
    static const QVVariant kEmpty;
    const auto found = m_members.find(QVString(name));
    return found == m_members.end() ? kEmpty : found->second;
  }

  QVVariant::AssocArray m_members;
};

QVString StringReply(const QVString& text) {
  QVString reply("<string>");
  reply += QVGQEscapeText(text);
  reply += "</string>";
  return reply;
}

}  // namespace

bool QVSocialShareSWFExtIntCallable::Call(const QVGQFunctionArgumentList& call, QVString& reply) {
  try {
    // The success reply is written only after Dispatch returns, so a throwing handler call can't
    // leave it behind.
    Dispatch(call);
    reply = "<string>success</string>";
    return true;
  } catch (const QVTNException& e) {
    reply = StringReply(m_handler.GetErrorText(e.GetReason()));
  } catch (...) {
    QV_ASSERT_FAILED("EICallFunction:(...)");
    reply = StringReply(m_handler.GetErrorText("kQVErrorInternal"));
  }
  return false;
}

void QVSocialShareSWFExtIntCallable::Dispatch(const QVGQFunctionArgumentList& call) {
  const QVString& name = call.GetFunctionName();
  if (name == "readyAfterInitialization") {
    m_handler.ReadyAfterInitialization();
  } else if (name == "startYtLogin") {
    const CallMembers members(call, 3);
    m_handler.StartYtLogin(members.String("0"), members.String("1"), members.Bool("2"));
  } else if (name == "StartUpload") {
    const CallMembers members(call, 5);
    m_handler.StartUpload(members.String("0"), members.String("1"), members.String("2"),
                          members.Bool("3"), members.String("4"));
  } else if (name == "cancelPendingOperation") {
    m_handler.CancelPendingOperation();
  } else if (name == "closeDialog") {
    m_handler.CloseDialog();
  } else if (name == "GetAuthUrl") {
    m_handler.GetAuthUrl();
  } else if (name == "SetAccessPin") {
    // The temporary CallMembers lives to the end of the statement, and String returns by value, so
    // the argument stays valid throughout the handler call.
    m_handler.SetAccessPin(CallMembers(call, 1).String("0"));
  } else if (name == "UpdateStatus") {
    m_handler.UpdateStatus(CallMembers(call, 1).String("0"));
  } else if (name == "LaunchEmailClient") {
    m_handler.LaunchEmailClient();
  } else if (name == "OpenHelpDoc") {
    m_handler.OpenHelpDoc(CallMembers(call, 1).Int("0"));
  } else if (name == "ResizeWindow") {
    const CallMembers members(call, 2);
    m_handler.ResizeWindow(static_cast<float>(members.Double("0")),
                           static_cast<float>(members.Double("1")));
  } else if (name == "onVimeoAuthorized") {
    m_handler.OnVimeoAuthorized(CallMembers(call, 1).String("0"));
  } else if (name == "onVimeoLogout") {
    m_handler.OnVimeoLogout();
  }
}
