/*
 * Serves the interface's host calls: it converts renderer frames for the page to fetch, keeps the
 * pan-and-zoom keys, and passes window, file and recording requests to the window owner. A frame's
 * size is set first and its buffer handed over next; that converts it to BGRA at once and then
 * tells the notifier, after which the page reads the bytes through the getters. The stored keys
 * and the live keys are separate, and one mutex guards both. The frame tracks and the audio
 * thumbnail are not under that mutex. Without a window owner or context, requests fall back to
 * neutral answers.
 */
#include "QVTNDOMHostObjectCommunicator.h"

#include "IQVTNDomSwfNotifier.h"
#include "IQVTNGraphicsWindowOwner.h"
#include "QVTNMiniDOMObjectClass.h"

#include "tenareccore/IQVTNContext.h"
#include "tenareccore/compositing/QVTNRenderDefaults.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "IQVStream.h"
#include "QVIntRect.h"
#include "QVStreamUtil.h"
#include "QVLogger.h"
#include "QVTNException.h"

#include <algorithm>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <locale>
#include <sstream>

namespace {

// Joins time, x, y, zoom and speed in that order: time 1500, x 0.25, y -0.5, zoom 2 and speed
// value 1 give "1500;;0.25;;-0.5;;2;;1".
QVString PanZoomText(const QVTNPanZoomEntry& key) {
  std::ostringstream text;
  // The classic locale keeps the decimal point and leaves out digit grouping; a user's locale
  // could write "0,25" or "1,500", which the reader of the text would not expect.
  text.imbue(std::locale::classic());
  text << key.time << ";;" << static_cast<float>(key.x) << ";;" << static_cast<float>(key.y)
       << ";;" << static_cast<float>(key.zoom) << ";;" << static_cast<int>(key.speed);
  return QVString(text.str());
}

// The far edge of a window span; the UI's numbers may be anything, so the sum saturates
// instead of overflowing.
int FarEdge(int origin, int extent) {
  // Widened before the addition, because the int sum itself would overflow: 2147483600 + 100 is
  // 2147483700 here and is then clamped to 2147483647.
  const int64_t edge = static_cast<int64_t>(origin) + extent;
  return static_cast<int>(std::clamp<int64_t>(edge, std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max()));
}

// Turns an origin and size into edges: 10, 20, 300, 200 becomes left 10, top 20, right 310, bottom
// 220. A negative size is not refused and puts the far edge before the origin.
QVIntRect Bounds(int x, int y, int width, int height) {
  return QVIntRect(x, y, FarEdge(x, width), FarEdge(y, height));
}

}  // namespace

// The three pointers are borrowed. They may be null, as later uses test them, and the four keys
// start as the null entry, so the getters have a defined answer before the first key is set.
QVTNDOMHostObjectCommunicator::QVTNDOMHostObjectCommunicator(IQVTNDomSwfNotifier* notifier,
                                                             IQVTNGraphicsWindowOwner* windowOwner,
                                                             IQVTNContext* context)
    : m_notifier(notifier),
      m_windowOwner(windowOwner),
      m_context(context),
      m_presentationPanZoom(kNullPanZoomEntry),
      m_presenterPanZoom(kNullPanZoomEntry),
      m_livePresentationPanZoom(kNullPanZoomEntry),
      m_livePresenterPanZoom(kNullPanZoomEntry) {}

QVTNDOMHostObjectCommunicator::~QVTNDOMHostObjectCommunicator() = default;

// Makes the host object once in this object's life; later calls return null. The extension stays
// owned here, while the returned object is not kept.
MiniDOM::ObjectClass* QVTNDOMHostObjectCommunicator::CreateHostObject(QVSWFPlayer* player) {
  if (m_hostObjectMade) return nullptr;
  m_extension = std::make_unique<MiniDOM::Extension>(player, kExtensionIdentifier, false);
  // Set only after the extension exists, so a throw while making it leaves the next call free to
  // try again.
  m_hostObjectMade = true;
  return new QVTNMiniDOMObjectClass(m_extension.get(), player, this);
}

// The constructor accepts a null context but this does not: it raises before the assignment, so
// the earlier context stays in use.
void QVTNDOMHostObjectCommunicator::SetContext(IQVTNContext* context) {
  if (context == nullptr) QVTN_THROW("kQVErrorInternal");
  m_context = context;
}

// Index 0 is the presentation and 1 the presenter. Any other index gives null, which callers with
// an unchecked index must test.
QVTNDOMHostObjectCommunicator::Track* QVTNDOMHostObjectCommunicator::TrackAt(int index) {
  if (index == 0) return &m_presentation;
  if (index == 1) return &m_presenter;
  return nullptr;
}

// Tests the capacity, not the size: null means that no buffer has been allocated yet. An empty
// frame after a larger one still gives a non-null pointer, with a size of 0.
const unsigned char* QVTNDOMHostObjectCommunicator::ConvertedBytes(const Track& track) {
  return track.converted.pixels.capacity() == 0 ? nullptr : track.converted.pixels.data();
}

// Negative sizes become 0, since the conversion casts them to size_t, where -1 would turn into a
// huge count. Call this before handing over the buffer, which is converted at once with the size
// stored here.
void QVTNDOMHostObjectCommunicator::SetSize(Track& track, int width, int height) {
  track.width = std::max(width, 0);
  track.height = std::max(height, 0);
}

// A null buffer is ignored and the last frame stays. The pointer is stored, not copied, so the
// pixels must stay valid while conversions may read them. The index must be 0 or 1, as the track
// is not tested here.
void QVTNDOMHostObjectCommunicator::HandOver(int index, const unsigned char* buffer) {
  if (buffer == nullptr) return;
  TrackAt(index)->source = buffer;
  ConvertAndNotify(index);
}

// The lock covers the three writes, so a reader cannot get a new x with an old zoom. The key's
// time and speed stay as they were. `key` must be a member guarded by m_keysMutex.
void QVTNDOMHostObjectCommunicator::UpdateLiveKey(QVTNPanZoomEntry& key, float x, float y,
                                                  float zoom) {
  std::lock_guard<std::mutex> lock(m_keysMutex);
  key.x = x;
  key.y = y;
  key.zoom = zoom;
}

// The conversion has to come before the notice, because the page answers the notice by reading the
// converted bytes.
void QVTNDOMHostObjectCommunicator::ConvertAndNotify(int index) {
  Track* track = TrackAt(index);
  if (track == nullptr) return;
  const std::clock_t start = std::clock();
  ConvertImageBuffer(index);
  // Measured in std::clock ticks, not in a fixed unit such as milliseconds.
  const long long elapsed = static_cast<long long>(std::clock() - start);
  QV_LOG("%s%lld", index == 0 ? "ConverstionTime For Presentation =  "
                              : "ConverstionTime For Presenter =  ",
         elapsed);
  if (m_notifier == nullptr) return;
  const Image& image = track->converted;
  if (index == 0) {
    m_notifier->AskSwfToGetPresentationBuffer(image.width, image.height);
  } else {
    m_notifier->AskSwfToGetPresenterBuffer(image.width, image.height);
  }
}

// Reads 3 bytes a pixel, with no padding between rows, and writes 4. A 640 by 480 frame has 307200
// pixels: 921600 bytes are read from the source and 1228800 written. Without a source the last
// converted frame stays.
void QVTNDOMHostObjectCommunicator::ConvertImageBuffer(int index) {
  Track* track = TrackAt(index);
  if (track == nullptr || track->source == nullptr) return;
  const size_t pixels = static_cast<size_t>(track->width) * static_cast<size_t>(track->height);
  std::vector<uint8_t>& buffer = track->converted.pixels;
  // The buffer grows to exactly the largest frame seen and is reused for smaller ones.
  if (buffer.capacity() < pixels * 4) {
    // A new vector is reserved and swapped in, so the old pixels are not copied just to be
    // overwritten. The old storage is freed at the end of this block, which invalidates pointers
    // that the image getters gave out before.
    std::vector<uint8_t> larger;
    larger.reserve(pixels * 4);
    buffer.swap(larger);
  }
  // Shrinking keeps the capacity, so a smaller frame does not move the buffer.
  buffer.resize(pixels * 4);
  track->converted.width = track->width;
  track->converted.height = track->height;
  // Both pictures reach the renderer from decoders that give the top row first (the
  // camera's too: it is played from its recording), so both keep their rows in order; the
  // still the person draws the pan-and-zoom rectangle on is then the picture the preview
  // shows and the rectangle's window the part zoomed.
  QVTNUtils::CopyBGRtoBGRA(track->source, buffer.data(), static_cast<int>(pixels * 3));
}

const unsigned char* QVTNDOMHostObjectCommunicator::GetPresentationImageBuffer() {
  return ConvertedBytes(m_presentation);
}

// Zero until the first conversion; afterwards width * height * 4 of the last converted frame, not
// of a size set since.
int QVTNDOMHostObjectCommunicator::GetPresentationImageBufferSize() {
  return static_cast<int>(m_presentation.converted.pixels.size());
}

// Describes the stored key, not the live one. The text is built from a copy, after the lock has
// been released.
QVString QVTNDOMHostObjectCommunicator::GetPresentationPanZoom() {
  return PanZoomText(GetCurrentPresentationPanZoom());
}

// Changes just the live key; the text from GetPresentationPanZoom stays the same until
// SetPresentationPanZoom is called.
void QVTNDOMHostObjectCommunicator::LiveUpdatePresentationPanZoom(const float& x, const float& y,
                                                                  const float& zoom) {
  UpdateLiveKey(m_livePresentationPanZoom, x, y, zoom);
}

void QVTNDOMHostObjectCommunicator::SetPresentationImageBuffer(const unsigned char* buffer) {
  HandOver(0, buffer);
}

void QVTNDOMHostObjectCommunicator::SetPresentationImageSize(const int& width, const int& height) {
  SetSize(m_presentation, width, height);
}

const unsigned char* QVTNDOMHostObjectCommunicator::GetPresenterImageBuffer() {
  return ConvertedBytes(m_presenter);
}

int QVTNDOMHostObjectCommunicator::GetPresenterImageBufferSize() {
  return static_cast<int>(m_presenter.converted.pixels.size());
}

QVString QVTNDOMHostObjectCommunicator::GetPresenterPanZoom() {
  return PanZoomText(GetCurrentPresenterPanZoom());
}

void QVTNDOMHostObjectCommunicator::LiveUpdatePresenterPanZoom(const float& x, const float& y,
                                                               const float& zoom) {
  UpdateLiveKey(m_livePresenterPanZoom, x, y, zoom);
}

void QVTNDOMHostObjectCommunicator::SetPresenterImageBuffer(const unsigned char* buffer) {
  HandOver(1, buffer);
}

void QVTNDOMHostObjectCommunicator::SetPresenterImageSize(const int& width, const int& height) {
  SetSize(m_presenter, width, height);
}

void QVTNDOMHostObjectCommunicator::LiveUpdatePlayhead(int timeMS) { m_livePlayheadMS = timeMS; }

void QVTNDOMHostObjectCommunicator::SetGraphicsWindowBounds(const int& x, const int& y,
                                                            const int& width, const int& height) {
  if (m_windowOwner == nullptr) return;
  m_windowOwner->SetGraphicsWindowBounds(Bounds(x, y, width, height));
}

void QVTNDOMHostObjectCommunicator::SetGraphicsWindowVisible(const bool& visible, const int& x,
                                                             const int& y, const int& width,
                                                             const int& height) {
  if (m_windowOwner == nullptr) return;
  m_windowOwner->SetGraphicsWindowVisible(visible, Bounds(x, y, width, height));
}

// A missing context counts as not published.
bool QVTNDOMHostObjectCommunicator::GetIsProjectPublished() {
  return m_context != nullptr && m_context->IsProjectPublished();
}

// Ownership passes to the caller, who must free the buffer. The thumbnail can be taken once: a
// second call without a new SetAudioThumbnail gives null and 0. Both out pointers must be valid.
void QVTNDOMHostObjectCommunicator::GetAudioThumbnail(void** buffer, int* length) {
  *buffer = m_audioThumbnail.release();
  *length = m_audioThumbnailLength;
  m_audioThumbnailLength = 0;
}

// Without a window owner the answer is empty, which the caller cannot tell from a cancelled
// dialog.
QVString QVTNDOMHostObjectCommunicator::BrowseForFolder(const QVString& startFolder,
                                                        const QVString& title,
                                                        const QVString& dialogIdentity) {
  if (m_windowOwner == nullptr) return QVString();
  return m_windowOwner->BrowseForFolder(startFolder, title, dialogIdentity);
}

QVString QVTNDOMHostObjectCommunicator::BrowseForFile(const QVString& startFolder,
                                                      const QVString& title, int resourceType) {
  if (m_windowOwner == nullptr) return QVString();
  return m_windowOwner->BrowseForFile(startFolder, title, resourceType);
}

// Returns empty text for a missing context, for no project folder and for a file that could not be
// read, so an empty answer does not prove that the captions are empty. Only a failed read is
// logged.
QVString QVTNDOMHostObjectCommunicator::ReadClosedCaptionFile() {
  if (m_context == nullptr) return QVString();
  QVPath path = m_context->GetProjectFolder().GetPath();
  if (path.IsEmpty()) return QVString();
  path.Append("ClosedCaption.txt");
  // Read on the interface thread and sent as one text: a pipe in its place would block the
  // thread for good, a huge file for seconds. Such a file is not read; the project's open
  // says why in words.
  try {
    // A QVTNException from the read ends in the log below instead of reaching the page.
    return QVTNUtils::ReadWholeFile(path, QVTNUtils::kLargestCaptionFileBytes,
                                    "kQVTNCaptionFileNotRegular", "kQVTNCaptionFileTooLarge");
  } catch (const QVTNException& e) {
    QV_LOG("ReadClosedCaptionFile: '%s' not read: %s", path.GetUTF8Path().c_str(),
           e.GetReason().GetUTF8String().c_str());
    return QVString();
  }
}

int64_t QVTNDOMHostObjectCommunicator::GetRecordedMS() {
  return m_windowOwner != nullptr ? m_windowOwner->GetRecordedMS() : -1;
}

// False without a window owner, the same answer as when the owner declines.
bool QVTNDOMHostObjectCommunicator::PauseCaptureFromPage() {
  return m_windowOwner != nullptr && m_windowOwner->PauseCaptureFromPage();
}

bool QVTNDOMHostObjectCommunicator::EndCaptureFromPage() {
  return m_windowOwner != nullptr && m_windowOwner->EndCaptureFromPage();
}

// Replaces the whole key, time and speed included, where the live update changes just the position
// and zoom.
void QVTNDOMHostObjectCommunicator::SetPresentationPanZoom(const QVTNPanZoomEntry& entry) {
  std::lock_guard<std::mutex> lock(m_keysMutex);
  m_presentationPanZoom = entry;
}

void QVTNDOMHostObjectCommunicator::SetPresenterPanZoom(const QVTNPanZoomEntry& entry) {
  std::lock_guard<std::mutex> lock(m_keysMutex);
  m_presenterPanZoom = entry;
}

// Takes ownership of the buffer and releases a thumbnail that was not collected. A null buffer
// forces the length to 0, so GetAudioThumbnail cannot report bytes that do not exist.
void QVTNDOMHostObjectCommunicator::SetAudioThumbnail(void* buffer, int length) {
  m_audioThumbnail.reset(buffer);
  m_audioThumbnailLength = buffer == nullptr ? 0 : length;
}

// Returns a copy made under the lock, so the caller holds a consistent key even if another thread
// sets a new one straight after.
QVTNPanZoomEntry QVTNDOMHostObjectCommunicator::GetCurrentPresentationPanZoom() const {
  std::lock_guard<std::mutex> lock(m_keysMutex);
  return m_presentationPanZoom;
}

QVTNPanZoomEntry QVTNDOMHostObjectCommunicator::GetCurrentPresenterPanZoom() const {
  std::lock_guard<std::mutex> lock(m_keysMutex);
  return m_presenterPanZoom;
}

// The live key carries the x, y and zoom of the last live update; its time and speed are still
// those of the null entry, since the updates do not write them.
QVTNPanZoomEntry QVTNDOMHostObjectCommunicator::GetLivePresentationPanZoom() const {
  std::lock_guard<std::mutex> lock(m_keysMutex);
  return m_livePresentationPanZoom;
}

QVTNPanZoomEntry QVTNDOMHostObjectCommunicator::GetLivePresenterPanZoom() const {
  std::lock_guard<std::mutex> lock(m_keysMutex);
  return m_livePresenterPanZoom;
}
