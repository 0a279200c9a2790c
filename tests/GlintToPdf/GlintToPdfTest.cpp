// The SWF-to-PDF component: its COM-style counting and interfaces, the installation folder
// from the registry or the host program, the converter's argument vector, the status
// block's ends of a conversion with a fake converter, and opening a PDF file.
#include "GlintToPdf.h"

#include "NamedCases.h"
#include "TempFiles.h"
#include "TestEnvironment.h"
#include "TestHome.h"

#include "QVRegistryUtils.h"

#include "winreg.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Its "Path" value names the converter's folder. Rows that leave it unwritten expect the folder of
// the running test program instead.
const char kInstallationKey[] = "SOFTWARE\\Orvane\\Orvane Dolvera\\9.0";
// The program path is written under this key with an empty value name. When both this key and the
// reader's are filled, this one is expected to win.
const char kAuthoringAppKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Quillon.exe";
const char kReaderAppKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Pagelume32.exe";

// A failed ASSERT_NE returns from this helper only. The calling test is marked as failed but still
// runs on with the value unwritten.
void WriteMachineValue(const char* keyPath, const char* name, const std::string& value) {
  HKEY key = QVRegistryUtils::CreateKey(HKEY_LOCAL_MACHINE, keyPath);
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(QVRegistryUtils::WriteString(key, name, QVString(value)));
  QVRegistryUtils::CloseKey(key);
}

// Opens without O_CREAT, so asking cannot itself bring the block into being.
bool StatusBlockExists() {
  const int fd = shm_open(GlintToPdf::StatusBlockNameForTesting().c_str(), O_RDONLY, 0);
  if (fd >= 0) {
    close(fd);
  }
  return fd >= 0;
}

// No child of the test is left running or unreaped.
bool NoChildLeft() {
  int status = 0;
  // Without children waitpid gives -1 and ECHILD. A child still running gives 0 and an ended but
  // unreaped one gives its process id, so both answer false.
  return waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

// A file that cannot be opened gives an empty list, so a converter that never ran shows up as a
// failed comparison.
std::vector<std::string> Lines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Releases the object unless the test already did.
struct Component {
  // Must start as null, because the factory refuses a pointer that already holds something.
  IGlintToPdf* object = nullptr;
  Component() { EXPECT_EQ(fnCreateGlintToPdf(&object), S_OK); }
  ~Component() {
    if (object) {
      object->Release();
    }
  }
};

class GlintToPdfTest : public qvtest::TestHome {
 protected:
  // The switches are static, shared by every object of the component, so they are reset on both
  // sides of a test. Recording is turned on after the reset, which therefore cannot undo it.
  void SetUp() override {
    GlintToPdf::ResetForTesting();
    GlintToPdf::RecordStartsForTesting(true);
  }
  void TearDown() override { GlintToPdf::ResetForTesting(); }

  // An installation folder holding the fake converter, registered with a final separator.
  fs::path InstallFakeConverter() {
    const fs::path folder = TempDir() / "Conv";
    fs::create_directories(folder);
    // The link gives the fake program the file name the component looks for. It still sees the
    // link's path as its first argument, which the report test compares.
    fs::create_symlink(QV_FAKE_FOLIOFORGE, folder / "Folioforge.exe");
    WriteMachineValue(kInstallationKey, "Path", folder.string() + "/");
    return folder;
  }
};

TEST_F(GlintToPdfTest, FactoryRefusesNullAndFilledPointers) {
  EXPECT_EQ(fnCreateGlintToPdf(nullptr), E_POINTER);

  // Any address that is not null will do. The factory must refuse it without using it or writing
  // over it, as the next two checks show.
  IGlintToPdf* filled = reinterpret_cast<IGlintToPdf*>(this);
  EXPECT_EQ(fnCreateGlintToPdf(&filled), E_FAIL);
  EXPECT_EQ(filled, reinterpret_cast<IGlintToPdf*>(this));

  IGlintToPdf* object = nullptr;
  ASSERT_EQ(fnCreateGlintToPdf(&object), S_OK);
  ASSERT_NE(object, nullptr);
  // Made with a count of 1: the second Release deletes it (a leak would fail the run).
  EXPECT_EQ(object->AddRef(), 2u);
  EXPECT_EQ(object->Release(), 1u);
  EXPECT_EQ(object->Release(), 0u);
}

TEST_F(GlintToPdfTest, QueryInterfaceAnswersItsTwoIdentifiers) {
  Component component;
  IGlintToPdf* object = component.object;
  EXPECT_EQ(object->QueryInterface(IID_IGlintToPdf, nullptr), E_POINTER);

  // Starts out filled, so the null check below proves that a refused query clears the pointer.
  void* out = this;
  const GUID unknown = {0xF3D661C1, 0xEB5C, 0x439E, {0xB2, 0x33, 0x24, 0x97, 0x76, 0xFE, 0x6A, 0x9E}};
  EXPECT_EQ(object->QueryInterface(unknown, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);

  for (const GUID& iid : {IID_IUnknown, IID_IGlintToPdf}) {
    out = nullptr;
    EXPECT_EQ(object->QueryInterface(iid, &out), S_OK);
    EXPECT_EQ(out, static_cast<void*>(object));
    // The component holds one reference and the query makes it two, so this Release must answer 1.
    // It also restores the count for the next identifier.
    EXPECT_EQ(object->Release(), 1u) << "QueryInterface counts the reference it gives";
  }
}

// One source for the installation folder, with the converter path and folder argument expected
// from it. The folder argument has no final separator, whichever way the registry spells it.
struct VectorCase {
  const char* name;
  const char* registryPath;  // null: nothing registered
  const char* converter;     // null: beside the test program
  const char* folderArgument;
};
QV_PRINT_CASE_NAME(VectorCase)

const VectorCase kVectorCases[] = {
    {"registry_folder_with_separator", "C:\\Tools\\Conv\\", "C:\\Tools\\Conv\\Folioforge.exe",
     "C:\\Tools\\Conv"},
    // The converter's name is never glued to the folder's last name.
    {"registry_folder_without_separator", "C:\\Tools\\Conv", "C:\\Tools\\Conv\\Folioforge.exe",
     "C:\\Tools\\Conv"},
    {"host_program_folder", nullptr, nullptr, nullptr},
};

// The fixture already has a test base class through TestHome, so only the parameter interface is
// added. TestWithParam would bring in a second one.
class GlintToPdfVectorTest : public GlintToPdfTest,
                             public ::testing::WithParamInterface<VectorCase> {};

// None of these converters exists: the start fails after the vector is made.
TEST_P(GlintToPdfVectorTest, ConverterGetsItsArgumentVector) {
  const VectorCase& row = GetParam();
  if (row.registryPath) {
    WriteMachineValue(kInstallationKey, "Path", row.registryPath);
  }
  // Resolves the link to the running executable, giving the real folder the component must fall
  // back to.
  const std::string hostFolder = fs::canonical("/proc/self/exe").parent_path().string();
  const std::string converter = row.converter ? row.converter : hostFolder + "/Folioforge.exe";
  const std::string folder = row.folderArgument ? row.folderArgument : hostFolder;

  Component component;
  testing::internal::CaptureStderr();
  // The space and the quotes must reach the converter unchanged, each name as a single argument.
  // Convert takes the input first, while the expected vector has the output first.
  EXPECT_EQ(component.object->Convert(u"in put.swf", u"out \"put\".pdf"), E_FAIL);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "failed");
  const std::vector<std::vector<std::string>> expected = {
      {converter, "out \"put\".pdf", "in put.swf", folder, "shared", "900", "550"}};
  // The attempt is recorded although the start failed, which lets the vector be checked without a
  // real converter.
  EXPECT_EQ(GlintToPdf::StartsForTesting(), expected);
  EXPECT_FALSE(StatusBlockExists());
}

INSTANTIATE_TEST_SUITE_P(Cases, GlintToPdfVectorTest, ::testing::ValuesIn(kVectorCases),
                         qvtest::CaseName());

// One way for the converter to end, and the result Convert must give for it.
struct ReportCase {
  const char* name;
  const char* input;  // its file name tells the fake converter what to do
  bool staleBlock;    // a block of an earlier run already reports
  HRESULT expected;
};
QV_PRINT_CASE_NAME(ReportCase)

const ReportCase kReportCases[] = {
    {"status_5_ends_the_wait", "status5", false, S_OK},
    {"done_flag_ends_the_wait", "done3", false, S_OK},
    {"other_status_is_no_report", "status4", false, E_FAIL},
    {"exit_without_report_fails", "silent", false, E_FAIL},
    {"earlier_report_is_not_taken", "silent", true, E_FAIL},
};

class GlintToPdfReportTest : public GlintToPdfTest,
                             public ::testing::WithParamInterface<ReportCase> {};

TEST_P(GlintToPdfReportTest, ConversionEndsWithTheConverterAndLeavesNothing) {
  const ReportCase& row = GetParam();
  const fs::path folder = InstallFakeConverter();
  if (row.staleBlock) {
    const int fd = shm_open(GlintToPdf::StatusBlockNameForTesting().c_str(),
                            O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // Four 32-bit words, 16 bytes in all. The second holds the 5 that "status5" reports with and
    // the last is already set, so a component that kept this content could take it for a finished
    // conversion.
    const int32_t words[4] = {0, 5, 0, 1};
    ASSERT_EQ(write(fd, words, sizeof words), static_cast<ssize_t>(sizeof words));
    close(fd);
  }
  // No such file is made. The fake converter only reads the last part of the path, and writes its
  // record where a PDF would go.
  const fs::path input = TempDir() / row.input;
  const fs::path output = TempDir() / "record.txt";
  Component component;
  EXPECT_EQ(component.object->Convert(input.u16string().c_str(), output.u16string().c_str()),
            row.expected);

  // The first seven lines are the arguments, the last three the block as the converter found it.
  // The zeros are expected in the stale row too, so Convert must clear an old block before the
  // start.
  const std::vector<std::string> expected = {(folder / "Folioforge.exe").string(),
                                             output.string(),
                                             input.string(),
                                             folder.string(),
                                             "shared",
                                             "900",
                                             "550",
                                             "mode 600",
                                             "size 16",
                                             "content 0 0 0 0"};
  EXPECT_EQ(Lines(output), expected);
  EXPECT_FALSE(StatusBlockExists());
  EXPECT_TRUE(NoChildLeft());
}

INSTANTIATE_TEST_SUITE_P(Cases, GlintToPdfReportTest, ::testing::ValuesIn(kReportCases),
                         qvtest::CaseName());

// A converter that never reports is ended after 10 minutes of the clock, and reaped.
TEST_F(GlintToPdfTest, WaitEndsAfterTenMinutes) {
  InstallFakeConverter();
  uint64_t nowMS = 0;
  // Each reading moves the clock on by one minute, so the test needs no real wait. If the first
  // reading, at 60000 ms, starts the wait, ten minutes have passed at the eleventh, 660000 ms. The
  // upper bound below leaves room for two more readings.
  GlintToPdf::SetClockForTesting([&nowMS] { return nowMS += 60 * 1000; });
  Component component;
  const fs::path output = TempDir() / "record.txt";
  EXPECT_EQ(component.object->Convert((TempDir() / "hang").u16string().c_str(),
                                      output.u16string().c_str()),
            E_FAIL);
  EXPECT_GE(nowMS, 11u * 60 * 1000);
  EXPECT_LE(nowMS, 13u * 60 * 1000);
  EXPECT_FALSE(StatusBlockExists());
  EXPECT_TRUE(NoChildLeft());
}

TEST_F(GlintToPdfTest, NoConverterStartsWithoutAStatusBlock) {
  InstallFakeConverter();
  GlintToPdf::FailStatusBlockForTesting(true);
  Component component;
  // With a block this input would report success, so the failure can only come from the missing
  // block.
  EXPECT_EQ(component.object->Convert((TempDir() / "status5").u16string().c_str(),
                                      (TempDir() / "record.txt").u16string().c_str()),
            E_FAIL);
  EXPECT_TRUE(GlintToPdf::StartsForTesting().empty());
  // The fake converter creates this file before it looks for the block, so its absence confirms
  // that nothing ran.
  EXPECT_FALSE(fs::exists(TempDir() / "record.txt"));
}

// Which programs are registered, and which one is tried. A start is expected even where the
// program is missing: that row fails without turning to the reader.
struct OpenCase {
  const char* name;
  bool fileExists;
  const char* authoringApp;  // "true": the `true` program; null: not registered
  const char* readerApp;
  HRESULT expected;
  const char* started;  // the program started with the file; null: none
};
QV_PRINT_CASE_NAME(OpenCase)

const OpenCase kOpenCases[] = {
    {"missing_file_opens_nothing", false, "true", "true", E_FAIL, nullptr},
    {"no_program_registered", true, nullptr, nullptr, E_FAIL, nullptr},
    {"only_the_reader_registered", true, nullptr, "true", S_OK, "true"},
    {"authoring_program_comes_first", true, "true", "/missing/Pagelume32", S_OK, "true"},
    {"registered_program_missing", true, "/missing/Quillon", "true", E_FAIL, "/missing/Quillon"},
};

class GlintToPdfOpenTest : public GlintToPdfTest, public ::testing::WithParamInterface<OpenCase> {
 protected:
  // Turns "true" into the full path of that program, which exits at once and ignores its
  // arguments. Other names pass unchanged.
  static std::string Program(const char* name) {
    return std::string(name) == "true" ? qvtest::FindProgramOnPath("true").string() : name;
  }
};

TEST_P(GlintToPdfOpenTest, PdfOpensInTheRegisteredProgram) {
  const OpenCase& row = GetParam();
  ASSERT_FALSE(qvtest::FindProgramOnPath("true").empty());
  // The space checks that the path reaches the program as one argument.
  const fs::path pdf = TempDir() / "talk slides.pdf";
  if (row.fileExists) {
    qvtest::WriteFileBytes(pdf, "%PDF-1.4\n");
  }
  if (row.authoringApp) {
    WriteMachineValue(kAuthoringAppKey, "", Program(row.authoringApp));
  }
  if (row.readerApp) {
    WriteMachineValue(kReaderAppKey, "", Program(row.readerApp));
  }
  Component component;
  EXPECT_EQ(component.object->OpenPdf(pdf.u16string().c_str()), row.expected);
  std::vector<std::vector<std::string>> expected;
  if (row.started) {
    expected.push_back({Program(row.started), pdf.string()});
  }
  EXPECT_EQ(GlintToPdf::StartsForTesting(), expected);
  // Holds as soon as OpenPdf returns, so the started program must not remain as a child of the
  // caller.
  EXPECT_TRUE(NoChildLeft());
}

INSTANTIATE_TEST_SUITE_P(Cases, GlintToPdfOpenTest, ::testing::ValuesIn(kOpenCases),
                         qvtest::CaseName());

}  // namespace
