/*
 * Builds the recording context on the first call of ProjectContext and hands out the same object
 * afterwards, so state a target leaves in it carries over to the next input. The home must come
 * first, since the project folder lies inside it.
 */
#include "FuzzContext.h"

#include "tenareccore/base/QVTNCmdOptions.h"
#include "tenareccore/base/QVTNCoreStrings.h"
#include "tenareccore/base/QVTNDummyBeaconryCallback.h"

#include "FuzzHome.h"
#include "QVFile.h"
#include "QVLogger.h"
#include "QVPath.h"
#include "QVStringDictionary.h"

#include <filesystem>

namespace qvfuzz {

std::string ProjectFolder() { return WorkFolder() + "/Talk"; }

QVTNContext& ProjectContext() {
  // The initializer runs once, and the context is never deleted, so references to it stay valid
  // until the process ends.
  static QVTNContext* context = [] {
    SetUpHome();
    QVTNCoreRegisterStrings(*QVStringDictionary::GetStringDictionary(), nullptr);
    static QVTNDummyBeaconryCallback beaconry;
    static QVTNCmdOptions options;
    auto* made = new QVTNContext(beaconry, options, "en_US", kQVTNAppModeUI,
                                 kQVTNAppTypeStandalone);
    std::filesystem::create_directories(ProjectFolder());
    made->SetProjectFolder(QVFile(QVPath(ProjectFolder())));
    made->SetProjectVideoSize(QVUINTSize(1280, 720));
    made->SetHasPresentation(true);
    made->SetHasPresenter(true);
    gQVLogger.LogEnableAtRuntime(false);
    return made;
  }();
  return *context;
}

}  // namespace qvfuzz
