// SaveAs: the package read back with minizip and pugixml, a failed save that leaves the
// older file as it was, the add-in's movie in the package, and LibreOffice opening decks.
#include "OfficeFixture.h"

#include "QVOfficeTesting.h"
#include "TempFiles.h"
#include "afxdisp.h"
#include "mso.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using qvtest::ThrownScode;

// Entry names map to uncompressed bytes. An archive that cannot be opened gives an empty map, and
// a part looked up with operator[] that is absent gives an empty string, which then fails to load
// as XML.
std::map<std::string, std::string> ReadZip(const fs::path& path) {
  std::map<std::string, std::string> entries;
  unzFile zip = unzOpen64(path.c_str());
  if (zip == nullptr) {
    return entries;
  }
  for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
    char name[512];
    unz_file_info64 info;
    unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0);
    // Sized from the directory's record so that one read takes the whole entry. The string keeps
    // its own length, so media parts with zero bytes in them survive.
    std::string bytes(info.uncompressed_size, '\0');
    unzOpenCurrentFile(zip);
    unzReadCurrentFile(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
    unzCloseCurrentFile(zip);
    entries[name] = bytes;
  }
  unzClose(zip);
  return entries;
}

// Runs the command through the shell and gathers what it prints. The exit status is dropped, so
// callers judge success by the text or by the file the command should have made.
std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    return output;
  }
  char buffer[4096];
  size_t got = 0;
  while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
    // The buffer has no terminating zero, so the count from fread decides how much is added.
    output.append(buffer, got);
  }
  pclose(pipe);
  return output;
}

// SaveAs and InsertVideo drive the application through its automation objects, while SolidMP4 and
// ToPdf run outside tools that write into the test's temporary folder.
class SaveTest : public qvtest::OfficeFixture {
 protected:
  // Saves the named open presentation through the object model.
  void SaveAs(const QVString& name, const fs::path& path) {
    COleDispatchDriver app;
    Connect(&app);
    // Reach the presentation through a show, as the tracker does.
    QVOfficeTesting::ShowSlideForTesting(name, 1);
    // Each show window leads to its presentation, whose name is compared with the wanted one. That
    // is why a show must be started first: without one there is no window to search.
    for (const LPDISPATCH& window : SlideShowWindows(app)) {
      LPDISPATCH presentation;
      COleDispatchDriver(window).GetProperty(2004, VT_DISPATCH, &presentation);
      COleDispatchDriver driver(presentation);
      QVString found;
      driver.GetProperty(2024, VT_BSTR, &found);
      if (found == name) {
        // The arguments have to match the type string in number and order: path, then two
        // integers. A failed save leaves here as an exception, which the tests catch with
        // ThrownScode.
        driver.InvokeHelper(2036, DISPATCH_METHOD, VT_EMPTY, nullptr, VTS_BSTR VTS_I4 VTS_I4,
                            QVString(path.string()), 11, 0);
        return;
      }
    }
    // Reached only when no window matched. FAIL returns from this helper, not from the calling
    // test, which runs on.
    FAIL() << "no show of " << name.GetUTF8String();
  }

  // The colour is written 0xRRGGBB, and the default of -1 gives the slide no colour of its own.
  static QVOfficeSlide Slide(const char* title, std::vector<QVString> bodies = {},
                             int32_t rgb = -1) {
    QVOfficeSlide slide;
    slide.title = title;
    slide.bodies = std::move(bodies);
    slide.backgroundRGB = rgb;
    return slide;
  }

  // A one-second MP4 of one colour, made by FFmpeg's tool.
  fs::path SolidMP4(const char* colour) {
    // The name is fixed and ffmpeg runs with -y, so a second call in one test would replace the
    // first movie.
    const fs::path path = TempDir() / "movie.mp4";
    // The movie test relies on these numbers: 160 pixels wide gives the poster width of 160, and
    // d=1 gives the duration of 1000 ms. The yuv420p format needs an even width and height, which
    // 160x90 has.
    const std::string out = RunCommand(std::string("ffmpeg -v error -y -f lavfi -i color=c=") +
                                       colour + ":s=160x90:d=1:r=10 -c:v libx264 -pix_fmt yuv420p " +
                                       path.string());
    EXPECT_TRUE(fs::exists(path)) << out;
    return path;
  }

  // The add-in's method, called as the deck creator calls it.
  void InsertVideo(const QVString& presentation, const fs::path& mp4, const char* width,
                   const char* height) {
    COleDispatchDriver app;
    Connect(&app);
    LPDISPATCH collection;
    app.GetProperty(2035, VT_DISPATCH, &collection);
    QVComPtr<Office::COMAddIns> addIns;
    // An ASSERT in this helper ends only the helper, so a caller has to check for the inserted
    // movie itself.
    ASSERT_EQ(QueryInterface(collection, Office::COMAddIns::kIID, &addIns), S_OK);
    VARIANT index = VARIANT::Int(1);
    const LPDISPATCH object = addIns->Item(&index)->GetObject();
    std::vector<DISPID> ids;
    // Late binding: the method's name is turned into an id first, and Invoke then takes that id.
    // One name was asked for, so the answer is ids[0].
    ASSERT_EQ(object->GetIDsOfNames({"InsertAmbrelVideo"}, 1033, &ids), S_OK);
    // All five values travel as strings, the sizes included, with the presentation's name first.
    const std::vector<VARIANT> args = {VARIANT::Bstr(presentation),
                                       VARIANT::Bstr(QVString(mp4.string())),
                                       VARIANT::Bstr(width), VARIANT::Bstr(height),
                                       VARIANT::Bstr("1000")};
    ASSERT_EQ(object->Invoke(ids[0], 1033, DISPATCH_METHOD, args, nullptr), S_OK);
  }

  // Converts a deck to PDF with LibreOffice in a profile of its own.
  fs::path ToPdf(const fs::path& deck) {
    // The shell prints the program's path when it finds one and nothing when it does not, so empty
    // output means soffice is absent.
    const std::string which = RunCommand("command -v soffice");
    if (which.empty()) {
      // ADD_FAILURE is used because FAIL cannot stand in a function that returns a value. The
      // empty path tells the caller to stop.
      ADD_FAILURE() << "soffice (libreoffice-impress) is not installed: run scripts/install-deps.sh";
      return {};
    }
    const fs::path out = TempDir() / "pdf";
    // A separate HOME and profile keep the conversion apart from a LibreOffice already running
    // under the user's own profile, which would otherwise take the request over.
    const std::string log = RunCommand(
        "HOME=" + Home().string() + " soffice --headless --norestore -env:UserInstallation=file://" +
        (TempDir() / "lo-profile").string() + " --convert-to pdf --outdir " + out.string() + " " +
        deck.string());
    // LibreOffice keeps the deck's stem and changes the extension: three.pptx becomes
    // pdf/three.pdf.
    const fs::path pdf = out / (deck.stem().string() + ".pdf");
    EXPECT_TRUE(fs::exists(pdf)) << log;
    return pdf;
  }
};

TEST_F(SaveTest, ThePackageHoldsTheSlideSizeInEmuTheSlideIdsAndTheTexts) {
  // The ampersand and angle brackets must be escaped in the XML. The parser undoes the escaping,
  // so the texts below are compared in plain form.
  const QVString name = QVOfficeTesting::OpenPresentationForTesting(
      {Slide("First & <one>", {"a body"}, 0x336699), Slide("Second")});
  const fs::path path = DocumentsDir() / "Record1.pptx";
  SaveAs(name, path);
  const auto open = QVOfficeTesting::PresentationsForTesting();
  // A successful save renames the open presentation after the file, so the old name would no
  // longer find it.
  EXPECT_EQ(open.at(0).name.GetUTF8String(), "Record1.pptx");

  auto entries = ReadZip(path);
  for (const char* part : {"[Content_Types].xml", "_rels/.rels", "docProps/app.xml",
                           "docProps/core.xml", "ppt/_rels/presentation.xml.rels",
                           "ppt/slideMasters/slideMaster1.xml", "ppt/slideLayouts/slideLayout1.xml",
                           "ppt/theme/theme1.xml", "ppt/slides/slide2.xml"}) {
    EXPECT_EQ(entries.count(part), 1u) << part;
  }
  pugi::xml_document presentation;
  ASSERT_TRUE(presentation.load_string(entries["ppt/presentation.xml"].c_str()));
  const pugi::xml_node root = presentation.child("p:presentation");
  // There are 12700 EMU to a point, so the default 720 x 540 slide is 9144000 x 6858000.
  EXPECT_EQ(root.child("p:sldSz").attribute("cx").as_llong(), 720LL * 12700);
  EXPECT_EQ(root.child("p:sldSz").attribute("cy").as_llong(), 540LL * 12700);
  // Slide ids start at 256, the lowest the format allows, so two slides end at 257.
  EXPECT_EQ(root.child("p:sldIdLst").first_child().attribute("id").as_int(), 256);
  EXPECT_EQ(root.child("p:sldIdLst").last_child().attribute("id").as_int(), 257);
  pugi::xml_document slide;
  ASSERT_TRUE(slide.load_string(entries["ppt/slides/slide1.xml"].c_str()));
  std::vector<std::string> texts;
  for (const pugi::xpath_node& t : slide.select_nodes("//a:t")) {
    texts.push_back(t.node().text().get());
  }
  // The whole list is compared, so an extra text run or a body placed before the title fails too.
  EXPECT_EQ(texts, (std::vector<std::string>{"First & <one>", "a body"}));
  EXPECT_STREQ(slide.select_node("//p:bg//a:srgbClr").node().attribute("val").value(), "336699");
}

TEST_F(SaveTest, AFailedSaveLeavesTheOlderFileAndNoTemporaryFile) {
  const QVString name = QVOfficeTesting::OpenPresentationForTesting({Slide("kept")});
  const fs::path path = TempDir() / "deck.pptx";
  // Something must already be there for the failed save to spoil.
  qvtest::WriteFileBytes(path, "older deck");
  QVOfficeTesting::FailSaveForTesting({3});
  EXPECT_EQ(ThrownScode([&] { SaveAs(name, path); }), STG_E_WRITEFAULT);
  EXPECT_EQ(qvtest::ReadFileBytes(path), "older deck");
  // The listing does not go into subfolders. One entry means deck.pptx alone; a leftover temporary
  // file would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(TempDir()), fs::directory_iterator()), 1);
  EXPECT_EQ(QVOfficeTesting::PresentationsForTesting().at(0).name, name);  // not renamed
  // The presentation kept its name, so it can be found again. This time the target folder does not
  // exist, which is reported with a different code.
  EXPECT_EQ(ThrownScode([&] { SaveAs(name, TempDir() / "missing" / "deck.pptx"); }),
            STG_E_ACCESSDENIED);
}

TEST_F(SaveTest, LibreOfficeShowsEverySlideTitle) {
  const QVString name = QVOfficeTesting::OpenPresentationForTesting(
      {Slide("Alpha title"), Slide("Bravo title", {"body"}), Slide("Charlie title")});
  const fs::path deck = TempDir() / "three.pptx";
  SaveAs(name, deck);
  const fs::path pdf = ToPdf(deck);
  ASSERT_FALSE(pdf.empty());
  const std::string info = RunCommand("pdfinfo " + pdf.string());
  // pdfinfo pads its labels into a column, so the run of spaces is part of the match.
  EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
  const std::string text = RunCommand("pdftotext " + pdf.string() + " -");
  for (const char* title : {"Alpha title", "Bravo title", "Charlie title"}) {
    EXPECT_NE(text.find(title), std::string::npos) << title << " in\n" << text;
  }
}

TEST_F(SaveTest, TheAddInsMovieIsSavedWithItsPosterAndLibreOfficeShowsThePoster) {
  const fs::path mp4 = SolidMP4("0x2060C0");
  COleDispatchDriver app;
  Connect(&app);
  COleDispatchDriver presentation(AddPresentation(app));
  LPDISPATCH pageSetup;
  presentation.GetProperty(2012, VT_DISPATCH, &pageSetup);
  // 960 x 540 has the same shape as the 160x90 movie, so a movie of that size covers the whole
  // page, centre included.
  COleDispatchDriver(pageSetup).SetProperty(2005, VT_R4, 960.0f);
  COleDispatchDriver(pageSetup).SetProperty(2004, VT_R4, 540.0f);
  LPDISPATCH slides;
  presentation.GetProperty(2011, VT_DISPATCH, &slides);
  LPDISPATCH slide;
  COleDispatchDriver(slides).InvokeHelper(2004, DISPATCH_METHOD, VT_DISPATCH, &slide,
                                          VTS_I4 VTS_I4, 1, 12);
  QVString name;
  presentation.GetProperty(2024, VT_BSTR, &name);
  InsertVideo(name, mp4, "960", "540");

  const auto open = QVOfficeTesting::PresentationsForTesting();
  ASSERT_EQ(open.at(0).slides.at(0).movies.size(), 1u);
  const QVOfficeMovie& movie = open[0].slides[0].movies[0];
  EXPECT_EQ(movie.widthPt, 960.0f);
  // The poster keeps the video's own pixel width, while widthPt above is the size of the shape on
  // the slide.
  EXPECT_EQ(movie.posterWidth, 160);
  EXPECT_EQ(movie.durationMS, 1000);

  const fs::path deck = TempDir() / "movie.pptx";
  presentation.InvokeHelper(2036, DISPATCH_METHOD, VT_EMPTY, nullptr, VTS_BSTR VTS_I4 VTS_I4,
                            QVString(deck.string()), 11, 0);
  auto entries = ReadZip(deck);
  // The movie must be stored byte for byte, not encoded again.
  EXPECT_EQ(entries["ppt/media/media1.mp4"], qvtest::ReadFileBytes(mp4));
  // A PNG file starts with one non-text byte and then the letters PNG, hence the offset of 1.
  EXPECT_EQ(entries["ppt/media/media2.png"].substr(1, 3), "PNG");
  pugi::xml_document xml;
  ASSERT_TRUE(xml.load_string(entries["ppt/slides/slide1.xml"].c_str()));
  EXPECT_TRUE(xml.select_node("//p:pic/p:nvPicPr/p:nvPr/a:videoFile"));

  const fs::path pdf = ToPdf(deck);
  ASSERT_FALSE(pdf.empty());
  const std::string info = RunCommand("pdfinfo " + pdf.string());
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
  // LibreOffice keeps sizes in 1/100 mm, so the page is 960 x 540 points within a rounding.
  double pageWidth = 0, pageHeight = 0;
  const size_t size = info.find("Page size:");
  ASSERT_NE(size, std::string::npos) << info;
  // The result 2 means both numbers were read. A blank in the format matches any run of spaces.
  ASSERT_EQ(std::sscanf(info.c_str() + size, "Page size: %lf x %lf", &pageWidth, &pageHeight), 2);
  EXPECT_NEAR(pageWidth, 960, 0.5);
  EXPECT_NEAR(pageHeight, 540, 0.5);
  // With -singlefile the output is page.ppm, with no page number added to the name.
  RunCommand("pdftoppm -r 30 -singlefile " + pdf.string() + " " + (TempDir() / "page").string());
  const std::string ppm = qvtest::ReadFileBytes(TempDir() / "page.ppm");
  std::istringstream header(ppm);
  std::string magic;
  int width = 0, height = 0, maxValue = 0;
  header >> magic >> width >> height >> maxValue;
  ASSERT_EQ(magic, "P6");
  EXPECT_NEAR(width, 400, 1);  // 960 points at 30 dpi
  // The header's length varies, so the start of the pixels is counted back from the end: 400 x 225
  // pixels of 3 bytes are the last 270000 bytes.
  const size_t pixels = ppm.size() - static_cast<size_t>(width) * height * 3;
  // For 400 x 225 this is row 112, column 200: (112 * 400 + 200) * 3 = 135000 bytes into the
  // pixels.
  const size_t centre = pixels + (static_cast<size_t>(height / 2) * width + width / 2) * 3;
  // Plain char may be signed, and 0xC0 would then come out negative without the cast.
  const int rgb[3] = {static_cast<unsigned char>(ppm[centre]),
                      static_cast<unsigned char>(ppm[centre + 1]),
                      static_cast<unsigned char>(ppm[centre + 2])};
  // Video coding and the conversion to YUV and back shift colours a little, so each channel gets a
  // margin of 24.
  EXPECT_NEAR(rgb[0], 0x20, 24);
  EXPECT_NEAR(rgb[1], 0x60, 24);
  EXPECT_NEAR(rgb[2], 0xC0, 24);
}

TEST_F(SaveTest, TheAddInRefusesAnUnknownPresentation) {
  const fs::path mp4 = SolidMP4("red");
  // An open deck that is not the one asked for, so the last check can show that nothing was put
  // into it instead.
  QVOfficeTesting::OpenPresentationForTesting({Slide("x")});
  COleDispatchDriver app;
  Connect(&app);
  LPDISPATCH collection;
  app.GetProperty(2035, VT_DISPATCH, &collection);
  COleDispatchDriver addIns(collection);
  LPDISPATCH addIn;
  addIns.InvokeHelper(0, DISPATCH_METHOD, VT_DISPATCH, &addIn, VTS_VARIANT, VARIANT::Int(1));
  LPDISPATCH object;
  COleDispatchDriver(addIn).GetProperty(7, VT_DISPATCH, &object);
  COleDispatchDriver driver(object);
  // The movie file is real and only the presentation's name is unknown. InvokeHelper turns the
  // failed call into an exception, where InsertVideo would see a returned code.
  EXPECT_EQ(ThrownScode([&] {
              driver.InvokeHelper(1, DISPATCH_METHOD, VT_EMPTY, nullptr,
                                  VTS_BSTR VTS_BSTR VTS_BSTR VTS_BSTR VTS_BSTR,
                                  QVString("Nope.pptx"), QVString(mp4.string()), QVString("10"),
                                  QVString("10"), QVString("5"));
            }),
            DISP_E_EXCEPTION);
  EXPECT_TRUE(QVOfficeTesting::PresentationsForTesting().at(0).slides.at(0).movies.empty());
}

}  // namespace
