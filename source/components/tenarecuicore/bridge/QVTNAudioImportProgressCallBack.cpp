/*
 * Destroys the callback through its base, with no cleanup of its own.
 */
#include "QVTNAudioImportProgressCallBack.h"

QVTNAudioImportProgressCallBack::~QVTNAudioImportProgressCallBack() = default;
