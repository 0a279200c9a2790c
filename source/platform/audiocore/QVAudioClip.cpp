/*
 * Keeps a clip as a row of stretches and answers reads, cuts and edits by finding the stretches
 * that cover a frame range. Splice is where the row changes: it rebuilds m_stretches, m_starts and
 * m_frameCount together, and StretchAt's binary search relies on their agreement. ReadFrames and
 * LoadThumbnail then walk the row from the stretch StretchAt gives. Splice does not touch the
 * thumbnail, which LoadThumbnail computes from the stretches of that moment and GetAudioThumbnail
 * copies out.
 */
#include "QVAudioClip.h"

#include "QVAudioController.h"
#include "QVAudioFormat.h"
#include "detail/QVAudioFrameSource.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Thumbnail blocks read at once: about 2.6 s of sound.
constexpr int64_t kThumbnailBlocksPerRead = 256;

}  // namespace

QVAudioClip::QVAudioClip() = default;

QVAudioClip::QVAudioClip(std::vector<int16_t> interleavedStereo)
    : QVAudioClip(std::make_shared<QVMemoryFrames>(std::move(interleavedStereo))) {}

QVAudioClip::QVAudioClip(std::shared_ptr<const QVAudioFrameSource> source) {
  const int64_t frames = source ? source->GetFrameCount() : 0;
  // A null or empty source leaves the clip without stretches. The frame count is taken before the
  // source is moved from.
  if (frames > 0) Splice(0, 0, {Stretch{std::move(source), 0, frames}});
}

QVAudioClip::~QVAudioClip() {
  // The controller holds a bare pointer to a clip it made, so the clip must leave its list before
  // it goes.
  if (m_owner) m_owner->ForgetNewClip(this);
}

size_t QVAudioClip::StretchAt(int64_t frame) const {
  // The last start not after the frame is the one wanted: with starts 0 and 100, frame 99 gives
  // index 0 and frame 100 gives index 1. An empty clip has no valid answer, so callers rule that
  // out first.
  const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), frame);
  return static_cast<size_t>(after - m_starts.begin()) - 1;
}

std::vector<QVAudioClip::Stretch> QVAudioClip::StretchesIn(int64_t first, int64_t count) const {
  std::vector<Stretch> cut;
  const int64_t end = std::min(first + count, m_frameCount);
  first = std::max<int64_t>(first, 0);
  if (first >= end) return cut;
  for (size_t i = StretchAt(first); i < m_stretches.size() && m_starts[i] < end; ++i) {
    const int64_t from = std::max(first, m_starts[i]);
    const int64_t to = std::min(end, m_starts[i] + m_stretches[i].frames);
    Stretch piece = m_stretches[i];
    // Cutting the front off moves the source position by the same amount: a stretch at clip frame
    // 100 from source frame 40, cut at clip frame 130, starts at source frame 70. For silence the
    // value has no effect.
    piece.sourceFirst += from - m_starts[i];
    piece.frames = to - from;
    cut.push_back(std::move(piece));
  }
  return cut;
}

void QVAudioClip::Splice(int64_t first, int64_t removed, std::vector<Stretch> inserted) {
  // Both remainders are copied out before the row is replaced. Removing 10 frames at 5 from one
  // 20-frame stretch leaves source frames 0 to 4 and 15 to 19, which stay two stretches because
  // they do not follow on.
  std::vector<Stretch> before = StretchesIn(0, first);
  std::vector<Stretch> after = StretchesIn(first + removed, m_frameCount - first - removed);
  std::vector<Stretch> joined;
  joined.reserve(before.size() + inserted.size() + after.size());
  for (auto* part : {&before, &inserted, &after}) {
    for (Stretch& stretch : *part) {
      // Dropping empty stretches keeps the starts strictly rising, so each frame belongs to
      // exactly one stretch.
      if (stretch.frames <= 0) continue;
      // Neighbouring silences, and neighbouring stretches of one source that follow on,
      // become one: a clip edited many times stays as short as its sound's pieces.
      if (!joined.empty() && joined.back().source == stretch.source &&
          (!stretch.source ||
           joined.back().sourceFirst + joined.back().frames == stretch.sourceFirst)) {
        joined.back().frames += stretch.frames;
        continue;
      }
      joined.push_back(std::move(stretch));
    }
  }
  m_stretches = std::move(joined);
  m_starts.clear();
  m_frameCount = 0;
  for (const Stretch& stretch : m_stretches) {
    m_starts.push_back(m_frameCount);
    m_frameCount += stretch.frames;
  }
}

void QVAudioClip::ReadFrames(int64_t first, int64_t count, int16_t* out) const {
  if (count <= 0) return;
  const int64_t from = std::max<int64_t>(first, 0);
  const int64_t to = std::min(first + count, m_frameCount);
  // A range wholly outside the clip must end here: with from past to, the sizes and offsets below
  // would reach outside the buffer.
  if (from >= to) {
    std::memset(out, 0, static_cast<size_t>(count) * kQVAudioClipFrameBytes);
    return;
  }
  // Only the parts outside the clip are silenced here. For first -2 and count 5 on a 10-frame
  // clip, two frames are zeroed and clip frames 0 to 2 follow them.
  std::memset(out, 0, static_cast<size_t>(from - first) * kQVAudioClipFrameBytes);
  std::memset(out + (to - first) * kQVAudioClipChannels, 0,
              static_cast<size_t>(first + count - to) * kQVAudioClipFrameBytes);
  for (size_t i = StretchAt(from); i < m_stretches.size() && m_starts[i] < to; ++i) {
    const Stretch& stretch = m_stretches[i];
    const int64_t a = std::max(from, m_starts[i]);
    const int64_t b = std::min(to, m_starts[i] + stretch.frames);
    int16_t* target = out + (a - first) * kQVAudioClipChannels;
    if (stretch.source) {
      stretch.source->Read(stretch.sourceFirst + (a - m_starts[i]), b - a, target);
    } else {
      std::memset(target, 0, static_cast<size_t>(b - a) * kQVAudioClipFrameBytes);
    }
  }
}

void QVAudioClip::LoadThumbnail() {
  m_thumbnail.clear();
  // Rounded up, so a last partial block gets a byte too: 1000 frames make 3 blocks.
  m_thumbnailBlocks = (m_frameCount + kThumbnailFramesPerByte - 1) / kThumbnailFramesPerByte;
  std::vector<int16_t> frames;
  for (int64_t block = 0; block < m_thumbnailBlocks;) {
    const int64_t from = block * kThumbnailFramesPerByte;
    const size_t at = StretchAt(from);
    const int64_t stretchEnd = m_starts[at] + m_stretches[at].frames;
    if (!m_stretches[at].source) {
      // The blocks that lie wholly inside the silence are 0: skipped without a look.
      const int64_t next = stretchEnd / kThumbnailFramesPerByte;
      // With silence up to frame 1000, blocks 0 and 1 are skipped. Block 2 starts in the silence
      // but may reach into sound, so it is read; without this test the loop would stay on it for
      // ever.
      if (next > block) {
        block = next;
        continue;
      }
    }
    const int64_t blocks = std::min(kThumbnailBlocksPerRead, m_thumbnailBlocks - block);
    const int64_t to = std::min(from + blocks * kThumbnailFramesPerByte, m_frameCount);
    frames.resize(static_cast<size_t>(to - from) * kQVAudioClipChannels);
    ReadFrames(from, to - from, frames.data());
    // A new run begins only where skipped silence left a gap; reads that follow on extend the last
    // run.
    if (m_thumbnail.empty() ||
        m_thumbnail.back().firstBlock + static_cast<int64_t>(m_thumbnail.back().bytes.size()) !=
            block)
      m_thumbnail.push_back(ThumbnailRun{block, {}});
    std::vector<uint8_t>& bytes = m_thumbnail.back().bytes;
    for (int64_t b = 0; b < blocks; ++b) {
      const size_t begin = static_cast<size_t>(b * kThumbnailFramesPerByte) * kQVAudioClipChannels;
      const size_t end = std::min(
          frames.size(), begin + static_cast<size_t>(kThumbnailFramesPerByte) * kQVAudioClipChannels);
      int peak = 0;
      // Widening to int first lets the magnitude of -32768 be held. A peak of 16384 gives 127, and
      // one below 129 rounds down to 0.
      for (size_t i = begin; i < end; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(frames[i])));
      bytes.push_back(static_cast<uint8_t>(std::min(255, peak * 255 / 32767)));
    }
    block += blocks;
  }
}

void QVAudioClip::GetAudioThumbnail(void** buffer, int* count) const {
  *buffer = nullptr;
  *count = 0;
  if (m_thumbnailBlocks <= 0 || m_thumbnailBlocks > INT_MAX) return;
  // The zero fill supplies the bytes of the silent gaps, since only the runs are copied in.
  void* copy = std::calloc(static_cast<size_t>(m_thumbnailBlocks), 1);
  if (!copy) return;
  for (const ThumbnailRun& run : m_thumbnail)
    std::memcpy(static_cast<uint8_t*>(copy) + run.firstBlock, run.bytes.data(), run.bytes.size());
  *buffer = copy;
  *count = static_cast<int>(m_thumbnailBlocks);
}
