// A renderer for tests of the code that draws through IQVRenderer: it draws nothing,
// records every call (name and arguments) and the models and strings it was given, and has
// switches for its supported features and for a missing font renderer. Its texture manager
// hands out names 1, 2, ... and keeps the set of live textures, as a real one does.
#pragma once

#include "IQVRenderer.h"
#include "QVTNException.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace qvtest {

// Stands in for the renderer and its texture manager by logging calls instead of drawing. Both
// write to one list of call texts, owned by the renderer and lent to the manager by reference, so
// the order of calls between the two can be checked. A call is logged before its arguments or the
// switches are tested, so one that ends in an exception still shows in the list. The recording
// members are mutable because much of the interface is const. Texture names come from a counter,
// and a set tells which of them are still live.
class FakeTextureManager : public IQVTextureManager {
 public:
  explicit FakeTextureManager(std::vector<std::string>& calls) : m_calls(calls) {}

  void Initialize() override;
  void FreeTextures() override;
  // Refuses what a real manager refuses (no pixels, a size of 0 or less) with
  // "kQVTNOpenGLError"; otherwise gives the texture a new name, deleting its old one.
  void LoadTexture(const unsigned char* pixels, const int& width, const int& height,
                   QVTexture2D& texture, const QVLoadTextureParams& params) const override;
  bool DeleteTexture(QVTexture2D& texture, const bool& mustExist) const override;
  int GetMaxTextureSize() const override { return m_maxTextureSize; }

  const std::set<uint32_t>& LiveTextures() const { return m_live; }
  void SetMaxTextureSize(int size) { m_maxTextureSize = size; }

 private:
  std::vector<std::string>& m_calls;
  mutable std::set<uint32_t> m_live;
  mutable uint32_t m_nextName = 1;
  int m_maxTextureSize = 4096;
};

// Test switches decide what the fake supports or refuses; the interface methods log themselves,
// and Render and RenderStrings also keep copies of their arguments for later checks.
class FakeRenderer : public IQVRenderer {
 public:
  // One entry is stored per Render, so the n-th entry belongs to the n-th "Render" in the call
  // list since the last ClearCalls.
  struct RenderCall {
    QVPrimitiveRenderModel model;
    QVRendererParams params;
  };

  FakeRenderer();

  // Switches.
  void SetSupportedExtensions(unsigned bits) { m_extensions = bits; }
  void SetExtensionSupported(QVRendererExtensionEnum extension, bool supported);
  // Without a font renderer RenderStrings raises "kQVErrorInternal" and the font set-ups
  // "kQVTNOpenGLError", as the real renderer does.
  void SetHasFontRenderer(bool has) { m_hasFontRenderer = has; }

  // What was asked of it, oldest first: "Render", "IsExtensionSupported(64)", ...
  const std::vector<std::string>& Calls() const { return m_calls; }
  // Compares whole texts: "Render" does not count "RenderStrings", and a call logged with
  // arguments must be given with them, as in "SetViewport(0,0,640,480)".
  size_t CountCalls(const std::string& call) const;
  const std::vector<RenderCall>& RenderCalls() const { return m_renderCalls; }
  const std::vector<std::vector<QVRenderString>>& StringCalls() const { return m_stringCalls; }
  void ClearCalls();
  // Reaches the manager without leaving an entry in the call list, unlike GetTextureManager.
  FakeTextureManager& GetFakeTextureManager() { return m_textureManager; }

  void Initialize(HWND window, const int& width, const int& height,
                  const QVRendererInitializationParams& params) override;
  void Free() override;
  void CleanUp() override;
  void SetOutputDimension(const int& width, const int& height) override;
  void SetViewport(const int& left, const int& top, const int& width, const int& height) override;
  void SetPerspective(const double& width, const double& height) override;
  void PreRender() const override;
  void Render(const QVPrimitiveRenderModel& model, const QVRendererParams& params) const override;
  void PostRender() const override;
  void SetRenderingMode(const QVRenderingMode& mode) override;
  // Null: the fake reads nothing back.
  unsigned char* GetRenderedFrame() const override;
  bool IsExtensionSupported(const QVRendererExtensionEnum& extension) const override;
  // The fake has no engine: raises "kQVErrorInternal".
  IQVRenderEngine& GetEngine() const override;
  void InitializeOutlineFont(const QVFontDescriptor& font) override;
  void InitializeTexturedFont(QVTexturedFont* font) override;
  void RenderStrings(const std::vector<QVRenderString>& strings) const override;
  void SetBackgroundColor(const QVColor4f& color) const override;
  IQVTextureManager& GetTextureManager() const override;

 private:
  void Record(const std::string& call) const { m_calls.push_back(call); }

  unsigned m_extensions = 0;
  bool m_hasFontRenderer = true;
  // Must stay declared before m_textureManager, which holds a reference to it: members are built
  // in this order and destroyed in reverse.
  mutable std::vector<std::string> m_calls;
  mutable std::vector<RenderCall> m_renderCalls;
  mutable std::vector<std::vector<QVRenderString>> m_stringCalls;
  mutable FakeTextureManager m_textureManager;
};

// Definitions (header-only, so that every test program can use it).
inline void FakeTextureManager::Initialize() { m_calls.push_back("TextureManager.Initialize"); }

// Textures that callers still hold keep their old names; a later DeleteTexture on one returns
// false and sets its name to 0. The name counter runs on, so no freed name is handed out again.
inline void FakeTextureManager::FreeTextures() {
  m_calls.push_back("TextureManager.FreeTextures");
  m_live.clear();
}

inline void FakeTextureManager::LoadTexture(const unsigned char* pixels, const int& width,
                                     const int& height, QVTexture2D& texture,
                                     const QVLoadTextureParams& params) const {
  m_calls.push_back("TextureManager.LoadTexture(" + std::to_string(width) + "x" +
                    std::to_string(height) + ")");
  // Checked before the old texture is deleted, so a refused load leaves `texture` and its live
  // name as they were.
  if (pixels == nullptr || width <= 0 || height <= 0) {
    QVTN_THROW("kQVTNOpenGLError");
  }
  // This logs a DeleteTexture entry of its own after the LoadTexture one, even for a texture with
  // name 0, where nothing is deleted.
  DeleteTexture(texture, true);
  texture.m_textureName = m_nextName++;
  // A border takes one pixel on each side, so a bordered image 66 wide is stored as 64.
  texture.m_width = params.m_isBordered ? width - 2 : width;
  texture.m_height = params.m_isBordered ? height - 2 : height;
  texture.m_loadParams = params;
  m_live.insert(texture.m_textureName);
}

inline bool FakeTextureManager::DeleteTexture(QVTexture2D& texture, const bool& mustExist) const {
  m_calls.push_back("TextureManager.DeleteTexture(" + std::to_string(texture.m_textureName) +
                    (mustExist ? ", true)" : ", false)"));
  // Name 0 means "no texture", which is why the counter starts at 1.
  if (texture.m_textureName == 0) {
    return false;
  }
  // True only if the name was live until now. The texture loses its name either way, and
  // `mustExist` affects nothing but the logged text.
  const bool ours = m_live.erase(texture.m_textureName) == 1;
  texture.m_textureName = 0;
  return ours;
}

inline FakeRenderer::FakeRenderer() : m_textureManager(m_calls) {}

inline void FakeRenderer::SetExtensionSupported(QVRendererExtensionEnum extension, bool supported) {
  // Changes only the bits of `extension`: with 64 and 1 set, turning 64 off leaves 1.
  m_extensions = supported ? (m_extensions | extension) : (m_extensions & ~extension);
}

inline size_t FakeRenderer::CountCalls(const std::string& call) const {
  return static_cast<size_t>(std::count(m_calls.begin(), m_calls.end(), call));
}

// Forgets the recorded calls only; switches, live textures and the name counter stay, so a test
// can do its set-up first and then check what follows.
inline void FakeRenderer::ClearCalls() {
  m_calls.clear();
  m_renderCalls.clear();
  m_stringCalls.clear();
}

// The window and the parameters are ignored, so a test can pass a null window.
inline void FakeRenderer::Initialize(HWND, const int& width, const int& height,
                              const QVRendererInitializationParams&) {
  Record("Initialize(" + std::to_string(width) + "x" + std::to_string(height) + ")");
}

inline void FakeRenderer::Free() { Record("Free"); }

inline void FakeRenderer::CleanUp() { Record("CleanUp"); }

inline void FakeRenderer::SetOutputDimension(const int& width, const int& height) {
  Record("SetOutputDimension(" + std::to_string(width) + "x" + std::to_string(height) + ")");
}

inline void FakeRenderer::SetViewport(const int& left, const int& top, const int& width,
                               const int& height) {
  Record("SetViewport(" + std::to_string(left) + "," + std::to_string(top) + "," +
         std::to_string(width) + "," + std::to_string(height) + ")");
}

// Logged without its values, as SetBackgroundColor is, so a test can check that it was called but
// not with what.
inline void FakeRenderer::SetPerspective(const double&, const double&) { Record("SetPerspective"); }

inline void FakeRenderer::PreRender() const { Record("PreRender"); }

inline void FakeRenderer::Render(const QVPrimitiveRenderModel& model,
                          const QVRendererParams& params) const {
  Record("Render");
  m_renderCalls.push_back({model, params});
}

inline void FakeRenderer::PostRender() const { Record("PostRender"); }

inline void FakeRenderer::SetRenderingMode(const QVRenderingMode& mode) {
  Record("SetRenderingMode(" + std::to_string(static_cast<int>(mode)) + ")");
}

inline unsigned char* FakeRenderer::GetRenderedFrame() const {
  Record("GetRenderedFrame");
  return nullptr;
}

inline bool FakeRenderer::IsExtensionSupported(const QVRendererExtensionEnum& extension) const {
  Record("IsExtensionSupported(" + std::to_string(static_cast<unsigned>(extension)) + ")");
  // Any shared bit is enough, and with no switch set every extension is reported as unsupported.
  return (m_extensions & extension) != 0;
}

inline IQVRenderEngine& FakeRenderer::GetEngine() const {
  Record("GetEngine");
  QVTN_THROW("kQVErrorInternal");
}

inline void FakeRenderer::InitializeOutlineFont(const QVFontDescriptor& font) {
  Record("InitializeOutlineFont(" + std::to_string(font.m_size) + ")");
  if (!m_hasFontRenderer) {
    QVTN_THROW("kQVTNOpenGLError");
  }
}

inline void FakeRenderer::InitializeTexturedFont(QVTexturedFont* font) {
  Record("InitializeTexturedFont");
  // A null font is refused with the same key as a missing font renderer, so the key alone does not
  // tell the two apart.
  if (!m_hasFontRenderer || font == nullptr) {
    QVTN_THROW("kQVTNOpenGLError");
  }
}

inline void FakeRenderer::RenderStrings(const std::vector<QVRenderString>& strings) const {
  Record("RenderStrings");
  if (!m_hasFontRenderer) {
    QVTN_THROW("kQVErrorInternal");
  }
  // Reached only when the strings are accepted: a refused call is in Calls() but not in
  // StringCalls().
  m_stringCalls.push_back(strings);
}

inline void FakeRenderer::SetBackgroundColor(const QVColor4f&) const { Record("SetBackgroundColor"); }

inline IQVTextureManager& FakeRenderer::GetTextureManager() const {
  // Each access is logged, so code that fetches the manager for every texture adds an entry each
  // time, ahead of the manager's own.
  Record("GetTextureManager");
  return m_textureManager;
}

}  // namespace qvtest
