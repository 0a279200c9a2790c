// Private to the layer: creating automation objects by programmatic identifier, the
// per-thread COM count, the package and poster-frame steps behind the application, and the
// timed slide show played from a deck file with the drawing of its slides.
#pragma once

#include "QVOfficeTesting.h"
#include "oleauto.h"

#include <cstdint>
#include <string>
#include <vector>

// The running "PowerPoint.Application" (started when needed); CO_E_NOTINITIALIZED without
// CoInitialize on this thread, CO_E_CLASSSTRING for an unknown identifier,
// CO_E_SERVER_EXEC_FAILURE while the application is made unavailable.
HRESULT QVOfficeCreateObject(const QVString& progId, LPDISPATCH* object);
constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = static_cast<HRESULT>(0x80080005);

// Writes the presentation as an Office Open XML package at `path` through a temporary file
// beside it, renamed over `path` once complete. `failAfterParts` >= 0 stops the write with
// STG_E_WRITEFAULT after that many parts. On failure nothing is left at `path` but what was
// there before, and `error` says why.
HRESULT QVWritePptx(const QVOfficePresentation& presentation, const std::string& path,
                    int failAfterParts, std::string* error);

// The first picture of an MP4 as a PNG, and the file's duration.
bool QVMakePosterFrame(const std::string& mp4Path, std::vector<uint8_t>* png, int* width,
                       int* height, std::string* error);

// Opens `slides` as a presentation named `name` in the application (started when needed)
// and starts its timed slide show now, in a foreground window of its own; a show played so
// before ends first. False with `error` when the window cannot be made.
bool QVOfficeStartTimedShow(const QVString& name, const std::vector<QVOfficeSlide>& slides,
                            QVString* error);
// Ends the show played by QVOfficeStartTimedShow, if one runs.
void QVOfficeEndTimedShows();
// A copy of the slide the first active show shows now; false without an active show.
bool QVOfficeActiveShownSlide(QVOfficeSlide* slide);

// Draws a slide at `width` x `height`, blue-green-red-alpha, top row first.
bool QVDrawSlide(const QVOfficeSlide& slide, int width, int height, std::vector<uint8_t>* bgra,
                 std::string* error);
