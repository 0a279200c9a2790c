// Wires a caller's video sampler and optional audio sampler through the media pipeline's
// filters into an MP4 writer for one publish, and ends that publish so that the file is
// either complete or removed. No thread and no lock: building, ending and destroying happen
// on the thread that pushes into the samplers.
#pragma once

#include "IQVMediaWriter.h"
#include "QVGenericVideoPublisherExport.h"
#include "QVMediaPublishMetaInfo.h"

#include "QVErrorCodeEnum.h"
#include "QVRefcountedPtr.h"
#include "QVString.h"

#include <cstdint>
#include <utility>

class IQVAudioEncoderSettings;
class IQVMediaWriter;
class IQVMuxerSettings;
class IQVVideoEncoderSettings;
class QVAudioSampler;
class QVFile;
class QVFrameRateChanger;
class QVFrameResizer;
class QVVideoEncoderFilter;
class QVVideoSampler;
class QVZCPCMToFixedSizeSamples;
struct QVMP4StreamLengths;

class QVGENERICVIDEOPUBLISHER_EXPORT QVGenericVideoPublisher {
 public:
  enum QVVideoPublishTypeEnum : int32_t {
    kCaptureMP4 = 0,
    kTranscodingMP4 = 1,
    kTranscodingMP4Alt = 2,
    kTNMP4Capture = 3,
    kTNMP4Publish = 4,
    kWebCamMP4 = 5,
    kWebCamWMV = 6,
  };

  QVGenericVideoPublisher(QVVideoSampler* videoSampler, QVAudioSampler* audioSampler);
  virtual ~QVGenericVideoPublisher();
  QVGenericVideoPublisher(const QVGenericVideoPublisher&) = delete;
  QVGenericVideoPublisher& operator=(const QVGenericVideoPublisher&) = delete;

  // Builds and links the type's chain; only type 3 reads `metaInfo`.
  QVErrorCodeEnum StartConversion(QVVideoPublishTypeEnum type, IQVVideoEncoderSettings* video,
                                  IQVMuxerSettings* muxer, IQVAudioEncoderSettings* audio,
                                  QVRefcountedPtr<QVMediaPublishMetaInfo> metaInfo);
  // Checks the records for the type and writes the type's fixed values into them.
  QVErrorCodeEnum UpdateEncoderSettings(QVVideoPublishTypeEnum type,
                                        IQVVideoEncoderSettings* video, IQVMuxerSettings* muxer,
                                        IQVAudioEncoderSettings* audio);
  // Ends a started conversion: `abort` discards the output. Returns what ending the chain
  // returned, so a file that could not be finished is a failure.
  QVErrorCodeEnum EndConversion(bool abort);
  void SetFrameRate(double rate);
  // Why the last conversion could not start or its file could not be written, as the
  // writer put it ("write '/v/talk.mp4': No space left on device"); empty when nothing
  // failed or no one said.
  const QVString& GetFailureText() const { return m_failureText; }

  // Reads back the lengths of what a conversion wrote to `file`, so that its caller can
  // check the file before it calls the publish done; false, with the reader's reason, when
  // the file cannot be read as video.
  virtual bool ReadBackWritten(const QVFile& file, QVMP4StreamLengths& lengths,
                               QVString& reason) const;
  // Before StartConversion: the writer asks `check` about the complete file under its
  // temporary name, before the file takes the output's name; a refusal ends the conversion
  // as a failure with the check's words, and an earlier file of the name stays.
  void SetWrittenFileCheck(QVWrittenFileCheck check) { m_writtenFileCheck = std::move(check); }

  bool IsStarted() const { return m_started; }
  // The filters of the last build (null when the type has none), for inspection.
  QVVideoEncoderFilter* GetEncoderFilter() const { return m_encoderFilter; }
  QVZCPCMToFixedSizeSamples* GetPCMRechunker() const { return m_pcmRechunker; }
  QVFrameRateChanger* GetFrameRateChanger() const { return m_frameRateChanger; }
  QVFrameResizer* GetFrameResizer() const { return m_frameResizer; }

 protected:
  // The writer of a type, made with its three flags; tests replace it.
  virtual IQVMediaWriter* CreateWriter(QVVideoPublishTypeEnum type, bool indexAtFront,
                                       bool bottomUpFrames, bool withAudio);

 private:
  QVErrorCodeEnum StartCaptureMP4Publish(IQVVideoEncoderSettings* video,
                                         IQVAudioEncoderSettings* audio,
                                         IQVMuxerSettings* muxer);
  QVErrorCodeEnum StartTranscodingMP4Publish(IQVVideoEncoderSettings* video,
                                             IQVAudioEncoderSettings* audio,
                                             IQVMuxerSettings* muxer);
  QVErrorCodeEnum StartTNMP4Capture(IQVVideoEncoderSettings* video, IQVAudioEncoderSettings* audio,
                                    IQVMuxerSettings* muxer,
                                    QVRefcountedPtr<QVMediaPublishMetaInfo> metaInfo);
  QVErrorCodeEnum StartTNMP4Publish(IQVVideoEncoderSettings* video, IQVAudioEncoderSettings* audio,
                                    IQVMuxerSettings* muxer);
  QVErrorCodeEnum StartTenarecWebCamMP4Publish(IQVVideoEncoderSettings* video,
                                               IQVAudioEncoderSettings* audio,
                                               IQVMuxerSettings* muxer);
  QVErrorCodeEnum StartTenarecWebCamWMVPublish(IQVVideoEncoderSettings* video,
                                               IQVAudioEncoderSettings* audio,
                                               IQVMuxerSettings* muxer);
  QVErrorCodeEnum BuildSettings(QVVideoPublishTypeEnum type, IQVVideoEncoderSettings* video,
                                IQVMuxerSettings* muxer, IQVAudioEncoderSettings* audio,
                                double frameRate);

  // Makes the encoder filter over the writer (the filter then owns it); false when the
  // writer cannot begin, with the writer deleted and the earlier filter kept.
  bool ReplaceEncoderFilter(IQVMediaWriter* writer, IQVVideoEncoderSettings* video,
                            IQVAudioEncoderSettings* audio, IQVMuxerSettings* muxer);
  // Video sampler → encoder filter; audio sampler → re-chunker (1024) → encoder filter.
  void LinkDirectChain(const QVRefcountedPtr<QVMediaPublishMetaInfo>& metaInfo);
  QVErrorCodeEnum StartPlainMP4Publish(QVVideoPublishTypeEnum type, bool bottomUpFrames,
                                       bool withAudio, IQVVideoEncoderSettings* video,
                                       IQVAudioEncoderSettings* audio, IQVMuxerSettings* muxer,
                                       const QVRefcountedPtr<QVMediaPublishMetaInfo>& metaInfo);

  QVErrorCodeEnum FinalizeConversion(bool abort);
  QVErrorCodeEnum FinalizeMP4PublishConversion(bool abort);
  QVErrorCodeEnum FinalizeTenarecMP4PublishConversion(bool abort);
  QVErrorCodeEnum FinalizeTenarecWebCamMP4PublishConversion(bool abort);
  QVErrorCodeEnum FinalizeTenarecWebCamWMVPublishConversion(bool abort);
  QVErrorCodeEnum FinalizeTranscoding(bool abort);

  QVVideoPublishTypeEnum m_publishType = kCaptureMP4;
  bool m_audioOn = false;
  bool m_started = false;
  double m_sourceFrameRate = 0.0;
  QVString m_failureText;
  QVWrittenFileCheck m_writtenFileCheck;
  QVVideoEncoderFilter* m_encoderFilter = nullptr;
  QVZCPCMToFixedSizeSamples* m_pcmRechunker = nullptr;
  QVFrameRateChanger* m_frameRateChanger = nullptr;
  QVFrameResizer* m_frameResizer = nullptr;
  QVVideoSampler* m_videoSampler = nullptr;
  QVAudioSampler* m_audioSampler = nullptr;
};
