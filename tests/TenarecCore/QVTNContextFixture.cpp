/*
 * Gives context tests a known start by registering resets for process-wide state, emptying the
 * device lists and registering the core strings, then offers helpers that build a context and fill
 * its trims and switch-overs.
 */
#include "QVTNContextFixture.h"

#include "tenareccore/model/context/QVTNContextSeams.h"
#include "tenareccore/base/QVTNCoreStrings.h"
#include "tenareccore/compositing/QVTNTransformManager.h"

#include "TempFiles.h"
#include "TestEnvironment.h"

#include "QVDShowDevices.h"

#include "QVStringDictionary.h"

namespace qvtest {
namespace {

QV_TEST_STATE_RESET(&QVTNContextSeams::Reset);
QV_TEST_STATE_RESET(&QVDShowDevices::ResetForTesting);
// This is a static member, so a value set by one test would otherwise carry over into the next.
QV_TEST_STATE_RESET([] { QVTNTransformManager::m_switchOverTransitionTimeMS = 1000; });

}  // namespace

void ContextTest::SetUp() {
  // The machine's own cameras and microphones never reach a test.
  QVDShowDevices::SetDevicesForTesting(CLSID_VideoInputDeviceCategory, {});
  // A test that needs a device must register it after this SetUp, as ControllerTest does with its
  // camera.
  QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory, {});
  QVTNCoreRegisterStrings(*QVStringDictionary::GetStringDictionary(), nullptr);
}

std::unique_ptr<QVTNContext> ContextTest::MakeContext(QVTNAppType type) {
  return std::make_unique<QVTNContext>(m_beaconry, m_options, "en_US", kQVTNAppModeUI, type);
}

void ContextTest::WriteIni(const std::string& text) {
  WriteFileBytes(ResourcesDir() / "qvtn.ini", text);
}

void ContextTest::SetTrims(QVTNContext& context, const std::vector<std::pair<int, int>>& trims) {
  auto set = std::make_unique<QVTNTrimEntrySet>();
  // {2, 5} becomes a trim with start 2 and duration 5; an empty list still hands over a set, with
  // nothing in it.
  for (const auto& t : trims) set->insert(QVTNTrimEntry(t.first, t.second));
  context.GetTrimsManager().SetEntries(std::move(set));
}

void ContextTest::SetSwitchOvers(QVTNContext& context,
                                 const std::vector<std::pair<int, int>>& entries) {
  auto set = std::make_unique<QVTNSwitchOverEntrySet>();
  for (const auto& e : entries) {
    // The first int must be the numeric value of a QVTNSwitchOverEntryType, because the cast takes
    // it as it is.
    set->insert(QVTNSwitchOverEntry(static_cast<QVTNSwitchOverEntryType>(e.first), e.second));
  }
  context.GetSwitchOversManager().SetEntries(std::move(set));
}

}  // namespace qvtest
