// The core's message keys: exactly these keys, in this order, with these English texts.
#include "tenareccore/base/QVTNCoreStrings.h"

#include "QVStringDictionary.h"
#include "QVStringResourceXML.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One expected message. Both members point at string literals, which live as long as the program,
// so rows need no ownership.
struct KeyText {
  // Compared with the key registered at the same position, and also used to look up the text in
  // the dictionary.
  const char* key;
  // Compared in full, including line breaks and blanks. The text of kQVTNExceptionNoPresentation,
  // for instance, ends in a blank, and some messages have a blank before "\n\n" while others have
  // none, so tidying a text on one side only makes a test fail.
  const char* text;
};

// The expected state that all the tests below measure against. Its order matters to the first
// test, which compares position by position, so a new message needs its row at the place where it
// is registered; a row put elsewhere shifts the rows in between and makes each of them fail. Its
// length also serves as the expected number of keys, so nothing else has to be updated. A key may
// appear only once: a second row for it would make the table longer than the recorded order, which
// holds each key once.
const KeyText kCoreKeys[] = {
    {"kQVTNDefaultProjectFolder",
     "My Orvane Dolvera Video Projects"},
    {"kQVTNDefaultPublishFolder",
     "My Orvane Dolvera Video Projects Published"},
    {"kQVTNExceptionPlayerFolderCopyError",
     "Application encountered an internal error: Unable to copy the output player folder. \n\nIf the problem persists, please report on product support forums or contact the support team."},
    {"kQVTNExceptionManifestFileWriteError",
     "Application encountered an internal error: Unable to write the output manifest file. \n\nIf the problem persists, please report on product support forums or contact the support team."},
    {"kQVTNExceptionMediaManifestFileWriteError",
     "Application encountered an internal error: Unable to write the media manifest file. \n\nIf the problem persists, please report on product support forums or contact the support team."},
    {"kQVTNExceptionManifestEncodeError",
     "Application encountered an internal error: Unable to encode the output manifest file. \n\nIf the problem persists, please report on product support forums or contact the support team."},
    {"kQVTNExceptionMediaManifestEncodeError",
     "Application encountered an internal error: Unable to encode the media manifest file. \n\nIf the problem persists, please report on product support forums or contact the support team."},
    {"kQVTNExceptionVideoSettingsProblem",
     "Application encountered an internal error: Video settings are incorrect. \n\nIf the problem persists, please report on product support forums or contact the support team."},
    {"kQVTNExceptionInvalidCamBuffer",
     "Application encountered an internal error: Invalid buffer from camera. \n\nIf the problem persists, please report on product support forums or contact the support team."},
    {"kQVTNExceptionInvalidState",
     "Application encountered an internal error: System is in invalid state. \n\nIf the problem persists, please report on product support forums or contact the support team."},
    {"kQVTNExceptionSuitableCameraNotFound",
     "Application encountered an internal error: Unable to find suitable camera. \n\nIf the problem persists, please report on product support forums or contact the support team."},
    {"kQVTNExceptionProjectNameIsEmpty",
     "Application encountered an internal error: Project name is empty. \n\nIf the problem persists, please report on product support forums or contact the support team."},
    {"kQVTNExceptionPublishFolderAlreadyExists",
     "Application encountered an internal error: Output folder already exists. \n\nIf the problem persists, please report on product support forums or contact the support team."},
    {"kQVTNExceptionProjectNotFound",
     "Unable to open this project. Check the path and try again."},
    {"kQVTNExceptionUnableToCreateOutputFolder",
     "Application encountered an internal error: Unable to create the output folder. \n\nIf the problem persists, please report on product support forums or contact the support team."},
    {"kQVTNExceptionOldProject",
     "Unable to open the project as it was created with an old version of Orvane Dolvera."},
    {"kQVTNExceptionNotImplemented",
     "Application encountered an internal error: Unimplemented method. \n\nIf the problem persists, please report on product support forums or contact the support team."},
    {"kQVTNExceptionTrustFolderProblem",
     "Application encountered an internal error: Unable to create the trust folder for Orvane Glint. \n\nIf the problem persists, please report on product support forums or contact the support team."},
    {"kQVTNExceptionNoPresentation",
     "Presentation is mandatory in a project. Enable this and try again. "},
    {"kQVTNExceptionUnableToCreateProjectFolder",
     "Application encountered an internal error: Unable to create the project folder.\n\nIf the problem persists, please report on product support forums or contact the support team."},
    {"kQVTNExceptionManifestFileParseError",
     "This project is damaged: its manifest file (tnmanifest.xml in the project folder) cannot be read. Restore the project folder from a copy, or open another project."},
    {"kQVTNExceptionManifestFileCorrupt",
     "This project is damaged: a file of its folder holds values that no project has. Restore the project folder from a copy, or open another project."},
    {"kQVTNExceptionMediaManifestFileParseError",
     "This project is damaged: the clip list of its recordings (presentation_video.xml or presenter_video.xml in the project folder) cannot be read. Restore the project folder from a copy, or open another project."},
    {"kQVTNExceptionMediaManifestFileCorrupt",
     "This project is damaged: the clip list of its recordings (presentation_video.xml or presenter_video.xml in the project folder) holds values that no project has. Restore the project folder from a copy, or open another project."},
    {"kQVTNExceptionIniFileError",
     "Application encountered an internal error: Error occurred while loading the settings from the INI file.\n\nIf the problem persists, please report on product support forums or contact the support team."},
    {"kQVTNPrefFileReadError",
     "Application encountered an internal error: Error occurred while loading the Orvane Dolvera preferences file.\n\nIf the problem persists, please report on product support forums or contact the support team."},
    {"kQVTNPrefFileWriteError",
     "Application encountered an internal error: Error occurred while writing to the Orvane Dolvera preferences file.\n\nIf the problem persists, please report on product support forums or contact the support team."},
    {"kQVTNMyProjectsFolderCreateError",
     "Unable to create the project folder. Check the permissions on the computer/folder and try again."},
    {"kQVTNMyPublishFolderCreateError",
     "Unable to create the publish folder. Check the permissions on the computer/folder and try again."},
    {"kQVTNPowerpointLaunchError",
     "Unable to launch Microsoft PowerPoint. Check the Microsoft PowerPoint installation and try again."},
    {"kQVTNBrandingVideoFormatError",
     "Unable to load the selected MP4 video. Ensure that the video contains H.264/AAC media codecs and try again."},
    {"kQVTNBrandingVideoPathError",
     "Unable to load the selected video. Check if the file path is valid and try again."},
    {"kQVTNBackgroundPathError",
     "Unable to load the selected image. Check if the file path is valid and try again."},
    {"kQVTNBackgroundDimensionError",
     "Unable to load the selected image. Ensure that the image is 1280X720 (for HD) and 640X360 (for SD) projects."},
    {"kQVTNBrandingVideoDimensionError",
     "Unable to load the selected video. Ensure that the video is 1280X720 (for HD) and 640X360 (for SD) projects."},
    {"kQVTNBrandingVideoDurationError",
     "Unable to load the selected video. Check the video duration and try again."},
    {"kQVTNBrandingVideoAudioExtractionError",
     "Unable to extract the audio from selected video. Ensure write permissions in video folder and try again."},
    {"kQVTNBrandingVideoUnableToFindError",
     "Cannot find the specified branding videos. You can continue recording or using the project without the branding videos."},
    {"kQVTNNoCamForAddnlRecError",
     "Setup a webcam to record video. The current project was recorded with a webcam and therefore additional video too needs a webcam."},
    {"kQVTNWindowMediaPlayerNotFound",
     "Install Windows Media Player and try again."},
    {"kQVTNQuicktimeError",
     "You need QuickTime player to use this feature. You can download it from https://support.apple.com/downloads/quicktime \nTry again after installing this.\n\nIf the problem persists, please report on product support forums or contact the support team."},
    {"kQVTNProjectRenameError",
     "Make sure you have read/write permissions for the project folder.\n\nIf the problem persists, please report on product support forums or contact the support team."},
    {"kQVTNProjectRenameFolderExistsError",
     "Another folder with the specified name exists at the selected location. Try with a different name."},
    {"kQVTNGPUWarningMsg",
     "The video quality in this layout can be improved by upgrading to a better graphics card."},
    {"kQVTNAverageFPSWarningMsg",
     "The presenter video may not have been captured properly. Close all unnecessary applications and try recording again."},
    {"kQVTNBlockFPSWarningMsg",
     "Parts of the presenter video may not have been captured properly. Close all unnecessary applications and try recording again."},
    {"kQVTNClickHereForMoreDetailsMsg",
     "Learn more."},
    {"kQVTNResoulutionChangeFailed",
     "Failure in changing system resolution prior to recording. Try again after updating the display driver.\nIf this too doesn't help you can turn OFF \"Change Display Resolution\" in recording preferences and try again."},
    {"kQVTNEndRecording",
     "End Recording"},
    {"kQVTNPauseRecording",
     "Pause Recording"},
    {"kQVTNNothingToPublish",
     "Unable to publish the project: it holds no recorded time. Record it, then publish."},
    {"kQVTNRecordingEndsEarly",
     "A file of a recording ends before the talk stops playing it (a full disk or a crash can cut a recording short). The project opens and publishes as it is: past the file's end, its last picture stands still or the talk is silent."},
    {"kQVTNPickerNameNotText",
     "This name cannot be used: it is not valid UTF-8 text, so the application could not open it again. Rename the file or folder and try again."},
    {"kQVTNPathNotStorable",
     "This path cannot be used: it holds a control character or another character that the project and preferences files cannot store, so the application could not find the file or folder again. Rename the file or folder and try again."},
    {"kQVTNFileNotRegular",
     "Unable to read the file: it is not a regular file (a pipe, socket or device cannot be read). Choose a regular file and try again."},
    {"kQVTNFileUnreadable",
     "Unable to read the file. Check that it exists and can be read, and try again."},
    {"kQVTNCaptionFileNotRegular",
     "The project's caption file (ClosedCaption.txt) is not a regular file (a pipe, socket or device cannot be read) and was not read, so its captions are not shown."},
    {"kQVTNCaptionFileTooLarge",
     "The project's caption file (ClosedCaption.txt) is larger than 4 MB and was not read, so its captions are not shown."},
    {"kQVTNTitleStartTaken",
     "Another title starts at that time; choose another start."},
    {"kQVTNLowerThirdStartTaken",
     "Another lower third starts at that time; choose another start."},
    {"kQVTNCaptionStartTaken",
     "Another caption starts at that time; choose another start."},
    {"kQVTNCaptionsOverlap",
     "Captions cannot overlap: another caption is shown during that time; choose other times."},
    {"kQVTNCaptionNoLength",
     "The length must be more than 0 seconds."},
    {"kQVTNTextNoLength",
     "A title or lower third must last more than 0 seconds, or it would never be seen; choose a longer one."},
    {"kQVTNCaptionTimeOutOfRange",
     "A caption must start at 0 seconds or later and end within 100 hours."},
    {"kQVTNCaptionTextControlCharacter",
     "A caption cannot hold a control character (a line break, tab or escape character); remove it and try again."},
    // A caption, title or lower third to change or delete that the project no longer holds
    // (already changed or deleted).
    {"kQVTNCaptionGone",
     "That caption is no longer in the project: it was changed or deleted already. Nothing was changed."},
    {"kQVTNTitleGone",
     "That title is no longer in the project: it was changed or deleted already. Nothing was changed."},
    {"kQVTNLowerThirdGone",
     "That lower third is no longer in the project: it was changed or deleted already. Nothing was changed."},
    {"kQVTNCaptionLinesLeftOut",
     "Some lines of the project's caption file (ClosedCaption.txt) give no caption and were left out; they stay in the file as they are, for you to correct, and the other captions are kept."},
    {"kQVTNCaptionFileUTF16",
     "The project's caption file (ClosedCaption.txt) is saved as UTF-16 text and was not read, so its captions are not shown. Save it as UTF-8 text and open the project again."},
    {"kQVTNCaptionFileNotReplaced",
     "The project's caption file (ClosedCaption.txt) was not read, so it was not replaced: its captions would have been lost. Save it as UTF-8 text of at most 4 MB, or move it out of the project folder, and try again."},
    {"kQVTNPictureFileTooLarge",
     "Unable to load the selected image: the file is larger than 64 MB. Choose a smaller picture and try again."},
    {"kQVTNStoredTrimsLengthened",
     "Some trims of this project were shorter than the shortest trim the editor makes (half a second): each is made half a second long, as the editor makes it, and one that then reaches a trim close after it is joined to it. Check the trims on the timeline."},
    {"kQVTNExceptionMediaFileMissing",
     "A file this project plays is missing, so the project cannot be played or published. Put the file named here back in its place (restore it from a copy), or open another project."},
};

// A dictionary that remembers the order in which keys were first registered.
class RecordingDictionary : public QVStringDictionary {
 public:
  // Notes the key and then hands the call on, so that the dictionary still stores texts as its
  // base class does while the order is being watched.
  void RegisterKeyValue(const QVString& key, const QVString& text) override {
    // The question has to come before the base call, since afterwards the key would already be
    // known and nothing would be noted. Registering A, B and A again leaves the order A, B: a
    // repeated key keeps its first position.
    if (!HasKey(key)) order.push_back(key.GetUTF8String());
    // Without this call no text would be stored; HasKey would not learn of the key and the lookups
    // by GetKeyValue in the test would have nothing to find.
    QVStringDictionary::RegisterKeyValue(key, text);
  }
  // Holds copies of the key names, so it does not depend on the QVString objects passed in. Index
  // 0 is the first key registered.
  std::vector<std::string> order;
};

// Checks both directions: a key missing from the registration and a key missing from the table
// each make the sizes differ. Order and text are then compared row by row.
TEST(QVTNCoreRegisterStringsTest, RegistersExactlyTheKeysInOrderWithTheirTexts) {
  // Starts empty, so each key that the core registers counts as new and is noted in the order.
  RecordingDictionary dictionary;
  // No builder is passed, so registration has to work with the dictionary alone; the last test
  // covers the call with a builder.
  QVTNCoreRegisterStrings(dictionary, nullptr);

  // This must be an ASSERT: the loop runs to the length of the table, and with fewer recorded keys
  // it would read past the end of the order.
  ASSERT_EQ(dictionary.order.size(), std::size(kCoreKeys));
  for (size_t i = 0; i < std::size(kCoreKeys); ++i) {
    // The position in the message counts from 1, while the index counts from 0. If the third and
    // fourth keys changed places, positions 3 and 4 would be reported here, while the text checks
    // would still pass.
    EXPECT_EQ(dictionary.order[i], kCoreKeys[i].key) << "position " << i + 1;
    // The text is looked up by key and not by position, so a wrong order does not cause additional
    // failures about texts. The key is added to the message to show which row is meant.
    EXPECT_EQ(dictionary.GetKeyValue(kCoreKeys[i].key).GetUTF8String(), kCoreKeys[i].text)
        << kCoreKeys[i].key;
  }
}

// A text that is in the dictionary before the core registers its own must win, so translated texts
// have to be registered first. The test looks at the outcome only, so it holds whether the
// function or the dictionary itself turns the second text away.
TEST(QVTNCoreRegisterStringsTest, KeepsATextTheDictionaryAlreadyHolds) {
  // The plain dictionary is enough here, because the order of registration is not examined.
  QVStringDictionary dictionary;
  // This text differs from the English one in the table, so being overwritten would show in the
  // check below.
  dictionary.RegisterKeyValue("kQVTNExceptionProjectNotFound", "Projekt nicht gefunden.");
  // Runs after the text above is in place; the other way round, the call would find no earlier
  // text to keep.
  QVTNCoreRegisterStrings(dictionary, nullptr);

  // The earlier text must come back unchanged, neither replaced by the English text nor combined
  // with it.
  EXPECT_EQ(dictionary.GetKeyValue("kQVTNExceptionProjectNotFound").GetUTF8String(),
            "Projekt nicht gefunden.");
  // One key that is already present must not stop the rest from being registered. The preset key
  // is the fourteenth row, so a registration that gave up there would leave the later rows without
  // their texts.
  for (const KeyText& entry : kCoreKeys) {
    // The comparison goes through std::string because == on two const char pointers would compare
    // addresses and not characters. The row is left out because its English text is exactly what
    // must not be found.
    if (std::string(entry.key) == "kQVTNExceptionProjectNotFound") continue;
    // Each of the other rows must hold its English text, as in a dictionary that started empty.
    // The loop continues after a mismatch, so one run reports all the rows that are wrong.
    EXPECT_EQ(dictionary.GetKeyValue(entry.key).GetUTF8String(), entry.text) << entry.key;
  }
}

// The same call that fills the dictionary also has to pass each key to the builder. The test
// checks the number of items and then samples the XML text for two names.
TEST(QVTNCoreRegisterStringsTest, RecordsEveryKeyInTheBuilder) {
  QVStringDictionary dictionary;
  // The builder is created with the dictionary, which is declared before it and therefore
  // destroyed after it. Keep the two declarations in this order.
  QVStringResourceXML builder(dictionary);
  // The dictionary and the builder are filled by one call; the builder gets the address of a local
  // object, which remains owned by the test.
  QVTNCoreRegisterStrings(dictionary, &builder);

  // One item per row of the table is expected, so a key that is registered but not passed to the
  // builder makes the count too small.
  EXPECT_EQ(builder.GetItemCount(), std::size(kCoreKeys));
  // Copied into a std::string so that both searches below run over the same text.
  const std::string xml = builder.GetResourceXMLString().GetUTF8String();
  // The first key of the table; find returns npos when the name does not occur at all.
  EXPECT_NE(xml.find("kQVTNDefaultProjectFolder"), std::string::npos);
  // The fiftieth key, well inside the table, so that the sample does not rest on the start of the
  // list alone. Only the names are searched for: the texts and the form of the XML are not checked
  // here.
  EXPECT_NE(xml.find("kQVTNPauseRecording"), std::string::npos);
}

}  // namespace
