// The mail handler over the desktop's xdg-email.
#include "LauncherRecorder.h"
#include "TestHome.h"

#include "QVSendMail.h"
#include "QVStringDictionary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

class QVSendMailTest : public qvtest::TestHome {
 protected:
  QVStringDictionary m_dictionary;
};

TEST_F(QVSendMailTest, TheMessageReachesTheMailClientOnePartAnArgument) {
  // Has to come before the handler is requested, because without a launcher there is no handler at
  // all.
  const auto record = qvtest::InstallLauncherRecorder("xdg-email", TempDir());
  auto handler = QVSendMail::GetSendMailHandler(m_dictionary);
  ASSERT_NE(handler, nullptr);
  handler->AddRecipient("support@tenarec.invalid");
  // The shell characters and blanks are there to show that each part travels as one argument of
  // its own. Put together into a shell command line, this subject would be split and its $(...)
  // run. The recipient comes last in the arguments although it was added first.
  handler->SetSubject("Logs; $(rm -rf ~)");
  handler->SetBody("See the attached logs & <more>");
  handler->AddAttachment("/tmp/my logs/diag.zip");
  EXPECT_EQ(handler->Send(), 0);
  EXPECT_EQ(qvtest::RecordedLauncherArguments(record),
            (std::vector<std::string>{"--subject", "Logs; $(rm -rf ~)", "--body",
                                      "See the attached logs & <more>", "--attach", "/tmp/my logs/diag.zip",
                                      "support@tenarec.invalid"}));
}

// xdg-email without a mail program ends at once with a failure status: the message was not
// sent, and the caller must hear so.
TEST_F(QVSendMailTest, ALauncherThatFindsNoMailProgramIsAFailedSend) {
  const auto script = TempDir() / "xdg-email-none.sh";
  qvtest::WriteFileBytes(script, "#!/bin/sh\necho 'no method available' >&2\nexit 3\n");
  // Without the execute bit the script could not start, and the test would no longer be about its
  // exit status 3.
  chmod(script.c_str(), 0755);
  QVWin32SetLauncherForTesting("xdg-email", script.string());
  auto handler = QVSendMail::GetSendMailHandler(m_dictionary);
  ASSERT_NE(handler, nullptr);
  handler->AddAttachment("/tmp/diag.zip");
  EXPECT_NE(handler->Send(), 0);
}

TEST_F(QVSendMailTest, WithoutTheMailLauncherThereIsNoHandler) {
  // Naming a path that does not exist also hides any xdg-email installed on the machine.
  QVWin32SetLauncherForTesting("xdg-email", (TempDir() / "absent").string());
  EXPECT_EQ(QVSendMail::GetSendMailHandler(m_dictionary), nullptr);
}

}  // namespace
