// 200 MiB into s3rver over TLS, once by the S3 multipart upload (17 upload slots, 10 MiB
// parts) and, in the same run, by the curl command line as one signed PUT of the same file.
// Prints both rates, their ratio, the peak thread count and resident set of this process
// during the multipart upload, and whether each stored object's MD5 matches the file's.
// A report, not a gate.
#include "QuietListeners.h"
#include "tenareccore/cloud/uploads/QVTNCloudAWSMultipartFileUploader.h"
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"
#include "tenareccore/cloud/model/QVTNCloudParams.h"
#include "tenareccore/cloud/requests/QVTNCloudUtils.h"

#include "CloudTestPeer.h"
#include "QVBenchProcess.h"
#include "S3rverProcess.h"

#include "QVFile.h"
#include "QVPath.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <openssl/evp.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// 200 MiB is 209,715,200 bytes, or 20 parts of 10 MiB, so the 17 slots fill and three parts wait.
// Keep it a whole multiple of 1 MiB: main writes whole blocks of that size, and the rates divide
// this constant, not the size on disk.
const uint64_t kFileBytes = 200ull << 20;

using QuietCallback = qvtest::QuietCloudCallback;
using QuietHandler = qvtest::QuietExceptionHandler;

// Hashes in 1 MiB pieces, so the file is never held whole in memory. A file that cannot be opened
// gives "missing", which equals no hex digest, so main prints DIFFERS for an object that was not
// stored.
std::string MD5Of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "missing";
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_md5(), nullptr);
  std::string buffer(1 << 20, '\0');
  // The last, short read fails but still leaves its bytes in gcount; the read after it gets none
  // and ends the loop.
  while (in.read(&buffer[0], static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    EVP_DigestUpdate(context, buffer.data(), static_cast<size_t>(in.gcount()));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(context, digest, &size);
  EVP_MD_CTX_free(context);
  std::string hex;
  char pair[3];
  for (unsigned int i = 0; i < size; ++i) {
    std::snprintf(pair, sizeof(pair), "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

// Reads the kernel's own count from Linux's /proc. The number starts after the 8 characters of
// "Threads:", and atoi skips the white space before it. The -1 for a missing line never wins
// against the peak, which starts at 0.
int ThreadCount() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
  }
  return -1;
}

// Decimal megabytes, not MiB: the 200 MiB file sent in 2 s gives 104.9 MB/s.
double MBPerSecond(uint64_t bytes, std::chrono::steady_clock::duration taken) {
  return bytes / 1e6 / std::chrono::duration<double>(taken).count();
}

}  // namespace

int main() {
  const fs::path folder = fs::temp_directory_path() / ("s3_multipart_bench_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path file = folder / "talk.wmv";
  {
    // The inner scope closes the stream, so every byte is written out before the file is hashed.
    std::ofstream out(file, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (uint64_t i = 0; i < kFileBytes; i += block.size()) {
      // Sets one byte in 64, which is enough to vary the content cheaply. Adding i shifts the
      // pattern from block to block. For i = 0 and j = 64 the product shifted right by 24 is
      // 0x278D, and the cast keeps 0x8D.
      for (size_t j = 0; j < block.size(); j += 64) block[j] = static_cast<char>((i + j) * 2654435761u >> 24);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  const std::string fileMD5 = MD5Of(file);

  // Declared outside the block below so that the server and the uploader are destroyed before the
  // folder is removed.
  int result = 0;
  {
    qvtest::CloudTestPeer certificates(folder / "tls");  // its certificate serves s3rver's TLS
    qvtest::S3rverProcess s3(folder, certificates.CertPath(), certificates.KeyPath());
    if (s3.Port() == 0) {
      std::fprintf(stderr, "s3rver did not start: %s\n", s3.Output().c_str());
      return 1;
    }
    const std::string host = "127.0.0.1:" + std::to_string(s3.Port());

    QuietCallback callback;
    QuietHandler handler;
    QVTNCloudManagerService manager(callback, handler);
    QVTNCloudParams params;
    params.m_useHTTPS = true;
    params.m_caCertificatePath = QVPath(certificates.CAPath().c_str());
    params.m_numUploadThreads = 17;
    params.m_multipartUploadPartSizeInBytes = 10 << 20;
    // The handshake's outcome is filled in by hand, with the host and bucket that curl's URL also
    // names, so both uploads go to the same server.
    params.m_isHandshakeDone = true;
    params.SetIsHandShakeOkay(true);
    params.SetHandshakeTexts({QVString(host), "bkt", qvtest::S3rverProcess::kKeyPair,
                              qvtest::S3rverProcess::kKeyPair});
    manager.SetCloudParams(params);
    manager.Initialize();

    std::atomic<bool> sampling{true};
    // A plain int is enough: only the sampler touches it while running, and main reads it after
    // the join. The count includes main and the sampler itself.
    int peakThreads = 0;
    std::thread sampler([&] {
      while (sampling) {
        peakThreads = std::max(peakThreads, ThreadCount());
        // A thread that lives less than this pause can go uncounted.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    std::atomic<bool> stop{false};
    QVTNCloudAWSMultipartFileUploader uploader(handler, manager.GetCloudParams(), stop,
                                               QVFile(QVPath(file.c_str())), "m/g/talk.wmv");
    const auto multipartStart = std::chrono::steady_clock::now();
    const bool uploaded = uploader.UploadFile();
    const auto multipartTaken = std::chrono::steady_clock::now() - multipartStart;
    // Must come before the join, or the sampler would loop forever.
    sampling = false;
    sampler.join();
    // Taken before the stored objects are hashed, so that work cannot raise the figure.
    const long peakKiB = qvbench::PeakResidentKiB();

    // The reference: one PUT of the whole file by the curl tool, signed the same way.
    char date[64];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof(date), "%a, %d %b %Y %H:%M:%S GMT", std::gmtime(&now));
    // The date text and the path signed here must be the very ones curl sends below, or the server
    // computes another signature.
    const std::string signature =
        QVTNCloudUtils::ComputeAWSSignature("PUT", "", "", "",
                                            std::string("x-amz-date:") + date + "\n",
                                            "/bkt/reference.wmv", qvtest::S3rverProcess::kKeyPair)
            .GetUTF8String();
    // The 'Content-Type:' without a value makes curl leave that header out.
    const std::string command = "curl -sS -o /dev/null --cacert '" + certificates.CAPath().string() +
                                "' -T '" + file.string() + "' -H 'Content-Type:' -H 'x-amz-date: " +
                                date + "' -H 'Authorization: AWS " +
                                qvtest::S3rverProcess::kKeyPair + ":" + signature + "' https://" +
                                host + "/bkt/reference.wmv";
    // This time also covers starting the shell and curl.
    const auto curlStart = std::chrono::steady_clock::now();
    const int curlStatus = std::system(command.c_str());
    const auto curlTaken = std::chrono::steady_clock::now() - curlStart;

    const std::string multipartMD5 = MD5Of(s3.ObjectPath("m/g/talk.wmv"));
    const std::string referenceMD5 = MD5Of(s3.ObjectPath("reference.wmv"));
    const double multipartRate = MBPerSecond(kFileBytes, multipartTaken);
    const double curlRate = MBPerSecond(kFileBytes, curlTaken);
    std::printf("s3_multipart: 200 MiB over TLS to s3rver\n");
    std::printf("  UploadFile (17 slots, 10 MiB parts): %s, %.1f MB/s, MD5 %s\n",
                uploaded ? "stored" : "FAILED", multipartRate,
                multipartMD5 == fileMD5 ? "matches" : "DIFFERS");
    std::printf("  curl, one signed PUT:                %s, %.1f MB/s, MD5 %s\n",
                curlStatus == 0 ? "stored" : "FAILED", curlRate,
                referenceMD5 == fileMD5 ? "matches" : "DIFFERS");
    // A ratio above 1 means the multipart upload was the faster.
    std::printf("  ratio multipart/curl: %.2f; peak threads %d, peak resident set %.1f MiB\n",
                multipartRate / curlRate, peakThreads, peakKiB / 1024.0);
    // Only the two uploads' own status sets the exit code; rates and MD5 results are just printed.
    result = uploaded && curlStatus == 0 ? 0 : 1;
  }
  fs::remove_all(folder);
  return result;
}
