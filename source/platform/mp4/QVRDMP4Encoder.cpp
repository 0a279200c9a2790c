/*
 * Runs two writers side by side, the MP4 of the base class and the side data. BeginWriting opens
 * the MP4 first, the sample methods store states only while the base class is writing, and
 * EndWriting ends the MP4 first because its outcome decides whether the side data is completed or
 * discarded.
 */
#include "QVRDMP4Encoder.h"

#include "IQVMuxerSettings.h"
#include "QVRDMP4SideData.h"

#include "QVPath.h"

QVRDMP4Encoder::QVRDMP4Encoder(bool indexAtFront, bool bottomUpFrames, bool withAudio)
    : QVMP4Writer(indexAtFront, bottomUpFrames, withAudio) {}

QVRDMP4Encoder::~QVRDMP4Encoder() = default;

void QVRDMP4Encoder::SetLiveRecording(bool live) {
  // BeginWriting reads this flag to choose between Open and OpenLive, so a change after it does
  // not reach a side-data file already open.
  m_live = live;
  SetLiveFile(live);
}

QVErrorCodeEnum QVRDMP4Encoder::BeginWriting(IQVVideoEncoderSettings* video,
                                             IQVAudioEncoderSettings* audio,
                                             IQVMuxerSettings* muxer) {
  const QVErrorCodeEnum result = QVMP4Writer::BeginWriting(video, audio, muxer);
  if (result != kQVErrSuccess) {
    return result;
  }
  const QVPath sideData = QVRDMP4SideData::GetSideDataPath(QVPath(muxer->GetOutputFilePath()));
  if (!(m_live ? m_sideData.OpenLive(sideData) : m_sideData.Open(sideData))) {
    // The abort mark comes before EndWriting so that the base class does not complete an MP4 that
    // has no side data.
    QVMP4Writer::SetAborted();
    QVMP4Writer::EndWriting();
    return kQVErrFailed;
  }
  return kQVErrSuccess;
}

QVErrorCodeEnum QVRDMP4Encoder::WriteMouseDataSample(unsigned char* cursorBits, uint32_t size,
                                                     int32_t bitsPerPixel, uint64_t time,
                                                     QVIntRect bounds, QVPoint hotSpot,
                                                     QVMouseButtonEnum button, uint32_t clickCount,
                                                     int16_t show) {
  if (!IsWriting()) {
    return kQVErrNotSet;
  }
  return m_sideData.WriteMouseState(cursorBits, size, bitsPerPixel, time, bounds, hotSpot, button,
                                    clickCount, show)
             ? kQVErrSuccess
             : kQVErrFailed;
}

QVErrorCodeEnum QVRDMP4Encoder::WriteCtrlKeyDataSample(int16_t pressed, uint64_t time) {
  if (!IsWriting()) {
    return kQVErrNotSet;
  }
  return m_sideData.WriteCtrlKeyState(pressed, time) ? kQVErrSuccess : kQVErrFailed;
}

QVErrorCodeEnum QVRDMP4Encoder::EndWriting() {
  const QVErrorCodeEnum result = QVMP4Writer::EndWriting();
  if (m_sideData.IsOpen()) {
    // A base result of success is not enough, since an aborted writing must not complete its side
    // data either.
    if (result != kQVErrSuccess || IsAborted()) {
      m_sideData.Discard();
    } else {
      m_sideDataFailed = !m_sideData.Close();
    }
  }
  // An MP4 error is passed on as it is; a side-data failure turns only a success into
  // kQVErrFailed.
  return result == kQVErrSuccess && m_sideDataFailed ? kQVErrFailed : result;
}
