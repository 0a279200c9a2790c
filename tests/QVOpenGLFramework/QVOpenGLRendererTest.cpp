// The OpenGL renderer on llvmpipe at 320×240: the camera (one unit one pixel), pictures
// upright, texture binding and its failures, the matrix stack after a failed draw, and
// the renderer's life cycle.
#include "RendererFixture.h"

#include "ExpectKey.h"
#include "NamedCases.h"
#include "QVWGLTesting.h"

#include <gtest/gtest.h>


namespace {

using qvtest::BGRA;
using qvtest::CountOtherPixels;
using qvtest::PixelAt;
using qvtest::RendererTest;

using qvtest::kOpenGLErrorKey;

// The vertical field of view is 90°, so the plane through the origin shows exactly the output
// height when the eye stands half that height away: 720 / 2 = 360.
TEST_F(RendererTest, PerspectiveShowsTheOutputSizeAtTheEyeDistance) {
  Start();
  renderer->SetPerspective(1280, 720);
  renderer->PreRender();
  EXPECT_FLOAT_EQ(renderer->GetEyeDistanceForTesting(), 360.0f);

  // OpenGL hands matrices out column by column, so index 10 is the third row of the third column,
  // 11 the row below it, and 14 the third row of the fourth column.
  GLdouble projection[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  // gluPerspective(90, 16/9, 1, 1001): cot(45°) = 1 over the aspect, and the depth terms of
  // near 1 and far 1001.
  EXPECT_NEAR(projection[0], 1.0 / (1280.0 / 720.0), 1e-6);
  // The vertical scale does not depend on the aspect; only the horizontal one shrinks, to 720 /
  // 1280 = 0.5625.
  EXPECT_NEAR(projection[5], 1.0, 1e-6);
  // 1002 / -1000 = -1.002, and the offset at index 14 is 2002 / -1000 = -2.002.
  EXPECT_NEAR(projection[10], (1001.0 + 1.0) / (1.0 - 1001.0), 1e-6);
  EXPECT_NEAR(projection[14], 2.0 * 1001.0 * 1.0 / (1.0 - 1001.0), 1e-6);
  // This -1 copies the negated eye depth into w, which is what makes the later divide a
  // perspective one.
  EXPECT_NEAR(projection[11], -1.0, 1e-9);

  GLdouble modelview[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  // Index 14 is the translation along z. The world origin lands 360 units in front of the eye, and
  // OpenGL eyes look down negative z.
  EXPECT_NEAR(modelview[14], -360.0, 1e-4) << "the eye looks at the origin from z = 360";
}

// World x = 0 is the middle of the 320-pixel frame, so the quad's left edge falls on the border
// between columns 159 and 160. A camera that is off by a fraction of a pixel would move the edge
// or blur it.
TEST_F(RendererTest, QuadEdgeLandsExactlyOnAPixelColumn) {
  Start();
  Draw({Quad(0.0f, -kHeight / 2.0f, 160.0f, kHeight / 2.0f)});
  const uint8_t* frame = Finish();
  ASSERT_NE(frame, nullptr);
  // The bottom, middle and top rows are probed, so a slanted edge or a quad that is too short
  // shows up as well.
  for (int y : {0, kHeight / 2, kHeight - 1}) {
    EXPECT_EQ(PixelAt(frame, kWidth, 159, y), qvtest::kOpaqueBlack) << "row " << y;
    EXPECT_EQ(PixelAt(frame, kWidth, 160, y), qvtest::kOpaqueWhite) << "row " << y;
    EXPECT_EQ(PixelAt(frame, kWidth, 319, y), qvtest::kOpaqueWhite) << "row " << y;
  }
  // Half of the frame differs from black: 160 × 240 = 38400 pixels. The exact count covers the
  // rows that the probes above skip.
  EXPECT_EQ(CountOtherPixels(frame, kWidth, kHeight, qvtest::kOpaqueBlack), 160 * kHeight);
}

// One dimension is zero in each row, so both halves of the check are exercised on their own.
struct ZeroSizeCase {
  const char* name;
  double width;
  double height;
};
QV_PRINT_CASE_NAME(ZeroSizeCase)

const ZeroSizeCase kZeroSizeCases[] = {
    {"zero_width", 0.0, 240.0},
    {"zero_height", 320.0, 0.0},
};

class RendererZeroSizeTest : public RendererTest,
                             public ::testing::WithParamInterface<ZeroSizeCase> {};

// The refused call has to raise before it changes anything. The eye distance therefore stays at
// 240 / 2 = 120, the value for the fixture's own output size.
TEST_P(RendererZeroSizeTest, PerspectiveIsRefused) {
  Start();
  QV_EXPECT_KEY(renderer->SetPerspective(GetParam().width, GetParam().height), kOpenGLErrorKey);
  EXPECT_TRUE(LogHas("QVOpenGLRenderer::SetPerspective, inWidth == 0 || inHeight == 0"));
  EXPECT_FLOAT_EQ(renderer->GetEyeDistanceForTesting(), kHeight * 0.5f) << "camera unchanged";
}

INSTANTIATE_TEST_SUITE_P(Cases, RendererZeroSizeTest, ::testing::ValuesIn(kZeroSizeCases),
                         qvtest::CaseName());

// Source pictures store their top row first, while the frame that is read back stores its bottom
// row first. Red must therefore come out in the last memory row and green in the first.
TEST_F(RendererTest, PicturesStandUpright) {
  Start();
  // Four pixels wide, first row red, last row green.
  const uint8_t pixels[] = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0,
                            0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0};
  QVTexture2D texture;
  renderer->GetTextureManager().LoadTexture(pixels, 4, 2, texture,
                                            PlainParams(kQVPixelFormatRGB));
  // The object's own colour is black, so red or green in the frame can only come from the texture.
  QVRenderObject3D object = FullFrame({0.0f, 0.0f, 0.0f, 1.0f});
  object.GetTexturedQuad().AddTexture(texture, QVTextureCoord2D(0.0, 0.0, 1.0, 1.0));
  Draw({object}, kQVRendererTexture);
  const uint8_t* frame = Finish();
  ASSERT_NE(frame, nullptr);
  // The frame's first memory row is the bottom of the picture.
  EXPECT_EQ(PixelAt(frame, kWidth, 10, 0), qvtest::kOpaqueGreen);
  // Two columns far apart are probed in each row, so a picture turned on its side would fail too.
  EXPECT_EQ(PixelAt(frame, kWidth, 300, 0), qvtest::kOpaqueGreen);
  EXPECT_EQ(PixelAt(frame, kWidth, 10, kHeight - 1), qvtest::kOpaqueRed);
  EXPECT_EQ(PixelAt(frame, kWidth, 300, kHeight - 1), qvtest::kOpaqueRed);
}

// The rectangle from 0.5 to 1.0 on both axes covers exactly one of the four texels. If v counted
// from the top instead, the frame would be black, the lower right texel.
TEST_F(RendererTest, PartOfATextureIsShownByItsRectangle) {
  Start();
  // 2×2: top row red, green; bottom row white, black.
  const uint8_t pixels[] = {255, 0, 0, 0, 255, 0, 255, 255, 255, 0, 0, 0};
  QVTexture2D texture;
  renderer->GetTextureManager().LoadTexture(pixels, 2, 2, texture,
                                            PlainParams(kQVPixelFormatRGB));
  // v counts from the picture's bottom: the upper right quarter is the green pixel.
  QVRenderObject3D object = FullFrame({0.0f, 0.0f, 0.0f, 1.0f});
  object.GetTexturedQuad().AddTexture(texture, QVTextureCoord2D(0.5, 0.5, 1.0, 1.0));
  Draw({object}, kQVRendererTexture);
  const uint8_t* frame = Finish();
  ASSERT_NE(frame, nullptr);
  // Zero other pixels also means that no neighbouring texel bleeds in at the edges of the
  // rectangle.
  EXPECT_EQ(CountOtherPixels(frame, kWidth, kHeight, qvtest::kOpaqueGreen), 0);
}

// The texture is red and the object blue, so the frame tells which of the two was used. The draw
// differs from the textured ones only in lacking the texture flag.
TEST_F(RendererTest, TexturesOfAnObjectAreNotBoundWhenTexturingIsOff) {
  Start();
  const uint8_t red[] = {255, 0, 0};
  QVTexture2D texture;
  renderer->GetTextureManager().LoadTexture(red, 1, 1, texture, PlainParams(kQVPixelFormatRGB));
  QVRenderObject3D object = FullFrame({0.0f, 0.0f, 1.0f, 1.0f});
  object.GetTexturedQuad().AddTexture(texture, QVTextureCoord2D());
  Draw({object});
  const uint8_t* frame = Finish();
  ASSERT_NE(frame, nullptr);
  // The bytes are in blue, green, red, alpha order, so this is opaque blue.
  EXPECT_EQ(CountOtherPixels(frame, kWidth, kHeight, BGRA{255, 0, 0, 255}), 0)
      << "the object's own colour, untextured";
}

// The order of the objects matters: white goes down first, then black at half opacity over it.
// That leaves 255 × (1 - 0.5) = 127.5 per channel, and the tolerance of 2 absorbs the rounding.
TEST_F(RendererTest, BlendingDrawsAtTheObjectsOpacity) {
  Start();
  Draw({FullFrame({1.0f, 1.0f, 1.0f, 1.0f}), FullFrame({0.0f, 0.0f, 0.0f, 0.5f})},
       kQVRendererBlend);
  const uint8_t* frame = Finish();
  ASSERT_NE(frame, nullptr);
  const BGRA pixel = PixelAt(frame, kWidth, 100, 100);
  for (int channel = 0; channel < 3; ++channel) {
    EXPECT_NEAR(pixel[channel], 128, 2);
  }
}

// The texture and rectangle counts are separate fields because the first row needs them to
// disagree.
struct BindFailureCase {
  const char* name;
  int textures;
  int rectangles;
  bool multitexture;
  const char* logLine;
};
QV_PRINT_CASE_NAME(BindFailureCase)

const BindFailureCase kBindFailureCases[] = {
    {"more_textures_than_rectangles", 2, 1, true,
     "QVOpenGLRenderer::BinTexturesBeforeDraw, Number of textures doesn't match number of "
     "texture coords."},
    {"two_textures_without_multitexturing", 2, 2, false,
     "QVOpenGLRenderer::BindTexturesBeforeDraw, Multitexturing support not found but the render "
     "model is using multiple textures."},
    {"more_textures_than_units", 9, 9, true,
     "QVOpenGLRenderer::BindTexturesBeforeDraw, Number of textures is larger than the maximum "
     "number of texture units."},
};

class RendererBindFailureTest : public RendererTest,
                                public ::testing::WithParamInterface<BindFailureCase> {};

// All the rows fail in the binding step, which runs after the object's matrix is pushed. The test
// checks that the error path still pops that matrix and leaves the texture state untouched.
TEST_P(RendererBindFailureTest, FailsBeforeAnythingIsBoundAndPopsItsMatrix) {
  Start();
  QVOpenGLExtensionsManager& extensions = renderer->GetExtensionsManager();
  if (!GetParam().multitexture) {
    // Clearing the bit in the renderer's own record hides the driver's support, so the same
    // context can play a driver without multitexturing.
    extensions.m_supportedExtensions &= ~static_cast<uint32_t>(kMultitexture);
  }
  // The last row uses nine textures; it reaches the unit limit only while that limit is below
  // nine.
  ASSERT_LT(extensions.m_maxTextureUnits, 9);
  const uint8_t red[] = {255, 0, 0};
  QVTexture2D texture;
  renderer->GetTextureManager().LoadTexture(red, 1, 1, texture, PlainParams(kQVPixelFormatRGB));
  // Starts from a known binding, whatever the load left behind, so the later check for 0 proves
  // that the draw bound nothing.
  glBindTexture(GL_TEXTURE_2D, 0);

  QVRenderObject3D object = FullFrame();
  for (int i = 0; i < GetParam().textures; ++i) {
    // The two vectors are filled directly, because AddTexture takes a texture together with its
    // rectangle and could not build the row with 2 textures and 1 rectangle.
    object.GetTexturedQuad().GetTextureVector().push_back(texture);
  }
  for (int i = 0; i < GetParam().rectangles; ++i) {
    object.GetTexturedQuad().GetTextureCoordVector().push_back(QVTextureCoord2D());
  }
  // Taken right before the draw, so the comparison does not depend on how deep the stack was to
  // begin with.
  const int depth = MatrixDepth();
  QV_EXPECT_KEY(Draw({object}, kQVRendererTexture), kOpenGLErrorKey);
  EXPECT_TRUE(LogHas(GetParam().logLine));
  EXPECT_EQ(MatrixDepth(), depth) << "a failed draw leaves no pushed matrix";
  // Starting at -1 keeps a query that writes nothing from passing as the expected 0.
  GLint bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
}

INSTANTIATE_TEST_SUITE_P(Cases, RendererBindFailureTest,
                         ::testing::ValuesIn(kBindFailureCases), qvtest::CaseName());

// The call is expected only when the switch, the buffer and a pass count above one come together;
// each of the other rows takes away one of the three.
struct AccumulationCase {
  const char* name;
  bool accumulateSwitch;
  bool accumulationBuffer;  // kAccum reported
  uint32_t passCount;
  bool callsAccum;
};
QV_PRINT_CASE_NAME(AccumulationCase)

// The driver has no accumulation buffer, so a glAccum call shows as an OpenGL error under the
// error check; reporting kAccum anyway shows when the renderer makes the call.
const AccumulationCase kAccumulationCases[] = {
    {"four_passes", true, true, 4, true},
    {"one_pass_never_accumulates", true, true, 1, false},
    {"without_the_switch", false, true, 4, false},
    {"without_an_accumulation_buffer", true, false, 4, false},
};

class RendererAccumulationTest : public RendererTest,
                                 public ::testing::WithParamInterface<AccumulationCase> {};

// The same Render call either raises or passes quietly, and that difference alone shows whether
// glAccum was reached.
TEST_P(RendererAccumulationTest, AddsThePassOnlyWhenAllowed) {
  const AccumulationCase& row = GetParam();
  QVRendererInitializationParams settings;
  // Without the error check the failing glAccum would go unnoticed, and the rows that call it
  // would look like the ones that don't.
  settings.m_errorCheck = true;
  Start(settings);
  // The first row relies on the driver truly lacking the buffer: with a real one, glAccum would
  // succeed and nothing would be raised.
  ASSERT_FALSE(renderer->IsExtensionSupported(kAccum));
  if (row.accumulationBuffer) {
    renderer->GetExtensionsManager().m_supportedExtensions |= kAccum;
  }
  // The model is empty, so no draw call can be the source of an error.
  QVPrimitiveRenderModel model;
  QVRendererParams params;
  params.m_flags = row.accumulateSwitch ? uint32_t{kQVRendererAccumulate} : 0u;
  params.m_passCount = row.passCount;
  params.m_passIndex = 1;
  if (row.callsAccum) {
    QV_EXPECT_KEY(renderer->Render(model, params), kOpenGLErrorKey);
    // Each pass is added with the weight 1 / passCount, here 1 / 4 = 0.25, so that four passes sum
    // to full brightness.
    EXPECT_TRUE(LogHas("QVOpenGLRenderer::Render, glAccum( GL_ACCUM, 0.250000 ) failed."));
  } else {
    renderer->Render(model, params);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RendererAccumulationTest,
                         ::testing::ValuesIn(kAccumulationCases), qvtest::CaseName());

// Counterpart to the failing row with two textures: a missing multitexture extension must not stop
// an object that needs only one unit.
TEST_F(RendererTest, OneTextureDrawsOnTheDefaultUnitWithoutMultitexturing) {
  Start();
  renderer->GetExtensionsManager().m_supportedExtensions &=
      ~static_cast<uint32_t>(kMultitexture);
  const uint8_t green[] = {0, 255, 0};
  QVTexture2D texture;
  renderer->GetTextureManager().LoadTexture(green, 1, 1, texture,
                                            PlainParams(kQVPixelFormatRGB));
  QVRenderObject3D object = FullFrame({0.0f, 0.0f, 0.0f, 1.0f});
  object.GetTexturedQuad().AddTexture(texture, QVTextureCoord2D());
  Draw({object}, kQVRendererTexture);
  const uint8_t* frame = Finish();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(CountOtherPixels(frame, kWidth, kHeight, qvtest::kOpaqueGreen), 0);
}

// The picture gives the colour and the mask the opacity: 255 × 128 / 255 = 128 over the black
// background. If the second unit were ignored, the pixel would be fully white.
TEST_F(RendererTest, TwoTexturesDrawOnTwoUnits) {
  Start();
  ASSERT_TRUE(renderer->IsExtensionSupported(kMultitexture));
  const uint8_t white[] = {255, 255, 255, 255};
  const uint8_t halfWhite[] = {255, 255, 255, 128};
  QVTexture2D picture;
  QVTexture2D mask;
  renderer->GetTextureManager().LoadTexture(white, 1, 1, picture,
                                            PlainParams(kQVPixelFormatBGRA));
  renderer->GetTextureManager().LoadTexture(halfWhite, 1, 1, mask,
                                            PlainParams(kQVPixelFormatBGRA));
  QVRenderObject3D object = FullFrame({0.0f, 0.0f, 0.0f, 1.0f});
  object.GetTexturedQuad().AddTexture(picture, QVTextureCoord2D());
  object.GetTexturedQuad().AddTexture(mask, QVTextureCoord2D());
  Draw({object}, kQVRendererTexture | kQVRendererBlend);
  // The next untextured object draws plainly: every unit was turned off again.
  Draw({Quad(-160.0f, -120.0f, -150.0f, -110.0f, {1.0f, 0.0f, 0.0f, 1.0f})});
  // The small quad covers columns 0 to 9 and rows 0 to 9, so the pixel at 200, 200 still shows the
  // first draw while the one at 0, 0 shows the second.
  const uint8_t* frame = Finish();
  ASSERT_NE(frame, nullptr);
  const BGRA masked = PixelAt(frame, kWidth, 200, 200);
  for (int channel = 0; channel < 3; ++channel) {
    EXPECT_NEAR(masked[channel], 128, 2) << "white at the mask's half opacity";
  }
  EXPECT_EQ(PixelAt(frame, kWidth, 0, 0), qvtest::kOpaqueRed);
}

// A renderer that was only constructed has no parts to hand out. The getters report that under the
// internal key, while the calls that would act on the context raise the OpenGL key.
TEST(RendererLifecycleTest, GettersBeforeInitializeRaiseTheInternalKey) {
  QVOpenGLRenderer renderer;
  QV_EXPECT_KEY(renderer.GetTextureManager(), "kQVErrorInternal");
  QV_EXPECT_KEY(renderer.GetEngine(), "kQVErrorInternal");
  QV_EXPECT_KEY(renderer.GetExtensionsManager(), "kQVErrorInternal");
  QV_EXPECT_KEY(renderer.SetRenderingMode(kScreenRenderingMode), kOpenGLErrorKey);
  QV_EXPECT_KEY(renderer.RenderStrings({}), kOpenGLErrorKey);
}

// Everything the first Initialize built is put to use first: error check, texture, font and
// context. After the second one each must be back at its starting state, which shows that nothing
// was carried over.
TEST_F(RendererTest, InitializeTwiceFreesTheFirstRendererFirst) {
  QVRendererInitializationParams settings;
  settings.m_errorCheck = true;
  Start(settings);
  EXPECT_TRUE(gQVOpenGLErrorCheck);
  // The two flags are joined into one value, which has to be cast back to the enum type.
  EXPECT_TRUE(renderer->IsExtensionSupported(static_cast<QVRendererExtensionEnum>(kNPOT | kPBO)));
  EXPECT_EQ(renderer->GetTextureManager().GetMaxTextureSize(), 16384);
  const uint8_t pixels[16 * 16 * 4] = {};
  QVTexture2D texture;
  QVLoadTextureParams params;
  params.m_pixelFormat = kQVPixelFormatBGRA;
  renderer->GetTextureManager().LoadTexture(pixels, 16, 16, texture, params);
  QVTexturedFont font;
  font.m_descriptor = QVFontDescriptor(u"Dot", 4, 4);
  // A single page of 1×1 pixel with four bytes of 255 is the smallest font that can draw its one
  // character.
  font.m_pages.push_back(QVTexturedFontPage{std::vector<unsigned char>(4, 255), 1, 1,
                                            kQVPixelFormatBGRA});
  font.m_fontCharacterInfo[u'.'].width = 1;
  renderer->InitializeTexturedFont(&font);
  const QVRenderString dot(u".", QVVector3f(), QVColor4f(1, 1, 1, 1), font.m_descriptor, 0,
                           QVColor4f());
  // Drawing works here, so the failure of the same string further down must come from the second
  // Initialize.
  renderer->RenderStrings({dot});
  ASSERT_EQ(QVWGLContextCountForTesting(), 1);

  // Called without a Free in between, since the renderer has to release the old parts itself.
  renderer->Initialize(window, kWidth, kHeight, QVRendererInitializationParams());
  EXPECT_FALSE(gQVOpenGLErrorCheck) << "set from the new settings";
  // Initialize alone makes no context; one appears with the change to a mode that needs it, so the
  // count falls from 1 to 0.
  EXPECT_EQ(QVWGLContextCountForTesting(), 0) << "the first engine and its context are gone";
  EXPECT_EQ(renderer->GetEngine().GetRenderingMode(), kNullRenderingMode);
  EXPECT_EQ(renderer->GetTextureManager().GetMaxTextureSize(), 0) << "a new texture manager";
  renderer->SetOutputDimension(kWidth, kHeight);
  // A context is needed again before the strings are drawn, or the call would fail for that reason
  // and say nothing about the font.
  renderer->SetRenderingMode(kOffScreenRenderingMode);
  QV_EXPECT_KEY(renderer->RenderStrings({dot}), kOpenGLErrorKey)
      << "a new font renderer, without the font";

  // The second call finds nothing left to release and must pass quietly; afterwards the getters
  // behave as they did before Initialize.
  renderer->Free();
  renderer->Free();
  QV_EXPECT_KEY(renderer->GetTextureManager(), "kQVErrorInternal");
}

// The clear colour is state of the OpenGL context, so it is lost with the context in the null mode
// and has to be set again in the next one.
TEST_F(RendererTest, BackgroundColourIsSetAfterEachModeChange) {
  QVRendererInitializationParams settings;
  settings.m_backgroundColor = QVColor4f(0.0f, 0.0f, 1.0f, 1.0f);
  Start(settings);
  renderer->SetRenderingMode(kNullRenderingMode);
  renderer->SetRenderingMode(kOffScreenRenderingMode);
  // The clear is all that this frame needs, so neither the viewport nor the perspective is set
  // again after the mode change.
  renderer->PreRender();
  const uint8_t* frame = Finish();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(CountOtherPixels(frame, kWidth, kHeight, BGRA{255, 0, 0, 255}), 0)
      << "the background colour of the settings after every change to a mode with a context";
}

// The renderer is set up step by step here, in screen mode. The mode comes before the viewport and
// the perspective, because those need a current context.
TEST_F(RendererTest, ScreenModePresentsTheDrawnFrame) {
  renderer = std::make_unique<QVOpenGLRenderer>();
  renderer->Initialize(window, kWidth, kHeight, QVRendererInitializationParams());
  renderer->SetRenderingMode(kScreenRenderingMode);
  renderer->SetViewport(0, 0, kWidth, kHeight);
  renderer->SetPerspective(kWidth, kHeight);
  renderer->PreRender();
  // The quad fills the lower left quarter, columns 0 to 159 and rows 0 to 119.
  Draw({Quad(-160.0f, -120.0f, 0.0f, 0.0f, {1.0f, 0.0f, 0.0f, 1.0f})});
  renderer->PostRender();
  // Reads what reached the window and not the renderer's buffer, so a missing swap would show.
  const QVWGLPresentedImage image = QVWGLPresentedImageForTesting(window);
  ASSERT_EQ(image.width, kWidth);
  ASSERT_EQ(image.height, kHeight);
  EXPECT_EQ(PixelAt(image.pixels.data(), kWidth, 0, 0), qvtest::kOpaqueRed);
  // The quad's upper right corner pixel; its neighbours to the right and above must stay black. A
  // picture that is flipped or shifted by one pixel fails one of these four checks.
  EXPECT_EQ(PixelAt(image.pixels.data(), kWidth, 159, 119), qvtest::kOpaqueRed);
  EXPECT_EQ(PixelAt(image.pixels.data(), kWidth, 160, 119), qvtest::kOpaqueBlack);
  EXPECT_EQ(PixelAt(image.pixels.data(), kWidth, 159, 120), qvtest::kOpaqueBlack);
}

}  // namespace
