// Links and unlinks two push filters, both sides, for the graph builders. A null side is
// logged and refused; a side that refuses is reported and the other side put back as it was.
#pragma once

#include "IQVPushSampleSource.h"
#include "IQVPushSampleTarget.h"
#include "QVFLVPubLogger.h"

#include "QVAssert.h"
#include "QVErrorCodeEnum.h"

inline bool QVLinkSidesMissing(IQVPushSampleSource* source, IQVPushSampleTarget* target) {
  if (source != nullptr && target != nullptr) {
    return false;
  }
  QVFLVPubLogger::GetLogger().Log(kQVLogError, "FLV Publish", "Trying To Connect null filters",
                                  __FILE__, __LINE__);
  return true;
}

inline QVErrorCodeEnum LinkFilters(IQVPushSampleSource* source, IQVPushSampleTarget* target) {
  if (QVLinkSidesMissing(source, target)) {
    return kQVErrFailed;
  }
  QVErrorCodeEnum result = source->ConnectOut(target);
  if (result != kQVErrSuccess) {
    QV_ASSERT_FAILED("Connecting filters failed in source filter");
    return result;
  }
  result = target->ConnectIn(source);
  if (result != kQVErrSuccess) {
    QV_ASSERT_FAILED("Connecting filters failed in target filter");
    source->DisconnectOut();
  }
  return result;
}

inline QVErrorCodeEnum UnlinkFilters(IQVPushSampleSource* source, IQVPushSampleTarget* target) {
  if (QVLinkSidesMissing(source, target)) {
    return kQVErrFailed;
  }
  QVErrorCodeEnum result = source->DisconnectOut();
  if (result != kQVErrSuccess) {
    QV_ASSERT_FAILED("Connecting filters failed in source filter");
    return result;
  }
  result = target->DisconnectIn();
  if (result != kQVErrSuccess) {
    QV_ASSERT_FAILED("Connecting filters failed in target filter");
    source->ConnectOut(target);
  }
  return result;
}
