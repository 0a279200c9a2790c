/*
 * Keeps a list of filters, joins their pins, moves them together between stopped, paused and
 * running, and reports progress through an event queue. Run, Pause and Stop share Transition,
 * which calls back into ChangeAll to move the filters in connection order. Filters report in
 * through SinkCompleted and PostEvent, which feed both the queue that GetEvent reads and the
 * completion flag that WaitForCompletion reads. m_mutex is not recursive and guards the list, the
 * queue and the completion fields, so filters change state with it released.
 */
#include "detail/QVDShowGraph.h"

#include "QVDShowTesting.h"
#include "detail/QVDShowFilterBase.h"

#include "QVLogger.h"
#include "QVTime.h"

#include <algorithm>
#include <chrono>
#include <map>

constexpr long EC_STATE_CHANGE = 0x32;

void QVDShowEvent::Set() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_set = true;
  m_changed.notify_all();
}

void QVDShowEvent::ResetEvent() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_set = false;
}

// A successful wait leaves the event set, so several waiters can pass; only ResetEvent clears it.
// A time-out of INFINITE blocks until Set.
bool QVDShowEvent::Wait(DWORD timeoutMS) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_set) {
    return true;
  }
  if (timeoutMS != INFINITE && QVDShowTesting::VirtualWait(timeoutMS)) {
    return m_set;
  }
  if (timeoutMS == INFINITE) {
    m_changed.wait(lock, [this] { return m_set; });
    return true;
  }
  return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMS), [this] { return m_set; });
}

// The handle is cast without a check, so it must point to a QVDShowEvent, as the one from
// GetEventHandle does.
DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMS) {
  if (handle == nullptr) {
    return WAIT_FAILED;
  }
  return static_cast<QVDShowEvent*>(handle)->Wait(timeoutMS) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

QVDShowGraph::QVDShowGraph() = default;

QVDShowGraph::~QVDShowGraph() {
  // Streaming threads end before the filters go.
  ChangeAll(State_Stopped);
  // Others may still share these filters after the graph is gone, so each is handed a null graph
  // in place of the raw pointer AddFilter gave it.
  for (const auto& filter : m_filters) {
    filter->JoinGraph(nullptr, std::u16string());
  }
}

HRESULT QVDShowGraph::AddFilter(const QVComPtr<IBaseFilter>& filter, const char16_t* name) {
  // The cast gives null both for a null filter and for one not built on QVDShowFilterBase; the
  // graph needs that base for pins and state changes.
  auto own = std::dynamic_pointer_cast<QVDShowFilterBase>(filter);
  if (!own) {
    return E_POINTER;
  }
  const HRESULT injected = QVDShowTesting::InjectedFailure("AddFilter");
  if (FAILED(injected)) {
    return injected;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  if (std::find(m_filters.begin(), m_filters.end(), own) != m_filters.end()) {
    return E_INVALIDARG;
  }
  own->JoinGraph(this, name != nullptr ? std::u16string(name) : std::u16string());
  m_filters.push_back(own);
  return S_OK;
}

HRESULT QVDShowGraph::RemoveFilter(const QVComPtr<IBaseFilter>& filter) {
  // A null or foreign filter casts to null, which AddFilter keeps out of m_filters, so the search
  // below answers VFW_E_NOT_FOUND before own is used.
  auto own = std::dynamic_pointer_cast<QVDShowFilterBase>(filter);
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = std::find(m_filters.begin(), m_filters.end(), own);
  if (it == m_filters.end()) {
    return VFW_E_NOT_FOUND;
  }
  // Both ends of each connection are cleared, or a filter that stays would keep a pin pointing at
  // the removed one. The peer is read first, while this pin still knows it.
  for (const auto& pin : own->Pins()) {
    if (QVDShowPin* peer = pin->Peer()) {
      peer->ClearConnection();
    }
    pin->ClearConnection();
  }
  own->JoinGraph(nullptr, std::u16string());
  m_filters.erase(it);
  return S_OK;
}

HRESULT QVDShowGraph::EnumFilters(std::vector<QVComPtr<IBaseFilter>>* filters) {
  std::lock_guard<std::mutex> lock(m_mutex);
  filters->assign(m_filters.begin(), m_filters.end());
  return S_OK;
}

// Names are not checked for duplicates in AddFilter; with two equal names the filter added first
// is found. A miss also clears the caller's pointer.
HRESULT QVDShowGraph::FindFilterByName(const char16_t* name, QVComPtr<IBaseFilter>* filter) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& f : m_filters) {
    FILTER_INFO info{};
    f->QueryFilterInfo(&info);
    if (info.achName == name) {
      *filter = f;
      return S_OK;
    }
  }
  filter->reset();
  return VFW_E_NOT_FOUND;
}

HRESULT QVDShowGraph::ConnectDirect(const QVComPtr<IPin>& out, const QVComPtr<IPin>& in,
                                    const AM_MEDIA_TYPE* type) {
  auto output = std::dynamic_pointer_cast<QVDShowPin>(out);
  auto input = std::dynamic_pointer_cast<QVDShowPin>(in);
  if (!output || !input) {
    return E_POINTER;
  }
  const HRESULT injected = QVDShowTesting::InjectedFailure("ConnectDirect");
  if (FAILED(injected)) {
    return injected;
  }
  if (output->Direction() != PINDIR_OUTPUT || input->Direction() != PINDIR_INPUT) {
    return E_INVALIDARG;
  }
  if (output->IsConnected() || input->IsConnected()) {
    return VFW_E_ALREADY_CONNECTED;
  }
  if (m_state != State_Stopped) {
    return VFW_E_WRONG_STATE;
  }
  // A type must suit the filters at both ends. With no type given, the output's offers are tried
  // in their order and the first that fits wins, so that order is a preference.
  auto fits = [&](const AM_MEDIA_TYPE& candidate) {
    return output->Owner()->AcceptsConnection(output.get(), candidate) &&
           input->Owner()->AcceptsConnection(input.get(), candidate);
  };
  const AM_MEDIA_TYPE* chosen = nullptr;
  if (type != nullptr) {
    if (!fits(*type)) {
      return VFW_E_TYPE_NOT_ACCEPTED;
    }
    chosen = type;
  } else {
    for (const auto& offered : output->offeredTypes) {
      if (fits(offered.type)) {
        chosen = &offered.type;
        break;
      }
    }
    if (chosen == nullptr) {
      return VFW_E_TYPE_NOT_ACCEPTED;
    }
  }
  QVDShowMediaTypeValue held;  // the offered list may change in OnConnected
  held.Assign(*chosen);
  // Both pins are connected before either filter is told, so OnConnected on one side already finds
  // the other side in place.
  output->SetConnection(input, held.type);
  input->SetConnection(output, held.type);
  output->Owner()->OnConnected(output.get());
  input->Owner()->OnConnected(input.get());
  return S_OK;
}

HRESULT QVDShowGraph::Disconnect(const QVComPtr<IPin>& pin) {
  auto own = std::dynamic_pointer_cast<QVDShowPin>(pin);
  if (!own) {
    return E_POINTER;
  }
  if (!own->IsConnected()) {
    return S_FALSE;
  }
  own->ClearConnection();
  return S_OK;
}

HRESULT QVDShowGraph::Connect(const QVComPtr<IPin>& out, const QVComPtr<IPin>& in) {
  return ConnectDirect(out, in, nullptr);
}

// Takes no lock itself; ChangeAll calls it with m_mutex held. Each round pushes a filter's depth
// at least one past its upstream neighbour, so the longest path counts. Added as writer, grabber,
// source and connected source to grabber to writer, round one gives writer 1 and grabber 1, round
// two gives writer 2, and the order becomes source, grabber, writer. The fixed number of rounds
// ends the loop even if connections form a ring.
std::vector<QVComPtr<QVDShowFilterBase>> QVDShowGraph::FiltersUpstreamFirst() const {
  // Depth of each filter below the sources, along the connections.
  std::map<QVDShowFilterBase*, int> depth;
  for (const auto& f : m_filters) {
    depth[f.get()] = 0;
  }
  for (size_t round = 0; round < m_filters.size(); ++round) {
    for (const auto& f : m_filters) {
      for (const auto& pin : f->Pins()) {
        QVDShowPin* peer = pin->Peer();
        // The count check keeps out a peer whose filter is not in this graph; indexing depth with
        // it would insert an entry.
        if (pin->Direction() == PINDIR_OUTPUT && peer != nullptr && depth.count(peer->Owner())) {
          depth[peer->Owner()] = std::max(depth[peer->Owner()], depth[f.get()] + 1);
        }
      }
    }
  }
  std::vector<QVComPtr<QVDShowFilterBase>> ordered = m_filters;
  // A stable sort leaves filters of equal depth in the order they were added.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [&](const auto& a, const auto& b) { return depth[a.get()] < depth[b.get()]; });
  return ordered;
}

// Works on a copy of the list so that m_mutex is free while filters change state; a filter that
// posts an event or completes during the change would otherwise deadlock.
HRESULT QVDShowGraph::ChangeAll(FILTER_STATE state) {
  std::vector<QVComPtr<QVDShowFilterBase>> ordered;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ordered = FiltersUpstreamFirst();
    // Only leaving the stopped state starts a new count of finished sinks; resuming from pause
    // keeps the count and the completion flag.
    if (m_state == State_Stopped && state != State_Stopped) {
      m_sinksCompleted = 0;
      m_completed = false;
    }
  }
  // Stopping goes from the sources down, so that what is in flight reaches the writers
  // before they close; starting goes from the writers up.
  if (state != State_Stopped) {
    std::reverse(ordered.begin(), ordered.end());
  }
  // Set before the first filter runs, because sources stamp their stream times from this origin.
  if (state == State_Running) {
    m_runOriginNS100 = QVGetTickCountSinceAppStartTimeNS100();
  }
  HRESULT result = S_OK;
  // A failure does not end the loop: the remaining filters still get the change, and the first
  // error is the one returned.
  for (const auto& filter : ordered) {
    const HRESULT hr = filter->ChangeState(state);
    if (FAILED(hr) && SUCCEEDED(result)) {
      result = hr;
    }
  }
  return result;
}

namespace {

// Works on the caller's copy of the state and sets it to the target only once all filters have
// followed. An injected failure or a held transition returns before any filter is touched, leaving
// the state as it was.
HRESULT Transition(const char* call, FILTER_STATE target, FILTER_STATE* graphState,
                   const std::function<HRESULT(FILTER_STATE)>& changeAll) {
  QVDShowTesting::RecordCall(call);
  const HRESULT injected = QVDShowTesting::InjectedFailure(call);
  if (FAILED(injected)) {
    return injected;
  }
  if (QVDShowTesting::HoldsStateTransitions()) {
    return S_FALSE;  // accepted; the transition never completes
  }
  // A stopped graph pauses on its way to running, as DirectShow's does.
  if (target == State_Running && *graphState == State_Stopped) {
    const HRESULT hr = changeAll(State_Paused);
    if (FAILED(hr)) {
      changeAll(State_Stopped);
      return hr;
    }
  }
  const HRESULT hr = changeAll(target);
  // Some filters may already have changed, so all are stopped to bring them back to one common
  // state, and the caller still gets the original error.
  if (FAILED(hr)) {
    changeAll(State_Stopped);
    *graphState = State_Stopped;
    return hr;
  }
  *graphState = target;
  return S_OK;
}

}  // namespace

HRESULT QVDShowGraph::Run() {
  FILTER_STATE state = m_state;
  const HRESULT hr = Transition("Run", State_Running, &state,
                                [this](FILTER_STATE s) { return ChangeAll(s); });
  m_state = state;
  // A held transition answers S_FALSE, which is a success code, so the test is for S_OK: no event
  // is posted for a change that has not happened.
  if (hr == S_OK) {
    PostEvent(EC_STATE_CHANGE, State_Running);
  }
  return hr;
}

HRESULT QVDShowGraph::Pause() {
  FILTER_STATE state = m_state;
  const HRESULT hr = Transition("Pause", State_Paused, &state,
                                [this](FILTER_STATE s) { return ChangeAll(s); });
  m_state = state;
  if (hr == S_OK) {
    PostEvent(EC_STATE_CHANGE, State_Paused);
  }
  return hr;
}

HRESULT QVDShowGraph::Stop() {
  FILTER_STATE state = m_state;
  const HRESULT hr = Transition("Stop", State_Stopped, &state,
                                [this](FILTER_STATE s) { return ChangeAll(s); });
  m_state = state;
  if (hr == S_OK) {
    PostEvent(EC_STATE_CHANGE, State_Stopped);
  }
  return hr;
}

HRESULT QVDShowGraph::GetState(long /*timeoutMS*/, OAFilterState* state) {
  if (state == nullptr) {
    return E_POINTER;
  }
  const HRESULT injected = QVDShowTesting::InjectedFailure("GetState");
  if (FAILED(injected)) {
    return injected;
  }
  *state = m_state;
  // While transitions are held, the state given is the one from before the request, and the return
  // code tells the caller it is not final.
  return QVDShowTesting::HoldsStateTransitions() ? VFW_S_STATE_INTERMEDIATE : S_OK;
}

// The handle is the address of a member, so it is valid only while the graph lives.
HRESULT QVDShowGraph::GetEventHandle(HANDLE* handle) {
  const HRESULT injected = QVDShowTesting::InjectedFailure("GetEventHandle");
  if (FAILED(injected)) {
    return injected;
  }
  *handle = &m_event;
  return S_OK;
}

HRESULT QVDShowGraph::GetEvent(long* code, LONG_PTR* param1, LONG_PTR* param2, long timeoutMS) {
  // A time-out of -1 becomes INFINITE through the cast.
  if (WaitForSingleObject(&m_event, static_cast<DWORD>(timeoutMS)) != WAIT_OBJECT_0) {
    return E_ABORT;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  // The event can be set with an empty queue: PostEvent sets it after releasing m_mutex, and
  // another GetEvent may have taken the entry in between. Resetting here keeps later waits from
  // waking for nothing.
  if (m_events.empty()) {
    m_event.ResetEvent();
    return E_ABORT;
  }
  *code = m_events.front().first;
  *param1 = m_events.front().second;
  *param2 = 0;
  m_events.pop_front();
  if (m_events.empty()) {
    m_event.ResetEvent();
  }
  return S_OK;
}

HRESULT QVDShowGraph::FreeEventParams(long, LONG_PTR, LONG_PTR) { return S_OK; }

// Zero only polls, a negative time-out waits without limit. The flag stays set until the graph
// leaves the stopped state again, so repeated calls give the same code, and reading the queue does
// not affect it.
HRESULT QVDShowGraph::WaitForCompletion(long timeoutMS, long* code) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!m_completed && timeoutMS != 0) {
    if (timeoutMS < 0) {
      m_completion.wait(lock, [this] { return m_completed; });
    } else if (!QVDShowTesting::VirtualWait(static_cast<DWORD>(timeoutMS))) {
      m_completion.wait_for(lock, std::chrono::milliseconds(timeoutMS),
                            [this] { return m_completed; });
    }
  }
  if (!m_completed) {
    return E_ABORT;
  }
  *code = m_completionCode;
  return S_OK;
}

// The stream ends when every sink has finished. With two sinks the first call counts 1 of 2 and
// returns; the second reaches 2 and posts EC_COMPLETE. After an abort m_completed is already set,
// so no completion follows it.
void QVDShowGraph::SinkCompleted() {
  int sinks = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& f : m_filters) {
      sinks += f->IsSink() ? 1 : 0;
    }
    ++m_sinksCompleted;
    if (m_sinksCompleted < sinks || m_completed) {
      return;
    }
  }
  // Posted outside the block above because PostEvent locks m_mutex itself.
  PostEvent(EC_COMPLETE, S_OK);
}

void QVDShowGraph::PostEvent(long code, LONG_PTR param1) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.emplace_back(code, param1);
    if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT) {
      // The first ending code wins: a later abort or completion is still queued but leaves
      // m_completionCode alone.
      if (!m_completed) {
        m_completed = true;
        m_completionCode = code;
      }
      m_completion.notify_all();
    }
  }
  // Set only after the entry is queued, so a woken reader can find it.
  m_event.Set();
}
