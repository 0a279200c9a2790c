// Told by a graph's publish meta information when something it watches happens.
#pragma once

#include "QVMediaFrameworkExport.h"
#include "QVMediaPublishMetaInfo.h"

#include "QVErrorCodeEnum.h"

class QVMEDIAFRAMEWORK_EXPORT IQVMediaPublishMetaInfoObserver {
 public:
  virtual ~IQVMediaPublishMetaInfoObserver() = default;
  virtual QVErrorCodeEnum Update(QVMediaPublishMetaInfo::QVMetaInfoMessageID id) = 0;
};
