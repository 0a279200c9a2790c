// Base of the frame decoders of the MP4 library. It holds the video and audio details,
// turns a time into a frame number, chooses between decoding forward and seeking, keeps a
// copy of the last frame, serves audio by duration, caches the key-frame and frame-time
// tables in files below a working folder, and decodes ahead on a thread of its own: in
// preview mode into a cache of frames, and outside it, while frames are asked for at
// increasing times (publishing, transcoding), the next frame while the caller works. A
// concrete decoder fills the details in its constructor and calls DoPreDestructOperations
// first in its destructor.
#pragma once

#include "IQVAudioDecoderData.h"
#include "IQVMediaDecoder.h"
#include "IQVVideoDecoderData.h"
#include "QVMediaFrameworkExport.h"

#include "QVCondition.h"
#include "QVMutex.h"
#include "QVPath.h"
#include "QVString.h"

#include <cstdint>
#include <map>
#include <memory>

class QVMediaDecoderPreviewThread;

class QVMEDIAFRAMEWORK_EXPORT QVMediaDecoder : public IQVMediaDecoder {
 public:
  // The first argument of DecodeVideoData; the base always passes 0.
  enum QVProcessStateInfo : int32_t {};

  // An empty working folder means no cache files.
  QVMediaDecoder(const QVString& workingFolder, const QVString& filePath,
                 QVVideoFourCharacterCode fourCC);
  ~QVMediaDecoder() override;
  QVMediaDecoder(const QVMediaDecoder&) = delete;
  QVMediaDecoder& operator=(const QVMediaDecoder&) = delete;

  QVErrorCodeEnum GetMediaDetails(IQVVideoDecoderData* video,
                                  IQVAudioDecoderData* audio) override;
  QVErrorCodeEnum GetVideoDataAtTime(unsigned char* buffer, int32_t size, uint64_t timeNS100,
                                     bool force, IQVMouseHighlightData* highlight) override;
  QVErrorCodeEnum GetAudioDataForDuration(unsigned char* buffer, int32_t size, int32_t& got,
                                          float seconds) override;
  QVErrorCodeEnum GetMousePointerData(std::map<int32_t, QVRDMP4MousePointerData*>* cursors,
                                      std::map<uint64_t, QVRDMP4MouseData>* positions) override;
  QVErrorCodeEnum GetCtrlKeyData(std::map<uint64_t, QVRDMP4CtrlKeyData>* keys) override;
  QVErrorCodeEnum EnterPreviewMode(const std::map<uint64_t, uint64_t>& ranges) override;
  QVErrorCodeEnum EndPreviewMode() override;
  int16_t IsInPreviewMode() override;
  void SetMouseOverlay(int16_t on) override;

  // File names of the caches, kept in a folder of their own per media file below the
  // working folder (see GetCacheFolder).
  static const char* const kKeyFrameNumbersFileName;
  static const char* const kKeyFrameTimeStampsFileName;
  static const char* const kFrameTimeStampsFileName;
  // Frames decoded ahead in preview mode at most, and the longest wait of one request.
  static constexpr size_t kPreviewCacheFrames = 10;
  static constexpr uint64_t kPreviewRequestBoundNS100 = 5000000;  // 500 ms

  // Decoding ahead outside preview mode (on by default; the preview thread must be allowed
  // too). Off decodes every frame on the caller's thread, as a comparison does.
  void SetDecodeAhead(bool on);
  // The largest step between two requests that is taken for reading in order: frames of a
  // source up to this many times faster than the reader's rate are still decoded ahead.
  static constexpr int64_t kDecodeAheadMaxStep = 4;
  // Waits until the frame being decoded ahead, if any, is done (tests look at the
  // decoder's state only then).
  void WaitForDecodeAheadForTesting();
  // Ends decoding ahead: waits for the frame in hand, then ends and joins the thread. The
  // next requests in order start it again. For a caller that leaves off in the middle of a
  // frame (a failure), so that no thread goes on reading the decoder behind its back.
  void StopDecodingAhead();
  bool IsDecodingAheadForTesting() const { return m_aheadThread != nullptr; }

  // The folder of this media's cache files: below the working folder, named from the
  // media file's name, size and modification time, so media sharing a working folder
  // never read each other's tables and a changed file is scanned again. Empty without a
  // working folder.
  QVPath GetCacheFolder() const;

 protected:
  // Scan or read the tables; the concrete decoder calls them once its details are known.
  QVErrorCodeEnum PopulateKeyFrames();
  QVErrorCodeEnum PopulateFrameTimeStamps();
  static int32_t GetBitsPerPixel(QVVideoFourCharacterCode fourCC);
  int64_t GetFrameNumberForTimeStamp(uint64_t timeNS100) const;
  QVErrorCodeEnum GetVideoDataFromCurrentPositionNoPostProcessing(unsigned char* buffer,
                                                                  int32_t size, int64_t count);
  QVErrorCodeEnum GetNextVideoDataNoPostProcessing(unsigned char* buffer, int32_t size);
  void UpdateCacheLastDecodedFrameDetails();
  void DoPreDestructOperations();

  virtual QVErrorCodeEnum PopulateFrameTimeStampsFromVideo();
  virtual QVErrorCodeEnum DoVideoFramePostProcessing(unsigned char* buffer, int32_t size,
                                                     uint64_t timeNS100,
                                                     IQVMouseHighlightData* highlight);
  virtual QVErrorCodeEnum GetVideoDataForFrameNoPostProcessing(unsigned char* buffer,
                                                               int32_t size, int64_t frame,
                                                               bool force);
  virtual QVErrorCodeEnum GetVideoDataForFrameNoPostProcessingInPreviewMode(
      unsigned char* buffer, int32_t size, int64_t frame, bool force);

  bool m_skipFrameTimeStamps = true;  // while true, PopulateFrameTimeStamps does nothing
  QVString m_filePath;
  QVString m_workingFolder;
  std::unique_ptr<IQVVideoDecoderData> m_videoDetails;
  std::unique_ptr<IQVAudioDecoderData> m_audioDetails;
  QVVideoFourCharacterCode m_fourCC;
  int64_t m_lastDecodedFrame = -1;  // the decoder's position; -1 when unknown
  int16_t m_keepLastFrame = 0;      // keep a copy of the last frame delivered
  int16_t m_alwaysRefresh = 0;      // treat a repeated request as forced
  int16_t m_usePreviewThread = 1;
  int16_t m_mouseOverlay = 1;       // call DoVideoFramePostProcessing after each frame

 private:
  friend class QVMediaDecoderPreviewThread;

  // The frame decoded ahead outside preview mode; guarded by m_lock. While `pending`, the
  // decoder (reader, position) belongs to the thread; the caller waits before using it.
  struct DecodeAheadState {
    std::unique_ptr<unsigned char[]> buffer;     // the frame decoded ahead
    std::unique_ptr<unsigned char[]> delivered;  // the frame last delivered, for repeats
    int64_t frame = -1;                          // the frame in (or going to) `buffer`
    int64_t deliveredFrame = -1;
    int64_t lastRequest = -1;
    int64_t step = 1;      // frames between the last two different requests
    bool pending = false;  // handed to the thread, not decoded yet
    bool taken = false;    // the thread is decoding it
    bool ready = false;    // decoded successfully; the decoder's position is `frame`
  };

  struct PreviewCacheEntry {
    std::unique_ptr<unsigned char[]> buffer;
    int32_t size = 0;
    bool pending = false;  // handed to the preview thread, not decoded yet
    bool ready = false;    // decoded successfully
  };

  virtual QVErrorCodeEnum PopulateKeyFramesFromVideo() = 0;
  // Seek to the frame and decode it.
  virtual QVErrorCodeEnum GetVideoDataForFrameInternal(unsigned char* buffer, int32_t size,
                                                       int64_t frame) = 0;
  // Decode the next frame at the current position.
  virtual QVErrorCodeEnum DecodeVideoData(QVProcessStateInfo state, unsigned char* buffer) = 0;
  virtual QVErrorCodeEnum GetVideoDataForFrameFromPreviewThread(unsigned char* buffer,
                                                                int32_t size, int64_t frame,
                                                                bool force);

  bool ShouldDecodeForward(int64_t frame, int64_t last) const;

  // Decoding ahead outside preview mode.
  QVErrorCodeEnum GetVideoDataForFrameDecodingAhead(unsigned char* buffer, int32_t size,
                                                    int64_t frame, bool force);
  void WaitForDecodeAhead();  // under m_lock
  void StartDecodeAhead(int64_t frame);  // under m_lock
  void StopDecodeAhead();  // not under m_lock: joins the thread
  bool GetNextDecodeAheadData(unsigned char*& buffer, uint32_t& size, int64_t& frame);
  int64_t ClampToReachableFrame(int64_t frame) const;

  QVErrorCodeEnum ReadKeyFramesFromKeyFramesFile(const QVPath& numbers, const QVPath& times);
  QVErrorCodeEnum WriteKeyFramesToKeyFramesFile(const QVPath& numbers, const QVPath& times);
  QVErrorCodeEnum ReadFrameTimeStampsFromFile(const QVPath& file);
  QVErrorCodeEnum WriteFrameTimeStampsFromFile(const QVPath& file);

  // Preview mode; every one of these runs under m_lock.
  bool GetNextPreviewThreadData(unsigned char*& buffer, uint32_t& size, int64_t& frame);
  int64_t GetNextPreviewThreadFrameNumber() const;
  int64_t GetPreviewFrameNumberInRange(int64_t frame) const;
  void EvictPreviewCache();
  QVErrorCodeEnum WaitForPreviewFrame(unsigned char* buffer, int64_t frame);
  bool DeliverPreviewFrame(unsigned char* buffer, int64_t frame);
  void CopyLastFrame(unsigned char* buffer) const;

  std::unique_ptr<unsigned char[]> m_audioCarry;
  int32_t m_audioCarryPosition = 0;
  int32_t m_audioCarryLength = 0;
  std::unique_ptr<unsigned char[]> m_lastFrameCopy;

  QVMutex m_lock;
  QVCondition m_signal;  // a frame of the preview cache was decoded
  int16_t m_inPreview = 0;
  std::unique_ptr<QVMediaDecoderPreviewThread> m_previewThread;
  int64_t m_nextPreviewFrame = -1;
  int64_t m_lastRequestedFrame = -1;
  int64_t m_lastDeliveredFrame = -1;
  int16_t m_previewFlush = 0;
  int16_t m_previewWaiting = 0;
  int16_t m_previewSkippedOnce = 0;
  std::map<int64_t, PreviewCacheEntry> m_previewCache;
  std::map<int64_t, int64_t> m_previewRanges;  // first frame -> last frame

  int16_t m_decodeAhead = 1;
  DecodeAheadState m_ahead;
  std::unique_ptr<QVMediaDecoderPreviewThread> m_aheadThread;  // the caller's thread only
};
