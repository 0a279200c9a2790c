/*
 * Moves a filter graph between its states and, on request, blocks until it has arrived. SetState
 * asks GetState where the graph is, issues the matching IMediaControl call and leaves the waiting
 * to WaitForState. The deriving class must have set m_mediaControl before any of these calls, and
 * m_mediaEvent too before a wait; otherwise they throw.
 */
#include "QVDShowGraphMediaControl.h"

#include "detail/QVDShowLog.h"

#include "QVLogger.h"
#include "QVTime.h"

void QVDShowGraphMediaControl::SetState(int state, bool wait) {
  if (GetState() == state) {
    return;
  }
  if (!m_mediaControl) {
    QVDSHOW_THROW_INTERNAL();
  }
  HRESULT hr;
  switch (state) {
    case State_Stopped: hr = m_mediaControl->Stop(); break;
    case State_Paused: hr = m_mediaControl->Pause(); break;
    case State_Running: hr = m_mediaControl->Run(); break;
    default: QVDSHOW_THROW_INTERNAL();
  }
  QVDSHOW_THROW_IF_FAILED(hr);
  // IMediaControl may answer Pause or Run with S_FALSE while the graph is still changing, so
  // getting here does not mean the state is reached.
  if (wait) {
    WaitForState(state);
  }
}

int QVDShowGraphMediaControl::GetState() {
  if (!m_mediaControl) {
    QVDSHOW_THROW_INTERNAL();
  }
  OAFilterState state = State_Stopped;
  QVDSHOW_THROW_IF_FAILED(m_mediaControl->GetState(static_cast<long>(INFINITE), &state));
  return static_cast<int>(state);
}

void QVDShowGraphMediaControl::WaitForState(int state) {
  if (!m_mediaControl || !m_mediaEvent) {
    QVDSHOW_THROW_INTERNAL();
  }
  QVDSHOW_THROW_IF_FAILED(m_mediaEvent->GetEventHandle(&m_eventHandle));
  if (m_eventHandle == nullptr) {
    QVDSHOW_THROW_INTERNAL();
  }
  const uint64_t started = QVGetTickCountSinceAppStartTimeNS100();
  OAFilterState current = State_Stopped;
  HRESULT hr = m_mediaControl->GetState(static_cast<long>(INFINITE), &current);
  while (SUCCEEDED(hr) && current != state) {
    if (QVGetTickCountSinceAppStartTimeNS100() - started >= kMaxStateWaitNS100) {
      QV_LOG("QVDShowGraphMediaControl::WaitForState: state %d not reached within 10 s", state);
      m_eventHandle = nullptr;
      QVDSHOW_THROW_INTERNAL();
    }
    // A slice that times out only leads back to the deadline check; the state is queried again
    // once the wait ends otherwise, normally through a graph event.
    if (WaitForSingleObject(m_eventHandle, 100) == WAIT_TIMEOUT) {
      continue;
    }
    hr = m_mediaControl->GetState(static_cast<long>(INFINITE), &current);
  }
  m_eventHandle = nullptr;  // the handle belongs to the event interface
}
