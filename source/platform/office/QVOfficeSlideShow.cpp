// Deck files of ours (one slide a line, "<seconds> | <title> | <background>", blank lines
// and "#" comments skipped), played as a slide show of the application and drawn.
#include "QVOfficeSlideShow.h"

#include "detail/QVPowerpointApp.h"

#include "QVLogger.h"
#include "QVPath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <utility>

namespace {

std::string Trim(const std::string& text) {
  // The carriage return is included because the deck is read in binary mode, where lines ending in
  // CR LF keep their CR.
  const char* const kBlanks = " \t\r\n";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string::npos) {
    return std::string();
  }
  // The last non-blank exists because a first one was found. For " a b " the positions are 1 and
  // 3, giving 3 characters.
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A positive decimal number of seconds ("4", "2.5", ".5") as whole milliseconds.
bool ParseSeconds(const std::string& text, int32_t* ms) {
  // The scan lets through digits and points only, so signs, exponents, "inf" and inner blanks are
  // refused before the number parser sees them.
  size_t digits = 0;
  size_t points = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else {
      return false;
    }
  }
  // Refuses "." alone and "1.2.3", while "4." passes.
  if (digits == 0 || points > 1) {
    return false;
  }
  // "2.5" becomes 2500. Rounding comes before the range check, so "0.0004" becomes 0 and is
  // refused although it is positive.
  const double value = std::round(QVParseCLocaleDouble(text.c_str(), nullptr) * 1000.0);
  // Written as a negated range so that a NaN would fail as well. The upper limit keeps the cast to
  // int32_t defined; the longest duration is 2147483.647 seconds.
  if (!(value >= 1.0 && value <= std::numeric_limits<int32_t>::max())) {
    return false;
  }
  *ms = static_cast<int32_t>(value);
  return true;
}

// Accepts exactly '#' and six hex digits of either case. The result lies between 0 and 0xFFFFFF,
// so it cannot collide with the -1 that marks a picture background.
bool ParseColour(const std::string& text, int32_t* rgb) {
  if (text.size() != 7 || text[0] != '#') {
    return false;
  }
  int32_t value = 0;
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) {
      return false;
    }
    // Each digit shifts the earlier ones up by four bits: "#FF8000" runs through 15, 255, 4088,
    // 65408 and 1046528 to 16744448, which is 0xFF8000.
    value = value * 16 + digit;
  }
  *rgb = value;
  return true;
}

enum class PictureCheck { Ok, Missing, NotPngOrJpeg };

// Only the file's signature is looked at here; the picture is decoded when it is drawn.
PictureCheck CheckPicture(const std::filesystem::path& path) {
  std::error_code error;
  // With the error_code overload a path that cannot be examined yields false instead of an
  // exception, and so counts as missing, as a folder does.
  if (!std::filesystem::is_regular_file(path, error)) {
    return PictureCheck::Missing;
  }
  std::ifstream file(path, std::ios::binary);
  unsigned char head[8] = {};
  file.read(reinterpret_cast<char*>(head), sizeof(head));
  // A file that cannot be opened or has fewer than 8 bytes ends here, so it is reported as the
  // wrong format, not as missing.
  if (!file) {
    return PictureCheck::NotPngOrJpeg;
  }
  const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const bool png = std::equal(kPng, kPng + 8, head);
  const bool jpeg = head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
  return png || jpeg ? PictureCheck::Ok : PictureCheck::NotPngOrJpeg;
}

}  // namespace

bool QVOfficeReadDeckFile(const QVString& path, std::vector<QVOfficeDeckSlide>* slides,
                          QVString* error) {
  slides->clear();
  const QVPath deckPath(path);
  const std::string name = deckPath.GetFileName().GetUTF8String();
  // Every failure goes through here, so the caller gets the message and an empty list, never the
  // slides read before the bad line.
  const auto fail = [&](const std::string& text) {
    *error = QVString(text);
    QV_LOG("deck file '%s': %s", deckPath.GetUTF8Path().c_str(), text.c_str());
    slides->clear();
    return false;
  };
  std::ifstream file(deckPath.GetFSPath(), std::ios::binary);
  if (!file) {
    return fail("cannot read '" + deckPath.GetUTF8Path() + "'");
  }
  const std::filesystem::path folder = deckPath.GetFSPath().parent_path();
  std::string line;
  int number = 0;
  while (std::getline(file, line)) {
    // Counted before blank lines and comments are skipped, so the number in a message matches the
    // line in a text editor.
    ++number;
    // Left in place, the mark would hide a leading '#' and turn a first-line comment into a
    // malformed slide.
    if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      line.erase(0, 3);  // a byte-order mark some editors write
    }
    const std::string content = Trim(line);
    if (content.empty() || content[0] == '#') {
      continue;
    }
    const std::string at = name + ":" + std::to_string(number) + ": ";
    // The title sits between the first and the last bar, so it may hold bars itself.
    const size_t firstBar = content.find('|');
    const size_t lastBar = content.rfind('|');
    // Equal positions mean a single bar or none at all; a slide line needs two.
    if (firstBar == std::string::npos || lastBar == firstBar) {
      return fail(at + "expected '<seconds> | <title> | <background>'");
    }
    // "4 | A | B | #102030" splits into "4", "A | B" and "#102030". As the last bar ends the
    // title, a picture path cannot contain one.
    const std::string seconds = Trim(content.substr(0, firstBar));
    const std::string background = Trim(content.substr(lastBar + 1));
    if (seconds.empty() || background.empty()) {
      return fail(at + "expected '<seconds> | <title> | <background>'");
    }
    QVOfficeDeckSlide slide;
    slide.title = QVString(Trim(content.substr(firstBar + 1, lastBar - firstBar - 1)));
    if (!ParseSeconds(seconds, &slide.durationMS)) {
      return fail(at + "seconds must be a positive decimal number, not '" + seconds + "'");
    }
    // A leading '#' always means a colour, so a picture whose file name starts with one has to be
    // written as "./#name.png".
    if (background[0] == '#') {
      if (!ParseColour(background, &slide.backgroundRGB)) {
        return fail(at + "background colour must be #RRGGBB, not '" + background + "'");
      }
    } else {
      const std::filesystem::path picture =
          std::filesystem::path(background).is_absolute() ? std::filesystem::path(background)
                                                          : folder / background;
      // Checked while reading, so a bad picture is reported with its line before a show starts.
      switch (CheckPicture(picture)) {
        case PictureCheck::Missing:
          return fail(at + "no picture file '" + picture.string() + "'");
        case PictureCheck::NotPngOrJpeg:
          return fail(at + "'" + picture.string() + "' is not a PNG or JPEG picture");
        case PictureCheck::Ok:
          break;
      }
      // Folds "." and ".." by text alone: folder "decks" with "../img/a.png" gives "img/a.png".
      slide.backgroundPicture = QVString(picture.lexically_normal().string());
    }
    slides->push_back(std::move(slide));
  }
  // The loop also stops on a read error, which would otherwise pass a shortened deck off as
  // complete.
  if (file.bad()) {
    return fail("cannot read '" + deckPath.GetUTF8Path() + "'");
  }
  if (slides->empty()) {
    return fail(name + ": no slides");
  }
  return true;
}

// The whole deck is read and checked before the application is involved, so a faulty file leaves a
// show that is already playing untouched.
bool QVOfficePlayDeckFile(const QVString& path, QVString* error) {
  std::vector<QVOfficeDeckSlide> deck;
  if (!QVOfficeReadDeckFile(path, &deck, error)) {
    return false;
  }
  std::vector<QVOfficeSlide> slides;
  for (const QVOfficeDeckSlide& line : deck) {
    QVOfficeSlide slide;
    // An empty title field makes a slide without a title, not one with an empty title.
    slide.hasTitle = !line.title.IsEmpty();
    slide.title = line.title;
    slide.backgroundRGB = line.backgroundRGB;
    slide.backgroundPicture = line.backgroundPicture;
    slide.advanceAfterMS = line.durationMS;
    slides.push_back(std::move(slide));
  }
  return QVOfficeStartTimedShow(QVPath(path).GetFileName(), slides, error);
}

void QVOfficeEndDeckSlideShow() { QVOfficeEndTimedShows(); }

bool QVOfficeRenderShownSlide(int width, int height, std::vector<uint8_t>* bgra) {
  bgra->clear();
  QVOfficeSlide slide;
  // The size is tested first, so the show is not queried for a drawing that cannot be made.
  if (width <= 0 || height <= 0 || !QVOfficeActiveShownSlide(&slide)) {
    return false;
  }
  std::string error;
  if (!QVDrawSlide(slide, width, height, bgra, &error)) {
    QV_LOG("draw the shown slide: %s", error.c_str());
    // Drops whatever the drawing left behind, so a false return always comes with an empty buffer.
    bgra->clear();
    return false;
  }
  return true;
}
