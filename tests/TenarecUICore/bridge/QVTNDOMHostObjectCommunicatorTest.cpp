// The UI's host objects, called by name from a scripted movie as the interface calls them:
// frames converted once and fetched as bytes, the keys as text, the live values, the
// graphics window and the folder picker, the thumbnail taken once, and the failures that
// answer undefined.
#include "bridge/QVTNDOMHostObjectCommunicator.h"

#include "bridge/IQVTNDomSwfNotifier.h"
#include "bridge/IQVTNGraphicsWindowOwner.h"

#include "tenareccore/base/QVTNCmdOptions.h"
#include "tenareccore/model/context/QVTNContext.h"
#include "tenareccore/model/utils/QVTNUtils.h"
#include "tenareccore/model/values/QVTNOutsideValues.h"
#include "tenareccore/base/QVTNCoreStrings.h"
#include "tenareccore/base/QVTNDummyBeaconryCallback.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "LogCapture.h"
#include "NamedCases.h"
#include "OutsideReads.h"
#include "PipeWatchdog.h"
#include "ScriptedMovie.h"
#include "TempFiles.h"
#include "TestHome.h"

#include "QVAnimationTesting.h"
#include "QVDShowDevices.h"
#include "QVStringDictionary.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using MiniDOM::Atom;
using MiniDOM::Object;
namespace fs = std::filesystem;

// Each request is kept as text with its arguments, so a test can check order, count and sizes in
// one comparison of the list.
class RecordingNotifier : public IQVTNDomSwfNotifier {
 public:
  void AskSwfToGetPresentationBuffer(int width, int height) override {
    calls.push_back("AskSwfToGetPresentationBuffer(" + std::to_string(width) + "," +
                    std::to_string(height) + ")");
  }
  void AskSwfToGetPresenterBuffer(int width, int height) override {
    calls.push_back("AskSwfToGetPresenterBuffer(" + std::to_string(width) + "," +
                    std::to_string(height) + ")");
  }
  std::vector<std::string> calls;
};

// Writes the four edges, not a width and height: a window asked for at 10,20 with size 640 by 360
// reads as 10,20,650,380.
std::string RectText(const QVIntRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

// Stands in for the window that owns the graphics area. Bounds, visibility and picker calls are
// recorded as text, while the three capture methods give fixed answers and leave no entry.
class RecordingWindowOwner : public IQVTNGraphicsWindowOwner {
 public:
  void SetGraphicsWindowBounds(const QVIntRect& bounds) override {
    calls.push_back("SetGraphicsWindowBounds(" + RectText(bounds) + ")");
  }
  void SetGraphicsWindowVisible(const bool& visible, const QVIntRect& bounds) override {
    calls.push_back("SetGraphicsWindowVisible(" + std::string(visible ? "1" : "0") + "," +
                    RectText(bounds) + ")");
  }
  QVString BrowseForFolder(const QVString& startFolder, const QVString& title,
                           const QVString& dialogIdentity) override {
    calls.push_back("BrowseForFolder(" + startFolder.GetUTF8String() + "|" +
                    title.GetUTF8String() + "|" + dialogIdentity.GetUTF8String() + ")");
    return chosen;
  }
  int64_t GetRecordedMS() override { return 0; }
  bool PauseCaptureFromPage() override { return false; }
  bool EndCaptureFromPage() override { return false; }
  QVString BrowseForFile(const QVString& startFolder, const QVString& title,
                         int resourceType) override {
    calls.push_back("BrowseForFile(" + startFolder.GetUTF8String() + "|" +
                    title.GetUTF8String() + "|" + std::to_string(resourceType) + ")");
    return chosen;
  }
  std::vector<std::string> calls;
  // The answer both pickers give, whatever they are asked. It stays in force until a test sets
  // another, so set it before the call.
  QVString chosen;
};

Atom Int(int value) { return Object::int2atom(value); }
Atom Real(double value) { return Object::double2atom(value); }
Atom Text(const char* utf8) { return Object::string2atom(utf8); }

// Any other kind of atom gives an empty vector, so an undefined answer shows up as a wrong size
// instead of a read through its byte pointer.
std::vector<uint8_t> Bytes(const Atom& atom) {
  return atom.kind == Atom::kByteArray ? *atom.bytes : std::vector<uint8_t>();
}

// Sets up the whole route a page call takes: Call goes through the scripted movie and its player
// to the communicator, which answers from its own state or passes the request to the recording
// notifier and owner.
class DOMHostObjectsTest : public qvtest::TestHome {
 protected:
  void SetUp() override {
    // The movie is registered before the component is loaded further down, under the name that
    // ends the component's path.
    movie = qvtest::RegisterScriptedMovie("MainUI");
    parent = qvtest::CreateMovieParentWindow();
    ASSERT_NE(parent, nullptr);
    player = std::make_unique<QVSWFPlayer>(QVRect(0, 0, 320, 180), parent, 0, 1, true);
    player->CreateAndOpenHostObjectConnection(communicator);
    ASSERT_EQ(player->LoadPYXComponent(QVFile("/opt/app/swf_components/MainUI")), kQVErrSuccess);
    // The movie must have its player before any Call. A failed assertion here ends the test before
    // its body runs, instead of failing inside the first host call.
    qvtest::PumpMessages();
    ASSERT_NE(movie->player, nullptr);
  }
  void TearDown() override {
    // The player goes first because it is still connected to the communicator and must be gone
    // before Terminate.
    player.reset();
    QVSWFPlayer::Terminate();
  }

  Atom Call(const std::string& name, const std::vector<Atom>& args = {}) {
    return movie->CallHost(name, args);
  }

  RecordingNotifier notifier;
  RecordingWindowOwner owner;
  // Declared after the notifier and owner whose addresses it takes, and before the player that
  // uses it. Members are destroyed in reverse, so nothing outlives what it points to; keep this
  // order.
  QVTNDOMHostObjectCommunicator communicator{&notifier, &owner, nullptr};
  std::shared_ptr<qvtest::ScriptedMovie> movie;
  HWND parent = nullptr;
  std::unique_ptr<QVSWFPlayer> player;
};

TEST_F(DOMHostObjectsTest, FramesAreConvertedOnceAndTheUIIsAskedToFetchThem) {
  qvtest::LogCapture log;
  const uint8_t presentation[] = {1, 2, 3, 4, 5, 6};  // 2 x 1, blue-green-red
  // The size has to come first: the buffer call carries only a pointer, so the announced 2 x 1 is
  // what says that 6 bytes are to be read. The notifier is asked on the buffer call, with that
  // size.
  communicator.SetPresentationImageSize(2, 1);
  communicator.SetPresentationImageBuffer(presentation);
  EXPECT_EQ(notifier.calls, (std::vector<std::string>{"AskSwfToGetPresentationBuffer(2,1)"}));
  // Every three-byte pixel gains a fourth byte of 255 and keeps its byte order, so 2 pixels grow
  // from 6 bytes to 8.
  EXPECT_EQ(Bytes(Call("getSlideImageBufferForPresentation")),
            (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));

  // The presenter's rows keep their order too: its frames come top row first like the
  // presentation's, and an upside-down still would put the drawn rectangle elsewhere.
  const uint8_t presenter[] = {1, 2, 3, 4, 5, 6};  // 1 x 2: rows 1 2 3 and 4 5 6
  communicator.SetPresenterImageSize(1, 2);
  communicator.SetPresenterImageBuffer(presenter);
  // Only the last entry is compared, since the presentation's request is already in the list.
  EXPECT_EQ(notifier.calls.back(), "AskSwfToGetPresenterBuffer(1,2)");
  EXPECT_EQ(Bytes(Call("getSlideImageBufferForPresenter")),
            (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
  // The log text is matched exactly as written, spelling and trailing spaces included, so a change
  // to the message must be made here too.
  EXPECT_TRUE(log.Contains("ConverstionTime For Presentation =  "));
  EXPECT_TRUE(log.Contains("ConverstionTime For Presenter =  "));
}

TEST_F(DOMHostObjectsTest, ASmallerFrameReusesTheBufferAndAnswersItsOwnSize) {
  // Holds 2,764,800 bytes, enough for the large frame; the smaller one reads just the first
  // 691,200 of them.
  std::vector<uint8_t> frame(1280 * 720 * 3, 7);
  communicator.SetPresentationImageSize(1280, 720);
  communicator.SetPresentationImageBuffer(frame.data());
  const unsigned char* buffer = communicator.GetPresentationImageBuffer();
  communicator.SetPresentationImageSize(640, 360);
  communicator.SetPresentationImageBuffer(frame.data());
  // The same address shows that the smaller frame was converted into the memory already held.
  EXPECT_EQ(communicator.GetPresentationImageBuffer(), buffer);
  // 640 x 360 x 4 is 921,600. A length taken from the reused buffer's full extent would give
  // 3,686,400 instead.
  EXPECT_EQ(Bytes(Call("getSlideImageBufferForPresentation")).size(), 921600u);
}

// A size announced for a frame that never came (a null buffer) does not describe the bytes
// held: the UI gets the last conversion's bytes and size, and is not asked again.
struct NullFrameCase {
  const char* name;
  // Picks which of the two tracks the test drives; both must keep the same rule.
  bool presenter;
};
QV_PRINT_CASE_NAME(NullFrameCase)
const NullFrameCase kNullFrameCases[] = {{"presentation", false}, {"presenter", true}};

class DOMHostNullFrameTest : public DOMHostObjectsTest,
                             public ::testing::WithParamInterface<NullFrameCase> {};

TEST_P(DOMHostNullFrameTest, NullFrameAfterALargerSizeAnswersTheLastConversion) {
  const bool presenter = GetParam().presenter;
  // These two lambdas send each step to the track under test, so one body covers both pictures.
  const auto setSize = [&](int w, int h) {
    presenter ? communicator.SetPresenterImageSize(w, h)
              : communicator.SetPresentationImageSize(w, h);
  };
  const auto setBuffer = [&](const unsigned char* b) {
    presenter ? communicator.SetPresenterImageBuffer(b)
              : communicator.SetPresentationImageBuffer(b);
  };
  const std::string function =
      presenter ? "getSlideImageBufferForPresenter" : "getSlideImageBufferForPresentation";
  const uint8_t frame[] = {1, 2, 3, 4, 5, 6};
  setSize(2, 1);
  setBuffer(frame);
  const std::vector<uint8_t> first = Bytes(Call(function));
  // Two pixels of four bytes. Without this check, two empty answers would compare equal below and
  // the test would pass with nothing converted.
  ASSERT_EQ(first.size(), 8u);

  // At four bytes a pixel 64 x 64 would be 16,384 bytes, while only 8 are held. Answering with the
  // announced size would read far past the end of them.
  setSize(64, 64);
  setBuffer(nullptr);
  EXPECT_EQ(Bytes(Call(function)), first);
  // The single entry comes from the first frame; the null one added none.
  EXPECT_EQ(notifier.calls.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Tracks, DOMHostNullFrameTest, ::testing::ValuesIn(kNullFrameCases),
                         qvtest::CaseName());

TEST_F(DOMHostObjectsTest, ImageAndThumbnailFailuresAnswerUndefinedAfterAReport) {
  qvtest::AssertRecorder asserts;
  // No frame has been set yet, so there is no buffer to answer from.
  EXPECT_TRUE(Object::isUndefined(Call("getSlideImageBufferForPresentation")));
  EXPECT_TRUE(asserts.Saw(" imgBuffer is NULL"));

  const uint8_t frame[] = {1, 2, 3};
  communicator.SetPresenterImageSize(1, 1);
  communicator.SetPresenterImageBuffer(frame);
  // The 1 x 1 frame before this leaves a buffer in place, so the failure that follows comes from
  // the zero length and not from a missing buffer.
  communicator.SetPresenterImageSize(0, 0);
  communicator.SetPresenterImageBuffer(frame);
  EXPECT_TRUE(Object::isUndefined(Call("getSlideImageBufferForPresenter")));
  EXPECT_TRUE(asserts.Saw(" bufferLength == 0 "));

  communicator.SetPresentationImageSize(1, 1);
  communicator.SetPresentationImageBuffer(frame);
  // A valid frame is set first, so the refused byte array is the one thing that can fail. The
  // count of 1 means that later calls succeed again.
  QVAnimationFailNextCallsForTesting("PYXByteArrayCreate", 1);
  EXPECT_TRUE(Object::isUndefined(Call("getSlideImageBufferForPresentation")));
  EXPECT_TRUE(asserts.Saw(" PYXByteArrayCreate failed ! "));

  // A thumbnail is fetched once; a refused byte array still frees it (the leak check).
  void* thumbnail = std::malloc(3);
  std::memcpy(thumbnail, "abc", 3);
  // Ownership passes to the communicator here, which is why the bytes come from malloc and the
  // test never frees them itself.
  communicator.SetAudioThumbnail(thumbnail, 3);
  communicator.SetAudioThumbnail(std::malloc(2), 2);  // frees the first
  EXPECT_EQ(Bytes(Call("getAudioThumbnail")).size(), 2u);
  // The fetch before this one took the thumbnail away, so a second finds none.
  EXPECT_TRUE(Object::isUndefined(Call("getAudioThumbnail")));
  EXPECT_TRUE(asserts.Saw("imgBuffer is NULL"));
  communicator.SetAudioThumbnail(std::malloc(4), 4);
  QVAnimationFailNextCallsForTesting("PYXByteArrayCreate", 1);
  EXPECT_TRUE(Object::isUndefined(Call("getAudioThumbnail")));
  // The forced failure was used up by the call before, so this undefined answer can only mean that
  // the thumbnail is no longer held.
  EXPECT_TRUE(Object::isUndefined(Call("getAudioThumbnail")));  // gone all the same
}

TEST_F(DOMHostObjectsTest, KeysReadAsTextAndLiveValuesKeepTheDefaultTimeAndSpeed) {
  // The text runs time, two place values, zoom, speed, joined by double semicolons. This is the
  // key in force before any has been set.
  EXPECT_EQ(Object::atom2string(Call("getPresentationPanZoom")), "-1;;0;;0;;1;;2");
  EXPECT_EQ(Object::atom2string(Call("getPresenterPanZoom")), "-1;;0;;0;;1;;2");
  // The constructor takes the speed second but the text puts it last: 1500, speed 1, 0.25, 0.75,
  // 2.0 becomes 1500;;0.25;;0.75;;2;;1.
  communicator.SetPresentationPanZoom(QVTNPanZoomEntry(1500, kQVTNPanZoomSpeed1, 0.25, 0.75, 2.0));
  communicator.SetPresenterPanZoom(QVTNPanZoomEntry(40, kQVTNPanZoomSpeed5, 1.0 / 3, 0, 1.5));
  EXPECT_EQ(Object::atom2string(Call("getPresentationPanZoom")), "1500;;0.25;;0.75;;2;;1");
  // One third comes out as 0.333333, so the text carries six significant digits and whole numbers
  // have no decimal point.
  EXPECT_EQ(Object::atom2string(Call("getPresenterPanZoom")), "40;;0.333333;;0;;1.5;;5");

  // Live values: the playhead starts at -1, so an early seek tick has nothing to follow.
  EXPECT_EQ(communicator.GetLivePlayhead(), -1);
  Call("liveUpdatePlayhead", {Int(1200)});
  // This call and the next two have no argument, one too many, and a null. None is taken, so the
  // playhead stays at 1200.
  Call("liveUpdatePlayhead", {});
  Call("liveUpdatePlayhead", {Int(1), Int(2)});
  Call("liveUpdatePlayhead", {Object::null()});
  EXPECT_EQ(communicator.GetLivePlayhead(), 1200);

  // The zoom arrives as an integer and is taken as 2.0. The next call lacks a zoom and changes
  // nothing, not even the two values it does carry.
  Call("liveUpdatePresentationPanZoom", {Real(0.5), Real(0.5), Int(2)});
  Call("liveUpdatePresentationPanZoom", {Real(0.9), Real(0.9)});
  // The page sends only place and zoom, so the live key keeps its starting time of -1 and speed 2.
  EXPECT_EQ(communicator.GetLivePresentationPanZoom(),
            QVTNPanZoomEntry(-1, kQVTNPanZoomSpeed2, 0.5, 0.5, 2.0));
  Call("liveUpdatePresenterPanZoom", {Real(0.125), Real(0.25), Real(3)});
  EXPECT_EQ(communicator.GetLivePresenterPanZoom(),
            QVTNPanZoomEntry(-1, kQVTNPanZoomSpeed2, 0.125, 0.25, 3.0));
  // The keys in force are the renderer's alone.
  EXPECT_EQ(Object::atom2string(Call("getPresentationPanZoom")), "1500;;0.25;;0.75;;2;;1");
}

// Every value a host function reads has its row in the inventory, and every row is read when
// the page calls each function as it does.
TEST_F(DOMHostObjectsTest, EveryValueReadHasARowAndEveryRowIsRead) {
  // Created before the calls so that it sees their reads. Each call below has a full, valid
  // argument list; dropping one would leave its rows unread and fail the final check.
  qvtest::OutsideReads reads;
  Call("liveUpdatePresentationPanZoom", {Real(0.5), Real(0.5), Int(2)});
  Call("liveUpdatePresenterPanZoom", {Real(0.5), Real(0.5), Int(2)});
  Call("liveUpdatePlayhead", {Int(1200)});
  Call("setGraphicsWindowBounds", {Int(10), Int(20), Int(640), Int(360)});
  Call("setGraphicsWindowVisible", {Object::bool2atom(true), Int(1), Int(2), Int(3), Int(4)});
  Call("browseForFolder", {Text("/home/ada"), Text("Open"), Text("open")});
  Call("browseForFile", {Text("/home/ada"), Text("Icon"), Int(0)});
  reads.ExpectEveryReadHasARowAndEveryRowIsRead(QVTNHostFunctionValues());
}

// A drag's live place is the key its end commits to the project: each value at and past its
// row's edges is taken only where a key may have it, else the live key keeps its last place.
// (A zoom of 50 or not-a-number used to reach the project's file, which then would not open.)
TEST_F(DOMHostObjectsTest, LivePanZoomValuesOutsideAKeysBoundsAreNotTaken) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The values sit on, just inside and just past both ranges. 0.5 is good as a place but falls in
  // the zoom's gap between 0 and 1, and 20.5 is just over the largest zoom.
  const std::vector<double> edges = {-1e300, -1, -0.001, 0, 0.5, 1, 1.001, 2, 20, 20.5,
                                     1e300,  nan, inf, -inf};
  for (const std::string picture : {"Presentation", "Presenter"}) {
    const std::string function = "liveUpdate" + picture + "PanZoom";
    const auto live = [&] {
      return picture == "Presentation" ? communicator.GetLivePresentationPanZoom()
                                       : communicator.GetLivePresenterPanZoom();
    };
    // Places 0 and 1 are the position and 2 is the zoom. One of them gets the edge value while the
    // others stay valid, so that value alone decides the outcome.
    for (int place = 0; place < 3; ++place) {
      for (const double value : edges) {
        SCOPED_TRACE(function + " value " + std::to_string(place) + " = " + std::to_string(value));
        // Resets the live key to a known state that differs from the values sent next in all three
        // places, so a refused call cannot be mistaken for one that was taken.
        Call(function, {Real(0.25), Real(0.75), Real(2)});
        const QVTNPanZoomEntry before = live();
        double sent[3] = {0.5, 0.5, 3};
        sent[place] = value;
        Call(function, {Real(sent[0]), Real(sent[1]), Real(sent[2])});
        // A zoom of 0 is taken although 0.5 is not. Not-a-number fails every comparison here and
        // so counts as refused, without a case of its own.
        const bool taken = place < 2 ? value >= 0 && value <= 1
                                     : value == 0 || (value >= 1 && value <= 20);
        const QVTNPanZoomEntry after = live();
        if (taken) {
          // Only the three numbers change; time and speed carry over from the key before.
          EXPECT_EQ(after, QVTNPanZoomEntry(before.time, static_cast<QVTNPanZoomSpeed>(before.speed),
                                            sent[0], sent[1], sent[2]));
        } else {
          // One bad value refuses the whole call. Sending 0.5, 0.5, 20.5 leaves 0.25, 0.75, 2 in
          // place, with neither good value adopted.
          EXPECT_EQ(after, before);
        }
      }
    }
  }
}

TEST_F(DOMHostObjectsTest, WindowCallsReachTheOwnerAsRectanglesAndThePickerAnswersItsPath) {
  // The page sends left, top, width and height while the owner gets edges: 10 + 640 is 650 and 20
  // + 360 is 380.
  Call("setGraphicsWindowBounds", {Int(10), Int(20), Int(640), Int(360)});
  Call("setGraphicsWindowVisible", {Object::bool2atom(true), Int(1), Int(2), Int(3), Int(4)});
  // One argument short here, and a null in place of the flag in the next call. Neither reaches the
  // owner, as the recorded list shows.
  Call("setGraphicsWindowBounds", {Int(10), Int(20), Int(640)});
  Call("setGraphicsWindowVisible", {Object::null(), Int(1), Int(2), Int(3), Int(4)});
  // Extremes saturate instead of overflowing.
  Call("setGraphicsWindowBounds", {Int(2147483000), Int(0), Int(2147483000), Int(0)});
  owner.chosen = QVString("/home/ada/Vorträge");
  EXPECT_EQ(Object::atom2string(
                Call("browseForFolder", {Text("/home/ada"), Text("Öffnen"), Text("open")})),
            "/home/ada/Vorträge");
  // An empty choice answers an empty string, while a call with too few arguments answers
  // undefined, so the page can tell the two apart.
  owner.chosen = QVString();
  EXPECT_EQ(Object::atom2string(Call("browseForFolder", {Text("/"), Text("t"), Text("d")})), "");
  EXPECT_TRUE(Object::isUndefined(Call("browseForFolder", {Text("/"), Text("t")})));
  owner.chosen = QVString("/home/ada/Logo „A“.png");
  EXPECT_EQ(Object::atom2string(Call("browseForFile", {Text("/home/ada"), Text("Icon"), Int(0)})),
            "/home/ada/Logo „A“.png");
  EXPECT_EQ(Object::atom2string(Call("browseForFile", {Text("/talks"), Text("Script"), Int(2)})),
            "/home/ada/Logo „A“.png");
  // A kind of file the picker does not know is answered as a cancel, without a dialog.
  EXPECT_EQ(Object::atom2string(Call("browseForFile", {Text("/"), Text("t"), Int(7)})), "");
  // 3 is the first kind past the accepted 2. The owner would still answer with the logo's path, so
  // an empty answer shows it was not asked.
  EXPECT_EQ(Object::atom2string(Call("browseForFile", {Text("/"), Text("t"), Int(3)})), "");
  // Comparing the whole list also proves what is absent: the malformed window calls, the
  // two-argument folder request and the two unknown file kinds.
  EXPECT_EQ(owner.calls, (std::vector<std::string>{
                             "SetGraphicsWindowBounds(10,20,650,380)",
                             "SetGraphicsWindowVisible(1,1,2,4,6)",
                             "SetGraphicsWindowBounds(2147483000,0,2147483647,0)",
                             "BrowseForFolder(/home/ada|Öffnen|open)",
                             "BrowseForFolder(/|t|d)",
                             "BrowseForFile(/home/ada|Icon|0)",
                             "BrowseForFile(/talks|Script|2)",
                         }));

  // The answer is 1 with or without an argument; another test calls it with none.
  EXPECT_EQ(Object::atom2int(Call("getVal", {Text("ignored")})), 1);
  EXPECT_TRUE(Object::isUndefined(Call("setTestImageByteArray", {Int(1), Text("x")})));
}

TEST_F(DOMHostObjectsTest, OneCommunicatorServesOnePlayer) {
  // The player made the class under our identifier; a second player gets none.
  MiniDOM::ObjectClass* second = communicator.CreateHostObject(player.get());
  EXPECT_EQ(second, nullptr);
  QVSWFPlayer other(QVRect(0, 0, 64, 64), parent, 0, 1, true);
  other.CreateAndOpenHostObjectConnection(communicator);
  // Called on the second player directly, because Call would go through the first player's movie.
  EXPECT_TRUE(Object::isUndefined(other.CallHostFunction("getVal", {})));
  EXPECT_EQ(Object::atom2int(Call("getVal")), 1);

  // A communicator without notifier, owner or third argument can still make its class. The
  // unique_ptr below takes ownership of the result and releases it before the communicator goes.
  QVTNDOMHostObjectCommunicator fresh(nullptr, nullptr, nullptr);
  std::unique_ptr<MiniDOM::ObjectClass> made(fresh.CreateHostObject(&other));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetExtension()->GetIdentifier(), "org.tenarec.uicore.hostobjects");
}

// The published flag follows the context the UI core hands over; a null one is refused.
class DOMHostContextTest : public DOMHostObjectsTest {
 protected:
  void SetUp() override {
    // Empty device lists keep the contexts independent of the hardware on the machine running the
    // tests. They are set before the base class starts the player.
    QVDShowDevices::SetDevicesForTesting(CLSID_VideoInputDeviceCategory, {});
    QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory, {});
    QVTNCoreRegisterStrings(*QVStringDictionary::GetStringDictionary(), nullptr);
    DOMHostObjectsTest::SetUp();
  }
  void TearDown() override {
    // Undone in reverse of SetUp: the player is shut down while the replaced device lists are
    // still in force.
    DOMHostObjectsTest::TearDown();
    QVDShowDevices::ResetForTesting();
  }
  // Builds a project folder with a manifest and names its output file. For a draft the output is
  // named but never written, which is what makes the project read as unpublished.
  std::unique_ptr<QVTNContext> MakeContext(const std::string& name, bool published) {
    auto context = std::make_unique<QVTNContext>(m_beaconry, m_options, "en_US", kQVTNAppModeUI,
                                                 kQVTNAppTypeStandalone);
    const fs::path project = TempDir() / name;
    fs::create_directories(project);
    context->SetProjectFolder(QVFile(project.string().c_str()));
    qvtest::WriteFileBytes(project / "tnmanifest.xml", "<lecture_data/>");
    const fs::path output = TempDir() / (name + ".mp4");
    context->SetCurrentPublishContentFile(QVFile(output.string().c_str()));
    if (published) {
      qvtest::WriteFileBytes(output, "video");
      // The output must be newer than the manifest. Two files written back to back may get the
      // same time, so it is moved one hour ahead to make the order certain.
      fs::last_write_time(output, fs::last_write_time(project / "tnmanifest.xml") +
                                      std::chrono::hours(1));
    }
    return context;
  }
  QVTNDummyBeaconryCallback m_beaconry;
  QVTNCmdOptions m_options;
};

TEST_F(DOMHostContextTest, PublishedFlagFollowsTheContextHandedOver) {
  EXPECT_FALSE(Object::atom2bool(Call("getIsProjectPublished")));
  const auto published = MakeContext("Published", true);
  const auto draft = MakeContext("Draft", false);
  communicator.SetContext(published.get());
  const Atom answer = Call("getIsProjectPublished");
  // The kind is checked as well as the value, so that an answer of another kind which merely
  // converts to true does not pass.
  EXPECT_EQ(answer.kind, Atom::kBool);
  EXPECT_TRUE(Object::atom2bool(answer));
  // The refusal leaves the earlier context in force, which is why the flag still reads true
  // afterwards.
  QV_EXPECT_KEY(communicator.SetContext(nullptr), "kQVErrorInternal");
  EXPECT_TRUE(Object::atom2bool(Call("getIsProjectPublished")));
  communicator.SetContext(draft.get());
  EXPECT_FALSE(Object::atom2bool(Call("getIsProjectPublished")));
}

// The page reads the open project's captions as the file holds them: the UTF-8 text whole,
// empty before a project has a caption file and without a project.
TEST_F(DOMHostContextTest, TheCaptionFileIsReadFromTheOpenProjectOnly) {
  EXPECT_EQ(Object::atom2string(Call("readClosedCaptionFile")), "") << "no context yet";
  const auto withCaptions = MakeContext("Captioned", false);
  const auto without = MakeContext("Uncaptioned", false);
  // Tabs, line ends and letters outside ASCII are all included, so cutting, trimming or
  // re-encoding the text would show in the comparison.
  const std::string captions = "0\t1500\tGrüße, world\t1\n1500\t3000\tsecond\t1\n";
  qvtest::WriteFileBytes(TempDir() / "Captioned" / "ClosedCaption.txt", captions);
  communicator.SetContext(withCaptions.get());
  EXPECT_EQ(Object::atom2string(Call("readClosedCaptionFile")), captions);
  communicator.SetContext(without.get());
  // Nothing is carried over from the captioned project once the context changes.
  EXPECT_EQ(Object::atom2string(Call("readClosedCaptionFile")), "");
}

// The caption file is read on the interface thread and sent as one text: a pipe in its
// place is not waited on, and a file past the limit is not read; both read as no captions
// (the project's open says why in words).
TEST_F(DOMHostContextTest, ACaptionFileThatIsAPipeOrTooLargeIsNotRead) {
  const auto piped = MakeContext("Piped", false);
  // Puts a pipe where the caption file belongs. An ordinary open for reading would block there
  // until a writer came, and the interface thread with it.
  qvtest::PipeWatchdog pipe(TempDir() / "Piped" / "ClosedCaption.txt");
  ASSERT_TRUE(pipe.Made());
  communicator.SetContext(piped.get());
  EXPECT_EQ(Object::atom2string(Call("readClosedCaptionFile")), "");
  EXPECT_FALSE(pipe.Waited()) << "the read waited on the pipe";

  const auto huge = MakeContext("Huge", false);
  const std::string line = "0\t1500\tcaption\t1\n";
  // Grows by whole 17-byte lines until it first passes the limit, so it ends less than one line
  // over it.
  std::string text;
  while (text.size() <= QVTNUtils::kLargestCaptionFileBytes) text += line;
  qvtest::WriteFileBytes(TempDir() / "Huge" / "ClosedCaption.txt", text);
  communicator.SetContext(huge.get());
  EXPECT_EQ(Object::atom2string(Call("readClosedCaptionFile")).size(), 0u);
  // Integer division cuts the text to the most whole lines that fit. With a limit of 100, the loop
  // would stop at 102 bytes and this would leave 5 lines, 85 bytes.
  text.resize(QVTNUtils::kLargestCaptionFileBytes / line.size() * line.size());
  qvtest::WriteFileBytes(TempDir() / "Huge" / "ClosedCaption.txt", text);
  // The context is not set again after the file is rewritten, so this also shows that each call
  // reads the file anew and the earlier refusal is not remembered.
  EXPECT_EQ(Object::atom2string(Call("readClosedCaptionFile")).size(), text.size())
      << "a file within the limit is read whole";
}

}  // namespace
