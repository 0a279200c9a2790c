// The MP4 decoder's cache files of key-frame numbers, key-frame times and frame times
// ("KeyFrameNumbers.txt", "KeyFrameTimeStamps.txt", "FrameTimeStamps.txt": raw
// little-endian values) as opening a video reaches them: QVMP4Decoder's constructor reads
// them (ReadKeyFramesFromKeyFramesFile, ReadFrameTimeStampsFromFile) instead of scanning,
// and the frame requests that follow seek by them. The video is a tiny MP4 with unevenly
// spaced frames, written once per process; the input is the three files:
//   uint32 length, the numbers file, uint32 length, the key-time file, the frame-time file.
// A damaged cache may give other frames, but never a crash, a hang or a failed opening.
#include "FuzzHome.h"
#include "FuzzMedia.h"

#include "QVMP4Decoder.h"
#include "QVMP4DecoderCreationException.h"

#include "IQVAudioDecoderData.h"
#include "IQVVideoDecoderData.h"
#include "QVMediaDecoder.h"

#include "QVPath.h"
#include "QVString.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string g_video;
std::string g_working;
std::string g_cache;

std::unique_ptr<QVMP4Decoder> Open() {
  return std::make_unique<QVMP4Decoder>(IQVMediaDecoder::QVMediaDecoderMode{0},
                                        QVString(g_working), QVString(g_video),
                                        IQVMediaDecoder::kQVVideoFourCC24Bit, false);
}

// The next `uint32 length, bytes` part of the input; the rest when the length overruns it.
std::string TakePart(const uint8_t*& data, size_t& size) {
  uint32_t length = 0;
  for (int i = 0; i < 4 && size > 0; ++i, ++data, --size) {
    length |= static_cast<uint32_t>(*data) << (8 * i);
  }
  const size_t taken = std::min<size_t>(length, size);
  std::string part(reinterpret_cast<const char*>(data), taken);
  data += taken;
  size -= taken;
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::UseOneDecodingThread();
  const std::string work = qvfuzz::WorkFolder();
  g_video = work + "/tiny.mp4";
  g_working = work + "/decoders";
  if (!qvfuzz::InChildProcess([] { return qvfuzz::WriteTinyMP4(g_video, true, 0.0); })) {
    qvfuzz::Fail("cannot write " + g_video);
  }
  g_cache = Open()->GetCacheFolder().GetUTF8Path();
  if (!std::filesystem::exists(g_cache + "/" + QVMediaDecoder::kFrameTimeStampsFileName)) {
    qvfuzz::Fail("the tiny video keeps no frame-time table");
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string numbers = TakePart(data, size);
  const std::string keyTimes = TakePart(data, size);
  const std::string frameTimes(reinterpret_cast<const char*>(data), size);
  qvfuzz::WriteBytes(g_cache + "/" + QVMediaDecoder::kKeyFrameNumbersFileName, numbers);
  qvfuzz::WriteBytes(g_cache + "/" + QVMediaDecoder::kKeyFrameTimeStampsFileName, keyTimes);
  qvfuzz::WriteBytes(g_cache + "/" + QVMediaDecoder::kFrameTimeStampsFileName, frameTimes);

  std::unique_ptr<QVMP4Decoder> decoder;
  try {
    decoder = Open();
  } catch (const QVMP4DecoderCreationException&) {
    qvfuzz::Fail("a damaged cache failed the opening of a good video");
  }
  decoder->SetDecodeAhead(false);
  IQVVideoDecoderData video;
  IQVAudioDecoderData audio;
  if (decoder->GetMediaDetails(&video, &audio) != kQVErrSuccess) qvfuzz::Fail("no details");
  std::vector<unsigned char> frame(static_cast<size_t>(video.m_frameSizeBytes));
  // Forward, a step, back, past the end and forward again, as an editor's scrubbing does.
  for (const uint64_t timeNS100 : {0ull, 4000000ull, 5000000ull, 1000000ull, 30000000ull,
                                   9000000ull, 2000000ull}) {
    decoder->GetVideoDataAtTime(frame.data(), static_cast<int32_t>(frame.size()), timeNS100,
                                true, nullptr);
  }
  return 0;
}
