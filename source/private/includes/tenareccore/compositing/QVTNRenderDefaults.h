// The null timeline entries and the defaults of the colour, font-name, rectangle and
// light-source fields of the text and effect settings records. Like the render values it
// includes, each source file holds its own read-only copy, built in the order below.
#pragma once

#include "tenareccore/model/timeline/QVTNPanZoomEntry.h"
#include "tenareccore/model/timeline/QVTNSwitchOverEntry.h"
#include "tenareccore/model/timeline/QVTNTrimEntry.h"

#include "QVColor4f.h"
#include "QVRenderDefaults.h"
#include "QVString.h"
#include "QVTextureCoord2D.h"
#include "QVVector3f.h"

// Null entries: a time (for a trim, a start) of -1 means "no entry".
const QVTNSwitchOverEntry kNullSwitchOverEntry(kQVTNSwitchOverPresenterOnly, -1);
const QVTNTrimEntry kNullTrimEntry(-1, -1);
const QVTNPanZoomEntry kNullPanZoomEntry(-1, kQVTNPanZoomSpeed2, 0.0, 0.0, 1.0);

// Lower thirds.
const QVColor4f kDefaultLowerThirdTitleColor = kWhiteColor;
const QVColor4f kDefaultLowerThirdSubTitleColor = kWhiteColor;
const QVString kDefaultLowerThirdTitleFontName = "Calibri";
const QVString kDefaultLowerThirdSubTitleFontName = "Calibri";
const QVColor4f kDefaultLowerThirdFontBorderColor = kBlackColor;
const QVColor4f kDefaultLowerThirdBackgroundColor = kBlackColor;
const QVTextureCoord2D kDefaultLowerThirdBackgroundCoord = kDefaultTextureCoord2D;
const QVTextureCoord2D kDefaultLowerThirdBackgroundEdgeMaskCoord = kDefaultTextureCoord2D;
// Title texts and closed captions.
const QVColor4f kDefaultTitleTextBackgroundColor = kBlackColor;
const QVColor4f kDefaultClosedCaptionFontBorderColor = kBlackColor;
const QVColor4f kDefaultClosedCaptionFontColor = kBlackColor;
const QVString kDefaultClosedCaptionFontName = "Calibri";
const QVColor4f kDefaultClosedCaptionBackgroundColor = kBlackColor;
const QVTextureCoord2D kDefaultClosedCaptionBackgroundCoord = kDefaultTextureCoord2D;
const QVTextureCoord2D kDefaultClosedCaptionBackgroundEdgeMaskCoord = kDefaultTextureCoord2D;
const QVTextureCoord2D kDefaultTitleTextBackgroundEdgeMaskCoord = kDefaultTextureCoord2D;
const QVColor4f kDefaultTitleTextColor = kWhiteColor;
const QVString kDefaultTitleTextFontName = "Calibri";
const QVColor4f kDefaultTitleTextFontBorderColor = kBlackColor;
// Render effects.
const QVColor4f kDefaultReflectionColor(0.0f, 0.0f, 0.0f, 0.18f);
const QVVector3f kDefaultReflectionLightSource(0.0f, 100.0f, -50.0f);
const QVTextureCoord2D kDefaultReflectionEdgeMaskCoord;
const QVColor4f kDefaultShadowColor(0.0f, 0.0f, 0.0f, 0.2f);
const QVVector3f kDefaultShadowLightSourceStart(-5.0f, -5.0f, 100.0f);
const QVVector3f kDefaultShadowLightSourceEnd(5.0f, 5.0f, 100.0f);
const QVTextureCoord2D kDefaultPresentationEdgeMaskCoord = kDefaultTextureCoord2D;
const QVTextureCoord2D kDefaultPresenterEdgeMaskCoord = kDefaultTextureCoord2D;
const QVColor4f kDefaultHighlightColor = kWhiteColor;
const QVColor4f kDefaultUnderlayColor = kTransparentColor;
const QVColor4f kDefaultPresentationUnderlayColor = kBlackColor;
const QVColor4f kDefaultPresenterUnderlayColor = kDefaultUnderlayColor;
