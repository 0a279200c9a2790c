// How long a text that frames show may be: a title, each line of a lower third, a caption.
// One limit for the calls that take these texts from the page, for the project file and the
// caption file that bring them back, and for the page's fields (the application sends it with
// its preferences), so that no longer text reaches a frame. It counts UTF-16 units, as the
// page's fields count their length.
#pragma once

#include "QVString.h"
#include "QVTNException.h"

#include <cstddef>
#include <initializer_list>
#include <string>

// Every text up to this length is drawn at every size and place the renderer uses (a title's
// box is one texture as wide as the title, which the renderer keeps within the widest texture
// the graphics driver takes); a title or a lower third this long already runs past both
// edges of the picture, a caption fills the picture's lower part with lines.
constexpr size_t kQVTNLongestDrawnText = 1000;

// Why `text` is not drawn as a frame's text: "holds N characters, more than the M a frame
// draws"; "" when it is short enough.
inline std::string QVTNDrawnTextProblem(const QVString& text) {
  if (text.GetLength() <= kQVTNLongestDrawnText) return std::string();
  return "holds " + std::to_string(text.GetLength()) + " characters, more than the " +
         std::to_string(kQVTNLongestDrawnText) + " a frame draws";
}

// Refuses texts of a call before anything changes: "kQVTNTextTooLong", its detail naming
// the length and the limit.
inline void QVTNRequireDrawnTexts(std::initializer_list<QVString> texts) {
  for (const QVString& text : texts) {
    const std::string problem = QVTNDrawnTextProblem(text);
    if (problem.empty()) continue;
    QVTNException refused("kQVTNTextTooLong", __FILE__, __LINE__);
    refused.SetDetail(QVString(("The text " + problem + ".").c_str()));
    throw refused;
  }
}
