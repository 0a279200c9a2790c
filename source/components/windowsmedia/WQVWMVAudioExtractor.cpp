/*
 * Copies the audio of a WMV file into a WAV file by running a DirectShow graph. The constructor
 * builds and connects the whole graph but does not run it. After Start, a caller either blocks in
 * WaitForCompletion, which also stops the graph, or polls IsComplete and then calls Stop. The stop
 * is part of the work, since the WAV header is finished there.
 */
#include "WQVWMVAudioExtractor.h"

#include "QVDShowUtils.h"
#include "detail/QVDShowLog.h"

#include "QVLogger.h"
#include "QVTNException.h"

#include <new>

namespace {

// The filter has joined the graph by the time it is returned, which ConnectDirect needs of both
// filters it links.
QVComPtr<IBaseFilter> AddNewFilter(const QVComPtr<IGraphBuilder>& graph, const GUID& clsid,
                                   const char16_t* name) {
  QVComPtr<IBaseFilter> filter;
  QVDSHOW_THROW_IF_FAILED(CoCreateInstance(clsid, &filter));
  if (!filter) {
    QVDSHOW_THROW_INTERNAL();
  }
  QVDSHOW_THROW_IF_FAILED(graph->AddFilter(filter, name));
  return filter;
}

// ConnectDirect puts no converting filter in between, so the two pins must agree on a format
// themselves; the null media type leaves the choice to them.
void ConnectByName(const QVComPtr<IGraphBuilder>& graph, const QVComPtr<IBaseFilter>& from,
                   const char16_t* outName, const QVComPtr<IBaseFilter>& to, const char16_t* inName) {
  QVComPtr<IPin> out = QVDShowUtils::GetFirstPinByName(from, outName);
  QVComPtr<IPin> in = QVDShowUtils::GetFirstPinByName(to, inName);
  if (!out || !in) {
    QVDSHOW_THROW_INTERNAL();
  }
  QVDSHOW_THROW_IF_FAILED(graph->ConnectDirect(out, in, nullptr));
}

}  // namespace

// Null covers only a failed allocation; an exception from the constructor still reaches the
// caller.
IQVWMVAudioExtractor* GetWMVAudioExtractor(const QVString& sourceFile, const QVString& wavFile) {
  return new (std::nothrow) WQVWMVAudioExtractor(sourceFile, wavFile);
}

WQVWMVAudioExtractor::WQVWMVAudioExtractor(const QVString& sourceFile, const QVString& wavFile) {
  QVDSHOW_THROW_IF_FAILED(CoCreateInstance(CLSID_FilterGraph, &m_graph));
  if (!m_graph) {
    QVDSHOW_THROW_INTERNAL();
  }
  m_mediaControl = QueryInterface<IMediaControl>(m_graph);
  m_mediaEvent = QueryInterface<IMediaEventEx>(m_graph);
  if (!m_mediaControl || !m_mediaEvent) {
    QVDSHOW_THROW_INTERNAL();
  }
  QVComPtr<IBaseFilter> reader = AddNewFilter(m_graph, CLSID_WMAsfReader, u"ASF File Reader");
  auto source = QueryInterface<IFileSourceFilter>(reader);
  if (!source) {
    QVDSHOW_THROW_INTERNAL();
  }
  // The reader offers its output pins only once a file is loaded, so this must come before the
  // connections below.
  QVDSHOW_THROW_IF_FAILED(source->Load(sourceFile.GetBuffer(), nullptr));
  QVComPtr<IBaseFilter> renderer = AddNewFilter(m_graph, CLSID_NullRenderer, u"Null renderer");
  QVComPtr<IBaseFilter> wavDest = AddNewFilter(m_graph, CLSID_WavDest, u"WavDest filter");
  QVComPtr<IBaseFilter> fileWriter = AddNewFilter(m_graph, CLSID_FileWriter, u"file writer");
  auto sink = QueryInterface<IFileSinkFilter>(fileWriter);
  if (!sink) {
    QVDSHOW_THROW_INTERNAL();
  }
  QVDSHOW_THROW_IF_FAILED(sink->SetFileName(wavFile.GetBuffer(), nullptr));
  // The source needs both a video and an audio pin under these names; if either is missing,
  // construction throws.
  ConnectByName(m_graph, reader, u"Raw Video 0", renderer, u"In");
  ConnectByName(m_graph, reader, u"Raw Audio 1", wavDest, u"In");
  ConnectByName(m_graph, wavDest, u"Out", fileWriter, u"in");
}

WQVWMVAudioExtractor::~WQVWMVAudioExtractor() {
  // Only the last owner of the graph stops it; WavDest finishes the header at the stop.
  if (m_owners.use_count() == 1 && m_mediaControl) {
    // Stop can throw, and an exception that left a destructor would end the process.
    try {
      Stop();
    } catch (const QVTNException& e) {
      QV_LOG("WQVWMVAudioExtractor::~WQVWMVAudioExtractor, Stop failed: %s",
             e.GetReason().GetUTF8String().c_str());
    }
  }
}

void WQVWMVAudioExtractor::Start() {
  if (GetState() != State_Running) {
    SetState(State_Running, true);
  }
}

void WQVWMVAudioExtractor::Stop() { SetState(State_Stopped, true); }

bool WQVWMVAudioExtractor::IsComplete() {
  if (!m_mediaControl || !m_mediaEvent) {
    QVDSHOW_THROW_INTERNAL();
  }
  long code = 0;
  // A timeout of 0 makes this a poll: while the graph still runs the call gives E_ABORT at once,
  // which counts as not complete.
  return m_mediaEvent->WaitForCompletion(0, &code) == S_OK;
}

void WQVWMVAudioExtractor::WaitForCompletion() {
  if (!m_mediaControl || !m_mediaEvent) {
    QVDSHOW_THROW_INTERNAL();
  }
  long code = 0;
  HRESULT hr = m_mediaEvent->WaitForCompletion(100, &code);
  // E_ABORT means that the slice ran out, so a run of 250 ms takes three waits. Any other result,
  // a failure included, ends the loop, and the graph is then stopped.
  while (hr == E_ABORT) {
    hr = m_mediaEvent->WaitForCompletion(100, &code);
  }
  Stop();
}
