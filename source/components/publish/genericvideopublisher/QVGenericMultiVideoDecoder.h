// Plays the clips of a clip list (a project's media manifest) as one video on one
// timeline: each time is mapped into the clip that covers it and read from that clip's
// generic decoder. Clips naming the same file share a decoder; "dummy" clips read black.
// Owns its decoders; used from one thread at a time.
#pragma once

#include "IQVGenericVideoDecoder.h"
#include "QVGenericVideoPublisherExport.h"

#include "IQVMediaDecoder.h"

#include "QVString.h"
#include "QVVideoResourceTypeEnum.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QVGenericVideoDecoder;

class QVGENERICVIDEOPUBLISHER_EXPORT QVGenericMultiVideoDecoder : public IQVGenericVideoDecoder {
 public:
  // Reads the clip list and opens a decoder per distinct clip file. Throws QVTNException
  // "kQVTNExceptionManifestFileCorrupt" with a detail naming the list for a missing or bad
  // list or a clip name that leaves its folder (after an assertion naming the step), and
  // naming the list and the file for a clip file that cannot be decoded; what was built is
  // released first.
  QVGenericMultiVideoDecoder(const QVString& projectFolder, const QVString& clipListFile,
                             IQVMediaDecoder::QVVideoFourCharacterCode fourcc,
                             IQVMediaDecoder::QVMediaDecoderMode mode);
  ~QVGenericMultiVideoDecoder() override;
  QVGenericMultiVideoDecoder(const QVGenericMultiVideoDecoder&) = delete;
  QVGenericMultiVideoDecoder& operator=(const QVGenericMultiVideoDecoder&) = delete;

  // Not supported: an assertion and QVTNException "kQVErrorInternal".
  QVErrorCodeEnum GetExtractedAudioType(QVAudioResourceTypeEnum& type) override;
  QVErrorCodeEnum ExtractAudio(const QVString& outputFile,
                               IQVGeneralProgressCallBack* progress) override;
  // The frame at the timeline time; a time outside the timeline reads the first or last
  // clip. `force` and `highlight` are not passed on.
  QVErrorCodeEnum GetVideoDataAtTime(unsigned char* buffer, int bufferSize, double seconds,
                                     bool force, IQVMouseHighlightData* highlight) override;
  // Not supported: an assertion and QVTNException "kQVErrorInternal".
  QVErrorCodeEnum GetVideoDetails(IQVVideoDecoderData* video,
                                  IQVAudioDecoderData* audio) override;
  // The details of the clip at the time; a dummy clip borrows those of the first clip that
  // has a decoder (QVTNException "kQVErrorInternal" when none has).
  QVErrorCodeEnum GetVideoDetailsAtTime(double seconds, IQVVideoDecoderData* video,
                                        IQVAudioDecoderData* audio) override;
  int16_t IsInPreviewMode() override;
  void SetMouseOverlay(int16_t on) override;
  // Set the master play state; a clip follows it when frames are next read from it.
  QVErrorCodeEnum Play() override;
  QVErrorCodeEnum Pause() override;
  QVErrorCodeEnum Stop() override;
  QVErrorCodeEnum SeekTo(int positionMS) override;
  // Reads the clip list again and rebuilds every decoder: PrepareReload, then CommitReload.
  // A list that fails throws as the constructor does and leaves the clips playing as they
  // were.
  QVErrorCodeEnum Reload() override;

  // The clip list read again with a decoder made for each of its files, held apart from
  // the clips that play until CommitReload puts it in their place; released unused when
  // dropped. Several decoders reload whole or not at all by preparing each before any
  // commits.
  struct PreparedClips;
  struct QVGENERICVIDEOPUBLISHER_EXPORT PreparedClipsDeleter {
    void operator()(PreparedClips* prepared) const;
  };
  using PreparedClipsPtr = std::unique_ptr<PreparedClips, PreparedClipsDeleter>;
  // Throws as the constructor does; what plays is not touched either way.
  PreparedClipsPtr PrepareReload() const;
  // The prepared clips play from now on, from the start of the timeline, in the master
  // play state; the previous clips and decoders are released.
  void CommitReload(PreparedClipsPtr prepared);
  void SetParam(int param, int value) override;
  void StopDecodingAhead() override;
  // Whether any of the decoders decodes ahead on a thread.
  bool IsDecodingAheadForTesting() const;

  void SwitchToPreviewMode(bool on);

  // The file (a recording's folder for a screen recording) the clip at the timeline time
  // plays; empty for a dummy clip.
  QVString GetMediaFileAtTime(double seconds);

  // How many decoders the clips share among them.
  size_t GetDecoderCountForTesting() const { return m_decoderInfos.size(); }

 private:
  struct DecoderInfo {
    QVString basePath;
    QVString mediaFile;
    QVVideoResourceTypeEnum type;
    IQVMediaDecoder::QVVideoFourCharacterCode fourcc;
    IQVMediaDecoder::QVMediaDecoderMode mode;
    QVGenericVideoDecoder* decoder;
  };
  enum PlayState : int32_t { kNone = 0, kPlaying = 1, kPaused = 2, kStopped = 3 };
  struct ClipInfo {
    QVString name;
    QVString pathType;
    QVString mediaFile;  // as resolved when its decoder was made
    QVVideoResourceTypeEnum format = kQVVideoResourceTypeNone;
    IQVGenericVideoDecoder* decoder = nullptr;
    int32_t fromMS = 0;
    int32_t toMS = 0;
    // 64 bits: the clips' spans add up past the 32-bit range (two of 2^31 - 1 ms each).
    int64_t timelineStartMS = 0;
    int64_t timelineEndMS = 0;
    int32_t playState = kNone;
  };
  using ClipIterator = std::vector<ClipInfo>::iterator;

  void LoadXML(const QVString& clipListFile, PreparedClips& prepared) const;
  void SetupDecoders(PreparedClips& prepared) const;
  void CleanupDecoders();
  static void ReleaseDecoders(std::vector<DecoderInfo*>& decoderInfos);
  void ResolveClipPaths(const ClipInfo& clip, QVString& basePath, QVString& mediaFile) const;
  void SetupCurrentDecoderInfo(int timelineMS);
  QVGenericVideoDecoder* CreateDecoderIfRequired(std::vector<DecoderInfo*>& decoderInfos,
                                                 const QVString& basePath,
                                                 const QVString& mediaFile,
                                                 QVVideoResourceTypeEnum type,
                                                 IQVMediaDecoder::QVVideoFourCharacterCode fourcc,
                                                 IQVMediaDecoder::QVMediaDecoderMode mode) const;
  double TranslateTimeIntoVideo(double seconds) const;
  // The current clip's time at `timelineMS`, held to the range its decoder takes.
  int ClipTimeMS(int timelineMS) const;
  // The current clip, or an assertion and QVTNException when there is none.
  ClipInfo& RequireCurrentClip();
  QVErrorCodeEnum SetMasterState(PlayState state);
  std::string ListName() const;

  std::vector<DecoderInfo*> m_decoderInfos;
  std::vector<ClipInfo> m_clipInfos;
  ClipIterator m_currentClipInfoIter;
  int64_t m_currentClipTimelineStartMS = 0;
  QVString m_projectFolder;
  QVString m_clipListFile;
  IQVMediaDecoder::QVVideoFourCharacterCode m_fourcc;
  IQVMediaDecoder::QVMediaDecoderMode m_mode;
  int32_t m_dummyCount = 0;
  int32_t m_masterPlayState = kNone;
};
