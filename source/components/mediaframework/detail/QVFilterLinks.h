// The link state and the link and control operations that the frame resizer and the
// frame-rate changer share: both are a push target in the middle of a chain that forwards
// begin, end, abort and fullness down and pause and resume up. The resizer reports misuse
// through assertions; the frame-rate changer answers with the same results silently.
#pragma once

#include "QVErrorCodeEnum.h"

class IQVPushSampleSource;
class IQVPushSampleTarget;

namespace qvmedia_detail {

class QVFilterLinks {
 public:
  explicit QVFilterLinks(bool reportMisuse) : m_reportMisuse(reportMisuse) {}

  QVErrorCodeEnum ConnectOut(IQVPushSampleTarget* target);
  QVErrorCodeEnum DisconnectOut();
  QVErrorCodeEnum ConnectIn(IQVPushSampleSource* source);
  QVErrorCodeEnum DisconnectIn();
  QVErrorCodeEnum BeginPushing();
  QVErrorCodeEnum EndPushing();
  QVErrorCodeEnum PushingTerminated();
  unsigned char IsFull();
  QVErrorCodeEnum PausePushing();
  QVErrorCodeEnum ResumePushing();
  QVErrorCodeEnum SetDuration();

  bool IsInConnected() const { return m_inConnected; }
  // Connected out with a target.
  bool HasTarget() const { return m_outConnected && m_target != nullptr; }
  IQVPushSampleTarget* GetTarget() const { return m_target; }
  // Raises the assertion when this filter reports misuse.
  void Report(const char* condition) const;

 private:
  // The checks shared by begin, end and abort: 0 when the sample may flow down.
  QVErrorCodeEnum CheckDownstream(const char* unconnected, const char* noTarget) const;
  // The checks shared by pause and resume: 0 when the source may be told.
  QVErrorCodeEnum CheckUpstream(const char* unconnected, const char* noSource) const;

  bool m_reportMisuse;
  bool m_inConnected = false;
  bool m_outConnected = false;
  IQVPushSampleSource* m_source = nullptr;
  IQVPushSampleTarget* m_target = nullptr;
};

}  // namespace qvmedia_detail
