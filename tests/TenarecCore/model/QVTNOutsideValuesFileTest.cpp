// Every value of a project's files, walked from the one inventory of them
// (QVTNProjectFileValues): a small valid project holding every one of them opens, every value
// its readers read has a row and every row is read; and each value set to the edges of its
// row, opened as a person opens a project, is either taken as written (and saved back as
// written) or refused by the row's rule, naming the value, with the project's files as they
// were. Never the program's own fault.
#include "../QVTNControllerFixture.h"
#include "../QVTNProjectFixture.h"

#include "tenareccore/model/values/QVTNOutsideValues.h"
#include "tenareccore/project/QVTNProjectSaver.h"
#include "tenareccore/recording/QVTNSubtitleCreator.h"

#include "AssertRecorder.h"
#include "TempFiles.h"

#include "QVNumberText.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char kManifest[] = "tnmanifest.xml";
const char kCaptions[] = "ClosedCaption.txt";

// The project the table starts from: a second-long recording of the screen and the camera
// (without media: a recording whose files are gone measures 0 ms, and a clip may run a
// second past its media), with one entry of every kind. Every row has its value here.
const std::map<std::string, std::string>& ValidProject() {
  static const std::map<std::string, std::string> values = {
      {"lecture_data@presentationVideoSource", "presentation_video.xml"},
      {"lecture_data@presenterVideoSource", "presenter_video.xml"},
      {"lecture_data@xml_version", "2"},
      {"lecture_data@duration", "1000"},
      {"lecture_data@playhead", "200"},
      {"lecture_data@videoWidth", "640"},
      {"lecture_data@videoHeight", "360"},
      {"lecture_data@presentationVideoWidth", "640"},
      {"lecture_data@presentationVideoHeight", "360"},
      {"lecture_data@presenterVideoWidth", "160"},
      {"lecture_data@presenterVideoHeight", "90"},
      {"lecture_data@captureMouse", "true"},
      {"lecture_data@autoColour", "false"},
      {"lecture_data@autoContrast", "true"},
      {"lecture_data@autoTone", "false"},
      {"lecture_data@adaptiveNoiseReduction", "true"},
      {"lecture_data@defaultPresenterPositionInPIP", "4"},
      {"lecture_data@defaultPresenterPositionInSideBySide", "1"},
      {"lecture_data@publishQuality", "2"},
      {"lecture_data@subRecordingCount", "1"},
      {"lecture_data@guid", "5e0c1a2b-0000-4000-8000-00000000abcd"},
      {"triggers/trigger@time", "100"},
      {"triggers/trigger@name", "Intro"},
      {"triggers/trigger@type", "0"},
      {"switchovers/switch_over_entry@type", "3"},
      {"switchovers/switch_over_entry@time", "100.00"},
      {"trims/trim_entry@startTimeMS", "100"},
      {"trims/trim_entry@durationMS", "500"},
      {"prtr_pan_zooms/pan_zooms_entry@time", "100"},
      {"prtr_pan_zooms/pan_zooms_entry@x", "0.5000"},
      {"prtr_pan_zooms/pan_zooms_entry@y", "0.2500"},
      {"prtr_pan_zooms/pan_zooms_entry@zoom", "1.5000"},
      {"prtr_pan_zooms/pan_zooms_entry@speed", "2"},
      {"prtn_pan_zooms/pan_zooms_entry@time", "300"},
      {"prtn_pan_zooms/pan_zooms_entry@x", "0.7500"},
      {"prtn_pan_zooms/pan_zooms_entry@y", "0.5000"},
      {"prtn_pan_zooms/pan_zooms_entry@zoom", "2.0000"},
      {"prtn_pan_zooms/pan_zooms_entry@speed", "3"},
      {"lower_thirds/lower_third_entry@startTimeMS", "100"},
      {"lower_thirds/lower_third_entry@durationMS", "200"},
      {"lower_thirds/lower_third_entry@title_text", "Ada"},
      {"lower_thirds/lower_third_entry@sub_title_text", "Speaker"},
      {"title_texts/title_text_entry@startTimeMS", "0"},
      {"title_texts/title_text_entry@durationMS", "200"},
      {"title_texts/title_text_entry@title_text", "Welcome"},
      {"title_texts/title_text_entry@position", "5"},
      {"annotations/annotation_entry@annotation_left", "0.12500"},
      {"annotations/annotation_entry@annotation_top", "0.25000"},
      {"annotations/annotation_entry@annotation_right", "0.50000"},
      {"annotations/annotation_entry@annotation_bottom", "0.75000"},
      {"annotations/annotation_entry@annotation_timestamp", "1000000"},
      {"annotations/annotation_entry@annotation_duration", "2000000"},
      {"annotations/annotation_entry@annotation_direction", "1"},
      {"branding_info@backgroundON", "false"},
      {"branding_info@background", "slate"},
      {"branding_info@rightBrandIcon", "/icons/right.png"},
      {"branding_info@rightBrandIconON", "false"},
      {"branding_info@leftBrandIcon", "/icons/left.png"},
      {"branding_info@leftBrandIconON", "false"},
      {"branding_info@endBrandVideoDurationMS", "4000"},
      {"branding_info@endBrandVideo", "inkdrop-black"},
      {"branding_info@endBrandVideoON", "false"},
      {"branding_info@beginBrandVideoDurationMS", "8000"},
      {"branding_info@beginBrandVideo", "inkdrop-white"},
      {"branding_info@beginBrandVideoON", "false"},
      {"closed_caption@ccstate", "true"},
      {"closed_caption@ccgenerated", "false"},
      {"caption@start", "100"},
      {"caption@end", "600"},
      {"caption@text", "Hello there"},
      {"caption@recording", "1"},
      {"clips/clip@videoTimeFromMS", "0"},
      {"clips/clip@videoTimeToMS", "1000"},
      {"clips/clip@userData", "kClipTypeRecording"},
      {"clips/clip@name", "<track>1"},
  };
  return values;
}

// One value of the project set apart from the valid one.
struct Change {
  std::string source;
  std::string name;
  std::string value;
};

std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The value of `row` in the project, with the change applied.
std::string ValueOf(const QVTNOutsideValue& row, const Change& change) {
  std::string value = row.source == change.source && row.name == change.name
                          ? change.value
                          : ValidProject().at(std::string(row.name));
  const std::string track = std::string(row.source).substr(0, std::string(row.source).find(".xml"));
  if (value.rfind("<track>", 0) == 0) value = track + value.substr(7);
  return value;
}

// An XML file of the project built from the rows of `source`: "a@x" is an attribute of the
// root (when `a` is the root) or of its child `a`; "a/b@x" one of the one entry `b` of the
// root's child `a`.
std::string XMLFile(const std::string& source, const std::string& rootName, const Change& change) {
  std::vector<std::string> children;  // in the rows' order
  std::map<std::string, std::string> attributes;
  for (const QVTNOutsideValue& row : QVTNProjectFileValues()) {
    if (row.source != source) continue;
    const std::string name(row.name);
    const std::string element = name.substr(0, name.find('@'));
    const std::string attribute = name.substr(name.find('@') + 1);
    if (element != rootName && attributes.count(element) == 0) children.push_back(element);
    attributes[element] += " " + attribute + "=\"" + Escaped(ValueOf(row, change)) + "\"";
  }
  std::string body;
  for (const std::string& element : children) {
    const size_t slash = element.find('/');
    if (slash == std::string::npos) {
      body += "<" + element + attributes[element] + "/>";
    } else if (element.substr(0, slash) == rootName) {
      body += "<" + element.substr(slash + 1) + attributes[element] + "/>";
    } else {
      body += "<" + element.substr(0, slash) + "><" + element.substr(slash + 1) +
              attributes[element] + "/></" + element.substr(0, slash) + ">";
    }
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + rootName + attributes[rootName] + ">" +
         body + "</" + rootName + ">\n";
}

// The caption file's one line, its fields apart by tabs.
std::string CaptionFile(const Change& change) {
  std::string line;
  for (const QVTNOutsideValue& row : QVTNProjectFileValues()) {
    if (row.source != kCaptions) continue;
    line += (line.empty() ? "" : "\t") + ValueOf(row, change);
  }
  return line + "\n";
}

// Every file of a folder and its bytes.
std::map<std::string, std::string> FolderBytes(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), folder).string()] = qvtest::ReadFileBytes(entry.path());
    }
  }
  return files;
}

// The talk of the valid project: 1 s, one recording. A title may start up to the opening
// clip's length (8 s, kept while the clip is off) past the project's end.
QVTNTalkBounds TalkOf(const QVTNOutsideValue& row) {
  const bool title = row.name == "title_texts/title_text_entry@startTimeMS";
  return {title ? 9000 : 1000, 1};
}

// The edges of a row: at and past its bounds, the ends of int and forms that are no number.
std::vector<std::string> EdgesOf(const QVTNOutsideValue& row) {
  int64_t low = 0;
  int64_t high = 0;
  QVTNOutsideRange(row, TalkOf(row), low, high);
  std::vector<std::string> edges;
  const std::string huge = "1" + std::string(300, '0') + ".0";  // 1e300 as the writer writes
  switch (row.type) {
    case QVTNValueType::kWholeNumber:
      edges = {"-2147483649", "-1", "0", std::to_string(low - 1), std::to_string(low),
               std::to_string(high), std::to_string(high + 1), "2147483648", "1e300", "NaN",
               "", " 9000", "1e3", "20000abc"};
      break;
    case QVTNValueType::kReal:
      edges = {"-1", "0", "0.5", std::to_string(low) + ".0", std::to_string(high) + ".0",
               std::to_string(high) + ".5", std::to_string(high + 1), huge, "1e300", "NaN",
               "inf", "", " 9000", "1e3", "20000abc"};
      break;
    case QVTNValueType::kBool:
      edges = {"true", "false", "", "TRUE", "1"};
      break;
    default:
      edges = {"", "x", " 9000", "20000abc"};
      break;
  }
  std::vector<std::string> unique;
  for (const std::string& edge : edges) {
    bool seen = false;
    for (const std::string& held : unique) seen = seen || held == edge;
    if (!seen) unique.push_back(edge);
  }
  return unique;
}

struct EdgeCase {
  std::string label;
  size_t row;
  std::string value;
};

void PrintTo(const EdgeCase& edge, std::ostream* out) { *out << edge.label; }

std::vector<EdgeCase> EdgeCases() {
  std::vector<EdgeCase> cases;
  const auto label = [](const std::string& text) {
    std::string name;
    for (const char c : text.size() > 40 ? "huge" : text) {
      name += std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c)
              : c == '-'                                  ? std::string("minus")
              : c == '.'                                  ? std::string("point")
                                                          : std::string("_");
    }
    return name.empty() ? std::string("empty") : name;
  };
  const std::vector<QVTNOutsideValue>& rows = QVTNProjectFileValues();
  for (size_t r = 0; r < rows.size(); ++r) {
    std::string rowName = std::string(rows[r].source) + "_" + std::string(rows[r].name);
    for (char& c : rowName) {
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    for (const std::string& value : EdgesOf(rows[r])) {
      cases.push_back({rowName + "_" + label(value), r, value});
    }
  }
  return cases;
}

// The value as the row takes it (numbers in their range; any text, switch or path), or false.
bool InRange(const QVTNOutsideValue& row, const std::string& value) {
  int64_t low = 0;
  int64_t high = 0;
  QVTNOutsideRange(row, TalkOf(row), low, high);
  if (row.type == QVTNValueType::kWholeNumber) {
    int64_t number = 0;
    return value.empty() || QVReadWholeNumber(value, low, high, number);
  }
  if (row.type == QVTNValueType::kReal) {
    double number = 0;
    if (value.empty()) return true;
    if (!QVReadFixedPointNumber(value, number) || !std::isfinite(number)) return false;
    const double lo = static_cast<double>(low);
    const double hi = static_cast<double>(high);
    switch (row.from) {
      case QVTNBoundFrom::kNone: return true;
      case QVTNBoundFrom::kZoom: return number == 0 || (number >= lo && number <= hi);
      case QVTNBoundFrom::kLongestTalk: return number >= lo && number < hi + 1;
      default: return number >= lo && number <= hi;
    }
  }
  return true;
}

// The element `path` ("lecture_data", "branding_info", "trims/trim_entry") of a saved file:
// the root, or its children down the path.
QVXMLElementNode SavedElement(const fs::path& file, const std::string& path) {
  QVXMLElementNode node = qvtest::ParseRoot(file);
  const std::string root = node.getNodeName().GetUTF8String();
  if (root == path) return node;
  size_t from = path.rfind(root + "/", 0) == 0 ? root.size() + 1 : 0;
  for (;;) {
    const size_t slash = path.find('/', from);
    const std::string part = path.substr(from, slash - from);
    QVXMLElementNode found;
    for (const QVXMLElementNode& child : qvtest::ChildElements(node)) {
      if (child.getNodeName().GetUTF8String() == part) {
        found = child;
        break;
      }
    }
    node = found;
    if (slash == std::string::npos) return node;
    from = slash + 1;
  }
}

// What the open makes of a taken value, where it is not the value itself.
std::string ExpectedSaved(const QVTNOutsideValue& row, const std::string& value) {
  const std::string name(row.name);
  // The writer writes its own version.
  if (name == "lecture_data@xml_version") return "2";
  // 0 reads as 1, more than the clips are cut to them (the project has one).
  if (name == "lecture_data@subRecordingCount") return "1";
  // Trims shorter than the editor's are lengthened, and the person is told.
  if (name == "trims/trim_entry@durationMS" && std::stoll(value) < 500) return "500";
  // A logo or a branding clip whose file is missing (as every one of this project is) is
  // taken away when the project opens: only the switches that are off and the texts kept
  // while they are off come back as written.
  if (name.rfind("branding_info@", 0) == 0 && name.find("DurationMS") == std::string::npos &&
      name != "branding_info@background") {
    return "";
  }
  return value;
}

// The saved text stands for the written one.
bool SameValue(const QVTNOutsideValue& row, const std::string& written, const std::string& saved) {
  switch (row.type) {
    case QVTNValueType::kWholeNumber:
      return std::stoll(written) == std::stoll(saved);
    case QVTNValueType::kReal: {
      double w = std::stod(written);
      const double s = std::stod(saved);
      if (row.from == QVTNBoundFrom::kLongestTalk) w = std::floor(w);  // whole ms
      return std::fabs(w - s) <= 0.00005 + std::fabs(w) * 1e-12;
    }
    case QVTNValueType::kBool:
      return (written == "true") == (saved == "true");
    default:
      return written == saved;
  }
}

class OutsideValuesFileTest : public qvtest::ControllerTest {
 protected:
  void WriteProject(const Change& change) {
    fs::create_directories(ProjectDir());
    qvtest::WriteFileBytes(ProjectDir() / kManifest, XMLFile(kManifest, "lecture_data", change));
    for (const char* clips : {"presentation_video.xml", "presenter_video.xml"}) {
      qvtest::WriteFileBytes(ProjectDir() / clips, XMLFile(clips, "clips", change));
    }
    qvtest::WriteFileBytes(ProjectDir() / kCaptions, CaptionFile(change));
  }
  // The (source, name) of every read, and whether it had a row.
  std::set<std::pair<std::string, std::string>> m_read;
  std::set<std::pair<std::string, std::string>> m_readWithoutRow;

  void SetUp() override {
    ControllerTest::SetUp();
    QVTNSetOutsideReadHook([this](std::string_view source, std::string_view name, bool hasRow) {
      (hasRow ? m_read : m_readWithoutRow).emplace(std::string(source), std::string(name));
    });
  }
  void TearDown() override {
    QVTNSetOutsideReadHook(nullptr);
    ControllerTest::TearDown();
  }

  // Opens the project as a person does, and reads its caption file as its reader does.
  void Open(QVTN& controller) { controller.OpenProject(QVString(ProjectDir().string())); }
  CCFileText ReadCaptions() {
    return QVTNSubtitleCreator::ReadCaptionFileText(
        qvtest::ReadFileBytes(ProjectDir() / kCaptions), 1);
  }
};

// The valid project opens whole; every value read has a row, every row is read, and every
// row has its value in the valid project.
TEST_F(OutsideValuesFileTest, EveryValueReadHasARowAndEveryRowIsRead) {
  WriteProject({});
  qvtest::AssertRecorder asserts;
  QVTN& controller = MakeController();
  ASSERT_NO_THROW(Open(controller));
  const CCFileText captions = ReadCaptions();
  ASSERT_EQ(captions.lines.size(), 1u);
  EXPECT_EQ(captions.lines[0].leftOut, nullptr);
  EXPECT_EQ(asserts.Count(), 0u);
  EXPECT_EQ(controller.GetContext().GetTitleTextEntries().size(), 1u);
  EXPECT_EQ(controller.GetContext().GetAnnotationManager().GetAnnotationList().size(), 1u);

  for (const auto& [source, name] : m_readWithoutRow) {
    ADD_FAILURE() << source << " " << name << " is read without a row";
  }
  for (const QVTNOutsideValue& row : QVTNProjectFileValues()) {
    EXPECT_TRUE(m_read.count({std::string(row.source), std::string(row.name)}))
        << row.source << " " << row.name << " has a row but is never read";
    EXPECT_TRUE(ValidProject().count(std::string(row.name)))
        << row.source << " " << row.name << " has no value in the valid project";
    EXPECT_FALSE(row.meaning.empty()) << row.name;
  }
}

class OutsideValueEdgeTest : public OutsideValuesFileTest,
                             public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(OutsideValueEdgeTest, IsTakenAsWrittenOrRefusedByItsRow) {
  const EdgeCase& edge = GetParam();
  const QVTNOutsideValue& row = QVTNProjectFileValues()[edge.row];
  const Change change{std::string(row.source), std::string(row.name), edge.value};
  WriteProject(change);
  const std::map<std::string, std::string> before = FolderBytes(ProjectDir());

  if (row.source == kCaptions) {
    const CCFileText captions = ReadCaptions();
    ASSERT_EQ(captions.lines.size(), 1u);
    const CCFileLine& line = captions.lines[0];
    if (line.leftOut != nullptr) {
      EXPECT_NE(std::string(line.leftOut), "") << "left out without a word";
      EXPECT_EQ(row.outside, QVTNOutsideRule::kLineLeftOut);
      EXPECT_EQ(line.bytes + "\n", before.at(kCaptions));
    } else {
      EXPECT_TRUE(InRange(row, edge.value)) << "taken outside its row: " << edge.value;
      const std::string name(row.name);
      const std::string read = name == "caption@start" ? std::to_string(line.caption.start)
                               : name == "caption@end" ? std::to_string(line.caption.end)
                               : name == "caption@text" ? line.caption.text.GetUTF8String()
                                                        : std::to_string(line.caption.recording);
      EXPECT_EQ(read, edge.value);
    }
    EXPECT_TRUE(m_readWithoutRow.empty());
    return;
  }

  qvtest::AssertRecorder asserts;
  QVTN& controller = MakeController();
  try {
    Open(controller);
  } catch (const QVTNException& e) {
    const std::string key = e.GetReason().GetUTF8String();
    const std::string detail = e.GetDetail().GetUTF8String();
    EXPECT_NE(key, "kQVErrorInternal") << detail;
    EXPECT_EQ(row.outside, QVTNOutsideRule::kFileRefused)
        << "a value the row takes as it is was refused: " << key << " " << detail;
    const bool oldProject = key == "kQVTNExceptionOldProject";
    EXPECT_TRUE(key == "kQVTNExceptionManifestFileCorrupt" ||
                key == "kQVTNExceptionMediaManifestFileCorrupt" ||
                (oldProject && std::string(row.name) == "lecture_data@xml_version"))
        << key << " " << detail;
    if (!oldProject && !edge.value.empty()) {
      EXPECT_NE(detail.find(edge.value), std::string::npos) << detail;
    }
    EXPECT_TRUE(FolderBytes(ProjectDir()) == before) << "a refusal changed the project's files";
    EXPECT_TRUE(m_readWithoutRow.empty());
    return;
  }
  // Taken: inside its row, and saved back as it was read.
  EXPECT_TRUE(InRange(row, edge.value)) << "taken outside its row: \"" << edge.value << "\"";
  EXPECT_TRUE(m_readWithoutRow.empty());
  if (edge.value.empty()) return;  // absent or empty: the row's default
  if (row.type == QVTNValueType::kWholeNumber || row.type == QVTNValueType::kReal) {
    if (!InRange(row, edge.value)) return;
  }
  QVTNProjectSaver(controller.GetContext()).Save();
  const std::string name(row.name);
  const QVXMLElementNode saved =
      SavedElement(ProjectDir() / std::string(row.source), name.substr(0, name.find('@')));
  std::string value = qvtest::AttributeValue(saved, name.substr(name.find('@') + 1));
  std::string written = ExpectedSaved(row, edge.value);
  if (written.empty()) return;
  if (std::string(row.name) == "clips/clip@name") written = ValueOf(row, change);
  // With both tracks, the clips are the screen's: the camera's list is held to its media
  // when the project opens, and saved as the screen's.
  if (row.source == "presenter_video.xml") written = ValueOf(row, {});
  EXPECT_TRUE(SameValue(row, written, value)) << "written " << written << ", saved " << value;
}

INSTANTIATE_TEST_SUITE_P(Rows, OutsideValueEdgeTest, ::testing::ValuesIn(EdgeCases()),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) {
                           return info.param.label;
                         });

}  // namespace
