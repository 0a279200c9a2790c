// The Java publishers over the embedded Java virtual machine and our archive, whose
// publishers talk to a local stand-in of the sharing service over TLS. The cases that start
// the machine run in processes of their own (one machine per process, and the machine's
// own use of SIGSEGV needs its sanitizer options); the others need no machine.
#include "QVSSCommonJNI.h"
#include "QVVideoPublisherTw.h"
#include "QVVideoPublisherYt.h"

#include "AssertRecorder.h"
#include "CloudTestPeer.h"
#include "ShareServiceStandIn.h"
#include "ExpectKey.h"
#include "NamedCases.h"
#include "SilentPeer.h"
#include "TempFiles.h"
#include "TestHome.h"

#include "QVJavaBridge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks the publishers in three settings: the mapping of Java error names to keys, creation
// without a Java machine, and full runs against a local service. In the full runs an asynchronous
// call returns at once; the test polls GetState with WaitFor and then reads the error name or the
// result. A completion state is reached by failed calls too, so the error name has to be read as
// well. Archive path, certificate variable and installation.ini are shared settings and have to be
// written before the publisher that uses them is created.
struct ErrorKeyCase {
  const char* name;
  const char* javaName;
  const char* key;
};

// Several names share kQVErrorInternal, which is also the answer for names the mapping doesn't
// know. The match is exact: "network_error" in small letters counts as unknown, and so does an
// empty name.
const ErrorKeyCase kErrorKeys[] = {
    {"auth", "AUTH_ERROR", "kQVSSErrorLogin"},
    {"category_url", "CAT_URL_ERROR", "kQVSSErrorCategoryDownloadURL"},
    {"category_download", "CAT_DOWNLOAD_ERROR", "kQVSSErrorCategoryDownload"},
    {"category_parse", "CAT_PARSE_ERROR", "kQVSSErrorCategoryDownloadParse"},
    {"upload_url", "UPLOAD_URL_ERROR", "kQVSSErrorUploadURL"},
    {"upload", "UPLOAD_ERROR", "kQVSSErrorUpload"},
    {"upload_response", "UPLOAD_RESPONSE_ERROR", "kQVSSErrorUploadResponse"},
    {"invalid_state", "INVALID_STATE", "kQVSSErrorInvaidState"},
    {"client_name", "CLIENT_APP_NAME_NOT_PROVIDED", "kQVSSErrorClientName"},
    {"client_version", "CLIENT_VERSION_NOT_PROVIDED", "kQVSSErrorClientVersion"},
    {"file_format", "FILE_NOT_MP4_F4V", "kQVSSErrorFileFormat"},
    {"no_file", "FILE_DOES_NOT_EXIST", "kQVSSErrorNoFile"},
    {"internal", "INTERNAL_ERROR", "kQVErrorInternal"},
    {"cannot_cancel", "CANCEL_NOT_ALLOWED", "kQVSSErrorCannotCancel"},
    {"network", "NETWORK_ERROR", "kQVSSErrorNetworkError"},
    {"youtube", "YOUTUBE_ERROR", "kQVSSErrorYoutubeError"},
    {"name_unsupported", "CLIENT_APP_NAME_UNSUPPORTED", "kQVErrorInternal"},
    {"status_update", "STATUS_UPDATE_ERROR", "kQVSSTwStatusUpdateError"},
    {"authorization_url", "GET_AUTHORIZATION_URL_ERROR", "kQVErrorInternal"},
    {"pin", "SET_ACCESS_PIN_ERROR", "kQVSSErrorTwPIN"},
    {"credentials", "SET_AUTHORIZATION_CREDENTIALS_ERROR", "kQVErrorInternal"},
    {"username", "GET_USERNAME_ERROR", "kQVErrorInternal"},
    {"secret", "GET_SECRET_ERROR", "kQVErrorInternal"},
    {"key", "GET_KEY_ERROR", "kQVErrorInternal"},
    {"unknown_name", "SOMETHING_ELSE", "kQVErrorInternal"},
    {"other_case", "network_error", "kQVErrorInternal"},
    {"empty", "", "kQVErrorInternal"},
};

// The mapping is a static function on text, so this runs without a machine or a prepared home
// folder.
class JavaErrorKeyTest : public ::testing::TestWithParam<ErrorKeyCase> {};

TEST_P(JavaErrorKeyTest, MapsToItsKey) {
  EXPECT_EQ(QVSSCommonJNI::MapJavaErrorCode(GetParam().javaName).GetUTF8String(), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(Cases, JavaErrorKeyTest, ::testing::ValuesIn(kErrorKeys),
                         qvtest::CaseName());

class JavaWithoutMachineTest : public qvtest::TestHome {
 protected:
  // The switch is static and outlives the test, so TearDown has to turn it back for others in the
  // same process.
  void SetUp() override { QVJavaBridge::SetUnavailableForTesting(true); }
  void TearDown() override { QVJavaBridge::SetUnavailableForTesting(false); }
};

TEST_F(JavaWithoutMachineTest, BothPublishersAskForMoreJavaMemory) {
  qvtest::AssertRecorder asserts;
  // The constructor itself raises, so no half-made publisher is left behind.
  QV_EXPECT_KEY(QVVideoPublisherYt("Dolvera", "9.0"), "kQVSSErrorInsufficientHeap");
  QV_EXPECT_KEY(QVVideoPublisherTw("Dolvera", "9.0"), "kQVSSErrorInsufficientHeap");
  // One report for each of the two constructors.
  EXPECT_EQ(asserts.Count(), 2u);
  EXPECT_TRUE(asserts.Saw("creating java env failed"));
}

TEST_F(JavaWithoutMachineTest, JavaLogLivesInAPrivateFolderAndRefusesAPlantedLink) {
  // Asking for the path also creates the folder, which is why it can be examined right after.
  const std::string path = QVSSCommonJNI::JavaLogFilePath().GetUTF8String();
  ASSERT_FALSE(path.empty());
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  EXPECT_EQ(std::filesystem::path(path).filename(), "QvYtLog.txt");
  struct stat info = {};
  // lstat looks at the entry itself; stat would follow a link and describe its target.
  ASSERT_EQ(lstat(folder.c_str(), &info), 0);
  // 0700 gives the owner full access and nobody else any.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // Another user's link under the folder's name in the shared temporary folder.
  std::filesystem::remove_all(folder);
  // The target is a real folder the test can write to, so the refusal is due to the link and not
  // to a missing target.
  const std::filesystem::path elsewhere = TempDir() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  std::filesystem::create_directory_symlink(elsewhere, folder);
  // An empty path means there is no log file to use.
  EXPECT_EQ(QVSSCommonJNI::JavaLogFilePath().GetUTF8String(), "");
  // Removes the link and not its target, so a later call can create the folder again.
  std::filesystem::remove(folder);
}

// One machine per process over one archive: these cases run only where CTest started them
// with QV_JAVA_TESTS naming the archive they need.
class JavaPublisherTest : public qvtest::TestHome {
 protected:
  // GTEST_SKIP returns from here and the test body doesn't run, so a plain run of the whole
  // program starts no machine and no server.
  void SetUp() override {
    const char* wanted = std::getenv("QV_JAVA_TESTS");
    if (!wanted || std::string(wanted) != Name()) {
      GTEST_SKIP() << "runs in a process of its own (QV_JAVA_TESTS=" << Name() << ")";
    }
    // Has to come before the first publisher, since creating one starts the machine with this
    // archive.
    QVJavaBridge::SetArchivePathForTesting(Name() == "full" ? QV_SHARE_JAR
                                                            : QV_SHARE_INCOMPLETE_JAR);
    m_peer = std::make_unique<qvtest::CloudTestPeer>(TempDir() / "service");
    m_peer->Respond(&qvtest::ShareServiceReply);
    // Points the client at the local server's own test authority; without it the TLS connection
    // would be refused.
    setenv("TENAREC_SSL_CA_FILE", m_peer->CAPath().c_str(), 1);
    SetService(m_peer->URL(""));
    m_video = TempDir() / "Talk.mp4";
    std::ofstream out(m_video, std::ios::binary);
    for (int i = 0; i < 3000; ++i) out.put(static_cast<char>(i % 249));
  }
  // Names both the QV_JAVA_TESTS value and the archive. SetUp can rely on an override because the
  // object is complete by then; a call from the constructor would get this version.
  virtual std::string Name() const { return "full"; }

  // A publisher created after this call uses the new address. The time-out test writes the file
  // itself because it needs a second setting.
  void SetService(const std::string& address) {
    qvtest::WriteFileBytes(ResourcesDir() / "installation.ini",
                           "SHARE_SERVICE_ADDRESS = " + address + "\n");
  }

  // Polls the state until it is `state` (a minute is a failure guard, not a timing).
  template <typename Publisher>
  bool WaitFor(Publisher& publisher, const char* state) {
    // The steady clock isn't moved by changes of the system time, so the limit stays a minute.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (publisher.GetState().GetUTF8String() != state) {
      // Giving up returns false instead of hanging, and the callers' assertions then report the
      // failed wait.
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  std::unique_ptr<qvtest::CloudTestPeer> m_peer;
  std::filesystem::path m_video;
};

TEST_F(JavaPublisherTest, YoutubeDownloadsLogsInAndUploadsToTheService) {
  QVVideoPublisherYt yt("Dolvera", "9.0");
  EXPECT_EQ(yt.GetState().GetUTF8String(), "INIT_COMPLETE");
  yt.DownloadCategoriesAsynch();
  ASSERT_TRUE(WaitFor(yt, "CAT_DWNLD_COMPLETE"));
  EXPECT_EQ(yt.GetAsynchError().GetUTF8String(), "NO_ERROR");
  // The vector starts with an entry to show that GetCategories replaces the content: three entries
  // come back, not four.
  std::vector<QVString> categories{QVString("kept")};
  yt.GetCategories(categories);
  ASSERT_EQ(categories.size(), 3u);
  EXPECT_EQ(categories[2].GetUTF8String(), "Film & Animation");

  // The publisher is used for one asynchronous call at a time, and each wait ends before the next
  // call starts.
  yt.AuthenticateAsynch("dana", "s3cret");
  ASSERT_TRUE(WaitFor(yt, "AUTH_COMPLETE"));
  EXPECT_EQ(yt.GetAsynchError().GetUTF8String(), "NO_ERROR");

  yt.UploadAsynch(m_video.c_str(), true, 1000, "Talk", "Demo", "Education", {});
  ASSERT_TRUE(WaitFor(yt, "UPLOAD_COMPLETE"));
  EXPECT_EQ(yt.GetAsynchError().GetUTF8String(), "NO_ERROR");
  EXPECT_EQ(yt.GetUploadedViewURL().GetUTF8String(), "https://videos.test/watch/1");
  EXPECT_EQ(yt.GetUploadProgressPercent(), 100);
  // The upload is the last request, as the calls before it have completed. The request is copied
  // because Requests() may return a temporary.
  const qvtest::CloudTestRequest upload = m_peer->Requests().back();
  EXPECT_EQ(upload.method, "PUT");
  EXPECT_EQ(upload.body, qvtest::ReadFileBytes(m_video));
  // The flag, the integer and an empty tag list (String[0]) arrive as given.
  for (const char* piece : {"private=true", "value=1000", "tagCount=0", "title=Talk"}) {
    EXPECT_NE(upload.target.find(piece), std::string::npos) << piece << " in " << upload.target;
  }
}

TEST_F(JavaPublisherTest, RefusedLoginEndsWithItsErrorName) {
  QVVideoPublisherYt yt("Dolvera", "9.0");
  yt.AuthenticateAsynch("dana", "wrong");
  // A refused login reaches the same state as a good one; only the error name tells them apart.
  ASSERT_TRUE(WaitFor(yt, "AUTH_COMPLETE"));
  EXPECT_EQ(yt.GetAsynchError().GetUTF8String(), "AUTH_ERROR");
}

TEST_F(JavaPublisherTest, JavaExceptionsBecomeTheirKeys) {
  QVVideoPublisherYt yt("Dolvera", "9.0");
  // A FatalRuntimeException with UPLOAD_ERROR: the "video" cannot be read.
  const std::filesystem::path folder = TempDir() / "Folder.mp4";
  // The folder exists and its name ends in .mp4, so neither the missing-file nor the file-format
  // error applies and the failure comes from reading it.
  std::filesystem::create_directories(folder);
  // These failures are raised by the call itself, as keys; they don't wait for GetAsynchError,
  // which returns Java names.
  QV_EXPECT_KEY(yt.UploadAsynch(folder.c_str(), false, 1000, "T", "D", "Education", {}),
                "kQVSSErrorUpload");
  QV_EXPECT_KEY(yt.UploadAsynch((TempDir() / "none.mp4").c_str(), false, 1000, "T", "D",
                                "Education", {}),
                "kQVSSErrorNoFile");
  // Another exception class whose text is "NETWORK_ERROR": an unusable service address.
  SetService("not an address");
  // A new publisher, created after the address changed.
  QVVideoPublisherYt unreachable("Dolvera", "9.0");
  QV_EXPECT_KEY(unreachable.DownloadCategoriesAsynch(), "kQVSSErrorNetworkError");
  // The call failed before a download began, so the state hasn't moved.
  EXPECT_EQ(unreachable.GetState().GetUTF8String(), "INIT_COMPLETE");
}

TEST_F(JavaPublisherTest, OtherCertificateAuthorityIsANetworkError) {
  // Replaces the authority set in SetUp with one that did not sign the server's certificate.
  setenv("TENAREC_SSL_CA_FILE", m_peer->OtherCAPath().c_str(), 1);
  QVVideoPublisherYt yt("Dolvera", "9.0");
  yt.DownloadCategoriesAsynch();
  ASSERT_TRUE(WaitFor(yt, "CAT_DWNLD_COMPLETE"));
  EXPECT_EQ(yt.GetAsynchError().GetUTF8String(), "NETWORK_ERROR");
  // The connection fails during the TLS handshake, before a request is sent.
  EXPECT_TRUE(m_peer->Requests().empty());
}

// A service that takes the request and never answers: the response time-out (a second
// here, from the installation) ends the call as a network error.
TEST_F(JavaPublisherTest, SilentServiceEndsAtTheResponseTimeOut) {
  qvtest::SilentPeer silent;
  qvtest::WriteFileBytes(ResourcesDir() / "installation.ini",
                         "SHARE_SERVICE_ADDRESS = " + silent.URL("") +
                             "\nSHARE_RESPONSE_TIMEOUT_MS = 1000\n");
  QVVideoPublisherYt yt("Dolvera", "9.0");
  yt.AuthenticateAsynch("dana", "s3cret");
  // WaitFor's minute is far longer than the one-second time-out, so it is the time-out that ends
  // the call.
  ASSERT_TRUE(WaitFor(yt, "AUTH_COMPLETE"));
  EXPECT_EQ(yt.GetAsynchError().GetUTF8String(), "NETWORK_ERROR");
  // One connection means that the timed-out request was not tried again.
  EXPECT_EQ(silent.Accepted(), 1u);
}

// A reply past any answer the service gives is refused as it arrives.
TEST_F(JavaPublisherTest, OversizedReplyIsANetworkError) {
  m_peer->Respond([](const qvtest::CloudTestRequest& request) {
    std::optional<qvtest::CloudTestReply> reply = qvtest::ShareServiceReply(request);
    // The body is one byte over 8 MiB: 8 << 20 is 8388608, plus 1. Other paths keep their usual
    // reply.
    if (request.path == "/youtube/categories") reply->body.assign((8u << 20) + 1, 'x');
    return reply;
  });
  QVVideoPublisherYt yt("Dolvera", "9.0");
  yt.DownloadCategoriesAsynch();
  ASSERT_TRUE(WaitFor(yt, "CAT_DWNLD_COMPLETE"));
  EXPECT_EQ(yt.GetAsynchError().GetUTF8String(), "NETWORK_ERROR");
  std::vector<QVString> categories;
  yt.GetCategories(categories);
  // A failed download leaves no categories, not even a partial list.
  EXPECT_TRUE(categories.empty());
}

TEST_F(JavaPublisherTest, TwitterAuthorizesWithAPinAndPostsAStatus) {
  QVVideoPublisherTw tw("Dolvera", "9.0");
  // The three steps build on one another: the address to visit, then the PIN obtained there, then
  // the status. Each is awaited before the next starts.
  tw.GetAuthorizationURLAsynch();
  ASSERT_TRUE(WaitFor(tw, "GET_AUTHORIZATION_URL_COMPLETE"));
  EXPECT_EQ(tw.GetAuthorizationURL().GetUTF8String(), "https://tw.test/authorize?t=1");
  tw.SetAccessPinAsynch("1234");
  ASSERT_TRUE(WaitFor(tw, "SET_ACCESS_PIN_COMPLETE"));
  EXPECT_EQ(tw.GetScreenName().GetUTF8String(), "dana_tw");
  tw.UpdateStatusAsynch("Watch my talk");
  ASSERT_TRUE(WaitFor(tw, "STATUS_UPDATE_COMPLETE"));
  EXPECT_EQ(tw.GetError().GetUTF8String(), "NO_ERROR");
  // The status travels in the body as form data, where a space is written as a plus sign.
  EXPECT_NE(m_peer->Requests().back().body.find("status=Watch+my+talk"), std::string::npos);
}

TEST_F(JavaPublisherTest, PublishersOutliveForcedCollections) {
  // The publishers' Java objects are held from C++ alone, so it is their JNI references that have
  // to keep them from being collected.
  QVVideoPublisherYt yt("Dolvera", "9.0");
  QVVideoPublisherTw tw("Dolvera", "9.0");
  JNIEnv* env = QVJavaBridge::GetQVJavaBridge()->GetEnv(1);
  ASSERT_NE(env, nullptr);
  jclass system = env->FindClass("java/lang/System");
  jmethodID gc = env->GetStaticMethodID(system, "gc", "()V");
  // System.gc is a request and not a command, so it is made three times.
  for (int i = 0; i < 3; ++i) env->CallStaticVoidMethod(system, gc);
  // On a native thread, local references stay until they are deleted or the thread detaches, so
  // this one is released by hand.
  env->DeleteLocalRef(system);
  // The state is read from the Java objects, so a collected one would show here; the download
  // below then tries the asynchronous path as well.
  EXPECT_EQ(yt.GetState().GetUTF8String(), "INIT_COMPLETE");
  EXPECT_EQ(tw.GetState().GetUTF8String(), "INIT_COMPLETE");
  yt.DownloadCategoriesAsynch();
  EXPECT_TRUE(WaitFor(yt, "CAT_DWNLD_COMPLETE"));
}

// The archive whose PublishToTwitter lacks setAuthorizationCredentialsAsynch.
class JavaIncompleteArchiveTest : public JavaPublisherTest {
 protected:
  // Makes SetUp pick the incomplete archive and run only under QV_JAVA_TESTS=incomplete, in a
  // different process from the "full" cases.
  std::string Name() const override { return "incomplete"; }
};

TEST_F(JavaIncompleteArchiveTest, MissingMethodIsAnInternalError) {
  qvtest::AssertRecorder asserts;
  // Methods are looked up during construction, so a missing one shows when the publisher is
  // created and not at its first use.
  QV_EXPECT_KEY(QVVideoPublisherTw("Dolvera", "9.0"), "kQVErrorInternal");
  EXPECT_TRUE(asserts.Saw("Unable to find method setAuthorizationCredentialsAsynch"));
  // The other publisher is whole.
  QVVideoPublisherYt yt("Dolvera", "9.0");
  // A failed method lookup leaves a Java exception pending, and most JNI calls are not allowed
  // until it is cleared. A working publisher in the same machine shows that the failure left
  // nothing behind.
  EXPECT_EQ(yt.GetState().GetUTF8String(), "INIT_COMPLETE");
}

}  // namespace
