// Places a published video in a new slide deck: starts or attaches to the presentation
// application, makes a presentation saved under a new "Record….pptx" name in the user's
// Documents folder, sizes its slides to the project's video, adds a first slide, has the
// maker's add-in insert the video and saves the deck again with it. The application stays
// open with the deck. User-interface thread only.
#pragma once

#include "TenarecCoreExport.h"

#include "QVString.h"

class IQVTNContext;

class TENARECCORE_EXPORT QVTNPowerpointCreator {
 public:
  // Whether video can be placed in a deck: always.
  static bool IsQuicktimeAvailable();
  // Throws QVTNException: "kQVTNPowerpointLaunchError" when the application cannot be had,
  // "kQVTNPublishedFileDoesntExist" when the published file is missing (after the empty deck
  // was saved), "kQVTNPowerPointExportError" for any other failure. Returns the deck's file,
  // empty when it could not be saved.
  static QVString CreatePPT(const IQVTNContext& context);
};
