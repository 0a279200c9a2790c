// What every filter of the layer shares: named pins with their connections and media
// types, the filter state, and synchronous delivery of samples from an output pin to the
// connected input pin on the streaming thread of the source.
#pragma once

#include "dshow.h"
#include "QVDShowDevices.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QVDShowGraph;
class QVDShowFilterBase;

struct QVDShowSample {
  const BYTE* data = nullptr;
  size_t size = 0;
  REFERENCE_TIME startNS100 = 0;
  REFERENCE_TIME stopNS100 = 0;
  bool syncPoint = true;
  // A file position for the file writer (a header patched at the end); -1 appends.
  int64_t filePosition = -1;
};

class QVDShowPin : public IPin {
 public:
  QVDShowPin(QVDShowFilterBase* owner, std::u16string name, PIN_DIRECTION direction);

  HRESULT QueryPinInfo(PIN_INFO* info) override;
  HRESULT QueryDirection(PIN_DIRECTION* direction) override;
  HRESULT ConnectedTo(QVComPtr<IPin>* pin) override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;

  const std::u16string& Name() const { return m_name; }
  PIN_DIRECTION Direction() const { return m_direction; }
  QVDShowFilterBase* Owner() const { return m_owner; }
  bool IsConnected() const { return !m_peer.expired(); }
  QVDShowPin* Peer() const;
  const QVDShowMediaTypeValue& MediaType() const { return m_mediaType; }

  // Output pins: the types offered for a connection without a type, in order.
  std::vector<QVDShowMediaTypeValue> offeredTypes;
  // Input pins: whether a type can be taken.
  std::function<bool(const AM_MEDIA_TYPE&)> accepts;

  void SetConnection(const std::weak_ptr<QVDShowPin>& peer, const AM_MEDIA_TYPE& type);
  void ClearConnection();

  // Output pins: hands a sample or the end of the stream to the connected input pin.
  void Deliver(const QVDShowSample& sample);
  void DeliverEndOfStream();

 private:
  QVDShowFilterBase* m_owner;
  std::u16string m_name;
  PIN_DIRECTION m_direction;
  std::weak_ptr<QVDShowPin> m_peer;
  QVDShowMediaTypeValue m_mediaType;
};

class QVDShowFilterBase : public IBaseFilter,
                          public std::enable_shared_from_this<QVDShowFilterBase> {
 public:
  explicit QVDShowFilterBase(std::u16string defaultName);
  ~QVDShowFilterBase() override;

  HRESULT EnumPins(std::vector<QVComPtr<IPin>>* pins) override;
  HRESULT QueryFilterInfo(FILTER_INFO* info) override;
  HRESULT GetState(DWORD timeoutMS, FILTER_STATE* state) override;

  // A pin shared with the filter's lifetime.
  QVComPtr<QVDShowPin> PinPtr(QVDShowPin* pin);
  QVDShowPin* FindPin(const std::u16string& name) const;
  const std::vector<std::unique_ptr<QVDShowPin>>& Pins() const { return m_pins; }

  // Called by the graph.
  void JoinGraph(QVDShowGraph* graph, const std::u16string& name);
  HRESULT ChangeState(FILTER_STATE state);
  FILTER_STATE State() const { return m_state.load(); }
  // The foundation's tick clock when the filter's graph last started running (only the
  // graph runs its filters): the origin of the stream times of the samples it makes or
  // passes on.
  uint64_t StreamOriginNS100() const;
  // Whether the filter ends streams (a renderer or writer): the graph waits for each of
  // them before it reports completion.
  bool IsSink() const;

  // Connection checks and set-up, for the filter to refine.
  virtual bool AcceptsConnection(QVDShowPin* pin, const AM_MEDIA_TYPE& type);
  virtual void OnConnected(QVDShowPin* /*pin*/) {}

  // Streaming, on the source's thread.
  virtual void Receive(QVDShowPin* /*pin*/, const QVDShowSample& /*sample*/) {}
  virtual void EndOfStream(QVDShowPin* pin);

 protected:
  QVDShowPin* AddPin(const std::u16string& name, PIN_DIRECTION direction);
  QVDShowPin* AddPin(std::unique_ptr<QVDShowPin> pin);
  void RemovePins();
  // Transitions the filter makes; a failure keeps the old state.
  virtual HRESULT OnPause(FILTER_STATE /*from*/) { return S_OK; }
  virtual HRESULT OnRun() { return S_OK; }
  virtual HRESULT OnStop() { return S_OK; }
  // A sink reports that its stream has ended, or a failure that aborts the graph.
  void NotifyComplete();
  void NotifyError(HRESULT result);
  QVDShowGraph* Graph() const { return m_graph; }

 private:
  std::vector<std::unique_ptr<QVDShowPin>> m_pins;
  std::u16string m_name;
  QVDShowGraph* m_graph = nullptr;
  std::atomic<FILTER_STATE> m_state{State_Stopped};
  std::atomic<bool> m_completed{false};
};

// The capture filter of a device.
QVComPtr<QVDShowFilterBase> QVDShowCreateCaptureFilter(const QVDShowDeviceDescription& device);
// Text of a UTF-16 name for log lines.
std::string QVDShowNarrow(const std::u16string& text);
