// The ten-layer render model: the defaults of a new model, that each named accessor reaches
// its own layer, what Free drops, and that copies are independent.
#include "tenareccore/compositing/QVTNRenderModel.h"

#include "NamedCases.h"

#include "QVRenderDefaults.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Runs a table of ten rows, one for each layer, against a render model; a row holds the layer's
// index, function pointers to its accessors and the renderer flags expected of it. The
// parameterized tests run once for each row: they check a new model, then write through one row's
// accessors and read back through all ten. The plain tests cover the quad, transform and string
// accessors, Free, copying and a shortened object vector. Each test builds its own model, so they
// need no order among themselves.
struct LayerCase {
  const char* name;
  size_t index;
  // The pointers are filled from the lambdas of the LAYER macro. Those convert to plain function
  // pointers only because they capture nothing, so a lambda that needs a capture would not fit
  // here.
  QVLargeRenderObject3D& (*object)(QVTNRenderModel&);
  QVTNRenderEffectParams& (*effect)(QVTNRenderModel&);
  const QVRendererParams& (*renderer)(const QVTNRenderModel&);
  bool (*visible)(const QVTNRenderModel&);
  void (*setVisible)(QVTNRenderModel&, const bool&);
  // Compared with the renderer's m_flags in a new model: 15 for layers 0 and 1, 9 for the other
  // eight.
  uint32_t expectedFlags;
};
QV_PRINT_CASE_NAME(LayerCase)

#define LAYER(Name, index, flags)                                                            \
  {                                                                                          \
    #Name, index, [](QVTNRenderModel& m) -> QVLargeRenderObject3D& {                         \
      return m.Get##Name##RenderObject();                                                    \
    },                                                                                       \
        [](QVTNRenderModel& m) -> QVTNRenderEffectParams& { return m.Get##Name##EffectParams(); }, \
        [](const QVTNRenderModel& m) -> const QVRendererParams& {                            \
          return m.Get##Name##RendererParams();                                              \
        },                                                                                   \
        [](const QVTNRenderModel& m) { return m.Get##Name##Visibility(); },                  \
        [](QVTNRenderModel& m, const bool& v) { m.Set##Name##Visibility(v); }, flags         \
  }

const LayerCase kLayers[] = {
    LAYER(Presentation, 0, 15),
    LAYER(Presenter, 1, 15),
    LAYER(LeftBrandingIcon, 2, 9),
    LAYER(RightBrandingIcon, 3, 9),
    LAYER(LowerThirdBackground, 4, 9),
    LAYER(ProjectBackground, 5, 9),
    LAYER(VideoOverlay, 6, 9),
    LAYER(ClosedCaptionBackground, 7, 9),
    LAYER(TitleTextBackground, 8, 9),
    LAYER(Annotation, 9, 9),
};

class QVTNRenderModelLayerTest : public ::testing::TestWithParam<LayerCase> {};

TEST_P(QVTNRenderModelLayerTest, NewLayerHasItsDefaults) {
  // The row is static data and outlives the test; the model is local, and the references taken
  // from it below are good only as long as it lives.
  const LayerCase& layer = GetParam();
  QVTNRenderModel model;
  const QVRendererParams& renderer = layer.renderer(model);
  EXPECT_EQ(renderer.m_flags, layer.expectedFlags);
  EXPECT_EQ(renderer.m_passCount, 1u);
  EXPECT_EQ(renderer.m_passIndex, 1u);
  // The outer parentheses are needed: the preprocessor would otherwise split the braced list at
  // its commas into extra macro arguments.
  EXPECT_EQ(renderer.m_clipPlane, (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_TRUE(layer.visible(model));
  const QVTNRenderEffectParams& effect = layer.effect(model);
  // Comparing with a default-constructed object alone would pass whatever the defaults are, so the
  // two lines after it pin actual values.
  EXPECT_EQ(effect, QVTNRenderEffectParams());
  EXPECT_EQ(effect.m_flags, 0);
  EXPECT_EQ(effect.m_shadow.m_passCount, 4u);
  EXPECT_TRUE(layer.object(model).GetLargeTexturedQuad().IsEmpty());
  EXPECT_EQ(layer.object(model).GetTransform(), kDefaultTransform);
}

TEST_P(QVTNRenderModelLayerTest, AccessorsReachTheirOwnLayerOnly) {
  const LayerCase& layer = GetParam();
  QVTNRenderModel model;
  // Compares addresses, not contents: in a new model many layers look alike, and only the address
  // shows that the accessor reaches this index and hands out no copy.
  EXPECT_EQ(&layer.object(model), &model.GetRenderObjectVector()[layer.index]);
  // A new model has every layer visible with effect flags 0, so after these two writes this layer
  // must be the only one that differs.
  layer.setVisible(model, false);
  layer.effect(model).m_flags = 4;
  // Reads all ten layers for each written layer. Two accessors that shared an index would show up
  // here as a change in a second row.
  for (const LayerCase& other : kLayers) {
    const bool same = other.index == layer.index;
    EXPECT_EQ(other.visible(model), !same) << other.name;
    EXPECT_EQ(other.effect(model).m_flags, same ? 4 : 0) << other.name;
  }
  // Switching back on shows that the setter stores its argument and does not merely hide the
  // layer.
  layer.setVisible(model, true);
  EXPECT_TRUE(layer.visible(model));
}

INSTANTIATE_TEST_SUITE_P(Layers, QVTNRenderModelLayerTest, ::testing::ValuesIn(kLayers),
                         qvtest::CaseName());

TEST(QVTNRenderModelTest, QuadAndTransformAccessorsDesignateTheLayersObject) {
  QVTNRenderModel model;
  EXPECT_TRUE(model.GetRenderStrings().empty());
  EXPECT_EQ(&model.GetPresenterTexturedQuad(),
            &model.GetRenderObjectVector()[1].GetLargeTexturedQuad());
  EXPECT_EQ(&model.GetAnnotationTransform(), &model.GetRenderObjectVector()[9].GetTransform());
  // The const reference selects the const overloads, which must lead to the same objects as the
  // mutable ones.
  const QVTNRenderModel& constModel = model;
  EXPECT_EQ(&constModel.GetTitleTextBackgroundTexturedQuad(),
            &model.GetRenderObjectVector()[8].GetLargeTexturedQuad());
  // Added through the mutable accessor and counted through the const one, so both must reach the
  // same list.
  model.GetRenderStrings().push_back(QVRenderString());
  EXPECT_EQ(constModel.GetRenderStrings().size(), 1u);
}

TEST(QVTNRenderModelTest, FreeDropsTheEdgeMasksOfLayersZeroToFiveAndNineOnly) {
  QVTNRenderModel model;
  for (const LayerCase& layer : kLayers) {
    // Index plus one, because 0 is the value expected after Free: layer 0 marked with its bare
    // index could not show whether it was dropped.
    layer.effect(model).m_edgeMaskTexture.m_textureName = static_cast<uint32_t>(layer.index + 1);
    layer.effect(model).m_flags = 1;
  }
  model.Free();
  for (const LayerCase& layer : kLayers) {
    // Layers 6, 7 and 8 keep their names 7, 8 and 9; the rest must read 0.
    const bool kept = layer.index >= 6 && layer.index <= 8;
    EXPECT_EQ(layer.effect(model).m_edgeMaskTexture.m_textureName, kept ? layer.index + 1 : 0u)
        << layer.name;
    EXPECT_EQ(layer.effect(model).m_flags, 1) << "Free touches only the mask handle";
  }
}

TEST(QVTNRenderModelTest, CopyAndAssignmentAreIndependentOfTheirSource) {
  QVTNRenderModel source;
  source.GetPresenterEffectParams().m_flags = 2;
  source.SetAnnotationVisibility(false);
  source.GetRenderStrings().push_back(QVRenderString());
  QVTNRenderModel copy(source);
  // Built first and assigned in a separate statement, so that operator= runs; an initializer would
  // call the copy constructor a second time.
  QVTNRenderModel assigned;
  assigned = source;
  // The loop holds pointers, so it changes the models themselves and no temporaries. The second
  // round still expects the source's values, which also shows that changing the first copy did not
  // reach the second.
  for (QVTNRenderModel* model : {&copy, &assigned}) {
    EXPECT_EQ(model->GetPresenterEffectParams().m_flags, 2);
    EXPECT_FALSE(model->GetAnnotationVisibility());
    EXPECT_EQ(model->GetRenderStrings().size(), 1u);
    model->GetPresenterEffectParams().m_flags = 8;
    model->GetPresentationTransform().SetTranslation({1, 2, 3});
    model->SetAnnotationVisibility(true);
    model->GetRenderStrings().clear();
  }
  EXPECT_EQ(source.GetPresenterEffectParams().m_flags, 2);
  EXPECT_EQ(source.GetPresentationTransform(), kDefaultTransform);
  EXPECT_FALSE(source.GetAnnotationVisibility());
  EXPECT_EQ(source.GetRenderStrings().size(), 1u);
}

TEST(QVTNRenderModelTest, AModelDamagedFromOutsideRaisesOutOfRange) {
  QVTNRenderModel model;
  // Leaves indexes 0 to 2. The left branding icon, layer 2, is the last one still reachable, while
  // the annotation is layer 9.
  model.GetRenderObjectVector().resize(3);
  EXPECT_NO_THROW(model.GetLeftBrandingIconRenderObject());
  // A try block instead of EXPECT_THROW, because the message is checked as well. FAIL returns from
  // the test if nothing is thrown.
  try {
    model.GetAnnotationRenderObject();
    FAIL() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_EQ(std::string(e.what()), "invalid vector<T> subscript");
  }
  EXPECT_TRUE(model.GetAnnotationVisibility()) << "the other vectors are intact";
}

}  // namespace
