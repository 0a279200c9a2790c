// The mail handler over the desktop's xdg-email.
#include "LauncherRecorder.h"
#include "TestHome.h"

#include "QVSendMail.h"
#include "QVStringDictionary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class QVSendMailTest : public qvtest::TestHome {
 protected:
  QVStringDictionary m_dictionary;
};

TEST_F(QVSendMailTest, TheMessageReachesTheMailClientOnePartAnArgument) {
  const auto record = qvtest::InstallLauncherRecorder("xdg-email", TempDir());
  auto handler = QVSendMail::GetSendMailHandler(m_dictionary);
  ASSERT_NE(handler, nullptr);
  handler->AddRecipient("support@tenarec.invalid");
  handler->SetSubject("Logs; $(rm -rf ~)");
  handler->SetBody("See the attached logs & <more>");
  handler->AddAttachment("/tmp/my logs/diag.zip");
  EXPECT_EQ(handler->Send(), 0);
  EXPECT_EQ(qvtest::RecordedLauncherArguments(record),
            (std::vector<std::string>{"--subject", "Logs; $(rm -rf ~)", "--body",
                                      "See the attached logs & <more>", "--attach", "/tmp/my logs/diag.zip",
                                      "support@tenarec.invalid"}));
}

TEST_F(QVSendMailTest, WithoutTheMailLauncherThereIsNoHandler) {
  QVWin32SetLauncherForTesting("xdg-email", (TempDir() / "absent").string());
  EXPECT_EQ(QVSendMail::GetSendMailHandler(m_dictionary), nullptr);
}

}  // namespace
