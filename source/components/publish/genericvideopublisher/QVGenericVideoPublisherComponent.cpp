/*
 * Ties the life of the decoder manager to Startup and Shutdown and puts two progress texts into
 * the string dictionary; the numbered hooks do nothing and return 0.
 */
#include "QVGenericVideoPublisherComponent.h"

#include "QVGenericVideoDecoderManager.h"

#include "IQVStringDictionary.h"
#include "QVStringDictionary.h"

int32_t QVGenericVideoPublisherComponent::GetComponentId() { return 60; }

int32_t QVGenericVideoPublisherComponent::Startup() {
  // The returned manager is dropped on purpose: the call is made for its effect, and Destroy in
  // Shutdown is its counterpart.
  QVGenericVideoDecoderManager::Get();
  return 0;
}

int32_t QVGenericVideoPublisherComponent::Shutdown() {
  QVGenericVideoDecoderManager::Destroy();
  return 0;
}

int32_t QVGenericVideoPublisherComponent::OnHook1() { return 0; }
int32_t QVGenericVideoPublisherComponent::OnHook2() { return 0; }
int32_t QVGenericVideoPublisherComponent::OnHook3() { return 0; }

int32_t QVGenericVideoPublisherComponent::RegisterStrings() {
  IQVStringDictionary* dictionary = QVStringDictionary::GetStringDictionary();
  if (dictionary != nullptr) {
    // QVVideoTranscoder passes this same key as its progress title, so the two spellings must stay
    // equal.
    dictionary->RegisterKeyValue("kQVVideoTranscodingProgress", "Publishing Video...");
    dictionary->RegisterKeyValue("kQVExtractingAudio", "Extracting Audio...");
  }
  return 0;
}

int32_t QVGenericVideoPublisherComponent::OnHook4() { return 0; }
int32_t QVGenericVideoPublisherComponent::OnHook5() { return 0; }
int32_t QVGenericVideoPublisherComponent::OnHook6() { return 0; }

IQVComponent* GetGenericVideoPublisherComponent() {
  static auto* component = new QVGenericVideoPublisherComponent();
  return component;
}
