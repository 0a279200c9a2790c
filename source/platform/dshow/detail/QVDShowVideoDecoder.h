// Decodes compressed video (a file's stream, or MJPEG camera frames) into 24-bit
// blue-green-red frames with the top row first; the FFmpeg handles stay inside.
#pragma once

#include "QVDShowTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVCodecParameters;
struct AVPacket;

class QVDShowVideoDecoder {
 public:
  QVDShowVideoDecoder();
  ~QVDShowVideoDecoder();
  QVDShowVideoDecoder(const QVDShowVideoDecoder&) = delete;
  QVDShowVideoDecoder& operator=(const QVDShowVideoDecoder&) = delete;

  // From a stream's parameters, or for MJPEG frames of the given size. `what` names the
  // source in log lines. False (logged) when no decoder opens.
  bool Open(const AVCodecParameters* parameters, const std::string& what);
  bool OpenMjpeg(int width, int height, const std::string& what);

  // Feeds one packet (null drains the decoder); false on a decoding failure.
  bool Send(const AVPacket* packet);
  bool SendBytes(const BYTE* data, size_t size);
  // The next decoded frame: 1 with a frame, 0 when the decoder needs input, -1 at the end
  // of the drained stream, -2 on failure. `pts` is the frame's best-effort time stamp.
  int Receive(std::vector<BYTE>* bgr, int64_t* pts);
  void Flush();

  int Width() const { return m_width; }
  int Height() const { return m_height; }

 private:
  struct Handles;
  std::unique_ptr<Handles> m_handles;
  std::string m_what;
  int m_width = 0;
  int m_height = 0;
};

// Encodes one frame of 24-bit blue-green-red rows (top first) as a JPEG picture, the way an
// MJPEG camera delivers its frames.
bool QVDShowEncodeMjpegFrame(const BYTE* bgr, int width, int height, std::vector<BYTE>* jpeg);
