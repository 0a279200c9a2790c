// Clips as stretches: silence kept as a length, an imported WAV file's samples read from the
// file as they play, and edits, cuts, fades, mixing, thumbnails and export giving exactly the
// frames a clip holding every sample in memory gives.
#include "QVAudioClip.h"
#include "QVAudioClipForMerger.h"
#include "QVAudioController.h"
#include "QVAudioEditableClip.h"
#include "QVAudioEffectClip.h"
#include "QVMultiAudioClipMergedStream.h"
#include "QVWAVExporter.h"
#include "QVWAVImporter.h"

#include "AudioTestClips.h"
#include "ResidentMemory.h"
#include "TempFiles.h"
#include "TestHome.h"

#include "QVString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Frame i holds (i % 20000 + 1, -(i % 20000 + 1)) from `offset` on: every frame tells
// where it came from, and none is silent.
std::vector<int16_t> Numbered(int64_t frames, int64_t offset) {
  std::vector<int16_t> samples;
  for (int64_t i = 0; i < frames; ++i) {
    const auto value = static_cast<int16_t>((i + offset) % 20000 + 1);
    samples.push_back(value);
    samples.push_back(static_cast<int16_t>(-value));
  }
  return samples;
}

std::vector<int16_t> Frames(const QVAudioClipBase& clip, int64_t first, int64_t count) {
  std::vector<int16_t> frames(static_cast<size_t>(count) * 2);
  clip.ReadFrames(first, count, frames.data());
  return frames;
}

std::vector<int16_t> AllFrames(const QVAudioClipBase& clip) {
  return Frames(clip, 0, clip.GetFrameCount());
}

std::vector<uint8_t> Thumbnail(const QVAudioClip& clip) {
  void* buffer = nullptr;
  int count = 0;
  clip.GetAudioThumbnail(&buffer, &count);
  std::vector<uint8_t> bytes(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + count);
  std::free(buffer);
  return bytes;
}

class AudioClipStretchTest : public qvtest::TestHome {
 protected:
  // Writes the samples as a 16-bit stereo 44100-Hz WAV file and imports it.
  std::shared_ptr<QVAudioClip> ImportWAV(const std::string& name,
                                         const std::vector<int16_t>& samples) {
    m_wav = qvtest::TempPath(name).string();
    qvtest::WriteFileBytes(m_wav, qvtest::Pcm16Wav(2, 44100, samples));
    std::unique_ptr<QVWAVImporter> importer(m_controller.GetWAVImporter(nullptr, nullptr, false));
    const int id = importer->Import(QVString(m_wav.c_str()), 44100);
    return m_controller.GetClip(id);
  }

  std::string Export(const QVAudioClipBase& clip, const std::string& name) {
    const std::string path = qvtest::TempPath(name).string();
    std::unique_ptr<QVWAVExporter> exporter(
        m_controller.GetWAVExporter(QVAudioController::kExportPCM16, -1, -1, nullptr, nullptr));
    EXPECT_TRUE(exporter->ExportClip(QVString(path.c_str()), &clip, 0, 0));
    return qvtest::ReadFileBytes(path);
  }

  QVAudioController m_controller;
  std::string m_wav;
};

// The 2^31 - 1 ms a damaged clip span may claim is 24.8 days: 379 GB as samples.
TEST_F(AudioClipStretchTest, SilenceIsHeldAsALength) {
  constexpr int64_t kDays = 94'702'948'306;  // frames in 2^31 - 1 ms
  const long before = qvtest::ResidentKB();
  QVAudioClip clip(Numbered(4, 0));
  QVAudioEditableClip editor(&clip);
  ASSERT_TRUE(editor.InsertSilenceAt(3, kDays));
  ASSERT_TRUE(editor.InsertSilenceAt(clip.GetFrameCount() + 1, kDays));
  EXPECT_EQ(clip.GetFrameCount(), 4 + 2 * kDays);
  // Across each edge the frames are those around it; the middle is silent.
  EXPECT_EQ(Frames(clip, 1, 3), (std::vector<int16_t>{2, -2, 0, 0, 0, 0}));
  EXPECT_EQ(Frames(clip, 2 + kDays - 1, 2), (std::vector<int16_t>{0, 0, 3, -3}));
  EXPECT_EQ(Frames(clip, kDays, 2), (std::vector<int16_t>{0, 0, 0, 0}));
  // A deletion inside the silence shortens it; one across its edge reaches the sound.
  ASSERT_TRUE(editor.DeleteFrames(10, kDays));
  EXPECT_EQ(Frames(clip, 0, 5),
            (std::vector<int16_t>{1, -1, 2, -2, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(clip.GetFrameCount(), 4 + kDays + 9);
  EXPECT_EQ(Frames(clip, 10, 3), (std::vector<int16_t>{0, 0, 3, -3, 4, -4}));
  // A cut of it, its fade and the thumbnail skip the silence too.
  const std::shared_ptr<QVAudioClip> cut = clip.SubClip(1, clip.GetFrameCount());
  QVAudioEffectClip faded(cut, kQVAudioEffectFadeOut, 0, -1);
  EXPECT_EQ(Frames(faded, 0, 1), (std::vector<int16_t>{1, -1}));
  clip.LoadThumbnail();
  EXPECT_LT(qvtest::ResidentKB() - before, 64 * 1024);
}

// An imported file's samples are not copied in: a change to the file shows in the clip (a
// clip holding a copy would still give the old frames).
TEST_F(AudioClipStretchTest, AnImportedClipReadsItsFileAsItPlays) {
  const std::shared_ptr<QVAudioClip> clip = ImportWAV("in.wav", Numbered(1000, 0));
  ASSERT_TRUE(clip);
  ASSERT_EQ(clip->GetFrameCount(), 1000);
  EXPECT_EQ(Frames(*clip, 500, 1), (std::vector<int16_t>{501, -501}));
  {
    std::fstream file(m_wav, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(44 + 500 * 4);
    const int16_t changed[2] = {7777, -7777};
    file.write(reinterpret_cast<const char*>(changed), sizeof(changed));
  }
  EXPECT_EQ(Frames(*clip, 500, 1), (std::vector<int16_t>{7777, -7777}));
  // Frames past a file cut short since are silence.
  std::filesystem::resize_file(m_wav, 44 + 900 * 4);
  EXPECT_EQ(Frames(*clip, 899, 2), (std::vector<int16_t>{900, -900, 0, 0}));
}

// The editing audio's work on a file-backed clip beside the same edits on plain sample
// vectors: the master clip's frames, its thumbnail, a cut with fades mixed over it, and the
// exported WAV files byte for byte.
TEST_F(AudioClipStretchTest, EditsMixingAndExportGiveTheFramesOfSamplesInMemory) {
  const std::vector<int16_t> recorded = Numbered(30000, 0);
  const std::shared_ptr<QVAudioClip> imported = ImportWAV("rec.wav", recorded);
  ASSERT_TRUE(imported);
  const QVAudioClip other(Numbered(2000, 50000));

  QVAudioClip master;
  QVAudioEditableClip editor(&master);
  std::vector<int16_t> model;
  auto modelInsert = [&model](int64_t position, const std::vector<int16_t>& frames) {
    model.insert(model.begin() + (position - 1) * 2, frames.begin(), frames.end());
  };
  auto slice = [](const std::vector<int16_t>& samples, int64_t from, int64_t to) {
    return std::vector<int16_t>(samples.begin() + from * 2, samples.begin() + to * 2);
  };
  // As the editing audio lays out a project: one silent frame, a clip, a silence patch, a
  // second clip; then an edit that deletes across pieces and one that repeats a stretch.
  ASSERT_TRUE(editor.InsertSilenceAt(1, 1));
  modelInsert(1, std::vector<int16_t>(2, 0));
  ASSERT_EQ(editor.InsertAt(2, *imported, 1000, 21000), 20000);
  modelInsert(2, slice(recorded, 1000, 21000));
  ASSERT_TRUE(editor.InsertSilenceAt(20002, 5000));
  modelInsert(20002, std::vector<int16_t>(10000, 0));
  ASSERT_EQ(editor.InsertAt(master.GetFrameCount() + 1, other, 0, 99999), 2000);
  modelInsert(static_cast<int64_t>(model.size() / 2) + 1, Numbered(2000, 50000));
  ASSERT_TRUE(editor.DeleteFrames(19000, 21000));
  model.erase(model.begin() + 18999 * 2, model.begin() + 21000 * 2);
  const std::vector<int16_t> repeated = slice(model, 100, 400);
  ASSERT_EQ(editor.InsertAt(50, master, 100, 400), 300);
  modelInsert(50, repeated);

  ASSERT_EQ(AllFrames(master), model);
  QVAudioClip inMemory(model);
  master.LoadThumbnail();
  inMemory.LoadThumbnail();
  EXPECT_EQ(Thumbnail(master), Thumbnail(inMemory));
  EXPECT_EQ(Export(master, "master.wav"), qvtest::Pcm16Wav(2, 44100, model));

  // The merged stream the editing audio plays: fades cut from the master and mixed.
  auto mix = [this](const QVAudioClip& from) {
    QVMultiAudioClipMergedStream::Pieces pieces;
    const std::pair<int64_t, QVAudioEffectEnum> cuts[] = {
        {0, kQVAudioEffectFadeIn}, {4410, kQVAudioEffectNone}, {18000, kQVAudioEffectFadeOut}};
    for (const auto& [first, effect] : cuts) {
      auto effected = std::make_shared<QVAudioEffectClip>(from.SubClip(first, 8000), effect, 0, -1);
      pieces.push_back(std::make_shared<QVAudioClipForMerger>(effected, first + 1000, 1.0f));
    }
    return std::make_unique<QVMultiAudioClipMergedStream>(m_controller, std::move(pieces), 0);
  };
  EXPECT_EQ(Export(*mix(master), "mix.wav"), Export(*mix(inMemory), "mix-model.wav"));
}

// Noise reduction of a file in the clips' format, applied as the file is read, gives the
// frames it gives for the same sound converted from a mono file.
TEST_F(AudioClipStretchTest, NoiseReductionGivesTheSameFramesFromAFileInEitherFormat) {
  std::vector<int16_t> mono;
  uint32_t seed = 7;
  for (int i = 0; i < 3 * 44100 + 123; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const int noise = static_cast<int>(seed >> 25) - 64;
    mono.push_back(static_cast<int16_t>(i / 44100 == 1 ? noise * 80 : noise));
  }
  std::vector<int16_t> stereo;
  for (int16_t sample : mono) stereo.insert(stereo.end(), {sample, sample});
  auto import = [this](const std::string& name, uint16_t channels,
                       const std::vector<int16_t>& samples) {
    const std::string path = qvtest::TempPath(name).string();
    qvtest::WriteFileBytes(path, qvtest::Pcm16Wav(channels, 44100, samples));
    std::unique_ptr<QVWAVImporter> importer(m_controller.GetWAVImporter(nullptr, nullptr, true));
    return m_controller.GetClip(importer->Import(QVString(path.c_str()), 44100));
  };
  const std::shared_ptr<QVAudioClip> fromFile = import("stereo.wav", 2, stereo);
  const std::shared_ptr<QVAudioClip> inMemory = import("mono.wav", 1, mono);
  ASSERT_TRUE(fromFile && inMemory);
  EXPECT_EQ(AllFrames(*fromFile), AllFrames(*inMemory));
  EXPECT_NE(AllFrames(*fromFile), stereo);
  // Read in pieces that split the filter's 10 ms blocks, the frames are the same.
  std::vector<int16_t> pieces;
  for (int64_t at = 0; at < fromFile->GetFrameCount(); at += 1000) {
    const std::vector<int16_t> piece =
        Frames(*fromFile, at, std::min<int64_t>(1000, fromFile->GetFrameCount() - at));
    pieces.insert(pieces.end(), piece.begin(), piece.end());
  }
  EXPECT_EQ(pieces, AllFrames(*inMemory));
}

}  // namespace
