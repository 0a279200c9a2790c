/*
 * Keeps the shared publish meta info for a filter and notes when one arrives.
 */
#include "QVMediaFilterBase.h"

QVMediaFilterBase::QVMediaFilterBase() = default;

QVMediaFilterBase::~QVMediaFilterBase() = default;

void QVMediaFilterBase::SetMediaPublishMetaInfo(QVRefcountedPtr<QVMediaPublishMetaInfo> metaInfo) {
  m_metaInfo = metaInfo;
  if (!metaInfo.IsNull()) {
    m_metaInfoSet = true;
  }
}
