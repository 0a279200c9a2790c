#include "QVTNMiniDOMObjectClass.h"

#include "renderer/IQVTNMiniDomHostObjectCommunicator.h"

#include "QVAssert.h"
#include "QVLiveCapture.h"

#include <cstdlib>
#include <string>

namespace {

using MiniDOM::Atom;
using MiniDOM::Object;

IQVTNMiniDomHostObjectCommunicator& Communicator(MiniDOM::ObjectClass* self) {
  return *static_cast<QVTNMiniDOMObjectClass*>(self)->GetCommunicator();
}

QVSWFPlayer* Player(MiniDOM::ObjectClass* self) {
  return static_cast<QVTNMiniDOMObjectClass*>(self)->GetPlayer();
}

// Exactly `count` arguments, none of them null.
bool Arguments(int argc, const Atom* argv, int count) {
  if (argc != count || (count > 0 && argv == nullptr)) return false;
  for (int i = 0; i < count; ++i) {
    if (PYXAtomIsNull(argv[i])) return false;
  }
  return true;
}

Atom ByteArray(MiniDOM::ObjectClass* self, const void* bytes, int length) {
  Atom array;
  if (PYXByteArrayCreate(Player(self), bytes, length, &array) != 0) {
    QV_ASSERT_FAILED(" PYXByteArrayCreate failed ! ");
    return Object::undefined();
  }
  return array;
}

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

Atom Text(const QVString& text) { return Object::string2atom(text.GetUTF8String().c_str()); }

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

// "liveUpdatePresentationPanZoom" and "liveUpdatePresenterPanZoom": x, y and zoom.
using LiveUpdate = void (IQVTNMiniDomHostObjectCommunicator::*)(const float&, const float&,
                                                               const float&);
template <LiveUpdate update>
Atom LiveUpdatePanZoom(MiniDOM::ObjectClass* self, int argc, const Atom* argv) {
  if (!Arguments(argc, argv, 3)) return Object::undefined();
  const float x = static_cast<float>(Object::atom2double(argv[0]));
  const float y = static_cast<float>(Object::atom2double(argv[1]));
  const float zoom = static_cast<float>(Object::atom2double(argv[2]));
  (Communicator(self).*update)(x, y, zoom);
  return Object::undefined();
}

Atom LiveUpdatePlayhead(MiniDOM::ObjectClass* self, int argc, const Atom* argv) {
  if (!Arguments(argc, argv, 1)) return Object::undefined();
  Communicator(self).LiveUpdatePlayhead(Object::atom2int(argv[0]));
  return Object::undefined();
}

Atom GetIsProjectPublished(MiniDOM::ObjectClass* self, int, const Atom*) {
  return Object::bool2atom(Communicator(self).GetIsProjectPublished());
}

Atom GetAudioThumbnail(MiniDOM::ObjectClass* self, int, const Atom*) {
  void* buffer = nullptr;
  int length = 0;
  Communicator(self).GetAudioThumbnail(&buffer, &length);
  if (buffer == nullptr) {
    QV_ASSERT_FAILED("imgBuffer is NULL");
    return Object::undefined();
  }
  const Atom array = ByteArray(self, buffer, length);
  std::free(buffer);
  return array;
}

Atom SetTestImageByteArray(MiniDOM::ObjectClass*, int, const Atom*) { return Object::undefined(); }

Atom SetGraphicsWindowBounds(MiniDOM::ObjectClass* self, int argc, const Atom* argv) {
  if (!Arguments(argc, argv, 4)) return Object::undefined();
  const int x = Object::atom2int(argv[0]);
  const int y = Object::atom2int(argv[1]);
  const int width = Object::atom2int(argv[2]);
  const int height = Object::atom2int(argv[3]);
  Communicator(self).SetGraphicsWindowBounds(x, y, width, height);
  return Object::undefined();
}

Atom SetGraphicsWindowVisible(MiniDOM::ObjectClass* self, int argc, const Atom* argv) {
  if (!Arguments(argc, argv, 5)) return Object::undefined();
  const bool visible = Object::atom2bool(argv[0]);
  const int x = Object::atom2int(argv[1]);
  const int y = Object::atom2int(argv[2]);
  const int width = Object::atom2int(argv[3]);
  const int height = Object::atom2int(argv[4]);
  Communicator(self).SetGraphicsWindowVisible(visible, x, y, width, height);
  return Object::undefined();
}

Atom BrowseForFolder(MiniDOM::ObjectClass* self, int argc, const Atom* argv) {
  if (!Arguments(argc, argv, 3)) return Object::undefined();
  const QVString chosen = Communicator(self).BrowseForFolder(
      QVString(Object::atom2string(argv[0])), QVString(Object::atom2string(argv[1])),
      QVString(Object::atom2string(argv[2])));
  return Text(chosen);
}

// The file picker: start folder, title and the kind of file (0 images, 1 MP4 videos, 2 text
// files); any other kind is refused with the empty answer, as a cancel.
Atom BrowseForFile(MiniDOM::ObjectClass* self, int argc, const Atom* argv) {
  if (!Arguments(argc, argv, 3)) return Object::undefined();
  const int type = Object::atom2int(argv[2]);
  if (type < 0 || type > 2) return Text(QVString());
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
  return Object::double2atom(static_cast<double>(Communicator(self).GetRecordedMS()));
}

Atom GetMicrophoneLevel(MiniDOM::ObjectClass*, int, const Atom*) {
  return Object::double2atom(static_cast<double>(QVLiveMicrophoneLevel()));
}

Atom PauseCapture(MiniDOM::ObjectClass* self, int, const Atom*) {
  return Object::bool2atom(Communicator(self).PauseCaptureFromPage());
}

Atom EndCapture(MiniDOM::ObjectClass* self, int, const Atom*) {
  return Object::bool2atom(Communicator(self).EndCaptureFromPage());
}

const MiniDOM::FnDecl kFunctions[] = {
    {"getVal", &GetVal},
    {"getSlideImageBufferForPresentation", &GetSlideImageBufferForPresentation},
    {"getSlideImageBufferForPresenter", &GetSlideImageBufferForPresenter},
    {"getPresentationPanZoom", &GetPresentationPanZoom},
    {"getPresenterPanZoom", &GetPresenterPanZoom},
    {"liveUpdatePresentationPanZoom",
     &LiveUpdatePanZoom<&IQVTNMiniDomHostObjectCommunicator::LiveUpdatePresentationPanZoom>},
    {"liveUpdatePresenterPanZoom",
     &LiveUpdatePanZoom<&IQVTNMiniDomHostObjectCommunicator::LiveUpdatePresenterPanZoom>},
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

QVTNMiniDOMObjectClass::QVTNMiniDOMObjectClass(MiniDOM::Extension* extension, QVSWFPlayer* player,
                                               IQVTNMiniDomHostObjectCommunicator* communicator)
    : MiniDOM::ObjectClass(extension, kFunctions), m_player(player), m_communicator(communicator) {}

QVTNMiniDOMObjectClass::~QVTNMiniDOMObjectClass() = default;
