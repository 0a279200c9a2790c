/*
 * Implements the connections, state changes and stream flow that filters share. A connected output
 * pin hands samples straight to the Receive of the peer's owner, so a whole chain runs inside the
 * source's call. The end of a stream takes the same path until it reaches a filter without
 * outputs, which tells the graph. Pins refer to their peers weakly, so a connection keeps no
 * filter alive, while state changes go through ChangeState and its hooks.
 */
#include "detail/QVDShowFilterBase.h"

#include "detail/QVDShowGraph.h"

#include "QVString.h"

#include <cstring>

std::string QVDShowNarrow(const std::u16string& text) {
  return QVString(text).GetUTF8String();
}

QVDShowPin::QVDShowPin(QVDShowFilterBase* owner, std::u16string name, PIN_DIRECTION direction)
    : m_owner(owner), m_name(std::move(name)), m_direction(direction) {}

HRESULT QVDShowPin::QueryPinInfo(PIN_INFO* info) {
  if (info == nullptr) {
    return E_POINTER;
  }
  info->pFilter = m_owner;
  info->dir = m_direction;
  info->achName = m_name;
  return S_OK;
}

HRESULT QVDShowPin::QueryDirection(PIN_DIRECTION* direction) {
  if (direction == nullptr) {
    return E_POINTER;
  }
  *direction = m_direction;
  return S_OK;
}

HRESULT QVDShowPin::ConnectedTo(QVComPtr<IPin>* pin) {
  std::shared_ptr<QVDShowPin> peer = m_peer.lock();
  if (!peer) {
    pin->reset();
    return VFW_E_NOT_CONNECTED;
  }
  *pin = peer;
  return S_OK;
}

HRESULT QVDShowPin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (!IsConnected()) {
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(type, &m_mediaType.type);
}

// The temporary lock is gone on return, so the pointer keeps nothing alive: it is valid only while
// something else holds the peer's filter.
QVDShowPin* QVDShowPin::Peer() const { return m_peer.lock().get(); }

void QVDShowPin::SetConnection(const std::weak_ptr<QVDShowPin>& peer, const AM_MEDIA_TYPE& type) {
  m_peer = peer;
  m_mediaType.Assign(type);
}

// Undoes this side only; the peer keeps its own link and type until it is cleared too.
void QVDShowPin::ClearConnection() {
  m_peer.reset();
  m_mediaType = QVDShowMediaTypeValue{};
}

void QVDShowPin::Deliver(const QVDShowSample& sample) {
  if (QVDShowPin* peer = Peer()) {
    peer->Owner()->Receive(peer, sample);
  }
}

void QVDShowPin::DeliverEndOfStream() {
  if (QVDShowPin* peer = Peer()) {
    peer->Owner()->EndOfStream(peer);
  }
}

QVDShowFilterBase::QVDShowFilterBase(std::u16string defaultName) : m_name(std::move(defaultName)) {}

QVDShowFilterBase::~QVDShowFilterBase() = default;

HRESULT QVDShowFilterBase::EnumPins(std::vector<QVComPtr<IPin>>* pins) {
  pins->clear();
  for (const auto& pin : m_pins) {
    pins->push_back(PinPtr(pin.get()));
  }
  return S_OK;
}

HRESULT QVDShowFilterBase::QueryFilterInfo(FILTER_INFO* info) {
  if (info == nullptr) {
    return E_POINTER;
  }
  info->achName = m_name;
  info->pGraph = m_graph;
  return S_OK;
}

HRESULT QVDShowFilterBase::GetState(DWORD /*timeoutMS*/, FILTER_STATE* state) {
  *state = m_state.load();
  return S_OK;
}

// Needs a filter already held by a shared pointer, so it cannot be used in a filter's constructor.
QVComPtr<QVDShowPin> QVDShowFilterBase::PinPtr(QVDShowPin* pin) {
  // The pin lives as long as its filter: it shares the filter's reference count.
  return QVComPtr<QVDShowPin>(shared_from_this(), pin);
}

QVDShowPin* QVDShowFilterBase::FindPin(const std::u16string& name) const {
  for (const auto& pin : m_pins) {
    if (pin->Name() == name) {
      return pin.get();
    }
  }
  return nullptr;
}

void QVDShowFilterBase::JoinGraph(QVDShowGraph* graph, const std::u16string& name) {
  m_graph = graph;
  if (!name.empty()) {
    m_name = name;
  }
}

HRESULT QVDShowFilterBase::ChangeState(FILTER_STATE state) {
  const FILTER_STATE from = m_state.load();
  if (from == state) {
    return S_OK;
  }
  HRESULT hr = S_OK;
  switch (state) {
    case State_Paused:
      if (from == State_Stopped) {
        // Cleared before the hook, so that a completion reported during OnPause is not lost. Going
        // from running to paused keeps the flag, so a sink that has finished does not report again
        // on resuming.
        m_completed = false;
      }
      hr = OnPause(from);
      break;
    case State_Running:
      hr = OnRun();
      break;
    case State_Stopped:
      hr = OnStop();
      break;
  }
  // Stored only after the hook succeeds: inside a hook State() still gives the old state, and
  // after a failure the same change can be tried again.
  if (SUCCEEDED(hr)) {
    m_state = state;
  }
  return hr;
}

uint64_t QVDShowFilterBase::StreamOriginNS100() const {
  return m_graph != nullptr ? m_graph->RunOriginNS100() : 0;
}

bool QVDShowFilterBase::IsSink() const {
  bool hasInput = false;
  for (const auto& pin : m_pins) {
    // One output is enough to rule a sink out, even if unconnected. A filter whose inputs are all
    // unconnected is no sink either, as no end of stream would ever reach it.
    if (pin->Direction() == PINDIR_OUTPUT) {
      return false;
    }
    hasInput = hasInput || pin->IsConnected();
  }
  return hasInput;
}

bool QVDShowFilterBase::AcceptsConnection(QVDShowPin* pin, const AM_MEDIA_TYPE& type) {
  return !pin->accepts || pin->accepts(type);
}

void QVDShowFilterBase::EndOfStream(QVDShowPin* /*pin*/) {
  // A filter with outputs passes the end on; a sink reports its completion once.
  bool passed = false;
  for (const auto& pin : m_pins) {
    if (pin->Direction() == PINDIR_OUTPUT) {
      pin->DeliverEndOfStream();
      // Counts even when the output has no peer and the call above did nothing.
      passed = true;
    }
  }
  if (!passed) {
    NotifyComplete();
  }
}

QVDShowPin* QVDShowFilterBase::AddPin(const std::u16string& name, PIN_DIRECTION direction) {
  m_pins.push_back(std::make_unique<QVDShowPin>(this, name, direction));
  return m_pins.back().get();
}

QVDShowPin* QVDShowFilterBase::AddPin(std::unique_ptr<QVDShowPin> pin) {
  m_pins.push_back(std::move(pin));
  return m_pins.back().get();
}

void QVDShowFilterBase::RemovePins() { m_pins.clear(); }

void QVDShowFilterBase::NotifyComplete() {
  // The exchange lets just one caller through, even when several inputs end on different threads.
  if (!m_completed.exchange(true) && m_graph != nullptr) {
    m_graph->SinkCompleted();
  }
}

void QVDShowFilterBase::NotifyError(HRESULT result) {
  if (m_graph != nullptr) {
    m_graph->PostEvent(EC_ERRORABORT, result);
  }
}
