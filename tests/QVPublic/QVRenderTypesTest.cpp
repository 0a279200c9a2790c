// The foundation's render value types: matrix and transform arithmetic, the interpolator's
// curve, the animation's keyframes, and the orderings and defaults other layers rely on.
#include "QVAnimation.h"
#include "QVFontDescriptor.h"
#include "QVInterpolator.h"
#include "QVLargeRenderObject3D.h"
#include "QVLoadTextureParams.h"
#include "QVMatrix4x4f.h"
#include "QVTextureCoord2D.h"
#include "QVTransform.h"

#include "NamedCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

// The tolerance is needed because rotations go through sine and cosine: a 90 degree turn can leave
// a residue near zero where the exact result is 0, and EXPECT_EQ would fail on it. A mismatch is
// reported at these lines, not at the caller's.
void ExpectNear(const QVVector3f& actual, const QVVector3f& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f);
  EXPECT_NEAR(actual.y, expected.y, 1e-4f);
  EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

TEST(QVMatrix4x4fTest, IsColumnMajorWithTheTranslationInTheLastColumn) {
  QVMatrix4x4f m;
  m.Translate(1, 2, 3);
  // Element (row, column) sits at index column * 4 + row, so At(0, 3) and index 12 are the same
  // number, the x of the translation.
  EXPECT_EQ(m.GetData()[12], 1.0f);
  EXPECT_EQ(m.GetData()[13], 2.0f);
  EXPECT_EQ(m.GetData()[14], 3.0f);
  EXPECT_EQ(m.At(0, 3), 1.0f);
  EXPECT_EQ(m.GetData()[15], 1.0f);
}

TEST(QVMatrix4x4fTest, OperationsApplyToThePointInReverseOrderLikeTheFixedPipeline) {
  QVMatrix4x4f m;
  // Each call changes m itself and hands it back for the next one, so the whole chain ends up in
  // m. The call written last is the first to act on a point.
  m.Translate(10, 0, 0).Rotate(90, 0, 0, 1).Scale(2, 2, 2);
  // Scaled to (2, 0, 0), turned to (0, 2, 0), moved to (10, 2, 0).
  ExpectNear(m.TransformPoint({1, 0, 0}), {10, 2, 0});
  QVMatrix4x4f aboutY;
  aboutY.Rotate(90, 0, 1, 0);
  // A positive angle turns counter-clockwise seen from the tip of the axis, so about y the x axis
  // goes to minus z. The opposite sign would mean a left-handed rotation.
  ExpectNear(aboutY.TransformPoint({1, 0, 0}), {0, 0, -1});
  // An axis of length zero cannot be normalised: dividing by its length would fill the matrix with
  // NaN. Such a rotation has to leave the matrix as it was.
  QVMatrix4x4f zeroAxis;
  zeroAxis.Rotate(45, 0, 0, 0);
  EXPECT_EQ(zeroAxis, QVMatrix4x4f::Identity());
}

TEST(QVTransformTest, BuildsItsMatrixFromTheComponentsAndKeepsTheColourOutOfIt) {
  // The arguments are translation, scale, rotation axis, angle in degrees and colour. The matrix
  // applies scale, then rotation, then translation, so (1, 0, 0) becomes (2, 0, 0), (0, 2, 0) and
  // at last (10, 2, 0).
  const QVTransform transform({10, 0, 0}, {2, 2, 2}, {0, 0, 1}, 90, {0, 0, 0, 0.5f});
  ExpectNear(transform.GetMatrix().TransformPoint({1, 0, 0}), {10, 2, 0});
  EXPECT_EQ(transform.GetColor(), QVColor4f(0, 0, 0, 0.5f));

  const QVTransform plain;
  EXPECT_EQ(plain.GetMatrix(), QVMatrix4x4f::Identity());
  EXPECT_EQ(plain.GetScale(), QVVector3f(1, 1, 1));
  EXPECT_EQ(plain.GetColor(), QVColor4f(0, 0, 0, 1)) << "the plain opaque picture";

  // A setter called after construction has to show in the next GetMatrix; a matrix computed once
  // in the constructor would still leave the origin at 0.
  QVTransform moved = plain;
  moved.SetTranslation({0, 5, 0});
  ExpectNear(moved.GetMatrix().TransformPoint({0, 0, 0}), {0, 5, 0});
}

// One point on the line start + (end - start) * fraction, with the fraction held to 0..1. The
// quarter row gives 2 + 8 * 0.25 = 4, the falling one 1 - 1 * 0.25 = 0.75.
struct CurveCase {
  const char* name;
  double start;
  double end;
  double fraction;
  double expected;
};
QV_PRINT_CASE_NAME(CurveCase)

const CurveCase kCurveCases[] = {
    {"start", 2, 10, 0, 2},
    {"quarter", 2, 10, 0.25, 4},
    {"end", 2, 10, 1, 10},
    {"falling", 1, 0, 0.25, 0.75},
    {"past_the_end_holds_the_end", 0.2, 0.6, 3, 0.6},
    {"before_the_start_holds_the_start", 0.2, 0.6, -1, 0.2},
    {"not_a_number_holds_the_start", 0.2, 0.6, std::numeric_limits<double>::quiet_NaN(), 0.2},
};

class QVInterpolatorTest : public ::testing::TestWithParam<CurveCase> {};

// Runs each row through the double and the float overload. The NaN row survives the cast to float
// and needs care in both, since NaN fails every ordered comparison and can slip through a plain
// clamp into the result.
TEST_P(QVInterpolatorTest, IsAStraightLineHeldToItsEnds) {
  const CurveCase& c = GetParam();
  EXPECT_DOUBLE_EQ(QVInterpolator::Interpolate(c.start, c.end, c.fraction), c.expected);
  EXPECT_FLOAT_EQ(QVInterpolator::Interpolate(static_cast<float>(c.start),
                                              static_cast<float>(c.end),
                                              static_cast<float>(c.fraction)),
                  static_cast<float>(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, QVInterpolatorTest, ::testing::ValuesIn(kCurveCases),
                         qvtest::CaseName());

// A plain TEST beside the parameterised ones, so it runs once and not per curve case.
TEST(QVInterpolatorTest, BlendsTwoTransformsComponentByComponent) {
  const QVTransform from({0, 0, 0}, {1, 1, 1}, {0, 1, 0}, 0, {0, 0, 0, 1});
  const QVTransform to({100, -40, 20}, {0.5f, 0.5f, 1}, {0, 1, 0}, 30, {0, 0, 0, 0});
  const QVTransform half = QVInterpolator::Interpolate(from, to, 0.5f);
  // Exact comparison works here because a half of these numbers, such as 0.75 or 15, has an exact
  // float form. Other inputs would call for a tolerance.
  EXPECT_EQ(half.GetTranslation(), QVVector3f(50, -20, 10));
  EXPECT_EQ(half.GetScale(), QVVector3f(0.75f, 0.75f, 1));
  EXPECT_EQ(half.GetRotationAngle(), 15.0f);
  EXPECT_EQ(half.GetColor().a, 0.5f);
  // The matrix has to be the one built from the blended parts. Averaging the two matrices instead
  // would not give a pure rotation by 15 degrees, and tiles would shear or shrink on the way.
  EXPECT_EQ(half.GetMatrix(), QVTransform(half.GetTranslation(), half.GetScale(), {0, 1, 0}, 15,
                                          half.GetColor())
                                  .GetMatrix());
}

// Transforms that differ only in x, so the x of the translation alone tells which keyframe, or
// which mixture of two, came back.
QVTransform At(float x) { return QVTransform({x, 0, 0}, {1, 1, 1}, {0, 1, 0}, 0, {0, 0, 0, 1}); }

// A time to ask for and the x it should give. At 1250 a quarter of the way from 100 to 200 has
// passed, so 125; at 2500 half of the way from 200 to 0, so 100. Outside the keyframes the nearest
// one holds, with no extrapolation.
struct AnimationCase {
  const char* name;
  int timeMS;
  float expectedX;
};
QV_PRINT_CASE_NAME(AnimationCase)

// Keyframes x = 100 at 1000, x = 200 at 2000, x = 0 at 3000 (added out of order).
const AnimationCase kAnimationCases[] = {
    {"before_the_first_keyframe_stands_at_it", 0, 100},
    {"at_a_keyframe", 2000, 200},
    {"between_two_keyframes", 1250, 125},
    {"between_the_last_two", 2500, 100},
    {"from_the_last_keyframe_on", 3000, 0},
    {"long_after", 1000000, 0},
};

class QVAnimationTest : public ::testing::TestWithParam<AnimationCase> {};

TEST_P(QVAnimationTest, MovesThroughItsKeyframesInTimeOrder) {
  QVAnimation animation;
  // The latest keyframe goes in first on purpose: a list kept in order of insertion would pick the
  // wrong neighbours for 1250 and 2500.
  EXPECT_TRUE(animation.AddKeyframe(QVKeyframe(At(0), 3000)));
  EXPECT_TRUE(animation.AddKeyframe(QVKeyframe(At(100), 1000)));
  EXPECT_TRUE(animation.AddKeyframe(QVKeyframe(At(200), 2000)));
  EXPECT_NEAR(animation.GetTransform(GetParam().timeMS).GetTranslation().x, GetParam().expectedX,
              1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Cases, QVAnimationTest, ::testing::ValuesIn(kAnimationCases),
                         qvtest::CaseName());

TEST(QVAnimationTest, IgnoresAKeyframeAtATimeItHoldsAndIsPlainWhenEmpty) {
  QVAnimation animation;
  EXPECT_EQ(animation.GetTransform(5), QVTransform());
  EXPECT_TRUE(animation.AddKeyframe(QVKeyframe(At(10), 500)));
  // The time identifies a keyframe. A second one at 500 is refused, not swapped in, so the lookup
  // below still finds x = 10 and not 99.
  EXPECT_FALSE(animation.AddKeyframe(QVKeyframe(At(99), 500)));
  EXPECT_EQ(animation.GetKeyframeCount(), 1u);
  EXPECT_EQ(animation.GetTransform(500), At(10));
}

// The ordering looks at the size alone, while inequality also sees the name. A set therefore
// treats two fonts as one key although they compare unequal, and insert keeps the element already
// there: Calibri 26 stays and Arial 26 is dropped.
TEST(QVFontDescriptorTest, FontsOfEqualSizeAreOneKeyWhateverTheirNames) {
  std::set<QVFontDescriptor> fonts;
  fonts.insert(QVFontDescriptor("Calibri", 26));
  fonts.insert(QVFontDescriptor("Arial", 26, 20, kQVFontBold));
  fonts.insert(QVFontDescriptor("Arial", 20));
  ASSERT_EQ(fonts.size(), 2u);
  // The set is sorted by size, so the last element is the 26 one.
  EXPECT_EQ(fonts.rbegin()->m_name, "Calibri") << "the first font of a size stays";
  EXPECT_NE(QVFontDescriptor("Calibri", 26), QVFontDescriptor("Arial", 26));
}

TEST(QVRenderValueDefaultsTest, TextureRectangleAndUploadOptions) {
  EXPECT_EQ(QVTextureCoord2D(), QVTextureCoord2D(0, 0, 1, 1));
  // The constructor takes two corners, the factory a corner and an extent: 0.1 + 0.5 = 0.6 and 0.2
  // + 0.25 = 0.45.
  EXPECT_EQ(QVTextureCoord2D::FromOriginAndSize(0.1, 0.2, 0.5, 0.25),
            QVTextureCoord2D(0.1, 0.2, 0.6, 0.45));
  const QVLoadTextureParams params;
  EXPECT_TRUE(params.m_isPBORequired);
  EXPECT_FALSE(params.m_isBordered);
  EXPECT_TRUE(params.m_isLinearFilterRequired);
  EXPECT_FALSE(params.m_isMipMapRequired);
  EXPECT_FALSE(params.m_isAnisotropicFilterRequired);
  EXPECT_EQ(params.m_rowLength, 0);
  EXPECT_EQ(params.m_pixelFormat, 4);
}

TEST(QVLargeRenderObject3DTest, IsDrawnAsOneObjectPerTileWithItsTransform) {
  QVLargeRenderObject3D object;
  EXPECT_TRUE(object.GetLargeTexturedQuad().IsEmpty());
  EXPECT_TRUE(object.GetPrimitiveRenderModel().GetRenderObjectVector().empty());
  QVTexture2D texture;
  // The name is set by hand, so the test needs no graphics context.
  texture.m_textureName = 7;
  QVTexturedQuad3D tile(QVQuad3D::Centered(4, 2));
  tile.AddTexture(texture, QVTextureCoord2D());
  object.GetLargeTexturedQuad().AddTexturedQuad(tile);
  object.GetLargeTexturedQuad().AddTexturedQuad(QVTexturedQuad3D());
  // The transform is set after the tiles were added and still reaches them, because the objects
  // are asked for only afterwards.
  object.GetTransform() = At(3);
  // Taken by value, so the list does not depend on how long the returned model lives.
  const auto objects = object.GetPrimitiveRenderModel().GetRenderObjectVector();
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0].GetTexturedQuad(), tile);
  // A centred 4 by 2 quad spans x from -2 to 2 and y from -1 to 1, which puts this corner at (2,
  // 1, 0).
  EXPECT_EQ(objects[0].GetTexturedQuad().GetQuad().m_corners[2], QVVector3f(2, 1, 0));
  EXPECT_EQ(objects[1].GetTransform(), At(3));
}

}  // namespace
