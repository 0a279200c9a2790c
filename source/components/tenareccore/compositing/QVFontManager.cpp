/*
 * Loads bitmap fonts from an XML description and its page images, and keeps them for later calls.
 * InitializeFont follows a known path through m_pathMap to a descriptor and from there to the font
 * in m_fontMap; only an unknown path goes through LoadTexturedFont. That reads the descriptor
 * first, then the page images, the glyphs and the kerning pairs, and throws when one of its checks
 * fails. GetFontCharacterInfo looks up by descriptor alone, so the font has to be loaded before it
 * is asked for.
 */
#include "tenareccore/compositing/QVFontManager.h"

#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVFileUtil.h"
#include "QVImage.h"
#include "QVLogger.h"
#include "QVPath.h"
#include "QVTNException.h"
#include "QVXMLDOMNamedNodeMap.h"
#include "QVXMLDOMNodeList.h"
#include "QVXMLDOMParser.h"
#include "QVXMLDocumentNode.h"
#include "QVXMLElementNode.h"

#include <cstdint>
#include <cstring>

namespace {

// The attribute tells the compiler that no call returns, so the code after a check may rely on
// that check having passed.
[[noreturn]] void Fail(const char* line) {
  QV_LOG("%s", line);
  QVTN_THROW("kQVErrorInternal");
}

// The attributes of element `index` of the list; failures end with the two lines given.
QVXMLDOMNamedNodeMap ItemAttributes(const QVXMLDOMNodeList& list, size_t index,
                                    const char* attributesLine) {
  QVXMLElementNode node;
  if (!list.item(index, node)) Fail("QVFontManager::LoadTexturedFont, QVXMLDOMNodeList.item");
  QVXMLDOMNamedNodeMap attributes;
  if (!node.getAttributes(attributes)) {
    // The "common" element passes no line, so a failure there is thrown without a log entry.
    if (attributesLine == nullptr) QVTN_THROW("kQVErrorInternal");
    Fail(attributesLine);
  }
  return attributes;
}

// A DOM search by tag name finds descendants at any depth, not just direct children of the root.
QVXMLDOMNodeList ElementsBelow(const QVXMLElementNode& root, const char* name) {
  QVXMLDOMNodeList list;
  root.getElementsByTagName(name, list);
  return list;
}

// `value` is default and result in one: the reader may overwrite this copy, and whatever it then
// holds is returned, so an untouched 0 stays 0.
int ReadInt(const QVXMLDOMNamedNodeMap& attributes, const char* name, int value) {
  QVTNUtils::ReadXMLNamedAttribute(attributes, name, value);
  return value;
}

// A character code of a kerning pair, which must fit one byte.
uint16_t ReadPairCharacter(const QVXMLDOMNamedNodeMap& attributes, const char* name,
                           const char* outOfRangeLine) {
  const int id = ReadInt(attributes, name, 0);
  // Tested on the int, before the cast narrows it: 65601 would otherwise pass as 65.
  if (id < 0x00 || id > 0xff) Fail(outOfRangeLine);
  return static_cast<uint16_t>(id);
}

}  // namespace

QVFontManager::QVFontManager() = default;

QVFontManager::~QVFontManager() { Free(); }

// The font returned stays owned by m_fontMap; callers must not delete it.
QVTexturedFont* QVFontManager::InitializeFont(const QVString& path) {
  const auto known = m_pathMap.find(path);
  if (known != m_pathMap.end()) {
    const auto font = m_fontMap.find(known->second);
    if (font == m_fontMap.end()) Fail("QVFontManager::InitializeFont, Found path but not font!");
    return font->second.get();
  }
  // Nothing is stored until the whole file is read, so a load that throws leaves both maps as they
  // were and a later call tries again.
  std::unique_ptr<QVTexturedFont> loaded = LoadTexturedFont(path);
  const auto same = m_fontMap.find(loaded->m_descriptor);
  if (same != m_fontMap.end()) {
    // A font of this size came from another file first; that one stays.
    QV_LOG("QVFontManager::InitializeFont, Found font but not path!");
    // The path becomes a second name for the font already held, so the next call for it parses
    // nothing. The copy just loaded is dropped on return.
    m_pathMap[path] = same->first;
    return same->second.get();
  }
  // The pointer and the descriptor are taken before the move below, which leaves `loaded` empty.
  QVTexturedFont* font = loaded.get();
  const QVFontDescriptor descriptor = loaded->m_descriptor;
  // The font goes in before its path, so a path is not recorded for a font that failed to be
  // stored.
  m_fontMap.emplace(descriptor, std::move(loaded));
  m_pathMap[path] = descriptor;
  return font;
}

const QVFontCharacterInfo& QVFontManager::GetFontCharacterInfo(const QVFontDescriptor& descriptor,
                                                               const char& character) {
  const auto font = m_fontMap.find(descriptor);
  if (font == m_fontMap.end()) Fail("QVFontManager::GetFontCharacterInfo, Font not found.");
  // Where char is signed, a code above 127 is negative: byte 0xE9 would index at -23 without the
  // cast, and at 233 with it.
  return font->second->m_fontCharacterInfo[static_cast<unsigned char>(character)];
}

std::unique_ptr<QVTexturedFont> QVFontManager::LoadTexturedFont(const QVString& path) {
  auto font = std::make_unique<QVTexturedFont>();
  const QVPath file(path);
  if (!QVFileUtil::Exists(file)) Fail("QVFontManager::LoadTexturedFont, Font file doesn't exist.");
  QVXMLDocumentNode document;
  QVXMLDOMParser parser(file, QVXMLDOMParser::kEncodingUTF8);
  if (!parser.parse(document)) Fail("QVFontManager::LoadTexturedFont, Parsing Font XML failed");
  QVXMLElementNode root;
  if (!document.getDocumentElement(root)) {
    Fail("QVFontManager::LoadTexturedFont, Root Node Doesn't Exist");
  }
  QVXMLDOMNamedNodeMap rootAttributes;
  if (!root.getAttributes(rootAttributes)) {
    Fail("QVFontManager::LoadTexturedFont, root.getAttributes(attributes)");
  }

  QVFontDescriptor& descriptor = font->m_descriptor;
  const QVXMLDOMNodeList infos = ElementsBelow(root, "info");
  if (infos.getLength() != 1) Fail("QVFontManager::LoadTexturedFont, infoNodes.getLength() != 1");
  const QVXMLDOMNamedNodeMap info =
      ItemAttributes(infos, 0, "QVFontManager::LoadTexturedFont, infoNode.getAttributes(attributes)");
  QVTNUtils::ReadXMLNamedAttribute(info, "face", descriptor.m_name);
  QVTNUtils::ReadXMLNamedAttribute(info, "size", descriptor.m_size);
  // Any nonzero value sets the flag, and both flags may be set together. The style is filled here,
  // before InitializeFont uses the descriptor as a key.
  if (ReadInt(info, "bold", 0) != 0) descriptor.m_style |= kQVFontBold;
  if (ReadInt(info, "italic", 0) != 0) descriptor.m_style |= kQVFontItalic;

  const QVXMLDOMNodeList commons = ElementsBelow(root, "common");
  if (commons.getLength() != 1) {
    Fail("QVFontManager::LoadTexturedFont, commonNode.getLength() != 1");
  }
  QVTNUtils::ReadXMLNamedAttribute(ItemAttributes(commons, 0, nullptr), "base", descriptor.m_base);

  const QVXMLDOMNodeList pages = ElementsBelow(root, "page");
  // Only more pages than the limit are refused; fewer pass, and so does none.
  if (pages.getLength() > static_cast<size_t>(MAX_FONT_TEXTURE_PAGES)) {
    Fail("QVFontManager::LoadTexturedFont, pageNodes.getLength() != MAX_FONT_TEXTURE_PAGES. "
         "Loading a font which takes more than MAX_FONT_TEXTURE_PAGES is not supported. Try "
         "increasing the texture size to reduce the number of pages.");
  }
  // Page names are resolved against the description's own folder, not the working directory.
  const QVPath folder = file.GetParentQVPath();
  for (size_t i = 0; i < pages.getLength(); ++i) {
    const QVXMLDOMNamedNodeMap page = ItemAttributes(
        pages, i, "QVFontManager::LoadTexturedFont, pageNode.getAttributes(attributes)");
    QVString pageFile;
    QVTNUtils::ReadXMLNamedAttribute(page, "file", pageFile);
    // The description names its pages beside it; a name reaching elsewhere is refused.
    if (!QVPath::IsRelativePathBelowFolder(pageFile)) {
      Fail("QVFontManager::LoadTexturedFont, page file is not below the font's folder");
    }
    QVPath imagePath = folder;
    imagePath.Append(pageFile);
    QVImage image(imagePath, QVImageDecodeOptions());
    // Conversion comes before the size and pixels are read, since the copy below is labelled BGRA
    // without asking the image for its format.
    image.ConvertToDrawBuffer();
    QVTexturedFontPage decoded;
    decoded.m_pixels.resize(image.GetBuffSize());
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes.
    if (!decoded.m_pixels.empty()) {
      std::memcpy(decoded.m_pixels.data(), image.GetBuffer(), decoded.m_pixels.size());
    }
    decoded.m_width = image.GetWidth();
    decoded.m_height = image.GetHeight();
    decoded.m_pixelFormat = kQVPixelFormatBGRA;
    // Pages are kept in document order, so a page's index here is the position of its element in
    // the file.
    font->m_pages.push_back(std::move(decoded));
  }

  const char* const childLine = "QVFontManager::LoadTexturedFont, childNode.getAttributes(attributes)";
  const QVXMLDOMNodeList chars = ElementsBelow(root, "char");
  for (size_t i = 0; i < chars.getLength(); ++i) {
    const QVXMLDOMNamedNodeMap attributes = ItemAttributes(chars, i, childLine);
    // Unlike the kerning codes, a glyph id is cut to 16 bits rather than refused: 65601 lands on
    // 65. A repeated id writes to the same glyph again.
    const uint16_t id = static_cast<uint16_t>(ReadInt(attributes, "id", 0) & 0xFFFF);
    QVFontCharacterInfo& glyph = font->m_fontCharacterInfo[id];
    QVTNUtils::ReadXMLNamedAttribute(attributes, "x", glyph.x);
    QVTNUtils::ReadXMLNamedAttribute(attributes, "y", glyph.y);
    QVTNUtils::ReadXMLNamedAttribute(attributes, "width", glyph.width);
    QVTNUtils::ReadXMLNamedAttribute(attributes, "height", glyph.height);
    QVTNUtils::ReadXMLNamedAttribute(attributes, "xoffset", glyph.xoffset);
    QVTNUtils::ReadXMLNamedAttribute(attributes, "yoffset", glyph.yoffset);
    QVTNUtils::ReadXMLNamedAttribute(attributes, "xadvance", glyph.xadvance);
    QVTNUtils::ReadXMLNamedAttribute(attributes, "page", glyph.m_page);
  }

  const QVXMLDOMNodeList kernings = ElementsBelow(root, "kerning");
  for (size_t i = 0; i < kernings.getLength(); ++i) {
    const QVXMLDOMNamedNodeMap attributes = ItemAttributes(kernings, i, childLine);
    const uint16_t first = ReadPairCharacter(
        attributes, "first", "QVFontManager::LoadTexturedFont, firstCharID < 0x00 || firstCharID > 0xff");
    const uint16_t second = ReadPairCharacter(
        attributes, "second",
        "QVFontManager::LoadTexturedFont, secondCharID < 0x00 || secondCharID > 0xff");
    // The amount is stored with the first character and indexed by the second, so a pair has a
    // direction: "A" then "V" is [65].m_kerning[86], and "V" then "A" is a separate entry.
    QVTNUtils::ReadXMLNamedAttribute(attributes, "amount",
                                     font->m_fontCharacterInfo[first].m_kerning[second]);
  }
  return font;
}

void QVFontManager::Free() { m_fontMap.clear(); }
