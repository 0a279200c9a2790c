// Constructors of the layer's objects, one per class id; CoCreateInstance picks among them.
#pragma once

#include "detail/QVDShowFilterBase.h"

QVComPtr<QVDShowFilterBase> QVDShowCreateNullRenderer();
QVComPtr<QVDShowFilterBase> QVDShowCreateFileWriter();
QVComPtr<QVDShowFilterBase> QVDShowCreateWavDest();
QVComPtr<QVDShowFilterBase> QVDShowCreateFixTsFilter();
QVComPtr<QVDShowFilterBase> QVDShowCreateAsfWriter();
QVComPtr<QVDShowFilterBase> QVDShowCreateAsfReader();
QVComPtr<QVDShowFilterBase> QVDShowCreateMjpegDecompressor();
QVComPtr<IUnknown> QVDShowCreateDeviceEnumerator();
