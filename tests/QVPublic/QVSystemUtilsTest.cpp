/*
 * Checks that a secret encrypted with the system credentials can be read back only with the same
 * key text and the same user key file, and that GUIDs have the right form. The credential tests
 * encrypt into a stream, save it to a file in the test's temporary folder, then open that file and
 * decrypt it. The user key lives in the test's config folder and is made by the first encryption,
 * so tests that replace, empty or expose it change what the next call finds there. Faults are
 * injected by count to reach the failure paths.
 */
#include "QVFaultInjection.h"
#include "QVStreamUtil.h"
#include "QVSystemUtils.h"

#include "TempFiles.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string kYouTubeKey = "WAXBILL_MOTH_GANDER_PIKE";
const std::string kOAuthKey = "MUSKRAT_GLEAM_FIDDLE_BANJOS";

// Gives the tests a file-based round trip. Store and Load take the key text separately, so a test
// can save under one text and try to read under another.
class QVSystemUtilsTest : public qvtest::TestHome {
 protected:
  // Encrypts and stores the blob in a file, as the credential stores do.
  fs::path Store(const QVString& secret, const std::string& key) {
    // The call hands back a raw stream that the caller owns, so it goes into a unique_ptr straight
    // away.
    IQVStream* raw = nullptr;
    EXPECT_TRUE(QVSystemUtils::EncryptStringUsingSystemCredentials(secret, key, &raw));
    std::unique_ptr<IQVStream> blob(raw);
    // The name is the same for each call, so a test that needs two stores at once has to choose a
    // second path.
    const fs::path file = TempDir() / "store.binary";
    EXPECT_TRUE(QVStreamUtil::SaveReadStreamToFile(blob.get(), QVPath(file)));
    return file;
  }

  // A file that cannot be opened also returns false, but it records a test failure first. A test
  // that expects false therefore cannot pass merely because the store is missing.
  bool Load(const fs::path& file, const std::string& key, QVString& secret) {
    std::unique_ptr<IQVStream> in(QVStreamUtil::CreateFileStreamRead(QVPath(file)));
    EXPECT_NE(in, nullptr);
    return in && QVSystemUtils::DecryptStringUsingSystemCredentials(in.get(), key, secret);
  }
};

TEST_F(QVSystemUtilsTest, SecretRoundTripsUnderItsOwnKeyText) {
  const QVString secret(u"pässwörd\n1\ntoken\nsecret");
  const fs::path file = Store(secret, kYouTubeKey);
  EXPECT_EQ(qvtest::ReadFileBytes(file).find("secret"), std::string::npos)
      << "the store must not hold the text in the clear";
  QVString out;
  ASSERT_TRUE(Load(file, kYouTubeKey, out));
  EXPECT_EQ(out, secret);
}

TEST_F(QVSystemUtilsTest, EmptySecretRoundTrips) {
  // The text starts non-empty so that an empty result proves decryption wrote it.
  QVString out("not empty");
  ASSERT_TRUE(Load(Store(QVString(), kOAuthKey), kOAuthKey, out));
  EXPECT_TRUE(out.IsEmpty());
}

TEST_F(QVSystemUtilsTest, OtherKeyTextDoesNotDecrypt) {
  const fs::path file = Store("hunter2", kYouTubeKey);
  // A failed decryption must also clear the output, or a caller could go on using the old text.
  QVString out("stale");
  EXPECT_FALSE(Load(file, kOAuthKey, out));
  EXPECT_TRUE(out.IsEmpty());
}

TEST_F(QVSystemUtilsTest, ReplacedUserKeyDoesNotDecrypt) {
  const fs::path file = Store("hunter2", kYouTubeKey);
  const fs::path keyFile = QVSystemUtils::GetUserCredentialKeyPath().GetFSPath();
  ASSERT_TRUE(fs::exists(keyFile));
  // Another user key of the right size and mode, as another account or a restore from a
  // different machine would have.
  fs::remove(keyFile);
  qvtest::WriteFileBytes(keyFile, std::string(32, '\x5a'));
  // The mode has to be set by hand: a key file that others can read is refused, and then Load
  // would fail for that reason and not because the key differs.
  fs::permissions(keyFile, fs::perms::owner_read | fs::perms::owner_write,
                  fs::perm_options::replace);
  QVString out;
  EXPECT_FALSE(Load(file, kYouTubeKey, out));
  EXPECT_TRUE(out.IsEmpty());
}

TEST_F(QVSystemUtilsTest, UserKeyIsPrivateAndMadeOnce) {
  Store("a", kYouTubeKey);
  const fs::path keyFile = QVSystemUtils::GetUserCredentialKeyPath().GetFSPath();
  EXPECT_EQ(keyFile, ConfigDir() / "tenarec" / "credentials.key");
  EXPECT_EQ(fs::status(keyFile).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  const std::string key = qvtest::ReadFileBytes(keyFile);
  EXPECT_EQ(key.size(), 32u);
  // A second encryption must reuse the key. A new one would make the stores written before it
  // unreadable.
  Store("b", kYouTubeKey);
  EXPECT_EQ(qvtest::ReadFileBytes(keyFile), key);
}

// The first use on a fresh config folder, from eight threads at once: one key wins and
// every secret decrypts with it.
TEST_F(QVSystemUtilsTest, EightThreadsEncryptingOnAFreshFolderAllDecrypt) {
  for (int round = 0; round < 10; ++round) {
    // Removing the folder makes the threads race to create the key again in each round.
    fs::remove_all(ConfigDir() / "tenarec");
    std::vector<std::unique_ptr<IQVStream>> blobs(8);
    // These are ints because the threads write neighbouring elements at the same time. A
    // vector<bool> packs its elements into shared words, which would be a data race.
    std::vector<int> encrypted(8, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&, i] {
        IQVStream* raw = nullptr;
        encrypted[i] = QVSystemUtils::EncryptStringUsingSystemCredentials(
            QVString("secret").AppendNumber(i), kOAuthKey, &raw);
        // Each thread touches only the elements at its own index, so no lock is needed. The main
        // thread reads them after the joins.
        blobs[i].reset(raw);
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    for (int i = 0; i < 8; ++i) {
      ASSERT_TRUE(encrypted[i]) << "round " << round << ", thread " << i;
      QVString out;
      ASSERT_TRUE(QVSystemUtils::DecryptStringUsingSystemCredentials(blobs[i].get(), kOAuthKey, out))
          << "round " << round << ", thread " << i;
      EXPECT_EQ(out, QVString("secret").AppendNumber(i));
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(ConfigDir() / "tenarec")) {
      left.push_back(entry.path().filename().string());
    }
    // Comparing the whole listing catches a leftover file of any name, as well as a missing key.
    EXPECT_EQ(left, std::vector<std::string>{"credentials.key"}) << "no temporary key is left";
  }
}

// A crash while the key was being made could leave an empty key file; it never encrypted
// anything, so it is replaced rather than blocking every encryption.
TEST_F(QVSystemUtilsTest, EmptyKeyFileIsReplaced) {
  const fs::path keyFile = QVSystemUtils::GetUserCredentialKeyPath().GetFSPath();
  qvtest::WriteFileBytes(keyFile, "");
  fs::permissions(keyFile, fs::perms::owner_read | fs::perms::owner_write,
                  fs::perm_options::replace);
  const fs::path file = Store("hunter2", kYouTubeKey);
  EXPECT_EQ(qvtest::ReadFileBytes(keyFile).size(), 32u);
  QVString out;
  EXPECT_TRUE(Load(file, kYouTubeKey, out));
  EXPECT_EQ(out, QVString("hunter2"));
}

TEST_F(QVSystemUtilsTest, KeyFileReadableByOthersIsRefused) {
  const fs::path file = Store("a", kYouTubeKey);
  const fs::path keyFile = QVSystemUtils::GetUserCredentialKeyPath().GetFSPath();
  // Only the mode changes and the key bytes stay valid, so the refusal below comes from the
  // permission check.
  fs::permissions(keyFile, fs::perms::others_read, fs::perm_options::add);
  QVString out;
  EXPECT_FALSE(Load(file, kYouTubeKey, out));
}

TEST_F(QVSystemUtilsTest, DamagedOrMissingStoreDoesNotDecrypt) {
  const fs::path file = Store("hunter2", kYouTubeKey);
  std::string bytes = qvtest::ReadFileBytes(file);
  // Flipping one bit of the last byte keeps the length, so the damage has to be noticed from the
  // content.
  bytes[bytes.size() - 1] ^= 0x01;
  qvtest::WriteFileBytes(file, bytes);
  QVString out;
  EXPECT_FALSE(Load(file, kYouTubeKey, out));
  qvtest::WriteFileBytes(file, "QVE1");
  EXPECT_FALSE(Load(file, kYouTubeKey, out));
  // A null stream has to be reported as a failure like the damaged files.
  EXPECT_FALSE(QVSystemUtils::DecryptStringUsingSystemCredentials(nullptr, kYouTubeKey, out));
}

TEST_F(QVSystemUtilsTest, InjectedFailuresReportFailure) {
  QVFaultInjection::FailForTesting(QVFaultOperation::kEncrypt, 1);
  // A non-null junk value shows that the failing call itself resets the pointer. It is never
  // dereferenced.
  IQVStream* raw = reinterpret_cast<IQVStream*>(0x1);
  EXPECT_FALSE(QVSystemUtils::EncryptStringUsingSystemCredentials("x", kYouTubeKey, &raw));
  EXPECT_EQ(raw, nullptr);

  const fs::path file = Store("x", kYouTubeKey);
  // The count of 1 makes just the next decryption fail. The second Load reads the same file and
  // succeeds, so the failure leaves no damage behind.
  QVFaultInjection::FailForTesting(QVFaultOperation::kDecrypt, 1);
  QVString out;
  EXPECT_FALSE(Load(file, kYouTubeKey, out));
  EXPECT_TRUE(Load(file, kYouTubeKey, out));
}

TEST(QVSystemUtilsGuidTest, GuidsAreVersion4AndDistinct) {
  // The third group starts with 4, the version of a random GUID, and the fourth with 8, 9, A or B,
  // the standard variant bits.
  const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string guid = QVSystemUtils::CreateGUID().GetUTF8String();
    EXPECT_TRUE(std::regex_match(guid, form)) << guid;
    seen.insert(guid);
  }
  EXPECT_EQ(seen.size(), 100u);
}

// The machine GUID is the same in another process (and another home), yet carries nothing
// of the system's machine id.
TEST_F(QVSystemUtilsTest, MachineGuidIsStableAndHidesTheMachineId) {
  const std::string guid = QVSystemUtils::GetMachineGuid().GetUTF8String();
  // Unlike the random GUIDs above, this pattern fixes no version or variant digit.
  EXPECT_TRUE(std::regex_match(guid, std::regex("[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}")))
      << guid;
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Changes the environment of the child alone, so the parent keeps its test home.
    setenv("XDG_CONFIG_HOME", (TempDir() / "other-config").c_str(), 1);
    const std::string other = QVSystemUtils::GetMachineGuid().GetUTF8String();
    // _exit ends the child here without running exit handlers or static destructors, and keeps it
    // from going on with the rest of the test program.
    _exit(write(pipeFds[1], other.data(), other.size()) == static_cast<ssize_t>(other.size()) ? 0 : 1);
  }
  // The parent must close its own write end, or the read below would never see the end of the pipe
  // if the child ended without writing.
  close(pipeFds[1]);
  char buffer[64] = {0};
  // The GUID has 36 characters, so it fits the buffer and arrives in one read. An error or an
  // empty pipe gives an empty string, which fails the comparison.
  const ssize_t n = read(pipeFds[0], buffer, sizeof(buffer) - 1);
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), guid);

  std::string machineId = qvtest::ReadFileBytes("/etc/machine-id");
  machineId = machineId.substr(0, machineId.find('\n'));
  ASSERT_GE(machineId.size(), 16u) << "this machine has no machine id";
  std::string hex;
  // The GUID is upper case with dashes while the machine id is lower-case hex without them, so the
  // GUID is brought to that form before the two are searched for each other.
  for (const char c : guid) {
    if (c != '-') hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // Eight digits are compared in both directions, so a copied start of either value is found
  // anywhere in the other.
  EXPECT_EQ(hex.find(machineId.substr(0, 8)), std::string::npos);
  EXPECT_EQ(machineId.find(hex.substr(0, 8)), std::string::npos);
}

}  // namespace
