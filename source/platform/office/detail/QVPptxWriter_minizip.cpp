// The Office Open XML presentation package of an open presentation: parts built with
// pugixml, zipped with minizip into a temporary file beside the target, which is renamed
// over the target once complete.
#include "detail/QVPowerpointApp.h"

#include <minizip/zip.h>
#include <pugixml.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Drawing positions and sizes are in English Metric Units, 914400 to the inch; at 72 points to the
// inch that makes 12700 to the point.
constexpr int64_t kEmuPerPoint = 12700;
constexpr char kNsA[] = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr char kNsR[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr char kNsP[] = "http://schemas.openxmlformats.org/presentationml/2006/main";
constexpr char kRelPackage[] = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr char kRelTypes[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr char kMediaRelType[] = "http://schemas.microsoft.com/office/2007/relationships/media";
constexpr char kContentTypePml[] = "application/vnd.openxmlformats-officedocument.presentationml.";
// The first slide master id; layouts of the master follow it.
constexpr char kFirstMasterId[] = "2147483648";
// Master and layout ids share one number space, so this id must differ from the master's as well
// as from other layouts'.
constexpr char kFirstLayoutId[] = "2147483649";

// One entry of the zip. The name is the path inside the package without a leading slash, and the
// bytes stay in memory until TemporaryZip writes them.
struct Part {
  std::string name;
  std::string bytes;
  bool compress = true;
};

// Rounds to the nearest whole unit, as the format takes integers: 720 points become "9144000",
// half a point "6350".
std::string Emu(float points) {
  return std::to_string(static_cast<int64_t>(std::llround(points * kEmuPerPoint)));
}

std::string Serialise(const pugi::xml_document& doc) {
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  // The declaration is already written by hand with standalone="yes", so pugixml is told to leave
  // out its own; a second one would make the part unreadable as XML. Raw format adds no
  // indentation.
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
  return out.str();
}

// Declares the a, r and p prefixes that the element names used below depend on. pugixml treats a
// prefix as plain text and does not complain when its declaration is missing.
pugi::xml_node Root(pugi::xml_document& doc, const char* name, bool drawingNamespaces = true) {
  pugi::xml_node root = doc.append_child(name);
  if (drawingNamespaces) {
    root.append_attribute("xmlns:a") = kNsA;
    root.append_attribute("xmlns:r") = kNsR;
    root.append_attribute("xmlns:p") = kNsP;
  }
  return root;
}

// A part's relationships.
class Relationships {
 public:
  // Ids count up from rId1 in call order, so the order of Add calls is part of the result: some
  // XML below names "rId1" outright. Nothing is merged, so one target added under two types gets
  // two ids.
  std::string Add(const std::string& type, const std::string& target, bool external = false) {
    const std::string id = "rId" + std::to_string(m_entries.size() + 1);
    m_entries.push_back({id, type, target, external});
    return id;
  }
  std::string Xml() const {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Relationships");
    root.append_attribute("xmlns") = kRelPackage;
    for (const Entry& entry : m_entries) {
      pugi::xml_node rel = root.append_child("Relationship");
      rel.append_attribute("Id") = entry.id.c_str();
      rel.append_attribute("Type") = entry.type.c_str();
      rel.append_attribute("Target") = entry.target.c_str();
      if (entry.external) {
        rel.append_attribute("TargetMode") = "External";
      }
    }
    return Serialise(doc);
  }

 private:
  struct Entry {
    std::string id, type, target;
    bool external;
  };
  std::vector<Entry> m_entries;
};

std::string OfficeRel(const char* type) { return std::string(kRelTypes) + type; }

// A shape tree must start with the properties of its own group, even when it holds no shapes. The
// group takes id 1, which is why the shapes of a slide are numbered from 2.
void AppendEmptyGroup(pugi::xml_node spTree) {
  pugi::xml_node nv = spTree.append_child("p:nvGrpSpPr");
  pugi::xml_node cNvPr = nv.append_child("p:cNvPr");
  cNvPr.append_attribute("id") = 1;
  cNvPr.append_attribute("name") = "";
  nv.append_child("p:cNvGrpSpPr");
  nv.append_child("p:nvPr");
  spTree.append_child("p:grpSpPr");
}

void AppendTransform(pugi::xml_node parent, float left, float top, float width, float height) {
  pugi::xml_node xfrm = parent.append_child("a:xfrm");
  pugi::xml_node off = xfrm.append_child("a:off");
  // The string from Emu lives until the end of the statement, and pugixml copies the value on
  // assignment, so passing c_str() of a temporary is fine here.
  off.append_attribute("x") = Emu(left).c_str();
  off.append_attribute("y") = Emu(top).c_str();
  pugi::xml_node ext = xfrm.append_child("a:ext");
  ext.append_attribute("cx") = Emu(width).c_str();
  ext.append_attribute("cy") = Emu(height).c_str();
}

void AppendRectangle(pugi::xml_node spPr) {
  pugi::xml_node geom = spPr.append_child("a:prstGeom");
  geom.append_attribute("prst") = "rect";
  geom.append_child("a:avLst");
}

// Takes the box in points and the font size in hundredths of a point, so 3600 is 36 points. The
// whole text becomes one run in one paragraph. The children are appended in the order the schema
// demands: non-visual properties, shape properties, text body.
void AppendTextBox(pugi::xml_node spTree, int id, const char* name, const QVString& text,
                   float left, float top, float width, float height, int sizeHundredths) {
  pugi::xml_node sp = spTree.append_child("p:sp");
  pugi::xml_node nv = sp.append_child("p:nvSpPr");
  pugi::xml_node cNvPr = nv.append_child("p:cNvPr");
  cNvPr.append_attribute("id") = id;
  cNvPr.append_attribute("name") = name;
  nv.append_child("p:cNvSpPr").append_attribute("txBox") = 1;
  nv.append_child("p:nvPr");
  pugi::xml_node spPr = sp.append_child("p:spPr");
  AppendTransform(spPr, left, top, width, height);
  AppendRectangle(spPr);
  pugi::xml_node body = sp.append_child("p:txBody");
  pugi::xml_node bodyPr = body.append_child("a:bodyPr");
  bodyPr.append_attribute("wrap") = "square";
  body.append_child("a:lstStyle");
  pugi::xml_node paragraph = body.append_child("a:p");
  // A text body needs at least one paragraph, so an empty text still leaves the empty a:p and
  // drops just the run.
  if (!text.IsEmpty()) {
    pugi::xml_node run = paragraph.append_child("a:r");
    pugi::xml_node rPr = run.append_child("a:rPr");
    rPr.append_attribute("lang") = "en-US";
    rPr.append_attribute("sz") = sizeHundredths;
    run.append_child("a:t").text() = text.GetUTF8String().c_str();
  }
}

// The element name is a parameter because the same fill is a:blipFill in a background and
// p:blipFill in a picture. The stretch fills the whole area whatever the proportions of the image.
void AppendStretchedPicture(pugi::xml_node parent, const char* element, const std::string& relId) {
  pugi::xml_node fill = parent.append_child(element);
  fill.append_child("a:blip").append_attribute("r:embed") = relId.c_str();
  fill.append_child("a:stretch").append_child("a:fillRect");
}

bool ReadFile(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  // An empty file gives empty bytes and still counts as read.
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string Extension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  // A dot before the last slash belongs to a folder: "/a.b/photo" has no extension, while
  // "/a.b/Photo.PNG" gives "png".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return "";
  }
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) {
    // The cast to unsigned char matters, since tolower is undefined for negative values, which
    // bytes of a UTF-8 path can be where char is signed.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return ext;
}

// Builds every part; false (with `error`) when a file the slides refer to cannot be read.
class PackageBuilder {
 public:
  // Keeps a reference, so the presentation must outlive the builder. Names, extensions and the
  // media count pile up in the members, so a builder serves one Build call.
  explicit PackageBuilder(const QVOfficePresentation& presentation) : m_presentation(presentation) {}

  // Adds the slides first, because the presentation part needs their relationship ids and the
  // content types need their names and media extensions. After a failure the list holds the parts
  // built so far and is not a usable package.
  bool Build(std::vector<Part>* parts, std::string* error) {
    m_parts = parts;
    Relationships presentationRels;
    // The master has to be added first, because AddPresentation refers to it as "rId1". With two
    // slides the ids run rId1 master, rId2 theme, rId3 and rId4 slides.
    presentationRels.Add(OfficeRel("slideMaster"), "slideMasters/slideMaster1.xml");
    presentationRels.Add(OfficeRel("theme"), "theme/theme1.xml");
    std::vector<std::string> slideRelIds;
    for (size_t i = 0; i < m_presentation.slides.size(); ++i) {
      const std::string name = "slide" + std::to_string(i + 1) + ".xml";
      slideRelIds.push_back(presentationRels.Add(OfficeRel("slide"), "slides/" + name));
      if (!AddSlide(m_presentation.slides[i], name, error)) {
        return false;
      }
    }
    AddPresentation(slideRelIds);
    m_parts->push_back({"ppt/_rels/presentation.xml.rels", presentationRels.Xml()});
    AddFixedParts();
    AddDocProps();
    // Built last, when the slides and media are known, but put at the front so that it becomes the
    // first entry of the zip.
    m_parts->insert(m_parts->begin(), {"[Content_Types].xml", ContentTypes()});
    return true;
  }

 private:
  // Expects slideRelIds to run parallel to the slides of the presentation, entry i belonging to
  // slide i. The schema fixes the order of the children: master list, slide list, slide size,
  // notes size.
  void AddPresentation(const std::vector<std::string>& slideRelIds) {
    pugi::xml_document doc;
    pugi::xml_node root = Root(doc, "p:presentation");
    root.append_attribute("saveSubsetFonts") = 1;
    pugi::xml_node master = root.append_child("p:sldMasterIdLst").append_child("p:sldMasterId");
    master.append_attribute("id") = kFirstMasterId;
    master.append_attribute("r:id") = "rId1";
    if (!slideRelIds.empty()) {
      pugi::xml_node list = root.append_child("p:sldIdLst");
      for (size_t i = 0; i < slideRelIds.size(); ++i) {
        pugi::xml_node sldId = list.append_child("p:sldId");
        // The presentation's own slide id is written unchanged. The format wants these ids unique
        // within the deck and not below 256.
        sldId.append_attribute("id") = m_presentation.slides[i].slideId;
        sldId.append_attribute("r:id") = slideRelIds[i].c_str();
      }
    }
    pugi::xml_node size = root.append_child("p:sldSz");
    size.append_attribute("cx") = Emu(m_presentation.slideWidthPt).c_str();
    size.append_attribute("cy") = Emu(m_presentation.slideHeightPt).c_str();
    pugi::xml_node notes = root.append_child("p:notesSz");
    // The notes page is fixed at 540 by 720 points, upright, whatever the slide size.
    notes.append_attribute("cx") = "6858000";
    notes.append_attribute("cy") = "9144000";
    m_parts->push_back({"ppt/presentation.xml", Serialise(doc)});
  }

  // Stores the bytes as a new part and returns its target relative to ppt/slides, where the
  // relationships that use it live. One counter runs over all slides and kinds, giving media1.png,
  // media2.mp4 and so on, so names cannot clash; a file used twice is stored twice.
  std::string AddMedia(const std::string& extension, std::string bytes) {
    const std::string name = "media" + std::to_string(++m_mediaCount) + "." + extension;
    m_extensions.push_back(extension);
    // MP4 data is already compressed, so deflating it would cost time and save next to nothing; it
    // is stored as is.
    m_parts->push_back({"ppt/media/" + name, std::move(bytes), extension != "mp4"});
    return "../media/" + name;
  }

  // Media parts are added while the slide XML is built, since that XML needs their relationship
  // ids; the slide and its relationships follow once both are complete. An unreadable file ends
  // the method before the slide part is added, and Build passes the failure on.
  bool AddSlide(const QVOfficeSlide& slide, const std::string& name, std::string* error) {
    const float width = m_presentation.slideWidthPt;
    const float height = m_presentation.slideHeightPt;
    Relationships rels;
    rels.Add(OfficeRel("slideLayout"), "../slideLayouts/slideLayout1.xml");
    pugi::xml_document doc;
    pugi::xml_node root = Root(doc, "p:sld");
    pugi::xml_node cSld = root.append_child("p:cSld");
    // A negative colour means the slide has none of its own; without a picture either, p:bg is
    // left out and the background of the master shows. When both are set, the picture wins.
    if (slide.backgroundRGB >= 0 || !slide.backgroundPicture.IsEmpty()) {
      pugi::xml_node bgPr = cSld.append_child("p:bg").append_child("p:bgPr");
      if (!slide.backgroundPicture.IsEmpty()) {
        const std::string path = slide.backgroundPicture.GetUTF8String();
        std::string bytes;
        if (!ReadFile(path, &bytes)) {
          *error = "cannot read the background picture '" + path + "'";
          return false;
        }
        // The extension decides both the part's name and its content type: "png" is kept, anything
        // else, such as "jpg", goes in as jpeg. These two spellings must match those ContentTypes
        // looks for.
        const std::string ext = Extension(path) == "png" ? "png" : "jpeg";
        AppendStretchedPicture(bgPr, "a:blipFill",
                               rels.Add(OfficeRel("image"), AddMedia(ext, std::move(bytes))));
      } else {
        char rgb[8];
        // The mask keeps 24 bits, so the result is six digits and fits the buffer with its
        // terminator: 255 gives "0000FF".
        std::snprintf(rgb, sizeof(rgb), "%06X", static_cast<unsigned>(slide.backgroundRGB) & 0xFFFFFFu);
        bgPr.append_child("a:solidFill").append_child("a:srgbClr").append_attribute("val") = rgb;
      }
      bgPr.append_child("a:effectLst");
    }
    pugi::xml_node spTree = cSld.append_child("p:spTree");
    AppendEmptyGroup(spTree);
    // Id 1 belongs to the shape tree's group. The counter runs on through title, bodies and
    // movies, which keeps the ids unique within the slide.
    int id = 2;
    if (slide.hasTitle) {
      // On a 720 by 540 slide the title box starts at 36, 21.6 and measures 648 by 86.4, so it
      // ends at 108 points, above the first body at 129.6.
      AppendTextBox(spTree, id++, "Title", slide.title, width * 0.05f, height * 0.04f,
                    width * 0.9f, height * 0.16f, 3600);
    }
    for (size_t i = 0; i < slide.bodies.size(); ++i) {
      const std::string boxName = "Text " + std::to_string(i + 1);
      // Bodies start 24 percent down and follow every 12 percent with a height of 10, leaving a
      // gap of 2. On a slide 540 points high, body 0 starts at 129.6 and body 1 at 194.4.
      AppendTextBox(spTree, id++, boxName.c_str(), slide.bodies[i], width * 0.05f,
                    height * (0.24f + 0.12f * static_cast<float>(i)), width * 0.9f,
                    height * 0.1f, 2000);
    }
    for (const QVOfficeMovie& movie : slide.movies) {
      std::string bytes;
      const std::string path = movie.path.GetUTF8String();
      if (!ReadFile(path, &bytes)) {
        *error = "cannot read the movie '" + path + "'";
        return false;
      }
      const std::string target = AddMedia("mp4", std::move(bytes));
      // Both relationships lead to the same media part, so the movie is packed once per use
      // although it is referred to in two ways.
      const std::string mediaId = rels.Add(kMediaRelType, target);
      const std::string videoId = rels.Add(OfficeRel("video"), target);
      // The poster comes from memory with the movie, not from a file, so this step has no read to
      // fail.
      const std::string posterId = rels.Add(
          OfficeRel("image"),
          AddMedia("png", std::string(movie.posterPNG.begin(), movie.posterPNG.end())));
      AppendMovie(spTree, id++, movie, mediaId, videoId, posterId);
    }
    root.append_child("p:clrMapOvr").append_child("a:masterClrMapping");
    // A negative time means the slide does not advance by itself and gets no transition element.
    // Zero is a real value and is written; 5000 means five seconds. The schema wants this element
    // after the colour map override.
    if (slide.advanceAfterMS >= 0) {
      pugi::xml_node transition = root.append_child("p:transition");
      transition.append_attribute("advTm") = slide.advanceAfterMS;
    }
    m_parts->push_back({"ppt/slides/" + name, Serialise(doc)});
    m_parts->push_back({"ppt/slides/_rels/" + name + ".rels", rels.Xml()});
    // Recorded for ContentTypes, which must declare a type for each slide part.
    m_slideNames.push_back(name);
    return true;
  }

  // A movie as PowerPoint stores one: a picture (the poster) whose properties link the
  // video file and, for newer readers, embed it as media.
  static void AppendMovie(pugi::xml_node spTree, int id, const QVOfficeMovie& movie,
                          const std::string& mediaId, const std::string& videoId,
                          const std::string& posterId) {
    pugi::xml_node pic = spTree.append_child("p:pic");
    pugi::xml_node nv = pic.append_child("p:nvPicPr");
    pugi::xml_node cNvPr = nv.append_child("p:cNvPr");
    cNvPr.append_attribute("id") = id;
    const std::string path = movie.path.GetUTF8String();
    const size_t slash = path.find_last_of('/');
    // The shape is named after the file without its folder, so the folder path does not end up in
    // the deck.
    cNvPr.append_attribute("name") =
        (slash == std::string::npos ? path : path.substr(slash + 1)).c_str();
    pugi::xml_node click = cNvPr.append_child("a:hlinkClick");
    click.append_attribute("r:id") = "";
    // This action is what makes a click on the picture play the movie in PowerPoint.
    click.append_attribute("action") = "ppaction://media";
    nv.append_child("p:cNvPicPr").append_child("a:picLocks").append_attribute("noChangeAspect") = 1;
    pugi::xml_node nvPr = nv.append_child("p:nvPr");
    nvPr.append_child("a:videoFile").append_attribute("r:link") = videoId.c_str();
    pugi::xml_node ext = nvPr.append_child("p:extLst").append_child("p:ext");
    // The uri tells a reader which extension this is. A reader that does not know it skips the
    // element and is left with the a:videoFile link above.
    ext.append_attribute("uri") = "{DAA4B4D4-6D71-4841-9C94-3DA1A1C5D0A0}";
    pugi::xml_node media = ext.append_child("p14:media");
    // Root declares just a, r and p, so the p14 prefix has to be declared where it is used.
    media.append_attribute("xmlns:p14") = "http://schemas.microsoft.com/office/powerpoint/2010/main";
    media.append_attribute("r:embed") = mediaId.c_str();
    AppendStretchedPicture(pic, "p:blipFill", posterId);
    pugi::xml_node spPr = pic.append_child("p:spPr");
    AppendTransform(spPr, movie.leftPt, movie.topPt, movie.widthPt, movie.heightPt);
    AppendRectangle(spPr);
  }

  // Writes the one master, its one blank layout and the theme, none of which depend on the slides.
  // Master and layout refer to each other through their relationships, so their part names must
  // stay in step with the targets given here, in Build and in AddSlide.
  void AddFixedParts() {
    Relationships masterRels;
    // Must come first: the layout list of the master below refers to the layout as "rId1".
    masterRels.Add(OfficeRel("slideLayout"), "../slideLayouts/slideLayout1.xml");
    masterRels.Add(OfficeRel("theme"), "../theme/theme1.xml");
    pugi::xml_document master;
    pugi::xml_node root = Root(master, "p:sldMaster");
    pugi::xml_node cSld = root.append_child("p:cSld");
    pugi::xml_node bgRef = cSld.append_child("p:bg").append_child("p:bgRef");
    // Index 1001 picks the first entry of the theme's background fills, and the colour below
    // stands in for its phClr. Here bg1 maps to lt1, which the theme sets to FFFFFF, so a slide
    // without a background of its own is white.
    bgRef.append_attribute("idx") = 1001;
    bgRef.append_child("a:schemeClr").append_attribute("val") = "bg1";
    AppendEmptyGroup(cSld.append_child("p:spTree"));
    pugi::xml_node map = root.append_child("p:clrMap");
    for (const char* pair : {"bg1=lt1", "tx1=dk1", "bg2=lt2", "tx2=dk2", "accent1=accent1",
                             "accent2=accent2", "accent3=accent3", "accent4=accent4",
                             "accent5=accent5", "accent6=accent6", "hlink=hlink",
                             "folHlink=folHlink"}) {
      // Each pair is split at the equals sign into attribute and value: "bg1=lt1" becomes
      // bg1="lt1", tying a role used on slides to a colour of the theme.
      const std::string text(pair);
      const size_t eq = text.find('=');
      map.append_attribute(text.substr(0, eq).c_str()) = text.substr(eq + 1).c_str();
    }
    pugi::xml_node layoutId = root.append_child("p:sldLayoutIdLst").append_child("p:sldLayoutId");
    layoutId.append_attribute("id") = kFirstLayoutId;
    layoutId.append_attribute("r:id") = "rId1";
    m_parts->push_back({"ppt/slideMasters/slideMaster1.xml", Serialise(master)});
    m_parts->push_back({"ppt/slideMasters/_rels/slideMaster1.xml.rels", masterRels.Xml()});

    Relationships layoutRels;
    layoutRels.Add(OfficeRel("slideMaster"), "../slideMasters/slideMaster1.xml");
    pugi::xml_document layout;
    pugi::xml_node layoutRoot = Root(layout, "p:sldLayout");
    layoutRoot.append_attribute("type") = "blank";
    layoutRoot.append_attribute("preserve") = 1;
    pugi::xml_node layoutSld = layoutRoot.append_child("p:cSld");
    layoutSld.append_attribute("name") = "Blank";
    AppendEmptyGroup(layoutSld.append_child("p:spTree"));
    layoutRoot.append_child("p:clrMapOvr").append_child("a:masterClrMapping");
    m_parts->push_back({"ppt/slideLayouts/slideLayout1.xml", Serialise(layout)});
    m_parts->push_back({"ppt/slideLayouts/_rels/slideLayout1.xml.rels", layoutRels.Xml()});

    m_parts->push_back({"ppt/theme/theme1.xml", Theme()});
  }

  static std::string Theme() {
    pugi::xml_document doc;
    pugi::xml_node theme = doc.append_child("a:theme");
    theme.append_attribute("xmlns:a") = kNsA;
    theme.append_attribute("name") = "Office Theme";
    pugi::xml_node elements = theme.append_child("a:themeElements");
    pugi::xml_node colours = elements.append_child("a:clrScheme");
    colours.append_attribute("name") = "Office";
    // The schema expects these twelve colours under these names and in this order; the names are
    // also the values that the master's colour map points to.
    const char* const kColours[][2] = {
        {"dk1", "000000"},     {"lt1", "FFFFFF"},     {"dk2", "44546A"},
        {"lt2", "E7E6E6"},     {"accent1", "4472C4"}, {"accent2", "ED7D31"},
        {"accent3", "A5A5A5"}, {"accent4", "FFC000"}, {"accent5", "5B9BD5"},
        {"accent6", "70AD47"}, {"hlink", "0563C1"},   {"folHlink", "954F72"}};
    for (const auto& colour : kColours) {
      colours.append_child((std::string("a:") + colour[0]).c_str())
          .append_child("a:srgbClr")
          .append_attribute("val") = colour[1];
    }
    pugi::xml_node fonts = elements.append_child("a:fontScheme");
    fonts.append_attribute("name") = "Office";
    for (const char* kind : {"a:majorFont", "a:minorFont"}) {
      pugi::xml_node font = fonts.append_child(kind);
      font.append_child("a:latin").append_attribute("typeface") = "DejaVu Sans";
      font.append_child("a:ea").append_attribute("typeface") = "";
      font.append_child("a:cs").append_attribute("typeface") = "";
    }
    pugi::xml_node formats = elements.append_child("a:fmtScheme");
    formats.append_attribute("name") = "Office";
    // The four lists are created before the loop so that they stand in schema order while the loop
    // fills them side by side.
    pugi::xml_node fills = formats.append_child("a:fillStyleLst");
    pugi::xml_node lines = formats.append_child("a:lnStyleLst");
    pugi::xml_node effects = formats.append_child("a:effectStyleLst");
    pugi::xml_node backgrounds = formats.append_child("a:bgFillStyleLst");
    // The format asks for at least three entries in each list. The line widths come out as 6350,
    // 12700 and 19050, that is 0.5, 1 and 1.5 points.
    for (int i = 0; i < 3; ++i) {
      fills.append_child("a:solidFill").append_child("a:schemeClr").append_attribute("val") = "phClr";
      pugi::xml_node line = lines.append_child("a:ln");
      line.append_attribute("w") = 6350 * (i + 1);
      line.append_child("a:solidFill").append_child("a:schemeClr").append_attribute("val") = "phClr";
      effects.append_child("a:effectStyle").append_child("a:effectLst");
      backgrounds.append_child("a:solidFill").append_child("a:schemeClr").append_attribute("val") = "phClr";
    }
    return Serialise(doc);
  }

  // Besides the two property parts this writes the package's root relationships, from which a
  // reader finds ppt/presentation.xml.
  void AddDocProps() {
    pugi::xml_document app;
    pugi::xml_node properties = app.append_child("Properties");
    properties.append_attribute("xmlns") =
        "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
    properties.append_child("Application").text() = "Tenarec";
    properties.append_child("Slides").text() = static_cast<int>(m_presentation.slides.size());
    m_parts->push_back({"docProps/app.xml", Serialise(app)});

    pugi::xml_document core;
    pugi::xml_node root = core.append_child("cp:coreProperties");
    root.append_attribute("xmlns:cp") =
        "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
    root.append_attribute("xmlns:dc") = "http://purl.org/dc/elements/1.1/";
    root.append_attribute("xmlns:dcterms") = "http://purl.org/dc/terms/";
    root.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
    root.append_child("dc:title").text() = m_presentation.name.GetUTF8String().c_str();
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // The time must be in UTC because the stamp ends in a literal Z. The stamp takes 20 characters
    // and the terminator, well within the buffer.
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%dT%H:%M:%SZ", &utc);
    pugi::xml_node created = root.append_child("dcterms:created");
    created.append_attribute("xsi:type") = "dcterms:W3CDTF";
    created.text() = stamp;
    m_parts->push_back({"docProps/core.xml", Serialise(core)});

    Relationships packageRels;
    packageRels.Add(OfficeRel("officeDocument"), "ppt/presentation.xml");
    // This type lies under the package namespace, not under the prefix OfficeRel adds, so it is
    // spelled out.
    packageRels.Add("http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                    "docProps/core.xml");
    packageRels.Add(OfficeRel("extended-properties"), "docProps/app.xml");
    m_parts->push_back({"_rels/.rels", packageRels.Xml()});
  }

  // Gives each part a type, by extension through Default or by full name through Override, which
  // takes precedence. Override names start with a slash, unlike the names in Part. It reads what
  // AddSlide and AddMedia collected, so it must run after them.
  std::string ContentTypes() const {
    pugi::xml_document doc;
    pugi::xml_node types = doc.append_child("Types");
    types.append_attribute("xmlns") = "http://schemas.openxmlformats.org/package/2006/content-types";
    auto addDefault = [&](const char* extension, const char* type) {
      pugi::xml_node node = types.append_child("Default");
      node.append_attribute("Extension") = extension;
      node.append_attribute("ContentType") = type;
    };
    addDefault("rels", "application/vnd.openxmlformats-package.relationships+xml");
    addDefault("xml", "application/xml");
    // The list of extensions can hold repeats, but an extension may have just one Default. Asking
    // for each known kind once settles that; a new kind of media needs its own line here.
    auto has = [&](const char* ext) {
      for (const std::string& e : m_extensions) {
        if (e == ext) return true;
      }
      return false;
    };
    if (has("png")) addDefault("png", "image/png");
    if (has("jpeg")) addDefault("jpeg", "image/jpeg");
    if (has("mp4")) addDefault("mp4", "video/mp4");
    auto addOverride = [&](const std::string& part, const std::string& type) {
      pugi::xml_node node = types.append_child("Override");
      node.append_attribute("PartName") = part.c_str();
      node.append_attribute("ContentType") = type.c_str();
    };
    const std::string pml = kContentTypePml;
    addOverride("/ppt/presentation.xml", pml + "presentation.main+xml");
    addOverride("/ppt/slideMasters/slideMaster1.xml", pml + "slideMaster+xml");
    addOverride("/ppt/slideLayouts/slideLayout1.xml", pml + "slideLayout+xml");
    for (const std::string& name : m_slideNames) {
      addOverride("/ppt/slides/" + name, pml + "slide+xml");
    }
    addOverride("/ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml");
    addOverride("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
    addOverride("/docProps/app.xml",
                "application/vnd.openxmlformats-officedocument.extended-properties+xml");
    return Serialise(doc);
  }

  const QVOfficePresentation& m_presentation;
  // Belongs to the caller of Build, which sets it before any method that adds parts runs.
  std::vector<Part>* m_parts = nullptr;
  std::vector<std::string> m_slideNames;
  std::vector<std::string> m_extensions;
  int m_mediaCount = 0;
};

// Closes the zip (when open) and removes the temporary file unless it was committed.
class TemporaryZip {
 public:
  // The members tell what is left to do: a non-null handle is still open, a non-empty path is not
  // yet committed. The zip is closed before its file is removed.
  ~TemporaryZip() {
    if (m_zip != nullptr) {
      zipClose(m_zip, nullptr);
    }
    if (!m_path.empty()) {
      unlink(m_path.c_str());
    }
  }
  bool Create(const std::string& target, std::string* error) {
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // The temporary file sits in the target's folder because rename works only within one file
    // system. For "/a/deck.pptx" the pattern is "/a/.deck.pptx.tmpXXXXXX", and mkstemp replaces
    // the X's in place.
    std::string pattern = folder + "/." + name + ".tmpXXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
      *error = "cannot create a file in '" + folder + "': " + std::strerror(errno);
      return false;
    }
    // mkstemp is used to claim a unique name; minizip opens the file again by path, so this
    // descriptor is not needed.
    close(fd);
    // Set before the zip is opened, so that the destructor removes the file if opening fails.
    m_path = pattern;
    m_zip = zipOpen64(m_path.c_str(), APPEND_STATUS_CREATE);
    if (m_zip == nullptr) {
      *error = "cannot open '" + m_path + "' as a zip file";
      return false;
    }
    return true;
  }
  bool Write(const Part& part) {
    zip_fileinfo info{};
    const int method = part.compress ? Z_DEFLATED : 0;
    const int level = part.compress ? Z_DEFAULT_COMPRESSION : 0;
    // The final 1 turns on the zip64 form for the entry, which large parts need.
    if (zipOpenNewFileInZip64(m_zip, part.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                              method, level, 1) != ZIP_OK) {
      return false;
    }
    // The outcome is kept rather than returned at once, so that the entry is closed even after a
    // failed write.
    const bool written =
        zipWriteInFileInZip(m_zip, part.bytes.data(), static_cast<unsigned>(part.bytes.size())) ==
        ZIP_OK;
    return zipCloseFileInZip(m_zip) == ZIP_OK && written;
  }
  // Writes the zip's directory, without which the file cannot be read, so it must succeed before
  // CommitAs. The handle is cleared whatever the result, or the destructor would close it a second
  // time.
  bool Close() {
    const int result = zipClose(m_zip, nullptr);
    m_zip = nullptr;
    return result == ZIP_OK;
  }
  // Flushes the data to disk before the rename; otherwise a crash could leave the target's name on
  // a file with incomplete contents. If either step fails, the path stays set, the old target is
  // untouched and the destructor removes the temporary file.
  bool CommitAs(const std::string& target) {
    const int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0) {
      close(fd);
    }
    if (!synced || rename(m_path.c_str(), target.c_str()) != 0) {
      return false;
    }
    // The temporary name no longer exists; clearing it tells the destructor that there is nothing
    // to remove.
    m_path.clear();
    // The rename itself survives a crash once the folder is synced.
    const size_t slash = target.find_last_of('/');
    const int folder = open(slash == std::string::npos ? "." : target.substr(0, slash).c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failed folder sync is not reported, since the new file is already in place under its final
    // name.
    if (folder >= 0) {
      fsync(folder);
      close(folder);
    }
    return true;
  }
  const std::string& Path() const { return m_path; }

 private:
  zipFile m_zip = nullptr;
  std::string m_path;
};

}  // namespace

// Builds the whole package in memory before touching the target's folder, so an unreadable picture
// or movie fails with no file created. From Create on, each early return leaves the cleanup to the
// destructor of zip.
HRESULT QVWritePptx(const QVOfficePresentation& presentation, const std::string& path,
                    int failAfterParts, std::string* error) {
  std::vector<Part> parts;
  if (!PackageBuilder(presentation).Build(&parts, error)) {
    return STG_E_ACCESSDENIED;
  }
  TemporaryZip zip;
  if (!zip.Create(path, error)) {
    return STG_E_ACCESSDENIED;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    // Checked before part i is written: 0 stops before the first part, 3 after parts 0 to 2, and a
    // value not below the number of parts has no effect.
    if (failAfterParts >= 0 && static_cast<size_t>(failAfterParts) == i) {
      *error = "write stopped after " + std::to_string(i) + " parts (test failure)";
      return STG_E_WRITEFAULT;
    }
    if (!zip.Write(parts[i])) {
      *error = "cannot write part '" + parts[i].name + "' to '" + zip.Path() + "'";
      return STG_E_WRITEFAULT;
    }
  }
  // The order matters: the commit is tried only after the zip has closed without error, so an
  // incomplete archive does not replace the target.
  if (!zip.Close() || !zip.CommitAs(path)) {
    *error = "cannot complete '" + path + "': " + std::strerror(errno);
    return STG_E_WRITEFAULT;
  }
  return S_OK;
}
