// Fakes of the share logic's outside parts for its tests and its host's: publishers and an
// uploader that record their calls and hold whatever state a test gives them, and the
// factory that hands them out. Header-only.
#pragma once

#include "IQVVimeoUploaderCallback.h"
#include "QVSocialShareParts.h"

#include "tenareccore/IQVCustomExceptionHandler.h"

#include "QVTNException.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qvtest {

// A Java operation's outcome as the fakes report it: its state name and error name.
struct JavaOutcome {
  // A fresh outcome counts as still running without error, so an operation ends only when a test
  // writes another state here.
  std::string state = "RUNNING";
  std::string error = "NO_ERROR";
};

// Nothing runs in the background: each asynchronous call other than the cancel goes through Start,
// and the getters answer from fields the test sets or from fixed text.
struct FakeYoutube : IQVSSYoutubePublisher {
  void DownloadCategoriesAsynch() override { Start("DownloadCategories"); }
  void AuthenticateAsynch(const QVString& user, const QVString& password) override {
    Start("Authenticate(" + user.GetUTF8String() + "," + password.GetUTF8String() + ")");
  }
  // The flag is logged as 1 or 0 and the tags only as their count: a private upload of a.mp4 with
  // value 5, texts T, D and C and two tags gives "Upload(a.mp4,1,5,T,D,C,2)".
  void UploadAsynch(const QVString& path, bool isPrivate, int value, const QVString& title,
                    const QVString& description, const QVString& category,
                    const std::vector<QVString>& tags) override {
    Start("Upload(" + path.GetUTF8String() + "," + std::to_string(isPrivate) + "," +
          std::to_string(value) + "," + title.GetUTF8String() + "," +
          description.GetUTF8String() + "," + category.GetUTF8String() + "," +
          std::to_string(tags.size()) + ")");
  }
  // Bypasses Start, so the outcome keeps its state until the test changes it.
  void CancelAsynchOperation() override { calls.push_back("Cancel"); }
  QVString GetState() override { return outcome.state; }
  QVString GetAsynchError() override { return outcome.error; }
  // Appends, so entries the caller already has in the list stay in front.
  void GetCategories(std::vector<QVString>& out) override {
    out.insert(out.end(), categories.begin(), categories.end());
  }
  int GetUploadProgressPercent() override { return percent; }
  QVString GetUploadedViewURL() override { return "https://yt.example/watch?v=1&t=2"; }

  // The call is logged before the failure check, so a start that throws still shows up in calls.
  void Start(const std::string& call) {
    calls.push_back(call);
    // The key stays set after the throw, so later starts fail too until the test clears it.
    if (!failStartWith.empty()) {
      QVTN_THROW(failStartWith.c_str());
    }
    // Drops the previous operation's result. A test must therefore set the outcome after the start
    // it belongs to, as one set earlier is overwritten here.
    outcome = JavaOutcome();
  }

  JavaOutcome outcome;
  std::vector<QVString> categories;
  int percent = 0;
  std::string failStartWith;
  std::vector<std::string> calls;
};

struct FakeTwitter : IQVSSTwitterPublisher {
  void GetAuthorizationURLAsynch() override { Start("GetAuthorizationURL"); }
  void SetAccessPinAsynch(const QVString& pin) override {
    Start("SetAccessPin(" + pin.GetUTF8String() + ")");
  }
  void UpdateStatusAsynch(const QVString& status) override {
    Start("UpdateStatus(" + status.GetUTF8String() + ")");
  }
  QVString GetState() override { return outcome.state; }
  QVString GetError() override { return outcome.error; }
  QVString GetAuthorizationURL() override { return "https://tw.example/auth?t=9"; }
  QVString GetScreenName() override { return "dana_<3"; }

  // The same reset as the YouTube fake's, but with no way to make a start fail.
  void Start(const std::string& call) {
    calls.push_back(call);
    outcome = JavaOutcome();
  }

  JavaOutcome outcome;
  std::vector<std::string> calls;
};

// Has no state to poll. The fake only logs calls and never uses the callback itself, so a test
// reports progress or results through that pointer.
struct FakeVimeo : IQVSSVimeoUploader {
  void Authorize() override { calls.push_back("Authorize"); }
  void SetVerifier(const QVString& verifier) override {
    calls.push_back("SetVerifier(" + verifier.GetUTF8String() + ")");
  }
  void Upload(const QVString& title, const QVString& description, bool isPrivate,
              const std::vector<QVString>& tags) override {
    calls.push_back("Upload(" + title.GetUTF8String() + "," + description.GetUTF8String() + "," +
                    std::to_string(isPrivate) + "," + std::to_string(tags.size()) + ")");
  }
  void CancelUpload() override { calls.push_back("CancelUpload"); }
  void Logout() override { calls.push_back("Logout"); }

  IQVVimeoUploaderCallback* callback = nullptr;
  std::string token;
  std::vector<std::string> calls;
};

// The caller owns each publisher or uploader; the factory keeps a plain pointer so that a test can
// reach it.
class FakeParts : public IQVSocialSharePartsFactory {
 public:
  std::unique_ptr<IQVSSTwitterPublisher> MakeTwitterPublisher(const QVString&,
                                                              const QVString&) override {
    // Thrown before anything is made, so tw keeps its former value. The other two makers ignore
    // this flag.
    if (noJava) {
      QVTN_THROW("kQVSSErrorInsufficientHeap");
    }
    auto made = std::make_unique<FakeTwitter>();
    tw = made.get();
    return made;
  }
  std::unique_ptr<IQVSSYoutubePublisher> MakeYoutubePublisher(const QVString&,
                                                              const QVString&) override {
    auto made = std::make_unique<FakeYoutube>();
    yt = made.get();
    return made;
  }
  std::unique_ptr<IQVSSVimeoUploader> MakeVimeoUploader(
      IQVVimeoUploaderCallback* callback, IQVCustomExceptionHandler*, const bool* debugProxy,
      const QVPath&, const QVString& token, const QVString&, const bool* hd) override {
    // Both flags come as pointers and are read here, so neither may be null.
    EXPECT_FALSE(*debugProxy);
    // A copy of the flag at creation; a later change by its owner does not show here.
    hdAtMake = *hd;
    auto made = std::make_unique<FakeVimeo>();
    made->callback = callback;
    made->token = token.GetUTF8String();
    vimeo = made.get();
    return made;
  }

  bool noJava = false;
  bool hdAtMake = false;
  // Null until the first make, replaced by the next one, and dangling once the owner destroys the
  // object.
  FakeTwitter* tw = nullptr;
  FakeYoutube* yt = nullptr;
  FakeVimeo* vimeo = nullptr;
};

class NoExceptions : public IQVCustomExceptionHandler {
 public:
  void OnUnknownException() override {}
  void OnException(const QVTNException&) override {}
};

}  // namespace qvtest
