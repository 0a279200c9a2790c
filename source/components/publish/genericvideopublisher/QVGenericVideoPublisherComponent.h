// This library's component object: creates and destroys the decoder manager with the
// application, and registers the library's texts.
#pragma once

#include "IQVComponent.h"
#include "QVGenericVideoPublisherExport.h"

class QVGenericVideoPublisherComponent : public IQVComponent {
 public:
  int32_t GetComponentId() override;
  int32_t Startup() override;
  int32_t Shutdown() override;
  int32_t OnHook1() override;
  int32_t OnHook2() override;
  int32_t OnHook3() override;
  int32_t RegisterStrings() override;
  int32_t OnHook4() override;
  int32_t OnHook5() override;
  int32_t OnHook6() override;
};

// The library's single component, made on the first call and never freed.
QVGENERICVIDEOPUBLISHER_EXPORT IQVComponent* GetGenericVideoPublisherComponent();
