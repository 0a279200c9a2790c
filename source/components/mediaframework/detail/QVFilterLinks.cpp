/*
 * Keeps two independent links, one to a source and one to a target, each as a pointer paired with
 * a connected flag. Control calls test these links first and return the check's error without
 * touching the neighbour. Begin, end, abort and pause need both sides connected, then hand back
 * the neighbour's own result. Connecting only stores the raw pointer: the neighbour is not told
 * and no reference is taken, so it has to outlive the link.
 */
#include "QVFilterLinks.h"

#include "IQVPushSampleSource.h"
#include "IQVPushSampleTarget.h"

#include "QVAssert.h"

namespace qvmedia_detail {

void QVFilterLinks::Report(const char* condition) const {
  if (m_reportMisuse) {
    QV_ASSERT_FAILED(condition);
  }
}

// The null test comes first, so a null target gives kQVErrBadArgument even while linked. A second
// connect leaves the first target in place; DisconnectOut has to come before a new one.
QVErrorCodeEnum QVFilterLinks::ConnectOut(IQVPushSampleTarget* target) {
  if (target == nullptr) {
    Report("Target is null");
    return kQVErrBadArgument;
  }
  if (m_outConnected) {
    Report("Trying to connect on a connected filter");
    return kQVErrAlreadySet;
  }
  m_target = target;
  m_outConnected = true;
  return kQVErrSuccess;
}

QVErrorCodeEnum QVFilterLinks::DisconnectOut() {
  if (!m_outConnected) {
    Report("Trying to disconnect an unconnected filter");
    return kQVErrNotSet;
  }
  m_target = nullptr;
  m_outConnected = false;
  return kQVErrSuccess;
}

QVErrorCodeEnum QVFilterLinks::ConnectIn(IQVPushSampleSource* source) {
  if (source == nullptr) {
    Report("source is null");
    return kQVErrBadArgument;
  }
  if (m_inConnected) {
    Report("Trying to connect on a connected filter");
    return kQVErrAlreadySet;
  }
  m_source = source;
  m_inConnected = true;
  return kQVErrSuccess;
}

QVErrorCodeEnum QVFilterLinks::DisconnectIn() {
  if (!m_inConnected) {
    Report("Trying to disconnect an unconnected filter");
    return kQVErrNotSet;
  }
  // Pointer and flag are cleared together, so no stale source remains and ConnectIn can succeed
  // again.
  m_source = nullptr;
  m_inConnected = false;
  return kQVErrSuccess;
}

// Tests the source side first, so with neither side linked only `unconnected` is reported. With
// just the source linked, `noTarget` is reported; both cases return kQVErrNotSet.
QVErrorCodeEnum QVFilterLinks::CheckDownstream(const char* unconnected,
                                               const char* noTarget) const {
  if (!m_inConnected) {
    Report(unconnected);
    return kQVErrNotSet;
  }
  if (!HasTarget()) {
    Report(noTarget);
    return kQVErrNotSet;
  }
  return kQVErrSuccess;
}

// Mirrors CheckDownstream with the sides swapped: the target side is tested first, so a filter
// with only a target linked reports `noSource`.
QVErrorCodeEnum QVFilterLinks::CheckUpstream(const char* unconnected, const char* noSource) const {
  if (!m_outConnected) {
    Report(unconnected);
    return kQVErrNotSet;
  }
  if (!m_inConnected || m_source == nullptr) {
    Report(noSource);
    return kQVErrNotSet;
  }
  return kQVErrSuccess;
}

QVErrorCodeEnum QVFilterLinks::BeginPushing() {
  const QVErrorCodeEnum ready =
      CheckDownstream("Begin pushing called on unconnected filter",
                      "Could not handle Begin pushing without connecting a sample target");
  // m_target is dereferenced only after the check has succeeded, which guarantees it is not null.
  return ready != kQVErrSuccess ? ready : m_target->BeginPushing();
}

QVErrorCodeEnum QVFilterLinks::EndPushing() {
  const QVErrorCodeEnum ready =
      CheckDownstream("End pushing called on unconnected filter",
                      "Could not handle end pushing without connecting a sample target");
  return ready != kQVErrSuccess ? ready : m_target->EndPushing();
}

QVErrorCodeEnum QVFilterLinks::PushingTerminated() {
  const QVErrorCodeEnum ready =
      CheckDownstream("pushing terminate called on unconnected filter",
                      "Could not handle pushing terminate without connecting a sample target");
  return ready != kQVErrSuccess ? ready : m_target->PushingTerminated();
}

unsigned char QVFilterLinks::IsFull() {
  if (!m_inConnected || !HasTarget()) {
    Report("IsFull called on unconnected filter");
    // An unlinked filter counts as full, so a caller that asks before pushing holds its samples
    // back.
    return true;
  }
  return m_target->IsFull();
}

QVErrorCodeEnum QVFilterLinks::PausePushing() {
  const QVErrorCodeEnum ready =
      CheckUpstream("PausePushing called on unconnected filter",
                    "Could not handle pause pushing without connecting a sample source");
  return ready != kQVErrSuccess ? ready : m_source->PausePushing();
}

QVErrorCodeEnum QVFilterLinks::ResumePushing() {
  return CheckUpstream("Resume pushing called on unconnected filter",
                       "Could not handle resume pushing without connecting a sample source");
}

QVErrorCodeEnum QVFilterLinks::SetDuration() {
  QV_ASSERT_FAILED("Not honoring duration in this filter");
  return kQVErrSuccess;
}

}  // namespace qvmedia_detail
