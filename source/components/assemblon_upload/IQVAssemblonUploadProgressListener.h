// What an upload to the web-conferencing server reports, always on the user-interface
// thread, from the uploader's poll timer.
#pragma once

class QVString;
class QVTNException;

class IQVAssemblonUploadProgressListener {
 public:
  virtual void OnUploadProgress(int percent) = 0;
  virtual void OnUploadFailed(const QVTNException& exception) = 0;
  // `libraryPath` is "My Content/OrvaneDolveraVideos/" followed by the item's name.
  virtual void OnUploadFinished(const QVString& contentURL, const QVString& libraryPath) = 0;
  virtual void OnUploadCancelled() = 0;

 protected:
  ~IQVAssemblonUploadProgressListener() = default;
};
