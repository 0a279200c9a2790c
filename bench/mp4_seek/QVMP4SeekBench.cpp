// Frame-accurate random access of the MP4 decoder against FFmpeg's own seek-and-decode:
// a 60 s 1280×720 30 fps file written by QVMP4Writer (x264's own key-frame interval), then
// the same 200 random frames fetched by QVMP4Decoder (GetVideoDataAtTime, packed 24-bit)
// and by a plain libavformat/libavcodec loop (seek to the key frame before, decode to the
// frame, convert to 24 bits), with the same decoder threads. Each frame carries its number
// in a row of bars, so both sides are also checked to deliver the frame asked for.
// Then reading in order, as publishing does: 600 frames one after the other, the caller
// working on each frame it gets (a stand-in for composing it), with the decoder's
// decoding ahead on and off, beside the work alone and FFmpeg's own in-order decode.
#include "QVH264VideoSettings.h"
#include "QVMP4Decoder.h"
#include "QVMP4MuxerSettings.h"
#include "QVMP4Writer.h"

#include "IQVVideoDecoderData.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr double kFrameRate = 30.0;
constexpr int kFrames = 1800;  // 60 s
constexpr int kSeeks = 200;
// Eleven bits count up to 2047, enough for the last frame number, 1799. Raising kFrames above 2048
// needs another bar, or two frames would carry the same number.
constexpr int kBits = 11;  // bars of the frame number (2048 > kFrames)
// 1280 / 11 rounds down to 116, so the bars cover 1,276 columns and four are left over at the
// right edge.
constexpr int kBarWidth = kWidth / kBits;
constexpr int kBarHeight = 64;
constexpr int kInOrderFrames = 600;
constexpr int kWorkPasses = 6;

// Paints the number in the first 64 rows, highest bit at the left, and a moving pattern below.
// Frame 5 is 101 in binary, so bars 8 and 10 are white and the other nine black. PaintedNumber
// depends on this layout.
void PaintFrame(std::vector<uint8_t>& frame, int number) {
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = &frame[(static_cast<size_t>(y) * kWidth + x) * 4];
      // The second test sends the four leftover columns to the pattern; without it they would
      // count as bar 11 and shift by a negative amount.
      if (y < kBarHeight && x / kBarWidth < kBits) {
        const uint8_t value = ((number >> (kBits - 1 - x / kBarWidth)) & 1) ? 255 : 0;
        p[0] = p[1] = p[2] = value;
      } else {
        // A white stripe 79 columns wide moves 4 pixels a frame and starts over after 320 frames,
        // while the gradients behind it move too, so the encoder has motion to code.
        const bool bar = std::abs(x - (number * 4) % kWidth) < 40;
        p[0] = static_cast<uint8_t>(bar ? 255 : (x + number * 2) & 0xFF);
        p[1] = static_cast<uint8_t>(bar ? 255 : (y + number) & 0xFF);
        p[2] = static_cast<uint8_t>(bar ? 255 : ((x ^ y) + number * 3) & 0xFF);
      }
      p[3] = 255;
    }
  }
}

// The number painted in a packed 24-bit picture; -1 when a bar is unclear.
int PaintedNumber(const uint8_t* picture) {
  int number = 0;
  for (int bit = 0; bit < kBits; ++bit) {
    // Samples the centre of each bar, x = 58 for the first and 1218 for the last, away from edges
    // that lossy coding blurs.
    const int x = bit * kBarWidth + kBarWidth / 2;
    // Green is the middle byte of a pixel, so the reading is the same for BGR and RGB order.
    const uint8_t green = picture[(static_cast<size_t>(kBarHeight / 2) * kWidth + x) * 3 + 1];
    // Coding and colour conversion shift black and white a little: up to 60 passes as 0 and from
    // 190 as 1. A value between makes the picture unreadable, and -1 matches no frame number, so
    // the frame counts as not exact.
    if (green > 60 && green < 190) {
      return -1;
    }
    number = number * 2 + (green >= 190 ? 1 : 0);
  }
  return number;
}

// Writes a file without sound. It counts as written once EndWriting has succeeded as well; any
// earlier failure returns at once.
bool WriteFile(const fs::path& file) {
  QVMP4Writer writer(true, false, false);
  QVH264VideoSettings video;
  video.m_width = kWidth;
  video.m_height = kHeight;
  video.m_frameRate = kFrameRate;
  QVMP4MuxerSettings muxer;
  muxer.m_outputFilePath = QVString(file.string());
  if (writer.BeginWriting(&video, nullptr, &muxer) != kQVErrSuccess) {
    return false;
  }
  std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 4);
  for (int i = 0; i < kFrames; ++i) {
    PaintFrame(frame, i);
    // Times are in units of 100 ns, 10,000,000 to the second, cut to whole units: frame 1 starts
    // at 333,333 and frame 30 at 10,000,000.
    const auto time = static_cast<uint64_t>(i * 10000000.0 / kFrameRate);
    if (writer.WriteVideoSample(frame.data(), kWidth, 32, time, false) != kQVErrSuccess) {
      return false;
    }
  }
  return writer.EndWriting() == kQVErrSuccess;
}

// FFmpeg's own way to a frame: seek to the key frame before its time, decode up to it.
class FFmpegSeeker {
 public:
  // A failed step returns early and leaves m_ok false, so callers have to check ok() before Fetch
  // or Next; those use the codec, frame and packet without testing them.
  explicit FFmpegSeeker(const fs::path& file) {
    if (avformat_open_input(&m_format, file.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(m_format, nullptr) < 0) {
      return;
    }
    const AVCodec* decoder = nullptr;
    // Also chooses the decoder that fits the stream. A negative index means that the file has no
    // usable video.
    m_index = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (m_index < 0) {
      return;
    }
    m_stream = m_format->streams[m_index];
    m_codec = avcodec_alloc_context3(decoder);
    // Carries over the stream's parameters, including the H.264 parameter sets that MP4 keeps
    // outside the packets; the decoder needs them to start.
    avcodec_parameters_to_context(m_codec, m_stream->codecpar);
    // Zero lets FFmpeg choose the number of threads itself.
    m_codec->thread_count = 0;
    if (avcodec_open2(m_codec, decoder, nullptr) < 0) {
      return;
    }
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    m_ok = true;
  }
  // Also runs after a constructor that gave up halfway: the FFmpeg functions used here accept
  // pointers that are still null. The stream belongs to the format context and is not freed
  // separately.
  ~FFmpegSeeker() {
    sws_freeContext(m_scaler);
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_format);
  }
  bool ok() const { return m_ok; }

  // The frame after the last one fetched, in presentation order.
  bool Next(uint8_t* out) { return DecodeUntil(INT64_MIN, out); }

  bool Fetch(int n, uint8_t* out) {
    // A stream may start at a time other than zero, or state none; the frame times are counted
    // from this start.
    const int64_t start = m_stream->start_time == AV_NOPTS_VALUE ? 0 : m_stream->start_time;
    // Converts the frame number to the stream's own time unit. With a time base of 1/15360, frame
    // 90 lies at 3 s and becomes 46,080.
    const int64_t target =
        start + av_rescale_q(n, AVRational{1, static_cast<int>(kFrameRate)}, m_stream->time_base);
    // The backward flag picks a key frame at or before the target; starting after it, the wanted
    // frame could not be decoded.
    if (av_seek_frame(m_format, m_index, target, AVSEEK_FLAG_BACKWARD) < 0) {
      return false;
    }
    // Drops frames and references from the old position, which would otherwise come out before the
    // new ones. It also makes a decoder that was drained at the end of the file accept packets
    // again.
    avcodec_flush_buffers(m_codec);
    return DecodeUntil(target, out);
  }

 private:
  // Decodes on until a frame whose time is at least target, and converts it.
  bool DecodeUntil(int64_t target, uint8_t* out) {
    // Asks for decoded frames first and feeds a packet when the decoder wants more, so the decoder
    // has room for each packet sent. Frames before the target are decoded, since later ones may
    // refer to them, but not converted.
    for (;;) {
      int result = avcodec_receive_frame(m_codec, m_frame);
      if (result == 0) {
        // Next passes INT64_MIN as the target, so the first frame that comes out is accepted.
        if (m_frame->best_effort_timestamp >= target) {
          return Convert(out);
        }
        continue;
      }
      // Anything but a request for more input ends the search: either a decoding error or the end
      // of a drained stream.
      if (result != AVERROR(EAGAIN)) {
        return false;
      }
      result = av_read_frame(m_format, m_packet);
      if (result < 0) {
        // At the end of the file a null packet starts draining, which brings out the frames the
        // decoder still holds back. Once they are used up, the receive call reports the end and
        // the loop returns false.
        avcodec_send_packet(m_codec, nullptr);
        continue;
      }
      if (m_packet->stream_index == m_index) {
        avcodec_send_packet(m_codec, m_packet);
      }
      // The packet is reused, so its data is released after each read, also for packets of other
      // streams.
      av_packet_unref(m_packet);
    }
  }

  bool Convert(uint8_t* out) {
    // Reuses the scaler while size and format stay the same. Source and target have equal
    // dimensions, so this converts the pixel format and does not resize.
    m_scaler = sws_getCachedContext(m_scaler, kWidth, kHeight,
                                    static_cast<AVPixelFormat>(m_frame->format), kWidth, kHeight,
                                    AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // Packed BGR needs one plane with rows of 3,840 bytes, so `out` must have room for 1280 * 720
    // * 3 = 2,764,800 bytes.
    uint8_t* planes[4] = {out, nullptr, nullptr, nullptr};
    int strides[4] = {kWidth * 3, 0, 0, 0};
    sws_scale(m_scaler, m_frame->data, m_frame->linesize, 0, kHeight, planes, strides);
    return true;
  }

  AVFormatContext* m_format = nullptr;
  AVCodecContext* m_codec = nullptr;
  AVStream* m_stream = nullptr;
  AVFrame* m_frame = nullptr;
  AVPacket* m_packet = nullptr;
  SwsContext* m_scaler = nullptr;
  int m_index = -1;
  bool m_ok = false;
};

struct Figures {
  double meanMS = 0.0;
  double worstMS = 0.0;
  int exact = 0;
};

// Times each fetch alone; reading the painted number happens after the clock has stopped. Failed
// fetches still count in the mean and the worst time. `frames` must not be empty, as the mean
// divides by its size.
Figures Measure(const std::vector<int>& frames, const std::function<bool(int, uint8_t*)>& fetch) {
  std::vector<uint8_t> picture(static_cast<size_t>(kWidth) * kHeight * 3);
  Figures figures;
  double total = 0.0;
  for (int n : frames) {
    const auto begin = std::chrono::steady_clock::now();
    const bool ok = fetch(n, picture.data());
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
            .count();
    total += ms;
    figures.worstMS = std::max(figures.worstMS, ms);
    // The buffer is shared by all fetches, so after a failure it may still show an earlier
    // picture; the result is therefore tested together with the number.
    if (ok && PaintedNumber(picture.data()) == n) {
      ++figures.exact;
    }
  }
  figures.meanMS = total / static_cast<double>(frames.size());
  return figures;
}

// The caller's work on a frame it got: passes of a blend into a picture of its own.
void Work(const std::vector<uint8_t>& picture, std::vector<uint8_t>& own) {
  for (int pass = 0; pass < kWorkPasses; ++pass) {
    for (size_t p = 0; p < picture.size(); ++p) {
      // Three parts of the picture to one part of the previous result: with a picture byte of 200
      // and own starting at 0, the passes give 150, then 187. The largest sum, 765 + 255, shifts
      // down to 255, so the byte cannot overflow.
      own[p] = static_cast<uint8_t>((picture[p] * 3u + own[p]) >> 2);
    }
  }
}

struct InOrderFigures {
  double seconds = 0.0;
  double fetchSeconds = 0.0;  // inside the fetches
  int exact = 0;
};

// Frames 0..kInOrderFrames-1 in order, the caller's work after each unless `work` is false;
// without `fetch`, the work alone.
InOrderFigures ReadInOrder(const std::function<bool(int, uint8_t*)>& fetch, bool work) {
  std::vector<uint8_t> picture(static_cast<size_t>(kWidth) * kHeight * 3);
  std::vector<uint8_t> own(picture.size());
  InOrderFigures figures;
  std::chrono::steady_clock::duration fetching{};
  const auto begin = std::chrono::steady_clock::now();
  for (int n = 0; n < kInOrderFrames; ++n) {
    // An empty function tests as false, which is how passing nullptr measures the work alone;
    // `exact` then stays 0.
    if (fetch) {
      const auto before = std::chrono::steady_clock::now();
      const bool ok = fetch(n, picture.data());
      fetching += std::chrono::steady_clock::now() - before;
      // The comparison binds more tightly than the conditional, so this adds 1 when the fetch
      // succeeded and the number is right. The check falls into `seconds` but not into
      // `fetchSeconds`.
      figures.exact += ok && PaintedNumber(picture.data()) == n ? 1 : 0;
    }
    if (work) {
      Work(picture, own);
    }
  }
  figures.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  figures.fetchSeconds = std::chrono::duration<double>(fetching).count();
  return figures;
}

// One fresh decoder read in order, decoding ahead or not.
InOrderFigures ReadInOrderWithDecoder(const fs::path& file, bool decodeAhead) {
  QVMP4Decoder decoder(static_cast<IQVMediaDecoder::QVMediaDecoderMode>(2), QVString(),
                       QVString(file.string()), IQVMediaDecoder::kQVVideoFourCC24Bit, false);
  // Set before the first frame is fetched, so the whole run uses one mode. ReadInOrder starts its
  // clock later, which keeps opening the file out of the time.
  decoder.SetDecodeAhead(decodeAhead);
  IQVVideoDecoderData video;
  decoder.GetMediaDetails(&video, nullptr);
  return ReadInOrder(
      [&](int n, uint8_t* out) {
        // Asks for the middle of the frame's interval, so rounding cannot tip the request into a
        // neighbour: frame 1 is asked for at 500,000, between its start at 333,333 and the next at
        // about 666,667.
        const auto time = static_cast<uint64_t>((n + 0.5) * 10000000.0 / kFrameRate);
        return decoder.GetVideoDataAtTime(out, video.m_frameSizeBytes, time, true, nullptr) ==
               kQVErrSuccess;
      },
      true);
}

// Pass false for `fetched` when the run had no fetches, so that no misleading zeros are printed
// for them.
void PrintInOrder(const char* name, const InOrderFigures& f, bool fetched) {
  std::printf("  %-34s %.2f s  %6.1f fps", name, f.seconds, kInOrderFrames / f.seconds);
  if (fetched) {
    std::printf("  in fetches %.2f s  exact %d/%d", f.fetchSeconds, f.exact, kInOrderFrames);
  }
  std::printf("\n");
}

}  // namespace

int main() {
  // The process id keeps two benchmarks running at once out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("qv-mp4-seek-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path file = folder / "seek.mp4";
  const auto writeBegin = std::chrono::steady_clock::now();
  if (!WriteFile(file)) {
    std::fprintf(stderr, "mp4_seek: could not write %s\n", file.c_str());
    fs::remove_all(folder);
    return 1;
  }
  const double writeSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - writeBegin).count();

  // The fixed seed repeats the same choice of frames from run to run, so results can be compared.
  std::mt19937 random(2024);
  std::uniform_int_distribution<int> pick(0, kFrames - 2);  // the decoder never asks for the last
  std::vector<int> frames(kSeeks);
  for (int& n : frames) {
    n = pick(random);
  }

  int status = 0;
  try {
    const auto openBegin = std::chrono::steady_clock::now();
    // Lives inside the try block, so the decoder is destroyed before the folder with its file is
    // removed.
    QVMP4Decoder decoder(static_cast<IQVMediaDecoder::QVMediaDecoderMode>(2), QVString(),
                         QVString(file.string()), IQVMediaDecoder::kQVVideoFourCC24Bit, false);
    const double openMS = std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - openBegin)
                              .count();
    IQVVideoDecoderData video;
    decoder.GetMediaDetails(&video, nullptr);
    const Figures ours = Measure(frames, [&](int n, uint8_t* out) {
      const auto time = static_cast<uint64_t>((n + 0.5) * 10000000.0 / kFrameRate);
      return decoder.GetVideoDataAtTime(out, video.m_frameSizeBytes, time, true, nullptr) ==
             kQVErrSuccess;
    });
    FFmpegSeeker seeker(file);
    if (!seeker.ok()) {
      // Thrown to reach the handler below, which sets the failure status; the folder is still
      // removed after it.
      throw std::runtime_error("FFmpeg could not open the file");
    }
    const Figures reference =
        Measure(frames, [&](int n, uint8_t* out) { return seeker.Fetch(n, out); });

    std::printf("mp4_seek: %dx%d, %d frames, %zu key frames, written in %.1f s; decoder opened "
                "in %.1f ms\n",
                kWidth, kHeight, kFrames, video.m_keyFrameNumbers.size(), writeSeconds, openMS);
    std::printf("mp4_seek: %d random frame-accurate seeks: QVMP4Decoder mean %.2f ms, worst "
                "%.2f ms, exact %d/%d | FFmpeg seek+decode mean %.2f ms, worst %.2f ms, exact "
                "%d/%d | ratio of means %.2f\n",
                kSeeks, ours.meanMS, ours.worstMS, ours.exact, kSeeks, reference.meanMS,
                reference.worstMS, reference.exact, kSeeks, ours.meanMS / reference.meanMS);
    // The random part is judged by the decoder's exact count; FFmpeg's count is printed but does
    // not decide here.
    status = ours.exact == kSeeks ? 0 : 1;

    // Reading in order; the kinds take turns, the median of three of each.
    const InOrderFigures workAlone = ReadInOrder(nullptr, true);
    FFmpegSeeker inOrder(file);
    // Fetch positions the reader at frame 0 and Next then goes on without seeking, so this is
    // FFmpeg's plain decoding speed with no caller's work added.
    const InOrderFigures ffmpegInOrder = ReadInOrder(
        [&](int n, uint8_t* out) { return n == 0 ? inOrder.Fetch(0, out) : inOrder.Next(out); },
        false);
    std::vector<InOrderFigures> ahead;
    std::vector<InOrderFigures> direct;
    // The two modes alternate, so a slow change in the machine's load touches both.
    for (int run = 0; run < 3; ++run) {
      ahead.push_back(ReadInOrderWithDecoder(file, true));
      direct.push_back(ReadInOrderWithDecoder(file, false));
    }
    // Picks the run with the middle time and returns it whole, so the time in fetches and the
    // exact count belong to the same run as the total.
    auto median = [](std::vector<InOrderFigures> runs) {
      std::sort(runs.begin(), runs.end(),
                [](const InOrderFigures& a, const InOrderFigures& b) { return a.seconds < b.seconds; });
      return runs[runs.size() / 2];
    };
    const InOrderFigures aheadMedian = median(ahead);
    const InOrderFigures directMedian = median(direct);
    std::printf("mp4_seek: %d frames in order, the caller working on each (%d blend passes):\n",
                kInOrderFrames, kWorkPasses);
    PrintInOrder("the caller's work alone", workAlone, false);
    PrintInOrder("FFmpeg in-order decode alone", ffmpegInOrder, true);
    PrintInOrder("QVMP4Decoder + work, decode-ahead", aheadMedian, true);
    PrintInOrder("QVMP4Decoder + work, no decode-ahead", directMedian, true);
    // The second ratio compares against doing the work and the decoding one after the other. With
    // 3 s of work, 2 s of decoding and 4 s for the decode-ahead run it is 0.80; below 1 means that
    // the two overlapped.
    std::printf("  decode-ahead / none: %.2f; decode-ahead / (work + FFmpeg decode): %.2f\n",
                aheadMedian.seconds / directMedian.seconds,
                aheadMedian.seconds / (workAlone.seconds + ffmpegInOrder.seconds));
    const bool allExact = aheadMedian.exact == kInOrderFrames &&
                          directMedian.exact == kInOrderFrames &&
                          ffmpegInOrder.exact == kInOrderFrames;
    // An earlier failure is kept. The exit status reflects whether the right frames came back, not
    // how fast.
    status = status == 0 && allExact ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mp4_seek: %s\n", e.what());
    status = 1;
  }
  fs::remove_all(folder);
  return status;
}
