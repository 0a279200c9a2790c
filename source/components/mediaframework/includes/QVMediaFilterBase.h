// Base of the filters that share a graph's publish meta information. The flag says whether
// the filter was ever given one; operations that need it refuse while it is false.
#pragma once

#include "QVMediaFrameworkExport.h"
#include "QVMediaPublishMetaInfo.h"

#include "QVRefcountedPtr.h"

class QVMEDIAFRAMEWORK_EXPORT QVMediaFilterBase {
 public:
  QVMediaFilterBase();
  QVMediaFilterBase(const QVMediaFilterBase&) = delete;
  QVMediaFilterBase& operator=(const QVMediaFilterBase&) = delete;

  // Shares the given pointer; the flag becomes true when it holds an object and is never
  // cleared.
  void SetMediaPublishMetaInfo(QVRefcountedPtr<QVMediaPublishMetaInfo> metaInfo);
  bool IsMetaInfoSet() const { return m_metaInfoSet; }

 protected:
  // Releases the filter's share of the meta information.
  virtual ~QVMediaFilterBase();

  // Whether the filter holds a meta information object now. Operations test this rather
  // than the flag, so a filter later given an empty pointer refuses instead of using null.
  bool HasMetaInfo() const { return !m_metaInfo.IsNull(); }

  bool m_metaInfoSet = false;
  QVRefcountedPtr<QVMediaPublishMetaInfo> m_metaInfo;
};
