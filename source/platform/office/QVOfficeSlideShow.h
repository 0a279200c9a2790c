// A slide show of the presentation application played from a deck file of ours, so that a
// talk can be given (and recorded, and followed by the slide tracker) without an office
// suite. The deck file is UTF-8 text, one slide a line: "<seconds> | <title> | <background>".
#pragma once

#include "QVOfficeExport.h"

#include "QVString.h"

#include <cstdint>
#include <vector>

// One slide line of a deck file.
struct QVOfficeDeckSlide {
  int32_t durationMS = 0;      // how long the slide shows before the next one
  QVString title;              // trimmed; may be empty
  int32_t backgroundRGB = -1;  // 0xRRGGBB, -1 when a picture fills the slide
  QVString backgroundPicture;  // the PNG or JPEG, relative paths resolved against the deck's folder
};

// Reads a deck file. False with `error` ("deck.txt:3: ...", the file name and line number)
// for a line that does not parse, a background picture that is missing or not a PNG or
// JPEG, a deck without slides or a file that cannot be read.
QVOFFICE_EXPORT bool QVOfficeReadDeckFile(const QVString& path,
                                          std::vector<QVOfficeDeckSlide>* slides,
                                          QVString* error);

// Starts the application when it does not run, opens the deck as a presentation named
// after the file and starts its slide show at QVTime::CurrentTime(): a top-level window of
// the Win32 layer titled "Slide Show - <name>", brought to the foreground, and the active
// one of the application's slide-show windows. The shown slide follows from the slides'
// durations whenever the show is looked at; the last one stays. A show still played from
// an earlier deck file ends first.
QVOFFICE_EXPORT bool QVOfficePlayDeckFile(const QVString& path, QVString* error);

// Ends the show played from a deck file (its window goes); nothing without one. The show's
// presentation stays open.
QVOFFICE_EXPORT void QVOfficeEndDeckSlideShow();

// The slide the active slide show shows now, drawn at `width` x `height` (top row first,
// blue-green-red-alpha): its background colour or picture stretched over the whole, and
// its title centred in the upper third in white or black, whichever stands out. False when
// no show runs or the picture or the font cannot be loaded.
QVOFFICE_EXPORT bool QVOfficeRenderShownSlide(int width, int height, std::vector<uint8_t>* bgra);
