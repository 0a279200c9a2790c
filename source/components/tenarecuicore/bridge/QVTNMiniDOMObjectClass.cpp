/*
 * Answers the host calls that the UI's movie makes by name. A table pairs each name with a free
 * function; that function gets the object class the call came through, reaches the communicator or
 * the player by way of it, and turns the result into an atom. Functions that use arguments check
 * them first and answer undefined, with nothing done, when the count is wrong or one is null; the
 * others ignore whatever is passed. Argument places are also looked up in an inventory of outside
 * values, which supplies the bounds for the pan-zoom values and the file kind.
 */
#include "QVTNMiniDOMObjectClass.h"

#include "renderer/IQVTNMiniDomHostObjectCommunicator.h"

#include "tenareccore/model/values/QVTNOutsideValues.h"

#include "QVAssert.h"
#include "QVLiveCapture.h"
#include "QVLogger.h"

#include <cstdlib>
#include <string>

namespace {

using MiniDOM::Atom;
using MiniDOM::Object;

// The cast is unchecked and the pointer is dereferenced as it is: `self` must be a
// QVTNMiniDOMObjectClass, made with a communicator that is not null and still exists.
IQVTNMiniDomHostObjectCommunicator& Communicator(MiniDOM::ObjectClass* self) {
  return *static_cast<QVTNMiniDOMObjectClass*>(self)->GetCommunicator();
}

QVSWFPlayer* Player(MiniDOM::ObjectClass* self) {
  return static_cast<QVTNMiniDOMObjectClass*>(self)->GetPlayer();
}

// Exactly `count` arguments, none of them null.
bool Arguments(int argc, const Atom* argv, int count) {
  // A null `argv` is accepted only when no argument is expected.
  if (argc != count || (count > 0 && argv == nullptr)) return false;
  for (int i = 0; i < count; ++i) {
    // One null refuses the whole call, so the functions below convert their atoms without testing
    // them again.
    if (PYXAtomIsNull(argv[i])) return false;
  }
  return true;
}

// The row of the value at `place` of the host function `function` (reported to the
// inventory's hook for the tests).
const QVTNOutsideValue& RowOf(const char* function, int place) {
  // Places count from 0 and are looked up as text: the third argument of "browseForFile" is place
  // "2".
  return QVTNRowToRead(function, std::to_string(place));
}

Atom ByteArray(MiniDOM::ObjectClass* self, const void* bytes, int length) {
  Atom array;
  // Zero means success; after any other result `array` is not used and the page gets undefined.
  if (PYXByteArrayCreate(Player(self), bytes, length, &array) != 0) {
    QV_ASSERT_FAILED(" PYXByteArrayCreate failed ! ");
    return Object::undefined();
  }
  return array;
}

// A null buffer and an empty one are told apart only by the assertion's words: the page gets
// undefined for both, not an array of no bytes.
Atom ImageBytes(MiniDOM::ObjectClass* self, const unsigned char* buffer, int length) {
  if (buffer == nullptr) {
    QV_ASSERT_FAILED(" imgBuffer is NULL");
    return Object::undefined();
  }
  if (length == 0) {
    QV_ASSERT_FAILED(" bufferLength == 0 ");
    return Object::undefined();
  }
  return ByteArray(self, buffer, length);
}

// The text crosses as UTF-8; the temporary that holds its bytes lives until string2atom has
// returned.
Atom Text(const QVString& text) { return Object::string2atom(text.GetUTF8String().c_str()); }

// A constant answer that touches neither the communicator nor the player.
Atom GetVal(MiniDOM::ObjectClass*, int, const Atom*) { return Object::int2atom(1); }

Atom GetSlideImageBufferForPresentation(MiniDOM::ObjectClass* self, int, const Atom*) {
  IQVTNMiniDomHostObjectCommunicator& c = Communicator(self);
  return ImageBytes(self, c.GetPresentationImageBuffer(), c.GetPresentationImageBufferSize());
}

Atom GetSlideImageBufferForPresenter(MiniDOM::ObjectClass* self, int, const Atom*) {
  IQVTNMiniDomHostObjectCommunicator& c = Communicator(self);
  return ImageBytes(self, c.GetPresenterImageBuffer(), c.GetPresenterImageBufferSize());
}

Atom GetPresentationPanZoom(MiniDOM::ObjectClass* self, int, const Atom*) {
  return Text(Communicator(self).GetPresentationPanZoom());
}

Atom GetPresenterPanZoom(MiniDOM::ObjectClass* self, int, const Atom*) {
  return Text(Communicator(self).GetPresenterPanZoom());
}

// "liveUpdatePresentationPanZoom" and "liveUpdatePresenterPanZoom": x, y and zoom, each in
// its row. The drag's end commits the live key to the project, so a place off the picture
// or a zoom no key may have (not-a-number, 50) is not taken: the key keeps its last place,
// and the project never holds a key its file could not be opened with.
using LiveUpdate = void (IQVTNMiniDomHostObjectCommunicator::*)(const float&, const float&,
                                                               const float&);
// The order matters: the second template argument of LiveUpdatePanZoom is an index into this
// array, and the function table pairs entry 0 with the presentation's update and entry 1 with the
// presenter's.
constexpr const char* kLiveUpdates[] = {"liveUpdatePresentationPanZoom",
                                        "liveUpdatePresenterPanZoom"};
// One body serves both pictures: `update` is the communicator's method that receives the values,
// `picture` selects the name used for the row lookups and the log. The two must be changed
// together, or one picture's values would be checked against the other's rows.
template <LiveUpdate update, int picture>
Atom LiveUpdatePanZoom(MiniDOM::ObjectClass* self, int argc, const Atom* argv) {
  if (!Arguments(argc, argv, 3)) return Object::undefined();
  const char* function = kLiveUpdates[picture];
  double values[3] = {};
  bool taken = true;
  for (int i = 0; i < 3; ++i) {
    values[i] = Object::atom2double(argv[i]);
    // The range check stands to the left of && so that it runs for all three values. The other way
    // round, a refused x would end the lookups there, and places "1" and "2" would not be reported
    // to the hook. One value out of range refuses all three, so the live key does not mix new and
    // old parts.
    taken = QVTNOutsideRealInRange(RowOf(function, i), values[i], {}) && taken;
  }
  if (!taken) {
    QV_LOG("%s(%g, %g, %g): outside the pan point's or the zoom's bounds, not taken", function,
           values[0], values[1], values[2]);
    return Object::undefined();
  }
  (Communicator(self).*update)(static_cast<float>(values[0]), static_cast<float>(values[1]),
                               static_cast<float>(values[2]));
  return Object::undefined();
}

Atom LiveUpdatePlayhead(MiniDOM::ObjectClass* self, int argc, const Atom* argv) {
  if (!Arguments(argc, argv, 1)) return Object::undefined();
  // Called for its report to the hook; the row itself is not used, and the playhead is passed on
  // as converted.
  RowOf("liveUpdatePlayhead", 0);
  Communicator(self).LiveUpdatePlayhead(Object::atom2int(argv[0]));
  return Object::undefined();
}

Atom GetIsProjectPublished(MiniDOM::ObjectClass* self, int, const Atom*) {
  return Object::bool2atom(Communicator(self).GetIsProjectPublished());
}

// The communicator allocates the buffer and hands it over through the two out-parameters; from
// then on it belongs to this function.
Atom GetAudioThumbnail(MiniDOM::ObjectClass* self, int, const Atom*) {
  void* buffer = nullptr;
  int length = 0;
  Communicator(self).GetAudioThumbnail(&buffer, &length);
  if (buffer == nullptr) {
    QV_ASSERT_FAILED("imgBuffer is NULL");
    return Object::undefined();
  }
  const Atom array = ByteArray(self, buffer, length);
  // Reached whether or not the array could be made, so the buffer is released in both cases. It
  // must come from the malloc family, since std::free releases it.
  std::free(buffer);
  return array;
}

Atom SetTestImageByteArray(MiniDOM::ObjectClass*, int, const Atom*) { return Object::undefined(); }

Atom SetGraphicsWindowBounds(MiniDOM::ObjectClass* self, int argc, const Atom* argv) {
  if (!Arguments(argc, argv, 4)) return Object::undefined();
  int values[4] = {};
  for (int i = 0; i < 4; ++i) {
    RowOf("setGraphicsWindowBounds", i);
    values[i] = Object::atom2int(argv[i]);
  }
  Communicator(self).SetGraphicsWindowBounds(values[0], values[1], values[2], values[3]);
  return Object::undefined();
}

Atom SetGraphicsWindowVisible(MiniDOM::ObjectClass* self, int argc, const Atom* argv) {
  if (!Arguments(argc, argv, 5)) return Object::undefined();
  RowOf("setGraphicsWindowVisible", 0);
  const bool visible = Object::atom2bool(argv[0]);
  int values[4] = {};
  for (int i = 0; i < 4; ++i) {
    // Place 0 is the visibility flag, so the four numbers are shifted by one: arguments 1 to 4
    // fill values[0] to values[3].
    RowOf("setGraphicsWindowVisible", i + 1);
    values[i] = Object::atom2int(argv[i + 1]);
  }
  Communicator(self).SetGraphicsWindowVisible(visible, values[0], values[1], values[2],
                                              values[3]);
  return Object::undefined();
}

Atom BrowseForFolder(MiniDOM::ObjectClass* self, int argc, const Atom* argv) {
  if (!Arguments(argc, argv, 3)) return Object::undefined();
  // The three places are reported before the dialog is asked for, in the order of the arguments.
  for (int i = 0; i < 3; ++i) RowOf("browseForFolder", i);
  const QVString chosen = Communicator(self).BrowseForFolder(
      QVString(Object::atom2string(argv[0])), QVString(Object::atom2string(argv[1])),
      QVString(Object::atom2string(argv[2])));
  return Text(chosen);
}

// The file picker: start folder, title and the kind of file (0 images, 1 MP4 videos, 2 text
// files); any other kind is refused with the empty answer, as a cancel.
Atom BrowseForFile(MiniDOM::ObjectClass* self, int argc, const Atom* argv) {
  if (!Arguments(argc, argv, 3)) return Object::undefined();
  RowOf("browseForFile", 0);
  RowOf("browseForFile", 1);
  const QVTNOutsideValue& kind = RowOf("browseForFile", 2);
  const int type = Object::atom2int(argv[2]);
  // Both bounds are inclusive and come from the inventory's row: with 0 and 2, a kind of 2 opens
  // the picker, while -1 or 3 gives the empty text without opening it. A wrong argument count
  // differs: it gives undefined.
  if (type < kind.low || type > kind.high) return Text(QVString());
  const QVString chosen = Communicator(self).BrowseForFile(
      QVString(Object::atom2string(argv[0])), QVString(Object::atom2string(argv[1])), type);
  return Text(chosen);
}

// The open project's caption file, which the page reads when told its captions changed.
Atom ReadClosedCaptionFile(MiniDOM::ObjectClass* self, int, const Atom*) {
  return Text(Communicator(self).ReadClosedCaptionFile());
}

// The tray's stand-ins on the page: the recorded time, the microphone's level (0 to 1) and
// the tray's Pause and End, which answer false when the recording is too short to end.
Atom GetRecordedTime(MiniDOM::ObjectClass* self, int, const Atom*) {
  // The milliseconds travel as a double, which holds whole numbers exactly up to 2 to the power
  // 53.
  return Object::double2atom(static_cast<double>(Communicator(self).GetRecordedMS()));
}

Atom GetMicrophoneLevel(MiniDOM::ObjectClass*, int, const Atom*) {
  // Read from the live capture itself, not through the communicator, which is why `self` is not
  // needed.
  return Object::double2atom(static_cast<double>(QVLiveMicrophoneLevel()));
}

Atom PauseCapture(MiniDOM::ObjectClass* self, int, const Atom*) {
  return Object::bool2atom(Communicator(self).PauseCaptureFromPage());
}

Atom EndCapture(MiniDOM::ObjectClass* self, int, const Atom*) {
  return Object::bool2atom(Communicator(self).EndCaptureFromPage());
}

// The base class receives this table without a length, so the pair of nulls marks its end: a new
// function goes above it. The names are what the movie calls, so changing one breaks its callers.
const MiniDOM::FnDecl kFunctions[] = {
    {"getVal", &GetVal},
    {"getSlideImageBufferForPresentation", &GetSlideImageBufferForPresentation},
    {"getSlideImageBufferForPresenter", &GetSlideImageBufferForPresenter},
    {"getPresentationPanZoom", &GetPresentationPanZoom},
    {"getPresenterPanZoom", &GetPresenterPanZoom},
    {kLiveUpdates[0],
     &LiveUpdatePanZoom<&IQVTNMiniDomHostObjectCommunicator::LiveUpdatePresentationPanZoom, 0>},
    {kLiveUpdates[1],
     &LiveUpdatePanZoom<&IQVTNMiniDomHostObjectCommunicator::LiveUpdatePresenterPanZoom, 1>},
    {"liveUpdatePlayhead", &LiveUpdatePlayhead},
    {"getIsProjectPublished", &GetIsProjectPublished},
    {"getAudioThumbnail", &GetAudioThumbnail},
    {"setTestImageByteArray", &SetTestImageByteArray},
    {"setGraphicsWindowBounds", &SetGraphicsWindowBounds},
    {"setGraphicsWindowVisible", &SetGraphicsWindowVisible},
    {"browseForFolder", &BrowseForFolder},
    {"browseForFile", &BrowseForFile},
    {"readClosedCaptionFile", &ReadClosedCaptionFile},
    {"getRecordedTime", &GetRecordedTime},
    {"getMicrophoneLevel", &GetMicrophoneLevel},
    {"pauseCapture", &PauseCapture},
    {"endCapture", &EndCapture},
    {nullptr, nullptr},
};

}  // namespace

// Both pointers are borrowed: the destructor deletes neither, and each must stay valid for as long
// as host calls can arrive. The table has static storage, so it outlives every object made with
// it.
QVTNMiniDOMObjectClass::QVTNMiniDOMObjectClass(MiniDOM::Extension* extension, QVSWFPlayer* player,
                                               IQVTNMiniDomHostObjectCommunicator* communicator)
    : MiniDOM::ObjectClass(extension, kFunctions), m_player(player), m_communicator(communicator) {}

QVTNMiniDOMObjectClass::~QVTNMiniDOMObjectClass() = default;
