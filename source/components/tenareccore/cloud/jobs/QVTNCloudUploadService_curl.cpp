/*
 * Uploads a project's folder to the cloud, sending only the files the service does not already
 * report as present. Run lists the regular files, orders them as captions, audio and the rest, and
 * derives a key, size and modification date for each. PopulateKeysToUploadMap posts these to the
 * service and fills m_keysToUpload, which Run then consults before it passes a file to
 * UploadFileToCloud. The test request uses a curl handle shared by the jobs of this class, so
 * Initialize must come before Run and Release after it. m_stop is checked between steps, and
 * m_success decides whether the next file is tried.
 */
#include "tenareccore/cloud/jobs/QVTNCloudUploadService.h"

#include "cloud/answers/detail/QVTNCloudJSONWalk.h"
#include "tenareccore/cloud/requests/QVHTTPUploadUtils.h"
#include "tenareccore/cloud/uploads/QVTNCloudAWSMultipartFileUploader.h"
#include "tenareccore/cloud/model/QVTNCloudConstants.h"
#include "tenareccore/cloud/jobs/QVTNCloudModelManager.h"
#include "tenareccore/cloud/model/QVTNCloudParams.h"
#include "tenareccore/cloud/model/QVTNCloudProject.h"

#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVMutex.h"
#include "QVSystemUtils.h"
#include "QVTNException.h"

#include <algorithm>
#include <ctime>
#include <mutex>
#include <string>
#include <sys/stat.h>

#include <curl/curl.h>

namespace {

CURL* gTestHandle = nullptr;
// Guards gTestHandle from the setting of its options to the end of the transfer, since those
// options belong to one request.
QVMutex gTestHandleMutex;

const int kUploadTestAttempts = 5;
const int kSingleUploadAttempts = 10;

// Turns the clock ticks since start into whole milliseconds. Multiplying before dividing keeps the
// fraction of a second: at 1000000 ticks per second, 2500000 ticks give 2500, not 2000.
long ElapsedMS(std::clock_t start) {
  return static_cast<long>((std::clock() - start) * 1000 / CLOCKS_PER_SEC);
}

QVString Decimal(uint64_t value) {
  QVString text;
  text.AppendUInt64(value);
  return text;
}

QVString Extension(const QVString& path) { return QVFileUtil::GetExtension(QVPath(path)); }

// Compares the file name alone, so a caption text in a subfolder counts as well.
bool IsCaptionText(const QVString& path) {
  const QVString name = QVFileUtil::GetFileName(QVPath(path));
  return name == "ClosedCaption.txt" || name == "Script.txt" || name == "RecClosedCaption.txt";
}

// The upload test's reply: "result" and every {"key": K, "value": bool} pair at any depth.
// An object without "key" gives its "value" to the key seen last.
struct UploadTestReply {
  QVString result;
  // True makes Run skip the key's file; false, or a key that is absent, leads to an upload.
  std::map<QVString, bool> keys;

  void Parse(const std::string& reply) {
    // Lives across the callbacks, so a pair is joined only when Walk delivers the key before its
    // value. After key "a" with true, a later false without a key of its own overwrites "a" with
    // false. A value met before any key is dropped.
    QVString current;
    qvtn_json::Walk(qvtn_json::Parse(reply), [&](const std::string& name, const Json::Value& value) {
      if (value.isString() && name == "result") result = QVString(value.asString());
      else if (value.isString() && name == kCloudKey) current = QVString(value.asString());
      else if (value.isBool() && name == "value" && !current.IsEmpty()) keys[current] = value.asBool();
    });
  }
};

// The top-level "result" text of a one-file upload's reply; no JSON raises
// "kQVErrorInternal".
QVString TopLevelResult(const std::string& reply) {
  // Being const, root is not changed by the lookup: a missing "result" reads as null and is not
  // inserted.
  const Json::Value root = qvtn_json::Parse(reply);
  if (root.isObject() && root["result"].isString()) return QVString(root["result"].asString());
  return QVString();
}

bool HasControlCharacter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // The cast matters where char is signed: the UTF-8 byte 0xC3 would be -61, below 0x20, and
    // names with accented letters would be rejected.
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
}

}  // namespace

QVTNCloudUploadService::QVTNCloudUploadService(const QVTNCloudParams& params,
                                               IQVCustomExceptionHandler& handler,
                                               const QVTNCloudJobRequest& request,
                                               QVTNCloudModelManager& model)
    : QVTNCloudJobServiceBase("QVTNCloudUploadService", false, params, handler, request, model) {
  m_jobId = request.m_projectGuid;
}

QVTNCloudUploadService::~QVTNCloudUploadService() { StopService(true); }

void QVTNCloudUploadService::Initialize() {
  QV_LOG("QVTNCloudUploadService::Initialize");
  CreateClassHandle(gTestHandle);
}

void QVTNCloudUploadService::Release() {
  QV_LOG("QVTNCloudUploadService::Release");
  QVTNCloudUtils::CurlCleanup(gTestHandle);
}

// Each returned path starts with the trimmed folder path and a slash, which Run relies on when it
// cuts keys out of the paths.
std::vector<QVString> QVTNCloudUploadService::ListProjectFiles(const QVFile& folder) {
  std::string root = folder.GetPath().GetUTF8Path();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::vector<QVString> files;
  for (const QVString& path : QVFileUtil::GetFileNamesInFolderAtPathRecursively(folder.GetPath())) {
    const std::string full = QVPath(path).GetUTF8Path();
    // The added slash keeps out siblings with the same beginning: for root "/p/rec",
    // "/p/rec2/a.wav" does not match but "/p/rec/a.wav" does.
    if (full.compare(0, root.size() + 1, root + "/") != 0) continue;
    // Names later become fields of a tab- and newline-separated body and part of a header, where
    // such a character would split the record. Only the part below the folder is checked.
    if (HasControlCharacter(full.substr(root.size()))) {
      QV_LOG("QVTNCloudUploadService, leaving out a file whose name has a control character");
      continue;
    }
    // Only regular files reached through no link: a link in an imported project must not
    // send a file from elsewhere.
    bool plain = true;
    // Climbs from the file towards the folder: for "/p/rec/a/b.wav" below "/p/rec" it tests the
    // file, then "/p/rec/a", and stops before the folder itself. lstat looks at a link rather than
    // its target, and a path that can't be examined is left out.
    for (std::string at = full; plain && at.size() > root.size(); at = at.substr(0, at.rfind('/'))) {
      struct stat info {};
      plain = lstat(at.c_str(), &info) == 0 && !S_ISLNK(info.st_mode) &&
              (at != full || S_ISREG(info.st_mode));
    }
    if (!plain) {
      QV_LOG("QVTNCloudUploadService, leaving out %s: not a regular file below the folder",
             full.c_str());
      continue;
    }
    files.push_back(path);
  }
  return files;
}

// Works from its parameters alone and touches no member. A throw means that the upload broke off,
// while a service that declined shows up as a result other than "success"; the caller has to
// handle both.
QVTNCloudDefaultResultStruct QVTNCloudUploadService::UploadFileToCloud(
    const QVString& key, const QVFile& file, const QVTNCloudParams& params,
    const std::atomic<bool>& stop, IQVCustomExceptionHandler& handler) {
  const std::string fileName = file.GetPath().GetFileName().GetUTF8String();
  QV_LOG("QVTNCloudUploadService::UploadFileToCloud, fileName:%s", fileName.c_str());
  const std::clock_t start = std::clock();
  if (!params.m_isHandshakeDone || !params.IsHandShakeOkay()) {
    QV_LOG("QVTNCloudUploadService::UploadFileToCloud, throwing due to no handshake.");
    QVTN_THROW("kAWSCredentialsInvalidError");
  }
  // Read once, so the size header, the choice of upload route and the range sent all agree.
  const uint64_t size = QVFileUtil::GetFileSize(file.GetPath());
  std::vector<QVString> headers;
  QVTNCloudUtils::AddAuthorizationHeaders(headers, params);
  headers.push_back(QVString(kCloudKey) + ":" + key);
  headers.push_back(QVString(kCloudFileSize) + ":" + Decimal(size));
  headers.push_back(QVString(kCloudFileModDate) + ":" +
                    Decimal(QVFileUtil::GetFileModificationDate(file.GetPath()).GetTime()));
  const QVString url = QVTNCloudUtils::GetCloudServiceURL(
      params, QVString("/projectupload/upload/") + QVTNCloudUtils::EscapeKeyPath(key));
  QV_LOG("QVTNCloudUploadService::UploadFileToCloud, finalUploadURL:%s", url.GetUTF8String().c_str());

  QVTNCloudDefaultResultStruct result;
  // A file exactly at the threshold still goes as a single upload; only a larger one is split.
  if (params.m_isMultipartUpload && size > params.m_multipartUploadThresholdInBytes) {
    QVTNCloudAWSMultipartFileUploader uploader(handler, params, stop, file, key);
    if (uploader.UploadFile()) result.m_result = "success";
  } else {
    // Retries follow at once, without a pause, and only when a reply was read and was not
    // "success". An exception, including one for a reply that is not JSON, leaves the loop on the
    // first occurrence.
    for (int attempt = 0; attempt < kSingleUploadAttempts && !stop && result.m_result != "success";
         ++attempt) {
      QV_LOG("QVHTTPUploadUtils::UploadFileToURL");
      QVHTTPUploadUtils upload;
      upload.UploadFileRangeToURL(file, 0, size, url, params, 0, headers, stop);
      result.m_result = TopLevelResult(upload.GetResponseBody().GetUTF8String());
    }
  }
  if (result.m_result == "success") {
    QV_LOG("Time taken to upload %s is %ld milliseconds.", fileName.c_str(), ElapsedMS(start));
  }
  return result;
}

void QVTNCloudUploadService::PopulateKeysToUploadMap(const std::vector<QVString>& keys,
                                                     const std::vector<uint64_t>& sizes,
                                                     const std::vector<uint64_t>& modDates) {
  QV_LOG("QVTNCloudUploadService::PopulateKeysToUploadMap");
  // Emptied first, so that a failed or stopped test can't leave answers from an earlier one, which
  // would make Run skip files.
  m_keysToUpload.clear();
  std::string body;
  // The three lists are matched by index; the shortest one sets the count, so no index runs past
  // an end.
  const size_t count = std::min({keys.size(), sizes.size(), modDates.size()});
  for (size_t i = 0; i < count; ++i) {
    // One line per file: key "M/G/a.wav" with size 10 and date 20 becomes those three fields
    // separated by tabs and closed by a newline.
    body += keys[i].GetUTF8String() + "\t" + std::to_string(sizes[i]) + "\t" +
            std::to_string(modDates[i]) + "\n";
  }
  std::lock_guard<QVMutex> lock(gTestHandleMutex);
  if (!gTestHandle) QVTN_THROW("kHTTPUploadCurlInitFail");
  if (!m_params.m_proxy.IsEmpty()) {
    // libcurl copies string options, so the temporary string may vanish after this call.
    curl_easy_setopt(gTestHandle, CURLOPT_PROXY, m_params.m_proxy.GetUTF8String().c_str());
  }
  QVTNCloudUtils::CurlEnableSSLVerifyIfNeeded(m_params, gTestHandle);
  const std::string url =
      QVTNCloudUtils::GetCloudServiceURL(m_params, "/projectupload/projectuploadtest").GetUTF8String();
  curl_easy_setopt(gTestHandle, CURLOPT_URL, url.c_str());
  std::vector<QVString> headers;
  QVTNCloudUtils::AddAuthorizationHeaders(headers, m_params);
  headers.push_back(QVString(kCloudHeaderContentLength) + ": " + Decimal(body.size()));
  headers.push_back(QVString(kCloudHeaderContentType) + ": text/plain");
  curl_slist* list = nullptr;
  // libcurl does not copy a header list, so this one has to stay alive until the transfer is over.
  QVTNCloudUtils::CurlCreateHeaderList(headers, list, gTestHandle);
  QVTNCloudUtils::CurlSetConnectTimeoutMS(gTestHandle, static_cast<int>(m_params.m_connectionTimeoutMS));
  QVTNCloudUtils::CurlSetResponseTimeoutMS(gTestHandle, static_cast<int>(m_params.m_responseTimeoutMS));
  QVTNCloudUtils::CurlAddDebugFunction(gTestHandle);
  curl_easy_setopt(gTestHandle, CURLOPT_POST, 1L);
  // The body's length given to libcurl, which then sends it as it is, never chunked.
  curl_easy_setopt(gTestHandle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  QVTNCloudTextBodySource source;
  source.m_interrupt = &m_stop;
  source.m_body = body;
  source.m_bytesLeft = static_cast<uint32_t>(body.size());
  QVTNCloudResponseSink sink;
  sink.m_interrupt = &m_stop;
  // The shared handle keeps these addresses of local objects after the function returns, so every
  // use must set them anew before performing, as is done here under the lock.
  curl_easy_setopt(gTestHandle, CURLOPT_READDATA, &source);
  curl_easy_setopt(gTestHandle, CURLOPT_READFUNCTION, QVTNCloudUtils::CurlStringReadCallback);
  curl_easy_setopt(gTestHandle, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(gTestHandle, CURLOPT_WRITEFUNCTION, QVTNCloudUtils::CurlStringWriteCallback);
  QVTNCloudUtils::CurlSetInterruptProgress(gTestHandle, m_stop);

  int result = CURLE_OK;
  if (!m_stop) {
    try {
      result = QVTNCloudUtils::CurlPerform(gTestHandle, {&source, &sink});
    } catch (...) {
      // Without this, an exception from the transfer would skip the release below and leave the
      // list behind.
      QVTNCloudUtils::CurlHeadersCleanup(list, gTestHandle);
      throw;
    }
  }
  QVTNCloudUtils::CurlHeadersCleanup(list, gTestHandle);
  if (result == CURLE_OK && !m_stop) {
    UploadTestReply reply;
    reply.Parse(sink.m_response);
    if (reply.result == "success") {
      // Taken over only after "success"; any other result throws, and Run then tries the test
      // again.
      m_keysToUpload = reply.keys;
      return;
    }
    QV_LOG("Error!, UploadTestResult: %s", reply.result.GetUTF8String().c_str());
    QVTN_THROW("kQVErrorInternal");
  }
  QV_LOG("QVTNCloudUploadService::PopulateKeysToUploadMap, res = %d.", result);
  // A stop is not raised as an error; the function returns with the map empty.
  if (!m_stop) QVTN_THROW("kQVErrorInternal");
}

void QVTNCloudUploadService::Run() {
  QV_LOG("QVTNCloudUploadService::Run");
  try {
    if (!IsHandshakeValid()) {
      QV_LOG("QVTNCloudUploadService::Run, throwing due to no handshake.");
      QVTN_THROW("kAWSCredentialsInvalidError");
    }
    RequireValidGuid();
    const std::clock_t start = std::clock();
    const QVString projectName = m_model.GetCloudProjectForGuid(m_jobRequest.m_projectGuid).m_name;
    const std::string name = projectName.GetUTF8String();
    QV_LOG("QVTNCloudUploadService::Run, uploading %s.", name.c_str());

    std::vector<QVString> listed;
    for (const QVString& path : ListProjectFiles(m_jobRequest.m_projectFolder)) {
      // Dropped before keys are made, so these files are neither tested nor uploaded.
      if (Extension(path) != "xml" && Extension(path) != "db") listed.push_back(path);
    }
    // Caption texts first (each in front of those found before it), then audio, then the rest.
    std::vector<QVString> captions;
    std::vector<QVString> audio;
    std::vector<QVString> others;
    for (const QVString& path : listed) {
      if (IsCaptionText(path)) captions.insert(captions.begin(), path);
      else if (Extension(path) == "wav") audio.push_back(path);
      else others.push_back(path);
    }
    // The upload loop depends on this order: it treats the first file that is not audio after an
    // audio file as the end of the audio.
    std::vector<QVString> files = captions;
    files.insert(files.end(), audio.begin(), audio.end());
    files.insert(files.end(), others.begin(), others.end());

    // Trimmed just as ListProjectFiles does it, so that cutting at root.size() leaves a part that
    // starts with the slash.
    std::string root = m_jobRequest.m_projectFolder.GetPath().GetUTF8Path();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    const QVString keyPrefix = QVSystemUtils::GetMachineGuid() + "/" + m_jobRequest.m_projectGuid;
    std::vector<QVString> keys;
    std::vector<uint64_t> sizes;
    std::vector<uint64_t> modDates;
    for (const QVString& path : files) {
      const QVPath filePath(path);
      // For machine "M", project "G" and root "/p/rec", the file "/p/rec/a/b.wav" gets the key
      // "M/G/a/b.wav". Keys, sizes and dates stay parallel to files by index.
      keys.push_back(keyPrefix + QVString(filePath.GetUTF8Path().substr(root.size())));
      sizes.push_back(QVFileUtil::GetFileSize(filePath));
      modDates.push_back(QVFileUtil::GetFileModificationDate(filePath).GetTime());
    }

    bool tested = false;
    for (int attempt = 0; attempt < kUploadTestAttempts && !tested && !m_stop; ++attempt) {
      try {
        PopulateKeysToUploadMap(keys, sizes, modDates);
        // Reached only when nothing was thrown, so it ends the loop; an exception of any kind uses
        // up one attempt.
        tested = true;
      } catch (...) {
        QV_LOG("PopulateKeysToUploadMap: Unknown Exception");
      }
    }
    // The upload loop runs only while this is true, so a failed test means that no file is sent.
    m_success = tested;
    if (!tested) {
      QV_LOG("UploadService, unable to populate the keys to upload map");
      AddRequestError(kCloudErrorFailed);
    }
    QV_LOG("Time taken to perform upload test %s is %ld milliseconds.", name.c_str(),
           ElapsedMS(start));

    bool audioMet = false;
    for (size_t i = 0; i < files.size() && !m_stop && m_success; ++i) {
      const QVFile file(files[i]);
      // The listing has already removed such files, so this only holds the rule. It stands outside
      // the inner try, so a breach ends the whole run and not just one file.
      if (Extension(files[i]) == "xml" || file.IsDirectory()) QVTN_THROW("kQVErrorInternal");
      if (Extension(files[i]) == "wav") {
        audioMet = true;
      } else if (audioMet) {
        // A recording with audio sends only its caption texts and audio here.
        m_audioUploaded = true;
        break;
      }
      const auto known = m_keysToUpload.find(keys[i]);
      // Skipping leaves m_success as it was, so a project whose files are all present still
      // succeeds.
      if (known != m_keysToUpload.end() && known->second) continue;
      try {
        const QVTNCloudDefaultResultStruct result =
            UploadFileToCloud(keys[i], file, m_params, m_stop, m_handler);
        m_success = result.m_result == "success";
        AddRequestError(m_success ? kCloudErrorNone : kCloudErrorResultNotSuccess);
      } catch (const QVTNException& e) {
        // Passed on to the outer handler, which asks for a new handshake; further files would meet
        // the same refusal. Other exceptions are recorded here and end the loop through m_success.
        if (e.GetReason() == "kAWSCredentialsInvalidError") throw;
        m_success = false;
        AddRequestError(kCloudErrorFailed);
      } catch (...) {
        QV_LOG("QVTNCloudUploadService::UploadFolder, QVHTTPUploadUtils::UploadFileToURL failed to "
               "upload %s.", file.GetPath().GetFileName().GetUTF8String().c_str());
        m_success = false;
        AddRequestError(kCloudErrorFailed);
      }
    }
    if (m_success) {
      m_audioUploaded = true;
      QV_LOG("QVTNCloudUploadService::Run, DONE uploading %s.", name.c_str());
      QV_LOG("Time taken to upload %s is %ld milliseconds.", name.c_str(), ElapsedMS(start));
    }
  } catch (const QVTNException& e) {
    // The test or an earlier file may have left this true, so it has to be taken back.
    m_success = false;
    if (e.GetReason() == "kAWSCredentialsInvalidError") {
      RequestHandshakeAndRecord();
    } else {
      AddRequestError(kCloudErrorFailed);
    }
  } catch (...) {
    QV_LOG("QVTNCloudUploadService::Run(), Unknown exception caught.");
    m_success = false;
    AddRequestError(kCloudErrorFailed);
  }
  // Set after m_success and the errors are settled, on the normal path and after either handler.
  m_done = true;
}
