// Splitting a recording's sound at its pauses, so that each piece is decoded on its own:
// a piece the script's grammar cannot explain then costs only that piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct QVSpeechPiece {
  size_t first = 0;  // samples of the 16 kHz sound
  size_t count = 0;
};

// The stretches of speech, in order: runs of 10 ms frames loud enough to be speech that are
// less than a pause (500 ms) apart, each widened by up to 200 ms of what surrounds it.
// Sound with no frame above -60 dBFS has none.
std::vector<QVSpeechPiece> QVFindSpeechPieces(const std::vector<int16_t>& samples);
