#include "FuzzCallScript.h"

#include "FuzzHome.h"
#include "FuzzProject.h"

#include "QVString.h"
#include "tenareccore/model/values/QVTNOutsideValues.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <random>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <utility>

namespace qvfuzz {
namespace {

namespace fs = std::filesystem;

// Bounds that keep one run short: a text's repeat and all texts of a script together.
constexpr uint64_t kMaxRepeat = 1 << 16;
constexpr size_t kMaxTextBytes = 1 << 20;
constexpr uint64_t kMaxWaitMS = 10000;
// The most steps the mutator puts into a script at once.
constexpr size_t kMaxRunSteps = 32;

class Reader {
 public:
  explicit Reader(const std::string& line) : m_line(line) {}

  bool AtEnd() {
    while (m_at < m_line.size() && std::isspace(static_cast<unsigned char>(m_line[m_at]))) ++m_at;
    return m_at >= m_line.size();
  }

  // One value; a quoted text with its escapes and repeat, else a word.
  ScriptValue Value(size_t& budget) {
    ScriptValue value;
    if (m_line[m_at] == '"') {
      value.text = Quoted();
      if (m_at < m_line.size() && m_line[m_at] == '*') {
        ++m_at;
        const uint64_t times = std::min<uint64_t>(Unsigned(), kMaxRepeat);
        const std::string once = value.text;
        value.text.clear();
        for (uint64_t i = 0; i < times && value.text.size() + once.size() <= budget; ++i) {
          value.text += once;
        }
      }
    } else {
      const std::string word = Word();
      char* end = nullptr;
      const double number = std::strtod(word.c_str(), &end);
      if (word == "true" || word == "false") {
        value.kind = ScriptValue::kBool;
        value.flag = word == "true";
      } else if (!word.empty() && end == word.c_str() + word.size()) {
        value.kind = ScriptValue::kNumber;
        value.number = number;
      } else {
        value.text = word;
      }
    }
    if (value.text.size() > budget) value.text.resize(budget);
    budget -= value.text.size();
    return value;
  }

  std::string Word() {
    AtEnd();
    const size_t from = m_at;
    while (m_at < m_line.size() && !std::isspace(static_cast<unsigned char>(m_line[m_at]))) ++m_at;
    return m_line.substr(from, m_at - from);
  }

  uint64_t Unsigned() {
    uint64_t value = 0;
    while (m_at < m_line.size() && std::isdigit(static_cast<unsigned char>(m_line[m_at]))) {
      value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(m_line[m_at] - '0'), 1ull << 40);
      ++m_at;
    }
    return value;
  }

 private:
  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  std::string Quoted() {
    std::string text;
    ++m_at;  // the opening quote
    while (m_at < m_line.size() && m_line[m_at] != '"') {
      char c = m_line[m_at++];
      if (c == '\\' && m_at < m_line.size()) {
        c = m_line[m_at++];
        if (c == 'n') {
          c = '\n';
        } else if (c == 't') {
          c = '\t';
        } else if (c == 'x' && m_at + 1 < m_line.size() && Hex(m_line[m_at]) >= 0 &&
                   Hex(m_line[m_at + 1]) >= 0) {
          c = static_cast<char>(Hex(m_line[m_at]) * 16 + Hex(m_line[m_at + 1]));
          m_at += 2;
        }
      }
      text.push_back(c);
    }
    if (m_at < m_line.size()) ++m_at;  // the closing quote
    return text;
  }

  const std::string& m_line;
  size_t m_at = 0;
};

// A place named by the script, inside the fuzz home.
std::string Confined(const std::string& text) {
  std::string base;
  std::string rest;
  const std::string project = "$PROJECT";
  if (text.compare(0, project.size(), project) == 0) {
    base = ProjectRunFolder();
    rest = text.substr(project.size());
  } else if (!text.empty() && text[0] == '/') {
    base = SetUpHome() + "/root";
    rest = text;
  } else {
    return text;
  }
  std::string kept;
  size_t at = 0;
  while (at <= rest.size()) {
    size_t slash = rest.find('/', at);
    if (slash == std::string::npos) slash = rest.size();
    const std::string part = rest.substr(at, slash - at);
    if (part != "..") {
      if (at > 0) kept += '/';
      kept += part;
    }
    at = slash + 1;
  }
  if (!kept.empty() && kept[0] != '/') kept = "/" + kept;
  return base + kept;
}

// The page's calls and the kinds of their values: i an int, r a real, b a bool, s a text,
// p a path, t a theme or path, n none. The dispatcher's table decides what they do.
struct CallShape {
  const char* name;
  const char* kinds;
};
const CallShape kCallShapes[] = {
    {"OnInitialized", ""}, {"OnSwfVisible", ""}, {"OnClose", "i"}, {"OnError", "s"},
    {"OnOpenProject", "p"}, {"OnCloseProject", "i"}, {"OnRenameProject", "sb"},
    {"OnDeleteProject", "s"}, {"OnReadyForCapture", "ibssb"}, {"OnStartCapture", ""},
    {"OnCancelRecord", "b"}, {"OnPlay", ""}, {"OnPause", ""}, {"OnStop", ""}, {"OnSeek", "i"},
    {"OnSeekStart", ""}, {"OnSeekEnd", ""}, {"OnPanZoomPreviewChange", "b"},
    {"onRefreshVideoPlayer", ""}, {"OnBackFromPublishOptions", ""},
    {"OnSwitchOverPresenterOnly", "i"}, {"OnSwitchOverPresentationOnly", "i"},
    {"OnSwitchOverPresenterLeft", "i"}, {"OnSwitchOverPresenterRight", "i"},
    {"OnSwitchOverPipLeft", "i"}, {"OnSwitchOverPipRight", "i"}, {"OnSwitchoverToggle", ""},
    {"OnTrimStartMarker", "i"}, {"OnTrimEndMarker", "i"}, {"OnTrimUpdateStart", ""},
    {"OnTrimUpdateEnd", "iii"}, {"OnTrimEntryDelete", "i"},
    {"OnPresentationPanZoomChange", "irrrir"}, {"OnPresentationPanZoomChangeStart", "irrrir"},
    {"OnPresentationPanZoomChangeEnd", ""}, {"OnPresenterPanZoomChange", "irrrir"},
    {"OnPresenterPanZoomChangeStart", "irrrir"}, {"OnPresenterPanZoomChangeEnd", ""},
    {"deleteAnnotation", "s"}, {"OnUndo", ""}, {"OnLowerThirdEntryAdd", "iiss"},
    {"OnLowerThirdEntryUpdate", "iiiss"}, {"OnLowerThirdEntryDelete", "i"},
    {"OnTitleTextEntryAdd", "iisi"}, {"OnTitleTextEntryUpdate", "iiisi"},
    {"OnTitleTextEntryDelete", "i"}, {"OnClosedCaptionAdd", "iiisi"},
    {"OnClosedCaptionUpdate", "iiisib"}, {"OnClosedCaptionDelete", "i"},
    {"OnMakeCaptionsFromSpeech", "b"}, {"OnCancelCaptionsFromSpeech", ""},
    {"onRegenerateVideoClosedCaption", ""}, {"onMsgGenerateClosedCaptionFile", ""},
    {"OnSaveClosedCaptionScriptFile", "pb"}, {"OnSetClosedCaptionState", "b"},
    {"OnGenerateSubtitleFile", ""}, {"OnSetIsEditorInTrimMode", "b"}, {"OnIncludeMouse", "b"},
    {"OnPublishQualityChanged", "i"}, {"OnPublishBasePathChanged", "p"},
    {"OnAutoColorChanged", "b"}, {"OnAutoContrastChanged", "b"}, {"OnAutoToneChanged", "b"},
    {"OnNoiseReduceChanged", "b"}, {"OnRecordingPreferencesChanged", "isspb"},
    {"OnHWAccelerationPreferenceChanged", "b"}, {"RefreshDeviceList", ""},
    {"SetHelpDialogVisibility", "ib"}, {"GetMicVolume", "s"}, {"SetMicVolume", "si"},
    {"OnBrandingVideoChanged", "btbtbt"}, {"OnBrandingIconChanged", "bpbp"},
    {"OnSetPublishMode", "s"}, {"OnPublish", ""}, {"OnPublishCancel", ""},
    {"OnPublishOpen", ""}, {"OnExportToPPT", ""}, {"OnLaunchSocialShare", "i"},
    {"OnSaveProject", ""}, {"OnMsgLogBeaconry", "sss"}, {"OnGenerateDumpZipFile", ""},
    {"OnSendDiagLogs", ""}, {"OnSaveDiagLogs", "p"}, {"OpenBeaconryDialog", ""},
    {"OnCancelAssemblonUpload", ""},
};

const char* const kEventFiles[] = {"manifest", "presentation", "presenter", "screen", "sound",
                                   "camera",   "captions",     "begin",     "end",    "folder"};

class Chooser {
 public:
  explicit Chooser(unsigned seed) : m_random(seed) {}
  size_t Below(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }
  bool OneIn(size_t n) { return Below(n) == 0; }

  std::string Int() {
    static const char* const kEdges[] = {"0",          "-1",         "1",          "2147483647",
                                         "-2147483648", "2147483648", "-2147483649", "4294967296",
                                         "1e300",      "nan"};
    if (OneIn(2)) return kEdges[Below(sizeof kEdges / sizeof *kEdges)];
    return std::to_string(Below(2600));  // a time inside the tiny project
  }
  std::string Real() {
    static const char* const kEdges[] = {"0", "1", "0.5", "-1", "2", "1e300", "-1e300", "nan", "inf"};
    return kEdges[Below(sizeof kEdges / sizeof *kEdges)];
  }
  std::string Text() {
    static const char* const kTexts[] = {"\"\"", "\"Title\"", "\"x\"*70000", "\"\\x00\\xff\"",
                                         "\"\\xef\\xbf\\xbe\"", "\"Local\"", "\"Powerpoint\"",
                                         "\"a\\nb\\tc\"", "\"\\xc3\\xa9\\xe2\\x80\\xae\""};
    return kTexts[Below(sizeof kTexts / sizeof *kTexts)];
  }
  std::string Path() {
    static const char* const kPaths[] = {"\"$PROJECT\"", "\"/elsewhere\"", "\"\"", "\"relative\"",
                                         "\"$PROJECT/mt\"", "\"/\"", "\"/a\\x01b\""};
    return kPaths[Below(sizeof kPaths / sizeof *kPaths)];
  }
  std::string Theme() {
    static const char* const kThemes[] = {"\"plain\"", "\"inkdrop-white\"", "\"\"",
                                          "\"no-such-theme\"", "\"../plain\"", "\"/plain.mp4\""};
    return kThemes[Below(sizeof kThemes / sizeof *kThemes)];
  }
  std::string Value(char kind) {
    switch (kind) {
      case 'i': return Int();
      case 'r': return Real();
      case 'b': return OneIn(2) ? "true" : "false";
      case 'p': return Path();
      case 't': return Theme();
      default: return Text();
    }
  }
  std::string Call() {
    const CallShape& shape = kCallShapes[Below(sizeof kCallShapes / sizeof *kCallShapes)];
    std::string line = shape.name;
    for (const char* kind = shape.kinds; *kind != '\0'; ++kind) line += " " + Value(*kind);
    return line;
  }
  std::string Event() {
    const std::string file = kEventFiles[Below(sizeof kEventFiles / sizeof *kEventFiles)];
    switch (Below(6)) {
      case 0: return "@away " + file;
      case 1: return "@back " + file;
      case 2: return "@cut " + file + " " + std::to_string(Below(4096));
      case 3:
        return "@swap " + file + " " + kEventFiles[Below(sizeof kEventFiles / sizeof *kEventFiles)];
      case 4: return "@write " + file + " " + Text();
      default: return "@wait " + std::to_string(Below(3000));
    }
  }

 private:
  std::minstd_rand m_random;
};

std::vector<std::string> Lines(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(data[i]));
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The lines as a script, a line feed after each, as many whole lines as `maxSize` holds.
std::string Script(const std::vector<std::string>& lines, size_t maxSize) {
  std::string script;
  for (const std::string& line : lines) {
    if (line.size() + 1 > maxSize - script.size()) break;
    script += line + "\n";
  }
  return script;
}

// Where each word of a line starts and how long it is; a quoted text, spaces and all, is
// one word.
std::vector<std::pair<size_t, size_t>> WordSpans(const std::string& line) {
  std::vector<std::pair<size_t, size_t>> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    if (at >= line.size()) break;
    const size_t start = at;
    if (line[at] == '"') {
      ++at;
      while (at < line.size() && line[at] != '"') at += line[at] == '\\' ? 2 : 1;
      ++at;
    }
    while (at < line.size() && line[at] != ' ') ++at;
    words.emplace_back(start, std::min(at, line.size()) - start);
  }
  return words;
}

// A number at or just past the bounds the program holds the value of `row` to: where a
// range check is one off, or a bound is wider than what the code after it can take, it
// shows at these values first. Not-a-number too, which no range holds.
std::string BoundValue(const QVTNOutsideValue& row, Chooser& choose) {
  int64_t low = 0;
  int64_t high = 0;
  QVTNOutsideRange(row, QVTNTalkBounds(), low, high);
  const int64_t candidates[] = {low == INT64_MIN ? low : low - 1, low, high,
                                high == INT64_MAX ? high : high + 1};
  const size_t pick = choose.Below(std::size(candidates) + 1);
  if (pick == std::size(candidates)) return "nan";
  return std::to_string(candidates[pick]);
}

// One value of a call line (not its name) replaced by an edge of its likely kind, or, half
// the time where the value has a row among the program's outside values, by one at its
// row's bounds.
std::string WithEdgeValue(const std::string& line, Chooser& choose) {
  const std::vector<std::pair<size_t, size_t>> words = WordSpans(line);
  if (words.size() < 2 || line[0] == '@') return line;
  const size_t place = choose.Below(words.size() - 1);
  const auto [start, length] = words[1 + place];
  const std::string old = line.substr(start, length);
  const QVTNOutsideValue* row = QVTNFindOutsideValue(line.substr(0, words[0].second),
                                                     std::to_string(place));
  const bool numberRow = row != nullptr && (row->type == QVTNValueType::kWholeNumber ||
                                            row->type == QVTNValueType::kReal);
  std::string value;
  if (numberRow && choose.OneIn(2)) {
    value = BoundValue(*row, choose);
  } else if (old[0] == '"') {
    value = choose.OneIn(2) ? choose.Theme() : choose.Text();
  } else if (old == "true" || old == "false") {
    value = old == "true" ? "false" : "true";
  } else {
    value = old.find('.') != std::string::npos ? choose.Real() : choose.Int();
  }
  return line.substr(0, start) + value + line.substr(start + length);
}

// A step put in again (from the pool, or repeated): one time in four with one value at an
// edge, else half the time with every flag of it drawn afresh. The page's tests switch
// things one way only (the branding off, to keep a publish short) and send the values a
// person's clicks make (a pan-zoom's speed is always 2), so the seeds hold a switch in one
// state and a value at one place; a step taken from them, or repeated later in a script, is
// as often the switch turned back, and its value at an edge then lands anywhere in the
// script (before a seek or a publish that draws with it), not only where the step was.
std::string StepAgain(const std::string& line, Chooser& choose) {
  if (line.empty() || line[0] == '@') return line;
  if (choose.OneIn(4)) return WithEdgeValue(line, choose);
  if (choose.OneIn(2)) return line;
  std::string fresh = line;
  const std::vector<std::pair<size_t, size_t>> words = WordSpans(line);
  // From the last word back: "true" and "false" differ in length, and the earlier spans
  // stay where they were.
  for (auto it = words.rbegin(); it != words.rend(); ++it) {
    const auto [start, length] = *it;
    const std::string word = line.substr(start, length);
    if (start > 0 && (word == "true" || word == "false")) {
      fresh.replace(start, length, choose.OneIn(2) ? "true" : "false");
    }
  }
  return fresh;
}

// Every distinct step seen in the scripts the mutator and the cross-over were given (in
// time, the whole corpus), grouped by what the step is: a call's name, or an event with its
// file. A step one seed holds can then be put into any other script, without libFuzzer having
// to pick the two seeds as a pair (with hundreds of seeds, a pair is one chance in 10^5).
class LinePool {
 public:
  void Add(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      const std::string head = Head(line);
      if (head.empty() || line.size() > kMaxPooledLine) continue;
      auto group = m_byHead.find(head);
      if (group == m_byHead.end()) {
        if (m_size >= kMaxLines) continue;
        group = m_byHead.emplace(head, Group()).first;
        m_heads.push_back(head);
      }
      Group& kind = group->second;
      auto known = kind.lines.find(line);
      if (known != kind.lines.end()) {
        ++known->second;
      } else if (m_size < kMaxLines) {
        kind.lines.emplace(line, 1);
        ++m_size;
      } else {
        continue;
      }
      ++kind.seen;
    }
  }

  // A step of a kind chosen evenly among the kinds seen (the rare steps, a file moved away,
  // come up as often as the common ones, a seek), then one of that kind's lines as often as
  // it was seen: the values the seeds and their offspring share ("$PROJECT") before the
  // one-off values of a single mutation.
  bool Pick(Chooser& choose, std::string& line) const {
    if (m_heads.empty()) return false;
    const Group& kind = m_byHead.at(m_heads[choose.Below(m_heads.size())]);
    uint64_t at = choose.Below(kind.seen);
    for (const auto& [text, count] : kind.lines) {
      if (at < count) {
        line = text;
        return true;
      }
      at -= count;
    }
    return false;  // not reached: `seen` is the sum of the counts
  }

 private:
  static constexpr size_t kMaxLines = 1 << 14;
  static constexpr size_t kMaxPooledLine = 512;

  struct Group {
    std::map<std::string, uint64_t> lines;  // a line, how often it was seen
    uint64_t seen = 0;                      // the sum of those, to pick by
  };

  // The call's name, "@wait", or an event with its file ("@away camera"); nothing for a
  // comment, or a name that is neither a call of the page's table nor an event on one of
  // the files: mutation makes many such, and each would be a kind of its own, as likely to
  // be picked as a reopen.
  static std::string Head(const std::string& line) {
    std::istringstream words(line);
    std::string name, file;
    words >> name;
    if (name.empty() || name[0] == '#') return {};
    if (name[0] != '@') {
      for (const CallShape& shape : kCallShapes) {
        if (name == shape.name) return name;
      }
      return {};
    }
    if (name == "@wait") return name;
    if (name != "@away" && name != "@back" && name != "@cut" && name != "@swap" &&
        name != "@write") {
      return {};
    }
    words >> file;
    for (const char* known : kEventFiles) {
      if (file == known) return name + " " + file;
    }
    return {};
  }

  std::map<std::string, Group> m_byHead;
  std::vector<std::string> m_heads;
  size_t m_size = 0;
};

LinePool& Pool() {
  static LinePool pool;
  return pool;
}

}  // namespace

size_t MutateCallScript(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
  Chooser choose(seed);
  std::vector<std::string> lines = Lines(data, size);
  Pool().Add(lines);
  const auto insertAnywhere = [&](std::string line) {
    const long at = static_cast<long>(choose.Below(lines.size() + 1));
    lines.insert(lines.begin() + at, std::move(line));
  };
  const size_t mutation = choose.Below(11);
  switch (mutation) {
    case 0:
    case 1:
      insertAnywhere(choose.Call());
      break;
    case 8:
    case 9:
    case 10: {
      // One step, or many at once, each at a place of its own: a fault that needs four steps
      // in order is reached far more often by one long script than by four kept mutations,
      // each of which must first add coverage to be kept.
      std::string pooled;
      for (size_t run = mutation == 10 ? 1 + choose.Below(kMaxRunSteps) : 1;
           run > 0 && Pool().Pick(choose, pooled); --run) {
        insertAnywhere(StepAgain(pooled, choose));
      }
      break;
    }
    case 2:
      insertAnywhere(choose.Event());
      break;
    case 3:
      if (!lines.empty()) lines.erase(lines.begin() + static_cast<long>(choose.Below(lines.size())));
      break;
    case 4:
    case 5:
      if (!lines.empty()) {
        std::string& line = lines[choose.Below(lines.size())];
        line = WithEdgeValue(line, choose);
      }
      break;
    case 6:
      if (!lines.empty()) insertAnywhere(StepAgain(lines[choose.Below(lines.size())], choose));
      break;
    default:
      if (lines.size() > 1) {
        const size_t from = choose.Below(lines.size());
        std::string line = std::move(lines[from]);
        lines.erase(lines.begin() + static_cast<long>(from));
        insertAnywhere(std::move(line));
      }
      break;
  }
  const std::string script = Script(lines, SIZE_MAX);
  if (script.size() > maxSize) return size;
  std::memcpy(data, script.data(), script.size());
  return script.size();
}

size_t CrossCallScripts(const uint8_t* first, size_t firstSize, const uint8_t* second,
                        size_t secondSize, uint8_t* out, size_t maxOutSize, unsigned seed) {
  Chooser choose(seed);
  const std::vector<std::string> a = Lines(first, firstSize);
  const std::vector<std::string> b = Lines(second, secondSize);
  Pool().Add(a);
  Pool().Add(b);
  std::vector<std::string> lines;
  if (choose.OneIn(2)) {
    // The first script's opening, then the second's ending.
    const size_t cutA = choose.Below(a.size() + 1);
    const size_t cutB = choose.Below(b.size() + 1);
    lines.assign(a.begin(), a.begin() + static_cast<long>(cutA));
    lines.insert(lines.end(), b.begin() + static_cast<long>(cutB), b.end());
  } else {
    // A run of the second script's lines put into the first.
    const size_t from = choose.Below(b.size() + 1);
    const size_t to = from + choose.Below(b.size() - from + 1);
    lines = a;
    lines.insert(lines.begin() + static_cast<long>(choose.Below(a.size() + 1)),
                 b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to));
  }
  const std::string script = Script(lines, maxOutSize);
  std::memcpy(out, script.data(), script.size());
  return script.size();
}

std::vector<ScriptStep> ParseCallScript(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<ScriptStep> steps;
  size_t budget = kMaxTextBytes;
  size_t at = 0;
  while (at < text.size() && steps.size() < kMaxSteps) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    Reader reader(line);
    if (reader.AtEnd() || line[line.find_first_not_of(" \t\r")] == '#') continue;
    ScriptStep step;
    const std::string head = reader.Word();
    if (head[0] != '@') {
      step.name = head;
      while (!reader.AtEnd()) step.values.push_back(reader.Value(budget));
      steps.push_back(std::move(step));
      continue;
    }
    const std::string event = head.substr(1);
    if (event == "wait") {
      step.kind = ScriptStep::kWait;
      reader.AtEnd();
      step.number = std::min<uint64_t>(reader.Unsigned(), kMaxWaitMS);
    } else if (event == "away" || event == "back") {
      step.kind = event == "away" ? ScriptStep::kAway : ScriptStep::kBack;
      step.name = reader.Word();
    } else if (event == "cut") {
      step.kind = ScriptStep::kCut;
      step.name = reader.Word();
      reader.AtEnd();
      step.number = reader.Unsigned();
    } else if (event == "swap") {
      step.kind = ScriptStep::kSwap;
      step.name = reader.Word();
      step.other = reader.Word();
    } else if (event == "write") {
      step.kind = ScriptStep::kWrite;
      step.name = reader.Word();
      if (!reader.AtEnd()) step.other = reader.Value(budget).text;
    } else {
      continue;
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

std::vector<QVVariant> ConfinedValues(const std::vector<ScriptValue>& values) {
  std::vector<QVVariant> variants;
  for (const ScriptValue& value : values) {
    switch (value.kind) {
      case ScriptValue::kBool:
        variants.emplace_back(value.flag);
        break;
      case ScriptValue::kNumber:
        variants.emplace_back(value.number);
        break;
      case ScriptValue::kText:
        variants.emplace_back(QVString(Confined(value.text).c_str()));
        break;
    }
  }
  return variants;
}

FileEvents::FileEvents(std::string project, const std::map<std::string, std::string>& original)
    : m_project(std::move(project)), m_original(original) {}

std::vector<std::string> FileEvents::Paths(const std::string& file) const {
  if (file == "manifest") return {ProjectFilePath(kProjectManifest)};
  if (file == "presentation") return {ProjectFilePath(kPresentationManifest)};
  if (file == "presenter") return {ProjectFilePath(kPresenterManifest)};
  if (file == "screen") return {ProjectFilePath(kScreenVideo)};
  if (file == "sound") return {ProjectFilePath(kRecordedSound)};
  if (file == "begin") return {ProjectFilePath(kBeginBranding)};
  if (file == "end") return {ProjectFilePath(kEndBranding)};
  if (file == "captions") return {m_project + "/ClosedCaption.txt"};
  if (file == "folder") return {m_project};
  if (file == "camera") {
    // The camera file and what is named after it (its decoder caches).
    std::vector<std::string> paths;
    const fs::path camera(ProjectFilePath(kCameraVideo));
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(camera.parent_path(), error)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(camera.stem().string(), 0) == 0 &&
          name.find(".away") == std::string::npos) {
        paths.push_back(entry.path().string());
      }
    }
    if (paths.empty()) paths.push_back(camera.string());
    return paths;
  }
  return {};
}

void FileEvents::Apply(const ScriptStep& step) const {
  std::error_code ignored;
  switch (step.kind) {
    case ScriptStep::kAway:
      for (const std::string& path : Paths(step.name)) {
        if (fs::exists(path, ignored)) {
          fs::remove_all(path + ".away", ignored);
          fs::rename(path, path + ".away", ignored);
        }
      }
      break;
    case ScriptStep::kBack: {
      std::vector<std::string> paths = Paths(step.name);
      if (step.name == "camera") {
        // What was moved away, whatever stands in its place now.
        paths.clear();
        const fs::path camera(ProjectFilePath(kCameraVideo));
        for (const auto& entry : fs::directory_iterator(camera.parent_path(), ignored)) {
          const std::string name = entry.path().string();
          if (name.size() > 5 && name.compare(name.size() - 5, 5, ".away") == 0) {
            paths.push_back(name.substr(0, name.size() - 5));
          }
        }
      }
      for (const std::string& path : paths) {
        if (!fs::exists(path + ".away", ignored)) continue;
        fs::remove_all(path, ignored);
        fs::rename(path + ".away", path, ignored);
      }
      break;
    }
    case ScriptStep::kCut:
      for (const std::string& path : Paths(step.name)) {
        if (!fs::is_regular_file(path, ignored)) continue;
        const uintmax_t size = fs::file_size(path, ignored);
        fs::resize_file(path, step.number % (size + 1), ignored);
      }
      break;
    case ScriptStep::kSwap:
    case ScriptStep::kWrite: {
      std::string bytes = step.other;
      if (step.kind == ScriptStep::kSwap) {
        const std::vector<std::string> sources = Paths(step.other);
        const auto found =
            sources.empty() ? m_original.end() : m_original.find(sources.front());
        bytes = found == m_original.end() ? std::string() : found->second;
      }
      for (const std::string& path : Paths(step.name)) {
        if (fs::is_directory(path, ignored)) continue;
        fs::create_directories(fs::path(path).parent_path(), ignored);
        // Not WriteBytes, which ends the run: where the folder went away, or an earlier
        // event left a file in its place, the write fails and the event changes nothing.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
      }
      break;
    }
    case ScriptStep::kCall:
    case ScriptStep::kWait:
      break;
  }
}

}  // namespace qvfuzz
