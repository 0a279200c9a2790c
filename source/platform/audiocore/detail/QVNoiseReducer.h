// The noise-reducing importer's filter: a downward expander that lowers the stretches
// whose level stays near the recording's noise floor.
#pragma once

#include <cstdint>
#include <vector>

// Works in place on interleaved stereo frames at 44100 Hz.
void QVReduceNoise(std::vector<int16_t>& stereo);
