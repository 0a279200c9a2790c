// A FakeRenderer whose texture manager also keeps the pixels of every texture loaded, so a
// test can look at generated textures (edge masks, coloured quads). Header-only.
#pragma once

#include "FakeRenderer.h"

#include <vector>

namespace qvtest {

struct LoadedTexture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;  // 4 bytes a pixel as given (blue, green, red, alpha)
  QVLoadTextureParams params;

  // Alpha of pixel (x, y), row 0 first as loaded.
  unsigned char Alpha(int x, int y) const { return pixels[(static_cast<size_t>(y) * width + x) * 4 + 3]; }
};

class PixelRecordingRenderer : public FakeRenderer {
 public:
  PixelRecordingRenderer() : m_manager(*this) {}

  IQVTextureManager& GetTextureManager() const override {
    FakeRenderer::GetTextureManager();  // recorded as the fake records it
    return m_manager;
  }
  const std::vector<LoadedTexture>& Loaded() const { return m_manager.loaded; }
  const LoadedTexture& LastLoaded() const { return m_manager.loaded.back(); }

 private:
  class Manager : public IQVTextureManager {
   public:
    explicit Manager(PixelRecordingRenderer& owner) : m_owner(owner) {}
    void Initialize() override { Fake().Initialize(); }
    void FreeTextures() override { Fake().FreeTextures(); }
    void LoadTexture(const unsigned char* pixels, const int& width, const int& height,
                     QVTexture2D& texture, const QVLoadTextureParams& params) const override {
      Fake().LoadTexture(pixels, width, height, texture, params);
      LoadedTexture copy;
      copy.width = width;
      copy.height = height;
      copy.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
      copy.params = params;
      loaded.push_back(std::move(copy));
    }
    bool DeleteTexture(QVTexture2D& texture, const bool& mustExist) const override {
      return Fake().DeleteTexture(texture, mustExist);
    }
    int GetMaxTextureSize() const override { return Fake().GetMaxTextureSize(); }

    mutable std::vector<LoadedTexture> loaded;

   private:
    FakeTextureManager& Fake() const { return m_owner.GetFakeTextureManager(); }
    PixelRecordingRenderer& m_owner;
  };

  mutable Manager m_manager;
};

}  // namespace qvtest
