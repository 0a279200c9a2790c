// The player with scripted movies: calls both ways pass unchanged, the movie starts from the
// loop, loads find movies in the registry, host objects answer and copy their bytes.
#include "QVSWFPlayer.h"

#include "QVAnimationTesting.h"
#include "QVGQInvokeText.h"

#include "NamedCases.h"
#include "ScriptedMovie.h"

#include "QVWin32User.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using qvtest::PumpMessages;
using qvtest::RegisterScriptedMovie;

// A receiver that records the calls it gets and answers a fixed reply.
class RecordingReceiver : public IQVExtInterfaceCallable {
 public:
  // `names` grows with each call, while `arguments` holds only those of the latest, so a test must
  // look at them before the next call arrives.
  bool Call(const QVGQFunctionArgumentList& call, QVString& reply) override {
    names.push_back(call.GetFunctionName().GetUTF8String());
    arguments.clear();
    for (int i = 0; i < call.GetNumArguments(); ++i) {
      QVVariant value;
      // The result can be ignored, as `i` stays below the number of arguments.
      call.GetNthArgument(i, value);
      arguments.push_back(value);
    }
    reply = QVString("<string>success</string>");
    return true;
  }
  std::vector<std::string> names;
  std::vector<QVVariant> arguments;
};

class QVSWFPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The parent comes first because the player needs it for its stage. If this fails, gtest skips
    // the test's body but still runs TearDown.
    parent = qvtest::CreateMovieParentWindow();
    ASSERT_NE(parent, nullptr);
    // The rectangle holds edges, not a size: 10, 20, 650, 380 is a stage of 640 x 360, as the
    // window test reads back.
    player = std::make_unique<QVSWFPlayer>(QVRect(10, 20, 650, 380), parent, 0, 1, true);
  }
  void TearDown() override {
    // The player goes before the state it shares with others. Some tests have already reset it or
    // called Terminate themselves, so both steps must bear being repeated.
    player.reset();
    QVSWFPlayer::Terminate();
  }

  HWND parent = nullptr;
  std::unique_ptr<QVSWFPlayer> player;
};

// `reply` is both what the movie answers and what the caller must receive.
struct ReplyCase {
  const char* name;
  const char* reply;
};
QV_PRINT_CASE_NAME(ReplyCase)

const ReplyCase kReplyCases[] = {
    {"empty", ""},
    {"success", "<string>success</string>"},
    {"markup_characters", "a&b<c>\"d"},
};

class QVSWFPlayerReplyTest : public QVSWFPlayerTest,
                             public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(QVSWFPlayerReplyTest, TextAndReplyPassUnchanged) {
  // Registered before the load, which looks the movie up by its path and fails if it finds none.
  auto movie = RegisterScriptedMovie("MainUI");
  movie->answer = [](const QVString&) { return QVString(GetParam().reply); };
  ASSERT_EQ(player->LoadPYXComponent(QVFile("/opt/app/swf_components/MainUI")), kQVErrSuccess);
  // The value needs escaping, so the movie must receive the written form, with &amp; and &lt;, and
  // not a restored one.
  const QVString text = QVGQWriteInvoke("setProjectName", {QVVariant("A&B <x>")});
  // The reply with bare markup is no valid XML. It arrives whole only if nothing on its way parses
  // or escapes it.
  EXPECT_EQ(player->CallGlintscriptFunction(text), GetParam().reply);
  ASSERT_EQ(movie->calls.size(), 1u);
  EXPECT_EQ(movie->calls[0], text);
}

INSTANTIATE_TEST_SUITE_P(Cases, QVSWFPlayerReplyTest, ::testing::ValuesIn(kReplyCases),
                         qvtest::CaseName());

TEST_F(QVSWFPlayerTest, StageIsAChildOfTheParentThatShowAndMoveActOn) {
  const HWND stage = player->GetStage();
  ASSERT_NE(stage, nullptr);
  EXPECT_EQ(GetParent(stage), parent);
  RECT rect{};
  ASSERT_TRUE(GetWindowRect(stage, &rect));
  // The vectors let one check compare all four edges and print them together on failure.
  EXPECT_EQ((std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom}),
            (std::vector<LONG>{10, 20, 650, 380}));
  EXPECT_EQ(player->Move(QVRect(0, 0, 320, 200), 1), kQVErrSuccess);
  ASSERT_TRUE(GetWindowRect(stage, &rect));
  EXPECT_EQ(rect.right, 320);
  // Neither creation nor the move has made the stage visible; that takes Show.
  EXPECT_FALSE(GetWindowLongPtrW(stage, GWL_STYLE) & WS_VISIBLE);
  EXPECT_EQ(player->Show(1), kQVErrSuccess);
  EXPECT_TRUE(GetWindowLongPtrW(stage, GWL_STYLE) & WS_VISIBLE);

  QVAnimationFailNextCallsForTesting("Show", 1);
  EXPECT_NE(player->Show(1), kQVErrSuccess);
  // `stage` is a copy of the handle, so it can still be asked about once the player is gone.
  player.reset();
  EXPECT_FALSE(IsWindow(stage)) << "the stage goes with the player";
}

TEST_F(QVSWFPlayerTest, MoviesCallWithValuesReachesTheReceiverAsOneArrayAndGetsItsReply) {
  auto movie = RegisterScriptedMovie("MainUI");
  RecordingReceiver receiver;
  ASSERT_EQ(player->LoadPYXComponent(QVFile("/opt/app/swf_components/MainUI")), kQVErrSuccess);
  ASSERT_EQ(player->RegisterForEICall(&receiver), 1);
  // Lets the loaded movie start, which happens from the message loop, before it makes calls.
  PumpMessages();

  EXPECT_EQ(movie->CallCore("setGraphicsWindowBounds", {QVVariant(10), QVVariant("a&b<c>\"d"),
                                                        QVVariant(true)}),
            "<string>success</string>");
  // Three values arrive as one argument, an array with the members "0", "1" and "2". A receiver
  // therefore reads argument 0 and then its members.
  ASSERT_EQ(receiver.arguments.size(), 1u);
  const QVVariant::AssocArray& members = receiver.arguments[0].GetAssocArray();
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members.at("0").GetDouble(), 10.0);
  EXPECT_EQ(members.at("1").GetString(), "a&b<c>\"d");
  EXPECT_TRUE(members.at("2").GetBool());

  EXPECT_EQ(movie->CallCore("OnInitialized"), "<string>success</string>");
  EXPECT_TRUE(receiver.arguments.empty()) << "a call without values has no arguments";
  // Both calls reached the receiver, in the order made.
  EXPECT_EQ(receiver.names, (std::vector<std::string>{"setGraphicsWindowBounds", "OnInitialized"}));
}

TEST_F(QVSWFPlayerTest, MalformedCallOrNoReceiverIsAnsweredFailureWithoutReachingAnyone) {
  auto movie = RegisterScriptedMovie("MainUI");
  ASSERT_EQ(player->LoadPYXComponent(QVFile("/opt/app/swf_components/MainUI")), kQVErrSuccess);
  PumpMessages();
  testing::internal::CaptureStderr();
  // No receiver is registered yet, so the movie gets a failure reply instead of an empty one, and
  // standard error tells why.
  EXPECT_EQ(movie->CallCore("OnInitialized"), "<string>failure</string>");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no receiver"), std::string::npos);

  RecordingReceiver receiver;
  ASSERT_EQ(player->RegisterForEICall(&receiver), 1);
  // CallCoreText takes raw text, so messages that the writer would never produce can be sent: one
  // cut off, and one that has the form of a reply. With a receiver now registered, only the text
  // can cause the failure.
  EXPECT_EQ(player->CallCoreText("<invoke name=\"x\"><arguments>"), "<string>failure</string>");
  EXPECT_EQ(player->CallCoreText("<string>x</string>"), "<string>failure</string>");
  EXPECT_TRUE(receiver.names.empty());
}

TEST_F(QVSWFPlayerTest, MoviesFirstStepsRunFromTheLoopNotInsideTheLoad) {
  auto movie = RegisterScriptedMovie("TNCountdownDialog/TNCountdownDialog.swf");
  RecordingReceiver receiver;
  movie->start = [&](QVSWFPlayer& playing) { playing.CallCore("OnSwfVisible"); };
  // The path separates its last part with a backslash, while the movie was registered with a
  // slash; the load must treat them alike.
  ASSERT_EQ(player->LoadSWFAndPlay(
                QVFile("/opt/app/swf_components/TNCountdownDialog\\TNCountdownDialog.swf")),
            kQVErrSuccess);
  // The load has only arranged the start. This leaves the caller time to register its receiver
  // below; otherwise the movie's first call, OnSwfVisible, would find none and be answered with
  // failure.
  EXPECT_FALSE(movie->started);
  ASSERT_EQ(player->RegisterForEICall(&receiver), 1);
  PumpMessages();
  EXPECT_TRUE(movie->started);
  EXPECT_EQ(receiver.names, std::vector<std::string>{"OnSwfVisible"});
}

TEST_F(QVSWFPlayerTest, UnregisteredPathFailsToLoadNamedOnStandardError) {
  // One movie is registered, so the loads below fail because of their paths and not because the
  // registry is empty.
  RegisterScriptedMovie("MainUI");
  testing::internal::CaptureStderr();
  EXPECT_NE(player->LoadPYXComponent(QVFile("/opt/app/swf_components/OtherUI")), kQVErrSuccess);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("/opt/app/swf_components/OtherUI"),
            std::string::npos);
  EXPECT_NE(player->LoadPYXComponent(QVFile("/opt/app/swf_components/NotMainUI")), kQVErrSuccess)
      << "a name matches at a folder boundary only";
  // With no movie loaded, a call is answered with empty text.
  EXPECT_EQ(player->CallGlintscriptFunction("<invoke name=\"x\" returntype=\"void\"></invoke>"),
            "");

  // This path would load, so the failure comes from the injection alone.
  QVAnimationFailNextCallsForTesting("LoadPYXComponent", 1);
  EXPECT_NE(player->LoadPYXComponent(QVFile("/opt/app/swf_components/MainUI")), kQVErrSuccess);
  QVAnimationFailNextCallsForTesting("RegisterForEICall", 1);
  RecordingReceiver receiver;
  // Registration answers 1 for success and 0 for failure, unlike the loads, which return an error
  // code.
  EXPECT_EQ(player->RegisterForEICall(&receiver), 0);
}

TEST_F(QVSWFPlayerTest, HostFunctionsAnswerByNameAndByteArraysHoldTheirOwnCopy) {
  auto movie = RegisterScriptedMovie("MainUI");
  qvtest::TestHostObjects host;
  player->CreateAndOpenHostObjectConnection(host);
  // The second request is deliberate: the host is asked for its objects once, however often the
  // connection is opened.
  player->CreateAndOpenHostObjectConnection(host);
  EXPECT_EQ(host.asked, 1);
  ASSERT_EQ(player->LoadPYXComponent(QVFile("/opt/app/swf_components/MainUI")), kQVErrSuccess);
  PumpMessages();

  EXPECT_EQ(MiniDOM::Object::atom2int(movie->CallHost("getVal")), 1);
  EXPECT_EQ(MiniDOM::Object::atom2string(
                movie->CallHost("echo", {MiniDOM::Object::string2atom("a&b")})),
            "a&b");
  // A missing argument and an unknown function both give undefined, while a null passed in stays
  // null.
  EXPECT_TRUE(MiniDOM::Object::isUndefined(movie->CallHost("echo")));
  EXPECT_TRUE(MiniDOM::Object::isUndefined(movie->CallHost("noSuchFunction")));
  EXPECT_TRUE(PYXAtomIsNull(movie->CallHost("echo", {MiniDOM::Object::null()})));

  host.bytes = {1, 2, 3};
  const MiniDOM::Atom bytes = movie->CallHost("getBytes");
  // Changed after the call: the array must still hold 1, 2, 3, so it cannot refer to the host's
  // own vector.
  host.bytes[0] = 9;
  // Checked before the pointer to the bytes is followed.
  ASSERT_EQ(bytes.kind, MiniDOM::Atom::kByteArray);
  EXPECT_EQ(*bytes.bytes, (std::vector<uint8_t>{1, 2, 3}));
  // If the array cannot be created, the movie gets undefined.
  QVAnimationFailNextCallsForTesting("PYXByteArrayCreate", 1);
  EXPECT_TRUE(MiniDOM::Object::isUndefined(movie->CallHost("getBytes")));

  // Terminate takes the host objects; a new player starts afresh.
  EXPECT_EQ(QVSWFPlayer::Terminate(), kQVErrSuccess);
  EXPECT_EQ(host.deleted, 1);
  // The test still holds the movie, so it can call after Terminate, and finds no host function.
  EXPECT_TRUE(MiniDOM::Object::isUndefined(movie->CallHost("getVal")));
  // The new player is built before the assignment destroys the old one, so the old one's
  // destructor must leave the new one usable.
  player = std::make_unique<QVSWFPlayer>(QVRect(0, 0, 64, 48), parent, 0, 1, true);
  qvtest::TestHostObjects again;
  player->CreateAndOpenHostObjectConnection(again);
  ASSERT_EQ(player->LoadPYXComponent(QVFile("/opt/app/swf_components/MainUI")), kQVErrSuccess);
  PumpMessages();
  EXPECT_EQ(MiniDOM::Object::atom2int(movie->CallHost("getVal")), 1);
  // Destroying the player releases the host objects without Terminate. It is done here because
  // `again` counts that release and is gone by the time TearDown runs.
  player.reset();
  EXPECT_EQ(again.deleted, 1);
}

TEST_F(QVSWFPlayerTest, LogNamesCallsNeverTheirValues) {
  auto movie = RegisterScriptedMovie("MainUI");
  RecordingReceiver receiver;
  ASSERT_EQ(player->LoadPYXComponent(QVFile("/opt/app/swf_components/MainUI")), kQVErrSuccess);
  ASSERT_EQ(player->RegisterForEICall(&receiver), 1);
  // Turned on after the load and the registration, so the log covers the two calls below, one in
  // each direction.
  QVAnimationRecordCallsForTesting(true);
  player->CallGlintscriptFunction(QVGQWriteInvoke("setApplicationPreferences", {QVVariant("secret")}));
  movie->CallCore("OnSetApplicationPreferences", {QVVariant("secret")});
  for (const std::string& line : QVAnimationCallLogForTesting()) {
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  }
  // Kept in one variable because find needs both iterators from the same vector.
  const auto log = QVAnimationCallLogForTesting();
  // Without these two checks the loop above would also pass on an empty log.
  EXPECT_NE(std::find(log.begin(), log.end(), "CallGlintscriptFunction(setApplicationPreferences)"),
            log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "CallCore(OnSetApplicationPreferences)"), log.end());
}

}  // namespace
