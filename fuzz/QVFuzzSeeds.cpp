// Writes the seed corpora of the fuzz targets into <folder>/<target>/: small valid files
// made by the project's own writers, plus the damaged inputs the unit tests use.
#include "FuzzContext.h"
#include "FuzzHome.h"

#include "tenareccore/QVTNPrefSaver.h"
#include "tenareccore/QVTNProjectSaver.h"

#include "QVFile.h"
#include "QVPath.h"
#include "QVString.h"
#include "QVStringDictionary.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Seeds = std::vector<std::pair<std::string, std::string>>;  // file name, bytes

std::string g_out;

void WriteSeeds(const std::string& target, const Seeds& seeds) {
  const std::string folder = g_out + "/" + target;
  std::filesystem::create_directories(folder);
  for (const auto& [name, bytes] : seeds) qvfuzz::WriteBytes(folder + "/" + name, bytes);
}

void CopySeed(const std::string& target, const std::string& name, const std::string& from) {
  WriteSeeds(target, {{name, qvfuzz::ReadBytes(from)}});
}

void WriteSettingsSeeds() {
  // The settings file has no writer of its own: the installation's file is a few typed lines.
  WriteSeeds("settings_ini",
             {{"typed_values.ini",
               "; settings\nPRESENTATION_FPS = 10\nLOG=true\nKEYFRAME_GAP_IN_FRAMES=-5\n"
               "OPENGL_NPOT=on\n[other]\nPRESENTATION_FPS=3\n"},
              {"byte_order_mark.ini", "\xEF\xBB\xBFPRESENTATION_FPS=7\n"},
              {"not_a_number.ini", "LOG=true\nPRESENTATION_FPS=ten\n"},
              {"out_of_range.ini", "PRESENTATION_FPS=4294967296\nLOG=2\n"},
              {"negative_unsigned.ini", "PRESENTATION_FPS=-1\n"},
              {"no_equals_sign.ini", "PRESENTATION_FPS\n# comment=1\n"}});
}

void WriteDictionarySeeds() {
  QVStringDictionary dictionary;
  dictionary.RegisterKeyValue("kKey", "text");
  dictionary.RegisterKeyValue("kOther", "caf\xC3\xA9 \xF0\x9F\x98\x80\nsecond line");
  const std::string folder = qvfuzz::WorkFolder();
  for (const bool binary : {true, false}) {
    const std::string path = folder + (binary ? "/pack.zdct" : "/pack.txt");
    if (!dictionary.WriteToFile(QVPath(path), binary)) qvfuzz::Fail("cannot write " + path);
    const std::string bytes = qvfuzz::ReadBytes(path);
    WriteSeeds("string_dictionary", {{binary ? "binary.zdct" : "text.txt", bytes},
                                     {binary ? "binary_cut.zdct" : "text_cut.txt",
                                      bytes.substr(0, bytes.size() - 3)}});
  }
  WriteSeeds("string_dictionary", {{"not_a_dictionary", "not a dictionary"}});
}

void WriteProjectSeeds() {
  QVTNContext& context = qvfuzz::ProjectContext();
  QVTNClipEntry clip;
  clip.videoTimeFromMS = 0;
  clip.videoTimeToMS = 4000;
  clip.m_clipType = kClipTypeRecording;
  clip.recordingNumber = 1;
  context.GetClipsManager().GetEntries().push_back(clip);
  auto trims = std::make_unique<QVTNTrimEntrySet>();
  trims->insert(QVTNTrimEntry(500, 700));
  context.GetTrimsManager().SetEntries(std::move(trims));
  QVTNProjectSaver(context).Save();
  const std::string project = qvfuzz::ProjectFolder();
  CopySeed("project_manifest", "saved.xml", project + "/tnmanifest.xml");
  CopySeed("media_manifest", "presentation.xml", project + "/presentation_video.xml");
  CopySeed("media_manifest", "presenter.xml", project + "/presenter_video.xml");
  CopySeed("xml_parser", "project.xml", project + "/tnmanifest.xml");
  CopySeed("xml_parser", "clips.xml", project + "/presentation_video.xml");

  WriteSeeds("project_manifest",
             {{"unparsable.xml", "<lecture_data><trims></lecture_data>"},
              {"trim_with_three_attributes.xml",
               "<lecture_data><trims><trim_entry durationMS='1' startTimeMS='2' x='3'/></trims>"
               "</lecture_data>"},
              {"trigger_with_two_attributes.xml",
               "<lecture_data><triggers><trigger name='a' time='1'/></triggers></lecture_data>"},
              {"text_as_an_entry.xml", "<lecture_data><trims>text</trims></lecture_data>"},
              {"source_naming_another_file.xml",
               "<lecture_data presentationVideoSource='../../.config/autostart/x.desktop'/>"},
              {"root_name_is_not_checked.xml", "<project/>"}});
  WriteSeeds("media_manifest",
             {{"unknown_type.xml",
               "<clips><clip userData='kClipTypeBrandBegin'/><clip userData='kClipTypeTitle' "
               "name='a'/></clips>"},
              {"missing_type.xml", "<clips><clip name='presentation_video1'/></clips>"},
              {"recording_without_track_name.xml",
               "<clips><clip userData='kClipTypeRecording' name='student_video1'/></clips>"},
              {"text_between_clips.xml", "<clips>text</clips>"}});
  WriteSeeds("xml_parser", {{"second_root.xml", "<a/><b/>"},
                            {"unclosed.xml", "<lecture_data><trims></lecture_data>"}});
}

void WritePreferencesSeeds() {
  QVTNContext& context = qvfuzz::ProjectContext();
  QVTNPrefSaver(context).Save();
  const std::string path = context.GetPrefFile().GetPathString().GetUTF8String();
  CopySeed("preferences", "saved.xml", path);
  CopySeed("xml_parser", "preferences.xml", path);
  WriteSeeds("preferences", {{"not_xml.xml", "not xml"}, {"empty.xml", ""}});
}

void WriteTextSeeds() {
  const char16_t mixed[] = {u'c', u'a', u'f', 0xE9, u' ', 0x65E5, 0xD83D, 0xDE00, 0};
  WriteSeeds("utf8", {{"mixed.txt", QVString(mixed).GetUTF8String()},
                      {"truncated_sequence", "\xE6\x97" "a"},
                      {"overlong_slash", "\xC0\xAF"},
                      {"encoded_surrogate", "\xED\xA0\x80"},
                      {"beyond_unicode", "\xF4\x90\x80\x80"}});
  WriteSeeds("numbers",
             {{"int", QVString().AppendNumber(-2147483647 - 1).GetUTF8String()},
              {"uint64", QVString().AppendUInt64(18446744073709551615ull).GetUTF8String()},
              {"real", QVString().AppendRealNumber(1234.5678, 4).GetUTF8String()},
              {"leading_blanks_and_sign", "  +1500.00 rest"},
              {"exponent", "1e308"},
              {"hex_is_not_decimal", "0x1p3"}});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  g_out = argv[1];
  qvfuzz::SetUpHome();
  WriteSettingsSeeds();
  WriteDictionarySeeds();
  WriteProjectSeeds();
  WritePreferencesSeeds();
  WriteTextSeeds();
  return 0;
}
