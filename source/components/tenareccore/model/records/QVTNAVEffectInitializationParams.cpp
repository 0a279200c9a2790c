/*
 * Holds the memberwise special members of a parameter record, and the rule that decides whether a
 * fade is applied.
 */
#include "tenareccore/model/records/QVTNAVEffectInitializationParams.h"

QVTNAVEffectInitializationParams::QVTNAVEffectInitializationParams() = default;
QVTNAVEffectInitializationParams::QVTNAVEffectInitializationParams(const QVTNAVEffectInitializationParams& other) = default;
QVTNAVEffectInitializationParams& QVTNAVEffectInitializationParams::operator=(const QVTNAVEffectInitializationParams& other) = default;
QVTNAVEffectInitializationParams::~QVTNAVEffectInitializationParams() = default;

// Every state other than publishing counts as the stage case, so a stage-only fade also runs
// there; a mode outside the three tested gives false.
bool QVTNFadeApplies(QVTNFadeMode mode, QVTNVideoRendererState state) {
  const bool publishing = state == kQVTNVideoRendererPublishing;
  return mode == kQVTNFadeAlways || (mode == kQVTNFadePublishOnly && publishing) ||
         (mode == kQVTNFadeStageOnly && !publishing);
}
