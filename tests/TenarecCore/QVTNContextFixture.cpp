#include "QVTNContextFixture.h"

#include "tenareccore/QVTNContextSeams.h"
#include "tenareccore/QVTNCoreStrings.h"

#include "TempFiles.h"
#include "TestEnvironment.h"

#include "QVStringDictionary.h"

namespace qvtest {
namespace {

const bool kSeamsResetRegistered = (AddStateReset(&QVTNContextSeams::Reset), true);

}  // namespace

void ContextTest::SetUp() {
  (void)kSeamsResetRegistered;
  QVTNCoreRegisterStrings(*QVStringDictionary::GetStringDictionary(), nullptr);
}

std::unique_ptr<QVTNContext> ContextTest::MakeContext(QVTNAppType type) {
  return std::make_unique<QVTNContext>(m_beaconry, m_options, "en_US", kQVTNAppModeUI, type);
}

void ContextTest::WriteIni(const std::string& text) {
  WriteFileBytes(ResourcesDir() / "qvtn.ini", text);
}

}  // namespace qvtest
