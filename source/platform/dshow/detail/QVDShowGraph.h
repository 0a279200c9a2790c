// The filter graph: its filters by name, pin connections, the state of all filters and the
// event queue with its handle.
#pragma once

#include "dshow.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class QVDShowFilterBase;

// A manual-reset event; HANDLE values of the layer point to one.
class QVDShowEvent {
 public:
  void Set();
  void ResetEvent();
  bool Wait(DWORD timeoutMS);

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_set = false;
};

class QVDShowGraph : public IGraphBuilder, public IMediaControl, public IMediaEventEx {
 public:
  QVDShowGraph();
  ~QVDShowGraph() override;

  HRESULT AddFilter(const QVComPtr<IBaseFilter>& filter, const char16_t* name) override;
  HRESULT RemoveFilter(const QVComPtr<IBaseFilter>& filter) override;
  HRESULT EnumFilters(std::vector<QVComPtr<IBaseFilter>>* filters) override;
  HRESULT FindFilterByName(const char16_t* name, QVComPtr<IBaseFilter>* filter) override;
  HRESULT ConnectDirect(const QVComPtr<IPin>& out, const QVComPtr<IPin>& in,
                        const AM_MEDIA_TYPE* type) override;
  HRESULT Disconnect(const QVComPtr<IPin>& pin) override;
  HRESULT Connect(const QVComPtr<IPin>& out, const QVComPtr<IPin>& in) override;

  HRESULT Run() override;
  HRESULT Pause() override;
  HRESULT Stop() override;
  HRESULT GetState(long timeoutMS, OAFilterState* state) override;

  HRESULT GetEventHandle(HANDLE* handle) override;
  HRESULT GetEvent(long* code, LONG_PTR* param1, LONG_PTR* param2, long timeoutMS) override;
  HRESULT FreeEventParams(long code, LONG_PTR param1, LONG_PTR param2) override;
  HRESULT WaitForCompletion(long timeoutMS, long* code) override;

  // From the filters, on any thread.
  void SinkCompleted();
  // The foundation's tick clock when the graph last started running: the origin of the
  // stream times its sources stamp, shared by every filter of the graph.
  uint64_t RunOriginNS100() const { return m_runOriginNS100.load(); }
  void PostEvent(long code, LONG_PTR param1);

 private:
  HRESULT ChangeAll(FILTER_STATE state);
  std::vector<QVComPtr<QVDShowFilterBase>> FiltersUpstreamFirst() const;

  mutable std::mutex m_mutex;
  std::vector<QVComPtr<QVDShowFilterBase>> m_filters;
  FILTER_STATE m_state = State_Stopped;
  std::atomic<uint64_t> m_runOriginNS100{0};
  int m_sinksCompleted = 0;
  bool m_completed = false;
  long m_completionCode = 0;
  std::condition_variable m_completion;
  std::deque<std::pair<long, LONG_PTR>> m_events;
  QVDShowEvent m_event;
};
