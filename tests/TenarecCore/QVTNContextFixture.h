// Fixture for tests that build a project context: the core strings registered, a temporary
// home, the settings file written into the resources folder on request, and no
// preferences loader unless a test installs one, and no capture devices unless a test
// configures the device registry.
#pragma once

#include "tenareccore/base/QVTNCmdOptions.h"
#include "tenareccore/model/context/QVTNContext.h"
#include "tenareccore/base/QVTNDummyBeaconryCallback.h"

#include "TestHome.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

class ContextTest : public TestHome {
 protected:
  void SetUp() override;

  // A context built as the controller builds it.
  std::unique_ptr<QVTNContext> MakeContext(QVTNAppType type = kQVTNAppTypeStandalone);
  // Writes "qvtn.ini" with the given lines into the resources folder.
  void WriteIni(const std::string& text);

  // Replace the context's trims ({start, duration}) or switch-overs ({type, time}).
  static void SetTrims(QVTNContext& context, const std::vector<std::pair<int, int>>& trims);
  static void SetSwitchOvers(QVTNContext& context,
                             const std::vector<std::pair<int, int>>& entries);

  QVTNDummyBeaconryCallback m_beaconry;
  QVTNCmdOptions m_options;
};

}  // namespace qvtest
