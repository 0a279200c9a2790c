// Splitting a recording's sound at its pauses, so that each piece is decoded on its own:
// a piece the script's grammar cannot explain then costs only that piece, and pieces can be
// decoded side by side. The sound goes through twice, a window at a time: once to measure
// how loud its speech and its quiet are, once to cut the pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct QVSpeechPiece {
  size_t first = 0;              // samples of the 16 kHz sound before the piece
  std::vector<int16_t> samples;  // the piece's own
};

// The first pass: the loudness of each 10 ms frame goes into a fine histogram, so that the
// level of the loudest frame and of the quietest tenth (the noise floor) are known without
// holding a level per frame.
class QVSpeechLevels {
 public:
  QVSpeechLevels();
  void Add(const int16_t* samples, size_t count);
  // The level (dBFS) from which a frame is speech: within 35 dB of the loudest frame and
  // 10 dB above the noise floor. False when there is no speech at all: no frame above -60 dBFS.
  bool SpeechThreshold(double& thresholdDB) const;
  // The samples given so far.
  size_t Samples() const { return m_samples; }

 private:
  std::vector<uint64_t> m_histogram;
  std::vector<int16_t> m_partial;  // the samples of a frame not yet whole
  size_t m_frames = 0;
  size_t m_samples = 0;
  double m_peakDB;
};

// The second pass: the stretches of speech, in order, as the windows pass. A stretch is a
// run of frames at or above the threshold less than a pause (500 ms) apart, widened by up
// to 200 ms of what surrounds it; runs shorter than 50 ms are clicks, not speech. A stretch
// longer than 20 s is cut at its quietest frame in its last 10 s, so that a piece, and what
// decoding it takes, stays small however long a talk goes on without a pause.
class QVSpeechPieceFinder {
 public:
  explicit QVSpeechPieceFinder(double thresholdDB);
  // Takes the next samples; the pieces they complete are added to `done`.
  void Add(const int16_t* samples, size_t count, std::vector<QVSpeechPiece>& done);
  // The sound has ended: the piece still open, if any, is added to `done`.
  void Finish(std::vector<QVSpeechPiece>& done);

 private:
  void AddFrame(const int16_t* frame, std::vector<QVSpeechPiece>& done);
  // Ends the open piece `endFrame` frames into the sound (its speech long enough or not);
  // what follows it is kept as the lead-in of the next.
  void Close(size_t endFrame, bool kept, std::vector<QVSpeechPiece>& done);
  void Split(std::vector<QVSpeechPiece>& done);
  // Lets go of the first `frames` frames held.
  void DropHeld(size_t frames);

  double m_threshold;
  std::vector<int16_t> m_partial;
  size_t m_frame = 0;  // frames taken
  bool m_open = false;
  bool m_continued = false;  // the open piece carries on one cut for its length
  size_t m_pieceFirst = 0;   // the frame the held samples start at
  size_t m_runFirst = 0;
  size_t m_runEnd = 0;
  // The frames from m_pieceFirst on: the open piece, or without one the last 200 ms as its
  // lead-in, and their levels.
  std::vector<int16_t> m_held;
  std::vector<double> m_levels;
};
