// Opens one recorded or imported media file (MP4, recorded MP4 folder, WMV) with the
// matching frame decoder and reads it in seconds. Owns the frame decoder and its details.
#pragma once

#include "IQVGenericVideoDecoder.h"
#include "QVGenericVideoPublisherExport.h"

#include "IQVMediaDecoder.h"

#include "QVString.h"
#include "QVVideoResourceTypeEnum.h"

#include <cstdint>
#include <map>
#include <string>

class QVRDMP4MousePointerData;
struct QVRDMP4CtrlKeyData;
struct QVRDMP4MouseData;

class QVGENERICVIDEOPUBLISHER_EXPORT QVGenericVideoDecoder : public IQVGenericVideoDecoder {
 public:
  // Throws QVGenericDecoderCreationException for a missing or empty file, an unsupported
  // type or an MP4 that cannot be decoded; QVTNException from the WMV decoder passes on.
  QVGenericVideoDecoder(const QVString& workingFolderRoot, const QVString& mediaFile,
                        QVVideoResourceTypeEnum type,
                        IQVMediaDecoder::QVVideoFourCharacterCode fourcc,
                        IQVMediaDecoder::QVMediaDecoderMode mode);
  ~QVGenericVideoDecoder() override;
  QVGenericVideoDecoder(const QVGenericVideoDecoder&) = delete;
  QVGenericVideoDecoder& operator=(const QVGenericVideoDecoder&) = delete;

  // 1 and `type` unchanged when there is no sound; else 3 for a separate audio file, 2 for
  // sound inside the video.
  QVErrorCodeEnum GetExtractedAudioType(QVAudioResourceTypeEnum& type) override;
  // Writes the sound as a WAV file (or copies the separate audio file): 0 done, 1 failed,
  // 2 cancelled through `progress` (the file then holds what was written), 62 no sound.
  QVErrorCodeEnum ExtractAudio(const QVString& outputFile,
                               IQVGeneralProgressCallBack* progress) override;
  QVErrorCodeEnum GetVideoDataAtTime(unsigned char* buffer, int bufferSize, double seconds,
                                     bool force, IQVMouseHighlightData* highlight) override;
  QVErrorCodeEnum GetVideoDetails(IQVVideoDecoderData* video,
                                  IQVAudioDecoderData* audio) override;
  QVErrorCodeEnum GetVideoDetailsAtTime(double seconds, IQVVideoDecoderData* video,
                                        IQVAudioDecoderData* audio) override;
  int16_t IsInPreviewMode() override;
  void SetMouseOverlay(int16_t on) override;
  // The play controls reach only decoders that have them (WMV); others ignore them.
  QVErrorCodeEnum Play() override;
  QVErrorCodeEnum Pause() override;
  QVErrorCodeEnum Stop() override;
  QVErrorCodeEnum SeekTo(int positionMS) override;
  QVErrorCodeEnum Reload() override;
  void SetParam(int param, int value) override;
  void StopDecodingAhead() override;
  bool IsDecodingAheadForTesting() const;

  // `ranges`: start -> end in seconds.
  QVErrorCodeEnum EnterPreviewMode(const std::map<double, double>& ranges);
  QVErrorCodeEnum EndPreviewMode();
  // The maps stay the frame decoder's; 1 from decoders without side data.
  QVErrorCodeEnum GetMousePointerData(std::map<int32_t, QVRDMP4MousePointerData*>* cursors,
                                      std::map<uint64_t, QVRDMP4MouseData>* positions);
  QVErrorCodeEnum GetCtrlKeyData(std::map<uint64_t, QVRDMP4CtrlKeyData>* keys);

 private:
  static QVString GetAndRefreshWorkingFolder(const QVString& root, const QVString& mediaFile);
  void CreateInnerDecoder(const QVString& workingFolder, QVVideoResourceTypeEnum type,
                          IQVMediaDecoder::QVVideoFourCharacterCode fourcc,
                          IQVMediaDecoder::QVMediaDecoderMode mode);
  QVErrorCodeEnum WriteDecodedAudio(const QVString& outputFile,
                                    IQVGeneralProgressCallBack* progress);

  QVString m_mediaFile;
  std::string m_failure;  // why no frame decoder could be made, when it said
  IQVVideoDecoderData* m_videoData = nullptr;
  IQVAudioDecoderData* m_audioData = nullptr;
  IQVMediaDecoder* m_decoder = nullptr;
};
