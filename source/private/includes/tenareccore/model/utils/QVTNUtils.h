// The recording core's free helpers, grouped as static functions of one stateless class:
// version texts, message lookup, unit conversions, pixel copies, file names, XML attribute
// writing and reading, and small lookups. Safe to call from any thread.
#pragma once

#include "QVTNSwitchOverEntry.h"
#include "QVTNTrimEntry.h"
#include "tenareccore/base/QVTNTypes.h"
#include "TenarecCoreExport.h"

#include "QVPath.h"
#include "QVString.h"
#include "QVUINTSize.h"
#include "QVVideoResourceTypeEnum.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

class IQVStringDictionary;
class IQVStream;
class IQVTNContext;
class QVFile;
class QVMouseCoordinateHolder;
class QVTNCloudProject;
class QVTNContext;
class QVXMLCreatorNode;
class QVXMLDOMCreator;
class QVXMLDOMNamedNodeMap;
struct HINSTANCE__;
struct HWND__;

// What BrowseForFile offers to pick.
enum QVTNResourceType : int {
  QVTNResourceTypeImage = 0,
  QVTNResourceTypeVideo = 1,
  QVTNResourceTypeText = 2,  // a caption script
};

class TENARECCORE_EXPORT QVTNUtils {
 public:
  QVTNUtils() = delete;

  // "9.0" and "9.0.0.130".
  static QVString GetTwoDigitAppVersionNumber();
  static QVString GetFourDigitAppVersionNumber();

  // The process-wide string dictionary. Without one: an assertion and QVTNException
  // "kQVErrorInternal".
  static IQVStringDictionary& GetStringDictionary();
  // The key's text; empty for an unknown key.
  static QVString GetStringDictionaryValue(const QVString& key);
  static void DestroyStringDictionary();
  // The key's text, or the generic internal-error text (after an assertion, never a throw)
  // when there is no dictionary or it has no text for the key.
  static QVString GetDictErr(const QVString& key);

  // The dictionary key of a capture-resolution mode's display name, and back from the
  // display name. Anything else: an assertion and QVTNException "kQVErrorInternal".
  static QVString GetResolutionName(QVTNCaptureResolutionMode mode);
  static QVTNCaptureResolutionMode GetResolutionMode(const QVString& displayName);

  // The online-help base address followed by the language folder ("en", "jp", "fr", "de",
  // "es"); callers append a page path that starts with "/".
  static QVString ConstructHelpBaseURL(const QVString& languageID);
  static QVString AppTypeEnumToString(const QVTNAppType& appType);
  // True for the modes that run without the interactive interface (1 to 4).
  static bool IsHeadlessMode(QVTNAppMode mode);

  // 100-ns ticks to milliseconds (truncated) and to seconds (not rounded).
  static int CalculateTimeInMSecs(uint64_t ticks);
  static double CalculateTimeInSecs(uint64_t ticks);
  static float CalculateLeftOverDueToRotation(int degrees);
  static unsigned CalculateFrameSize(unsigned width, unsigned height, unsigned bytesPerPixel);

  // Pixel copies between 3- and 4-byte layouts. `len` and `size` are source sizes in bytes;
  // only whole source pixels are read, and the destination must hold as many whole pixels.
  // The flipped copies take the row width in pixels and write the rows bottom to top.
  static void CopyRGBtoARGB(const unsigned char* src, unsigned char* dst, int len);
  static void CopyBGRtoARGB(const unsigned char* src, unsigned char* dst, int len);
  static void CopyBGRtoBGRA(const unsigned char* src, unsigned char* dst, int len);
  static void CopyBGRAtoBGR(const unsigned char* src, unsigned char* dst, int len);
  static void CopyBGRtoARGBFlipAlongYAxis(const unsigned char* src, const int& width,
                                          unsigned char* dst, int size);
  static void CopyBGRtoBGRAFlipAlongYAxis(const unsigned char* src, const int& width,
                                          unsigned char* dst, int size);
  // In place: the four bytes of each whole pixel reversed.
  static void ConvertBGRAtoARGB(unsigned char* data, int size);

  // name (its last ".xml" removed) + n when n is not 0 + "." + ext when ext is not empty.
  static QVString GenerateName(const QVString& name, int n, const QVString& ext);
  // Cuts the last "." + oldExt where it stands and appends "." + newExt; the path unchanged
  // when it does not hold "." + oldExt.
  static QVString ReplaceExtension(const QVString& path, const QVString& oldExt,
                                   const QVString& newExt);

  // The camera file of recording n: project folder / "mt" (except for recorded MP4, kept
  // in the project folder itself) / presenter file name + n + the capture format's
  // extension.
  static QVString GeneratePresenterMediaFilePath(const IQVTNContext& context, int n);
  // The camera file recording n plays: the one above, unless only the file of the other
  // camera format (MP4 or WMV) is there, as in a project recorded where the camera is
  // captured in the other format.
  static QVPath GenerateRecordedPresenterFilePath(const IQVTNContext& context, int n);
  // The screen recording n's folder: project folder / "mt" / "presentation_video" + n.
  static QVPath GenerateRecordingFolderPath(const IQVTNContext& context, unsigned n);
  // Where media a recording could not finish are kept: folder / prefix + "_" + name, or
  // prefix + k + "_" + name from k = 2 on while that is taken.
  static QVPath GetUnusedPlaceAside(const QVPath& folder, const std::string& prefix,
                                    const QVString& name);
  // project folder / "mt" / "presentation_video.rdmp4" / "SubAudioData.wav"; the folder
  // holding it is created first.
  static QVString GeneratePresenterAudioFilePath(const IQVTNContext& context);
  // "branding/videos/" + "hd_ws", "hd_ws_mac" or "sd_ws" by the project video size, ending
  // with a separator; relative to the assets or resources folder.
  static QVString GetBrandingBasePath(const IQVTNContext& context);
  // Branding base path + the background theme + "-background".
  static QVPath GenerateBackgroundRelativePath(const IQVTNContext& context);
  // Branding base path + the begin theme + "-begin" for a begin clip, else the end theme +
  // "-end".
  static QVPath GenerateBrandingVideoRelativePath(const IQVTNContext& context,
                                                  QVTNClipType type);

  // ---- Timeline times (ms on the project timeline) ----
  // The trim with the largest start, or kNoTrimEntry.
  static const QVTNTrimEntry& GetLastTrimEntry(const IQVTNContext& context);
  // The end of the trim that holds the time (start included, end excluded); else the time.
  static int GetTimeAfterSkippingTrimmedRegionMS(const IQVTNContext& context, int timeMS);
  static bool IsInTrimmedRegion(const IQVTNContext& context, int timeMS);
  // Whether some trim overlaps or touches [a, b], all bounds included.
  static bool DoesTimeIntervalIntersectWithTrim(const IQVTNContext& context, int a, int b);
  // Always false.
  static bool IsRangeCompletelyInTrimmedRegion(const IQVTNContext& context, int a, int b);
  // The end of the branding (no-layout) span that holds the time; else the time.
  static int GetTimeAfterSkippingBrandingRegionMS(const IQVTNContext& context, int timeMS);
  // Where the recorded video starts and ends once branding and trims at its edges are
  // skipped.
  static int GetTrimmedRecordingVideoStartTimeMS(const IQVTNContext& context);
  static int GetTrimmedRecordingVideoEndTimeMS(const IQVTNContext& context);
  // The project duration without the trimmed parts.
  static unsigned GetTrimAdjustedProjectDuration(const IQVTNContext& context);
  // The time of the timeline before timeMS that is not trimmed away: how much of the edited
  // video lies before that time.
  static int64_t GetUntrimmedTimeBeforeMS(const IQVTNContext& context, int64_t timeMS);
  // The project duration without the end-branding clip when that is on.
  static int GetRecordingEndTimeMS(const IQVTNContext& context);
  // The first and the last switch-over of the recordings (not of a branding clip); without
  // one, "kQVErrorInternal".
  static QVTNSwitchOverEntry GetFirstRecordingSwitchOverEntry(const IQVTNContext& context);
  static QVTNSwitchOverEntry GetLastRecordingSwitchOverEntry(const IQVTNContext& context);

  // Whether a branding value names a file in a folder rather than an installed theme.
  static bool IsCustomPath(const QVString& value);
  // Whether it names such a file by a path that does not start at "/": resolved against the
  // program's working folder, it would name whatever lies there.
  static bool IsRelativeCustomPath(const QVString& value);

  // Free bytes of the system drive (the folder of the "SystemRoot" environment variable,
  // else the program's folder); -1 when unknown.
  static int64_t CalculateDiskFreeSpace();
  // A new empty file "Record....pptx" in the user's documents folder.
  static QVString GetPPtxUniquePathInUserDocuments();
  // "DiagnosticMode.txt" beside the installation's resources folder; fixed on first call.
  static QVString GetAlternateDiagnosticModeFilePath();

  // ---- Credential stores, streams, media and projects ----
  // Encrypts the text for the current user, bound to the key text, and replaces the store
  // (private to the user from its first byte). Never throws: false when the text could not
  // be encrypted or written, and then the old store is deleted too, so that a secret the
  // user cleared or changed cannot come back.
  static bool SetInProtectStore(const QVFile& file, const QVString& key, const QVString& text);
  // The decrypted text; empty when the store cannot be opened or decrypted.
  static QVString GetFromProtectStore(const QVFile& file, const QVString& key);

  // Copies the source from its start to its end into the destination in 64 KiB pieces;
  // nothing is flushed or closed. A missing stream, a destination that cannot be written,
  // a source that cannot be read, or a write that takes fewer bytes than read: an assertion
  // and QVTNException "kQVErrorInternal".
  static void CopyStream(IQVStream* destination, IQVStream* source);
  // Copies the file into the destination; nothing for an empty file or one that cannot be
  // opened.
  static void CopyStreamFromFile(IQVStream* destination, const QVFile& file);

  // Milliseconds of sound in a WAV file (upper- or lower-case extension), from its header.
  // Another extension, a file that cannot be opened, a header that is not WAV or holds a
  // zero rate, channel count or sample size, or a file shorter than its header: an
  // assertion and QVTNException "kQVErrorInternal".
  static int GetAudioDurationMS(const QVString& path);
  // Milliseconds (truncated) of a media file of the type (3 MP4, 5 recording folder, 6 WMV):
  // the shorter of its video and its sound, when it has sound of a known length. `root` is
  // the decoder's working folder. The decoder's exceptions pass on.
  static int GetVideoDurationMS(const QVString& root, const QVString& file,
                                QVVideoResourceTypeEnum type);
  // Width and height of the video of a media file of the type (as above). The decoder's
  // exceptions pass on; a size it does not report is 0 x 0.
  static QVUINTSize GetVideoSize(const QVString& root, const QVString& file,
                                 QVVideoResourceTypeEnum type);
  // Appends the recording's mouse positions later than the holder's last sample (indexed by
  // their place in the list) and its control-key states; nothing for a file without side
  // data. The decoder's exceptions pass on.
  static void GetVideoMouseData(const QVString& root, const QVString& file,
                                QVVideoResourceTypeEnum type, QVMouseCoordinateHolder& holder);
  // Decodes an image file and gives its size; when `buffer` is not null, also a new array
  // (the caller deletes it with delete[]) of its pixels in drawing layout: 32-bit
  // blue-green-red-alpha, top row first, no row padding. A file that does not decode: an
  // assertion and QVTNException "kQVErrorInternal"; a pipe or a file past the picture limit:
  // the words of CheckPictureFiles, before anything opens it.
  static void LoadImageW(const QVString& path, unsigned char** buffer, unsigned& width,
                         unsigned& height);
  // The largest files the interface thread reads whole: the project's caption file, which
  // the page is given as one text, and a picture (a branding icon).
  static constexpr uint64_t kLargestCaptionFileBytes = 4ull << 20;
  static constexpr uint64_t kLargestPictureFileBytes = 64ull << 20;
  // Reads such a file whole: its text, "" for a missing file, else QVTNException with words
  // that say why: `notRegularKey` for a pipe, socket or device (never waited on),
  // `tooLargeKey` past `maxBytes`, "kQVTNFileUnreadable" when the read failed.
  static QVString ReadWholeFile(const QVPath& path, uint64_t maxBytes, const char* notRegularKey,
                                const char* tooLargeKey);
  // The same checks without the read, for a file read later or by another reader.
  static void CheckWholeFile(const QVPath& path, uint64_t maxBytes, const char* notRegularKey,
                             const char* tooLargeKey);
  // The checks for picture files ("kQVTNFileNotRegular", "kQVTNPictureFileTooLarge"); ""
  // (no file) and a missing file pass.
  static void CheckPictureFiles(std::initializer_list<QVString> paths);
  // A PNG file's size (the extension, in any case, must be "png": else an assertion and
  // QVTNException "kQVErrorInternal", as for a file that does not decode); when `buffer` is
  // not null, also the address of its pixels in 32-bit blue-green-red-alpha, top row first.
  // The pixels stay valid for the rest of the process; the caller never frees them.
  static void LoadImagePlatformSpecific(const QVString& path, unsigned char** buffer,
                                        unsigned& width, unsigned& height);
  // Opens the desktop's settings program for sound and camera devices, when it has one
  // (looked up on PATH at run time, started without a shell, not waited for); else nothing.
  static void OpenDeviceProperties(HWND__* window, HINSTANCE__* instance);

  // A new stand-alone context (the caller deletes it), built as the controller builds one,
  // that holds the project's GUID, duration and trims and nothing else of it. Raises what
  // the context and the manifest reader raise: "kQVTNExceptionProjectNotFound" for a
  // missing folder, "kQVTNWrongProject" for a folder without a project manifest.
  // (The cloud's project record comes with the cloud project reader.)
  static QVTNContext* GetProjectContext(const QVFile& projectFolder);

  // False exactly for the code units XML 1.0 allows on their own (tab, line feed, carriage
  // return, 0x20..0xD7FF, 0xE000..0xFFFD); surrogate halves count as invalid.
  static bool IsInvalidXMLChar(uint16_t unit);

  // Adds the attribute to the node with its value made safe for XML: double quotes become
  // apostrophes, and code units XML does not allow are dropped, except that a well-formed
  // surrogate pair (a character above U+FFFF) is kept. False when the creator refuses it.
  static bool CreateXMLAttributeNode(QVXMLDOMCreator& creator, const QVXMLCreatorNode& node,
                                     const QVString& name, const QVString& value);
  // The same for a path (a project folder, a picture, a video, a publish folder), kept as it
  // is, double quotes included, so it reads back byte for byte and still names its file: a
  // path holding a code unit XML does not allow is refused (false), never stored shortened.
  static bool CreateXMLPathAttributeNode(QVXMLDOMCreator& creator, const QVXMLCreatorNode& node,
                                         const QVString& name, const QVString& path);
  // The same for a text the person typed (a title, the lines of a lower third): its double
  // quotes are kept, escaped by the writer, so the text reads back as it was typed. Files
  // written with apostrophes in their place read back with the apostrophes.
  static bool CreateXMLTypedTextAttributeNode(QVXMLDOMCreator& creator,
                                              const QVXMLCreatorNode& node, const QVString& name,
                                              const QVString& text);
  // Whether the manifests and preferences can store the path as it is: no control character
  // but tab, line feed and carriage return, no U+FFFE or U+FFFF, no lone surrogate.
  static bool IsStorablePath(const QVString& path);
  // QVTNException "kQVTNPathNotStorable" (its words say why and what to do) unless it can.
  static void RequireStorablePath(const QVString& path);
  // Typed reads of a named attribute. An absent attribute (for bool, int and uint64 also an
  // empty one) leaves `value` unchanged, so callers preset their defaults. A bool is true
  // exactly for "true". Numbers are read strictly (QVReadWholeNumber: decimal digits, a '-'
  // for an int, nothing around them, in the type's range): any other text leaves `value`
  // unchanged and answers false.
  static void ReadXMLNamedAttribute(const QVXMLDOMNamedNodeMap& map, const QVString& name,
                                    bool& value);
  static void ReadXMLNamedAttribute(const QVXMLDOMNamedNodeMap& map, const QVString& name,
                                    QVString& value);
  static bool ReadXMLNamedAttribute(const QVXMLDOMNamedNodeMap& map, const QVString& name,
                                    int& value);
  static bool ReadXMLNamedAttribute(const QVXMLDOMNamedNodeMap& map, const QVString& name,
                                    uint64_t& value);

  // The id of the first device (ascending id) whose name occurs in `name`; -1 for none.
  static int GetAudioDeviceID(const QVString& name, const std::map<int, QVString>& devices);

  // Gives each device whose short name occurs in a DirectSound capture device's long
  // description (the first in ascending id order) that description as its name.
  static void CorrectAudioDeviceNames(std::map<int, QVString>& devices);
  // The new-project size in its HD form.
  static QVUINTSize GetScreenResolutionToUse();

  // The modal pickers, owned by `owner`: the chosen folder's or file's path, or "" when the
  // person cancels. They show the platform's file dialog (the interface page shows it); a
  // client guid in GUID form keeps its own last folder. The open-project picker (the client
  // guid kOpenProjectDialogGuid) has the FileDialogEventsHandler and the OK label
  // "kQVTNOpPrjBtn". A scripted answer (tests) takes the dialog's place: for the open-project
  // picker a folder without a project gets the wrong-project message, and the scripted
  // person then cancels.
  static QVString BrowseForFolder(HWND__* owner, const QVString& startFolder,
                                  const QVString& title, const QVString& clientGuid);
  // Lists image files or MP4 videos; another type is reported and lists every file.
  static QVString BrowseForFile(HWND__* owner, const QVString& startFolder,
                                const QVString& title, QVTNResourceType type);
  // No save dialog is offered (the interface saves through a folder picker): reports the
  // assertion "BrowseForSave - Not implemented" and returns "", as a cancelled dialog would.
  static QVString BrowseForSave(HWND__* owner, const QVString& startFolder, const QVString& title,
                                const QVString& fileName);
  static constexpr const char* kOpenProjectDialogGuid = "{bcd1032d-d99c-439f-9ca7-c9815fd57ea3}";
  // The next picker answers `path` (once); nullopt: no answer, the user cancels.
  static void SetPickerAnswerForTesting(std::optional<QVString> path);
  // The pickers opened so far, one line each: "BrowseForFolder(<start>|<title>|<guid>)",
  // "BrowseForFile(<start>|<title>|<filter name>)".
  static std::vector<std::string> PickerCallsForTesting();
  static void ResetPickersForTesting();

  // The cloud's record of a project folder, from its project manifest: path, name, guid and
  // the duration without trims in seconds; empty lists. No manifest: an empty guid (no
  // project). A manifest that does not parse raises "kQVErrorInternal".
  static void GetCloudProject(const QVFile& projectFolder, QVTNCloudProject& project);
};

// Stands for "no trim": start and duration -1.
TENARECCORE_EXPORT extern const QVTNTrimEntry kNoTrimEntry;

// The bytes of a caption text file: the text as UTF-8, no terminator (ASCII text gives one
// byte per character).
TENARECCORE_EXPORT std::vector<uint8_t> NarrowToBytes(const QVString& text);
