// The media decoders as a whole (FFmpeg underneath), over an input written to a file: the
// MP4 decoder (QVMP4Decoder) on "<work>/clip.mp4", the recording's decoder (QVRDMP4Decoder)
// on a recording folder whose "SubRecordingVideo.mp4" is the input beside real side data,
// and the WMV decoder (QVWMVDecoder) on "<work>/camera.wmv". Each reads the details, a few
// frames forward and back, some sound and the side data. A damaged file fails the opening
// (QVMP4DecoderCreationException, "kQVErrorInternal") or gives failed frames; never a
// crash or a hang.
#include "FuzzContext.h"
#include "FuzzHome.h"
#include "FuzzMedia.h"

#include "QVWMVDecoder.h"

#include "QVMP4Decoder.h"
#include "QVMP4DecoderCreationException.h"
#include "QVRDMP4Decoder.h"
#include "QVRDMP4SideData.h"

#include "IQVAudioDecoderData.h"
#include "IQVVideoDecoderData.h"
#include "QVRDMP4MousePointerData.h"

#include "QVPath.h"
#include "QVString.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr auto kMode = IQVMediaDecoder::QVMediaDecoderMode{0};
// Times asked for (100 ns): forward, a step, back and past the end.
constexpr uint64_t kTimes[] = {0, 1000000, 4000000, 2000000, 60000000};

std::string g_recording;

// Frames at the times, into a buffer of the size the details give (none when absurd).
void ReadFrames(IQVMediaDecoder& decoder, const IQVVideoDecoderData& video) {
  if (video.m_frameSizeBytes <= 0 || video.m_frameSizeBytes > (64 << 20)) return;
  std::vector<unsigned char> frame(static_cast<size_t>(video.m_frameSizeBytes));
  for (const uint64_t time : kTimes) {
    decoder.GetVideoDataAtTime(frame.data(), static_cast<int32_t>(frame.size()), time, false,
                               nullptr);
  }
}

void ReadSound(IQVMediaDecoder& decoder, const IQVAudioDecoderData& audio) {
  if (!audio.m_hasAudio || audio.m_maxPacketSize <= 0 || audio.m_maxPacketSize > (1 << 20)) {
    return;
  }
  std::vector<unsigned char> packet(static_cast<size_t>(audio.m_maxPacketSize));
  for (int i = 0; i < 4; ++i) {
    int32_t got = 0;
    if (decoder.GetNextAudioData(packet.data(), static_cast<int32_t>(packet.size()), got) !=
        kQVErrSuccess) {
      break;
    }
    if (got < 0 || got > audio.m_maxPacketSize) qvfuzz::Fail("a sound packet beyond its size");
  }
}

// The decoder over its file, decoding on the caller's thread, with its details read; null
// when the file does not open.
template <class Decoder, class... Args>
std::unique_ptr<Decoder> OpenDecoder(IQVVideoDecoderData& video, IQVAudioDecoderData& audio,
                                     const Args&... args) {
  std::unique_ptr<Decoder> decoder;
  try {
    decoder = std::make_unique<Decoder>(kMode, QVString(), args...);
  } catch (const QVMP4DecoderCreationException&) {
    return nullptr;
  }
  decoder->SetDecodeAhead(false);
  if (decoder->GetMediaDetails(&video, &audio) != kQVErrSuccess) qvfuzz::Fail("no details");
  return decoder;
}

void DecodeMP4(const std::string& path) {
  IQVVideoDecoderData video;
  IQVAudioDecoderData audio;
  auto decoder = OpenDecoder<QVMP4Decoder>(video, audio, QVString(path),
                                           IQVMediaDecoder::kQVVideoFourCC24Bit, true);
  if (!decoder) return;
  ReadFrames(*decoder, video);
  ReadSound(*decoder, audio);
}

void DecodeRecording() {
  IQVVideoDecoderData video;
  IQVAudioDecoderData audio;
  auto decoder = OpenDecoder<QVRDMP4Decoder>(video, audio, QVString(g_recording),
                                             IQVMediaDecoder::kQVVideoFourCC32Bit);
  if (!decoder) return;
  ReadFrames(*decoder, video);
  std::map<int32_t, QVRDMP4MousePointerData*> cursors;
  std::map<uint64_t, QVRDMP4MouseData> positions;
  std::map<uint64_t, QVRDMP4CtrlKeyData> keys;
  if (decoder->GetMousePointerData(&cursors, &positions) != kQVErrSuccess ||
      decoder->GetCtrlKeyData(&keys) != kQVErrSuccess || cursors.empty() || positions.empty() ||
      keys.empty()) {
    qvfuzz::Fail("the recording's side data is lost");
  }
}

void DecodeWMV(const std::string& path) {
  qvfuzz::LoadExpectingKeys({"kQVErrorInternal"}, [&] {
    QVWMVDecoder decoder(kMode, QVString(path), IQVMediaDecoder::kQVVideoFourCC24Bit);
    IQVVideoDecoderData video;
    decoder.GetMediaDetails(&video, nullptr);
    if (video.m_frameRate > 0.0) ReadFrames(decoder, video);
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::UseOneDecodingThread();
  g_recording = qvfuzz::WorkFolder() + "/recording";
  if (!qvfuzz::InChildProcess([] { return qvfuzz::WriteTinyRecording(g_recording); })) {
    qvfuzz::Fail("cannot write the recording");
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string work = qvfuzz::WorkFolder();
  qvfuzz::WriteBytes(work + "/clip.mp4", data, size);
  DecodeMP4(work + "/clip.mp4");
  qvfuzz::WriteBytes(g_recording + "/" + QVRDMP4Decoder::kVideoFileName, data, size);
  DecodeRecording();
  qvfuzz::WriteBytes(work + "/camera.wmv", data, size);
  DecodeWMV(work + "/camera.wmv");
  return 0;
}
