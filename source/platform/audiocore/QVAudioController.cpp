#include "QVAudioController.h"

QVAudioController::QVAudioController() = default;
QVAudioController::~QVAudioController() = default;
