// QVTNUtils: a stand-alone context read from a project folder.
#include "tenareccore/model/utils/QVTNUtils.h"

#include "tenareccore/cloud/answers/QVTNCloudProjectXMLReader.h"
#include "tenareccore/base/QVTNCmdOptions.h"
#include "tenareccore/model/context/QVTNContext.h"
#include "tenareccore/base/QVTNDummyBeaconryCallback.h"
#include "tenareccore/project/QVTNProjectLoader.h"

#include "QVFile.h"

#include <memory>

QVTNContext* QVTNUtils::GetProjectContext(const QVFile& projectFolder) {
  // A context keeps a reference to its callback, so this one lives as long as the process.
  static QVTNDummyBeaconryCallback beaconry;
  const QVTNCmdOptions options;
  auto context = std::make_unique<QVTNContext>(beaconry, options, QVString(), kQVTNAppModeUI,
                                               kQVTNAppTypeStandalone);
  context->SetProjectFolder(projectFolder);

  QVTNProjectLoader loader(*context);
  loader.Load();
  context->SetProjectGUID(loader.ReadGUID());
  context->SetProjectDuration(loader.ReadDurationMS());
  auto trims = std::make_unique<QVTNTrimEntrySet>();
  loader.ReadTrims(*trims);
  context->GetTrimsManager().SetEntries(std::move(trims));
  return context.release();
}

void QVTNUtils::GetCloudProject(const QVFile& projectFolder, QVTNCloudProject& project) {
  QVTNCloudProjectXMLReader reader{QVFile(projectFolder)};
  reader.Read();
  project = reader.GetCloudProject();
}
