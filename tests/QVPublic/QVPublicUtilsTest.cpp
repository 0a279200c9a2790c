/*
 * Holds the helpers of QVPublicUtils to fixed answers: media extensions, project sizes, HMAC-SHA1
 * signatures, Base64 in both directions, the HTTP date and the assets folder. The HMAC cases
 * compare digests in their Base64 form, so a wrong encoder makes them fail too. The date and
 * folder tests run in a TestHome, the others without one.
 */
#include "QVPublicUtils.h"
#include "QVTime.h"

#include "NamedCases.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The type numbers have a gap: 4 has no extension although 3 and 5 do, so a range check cannot
// replace the mapping. A type without an extension gives an empty string.
TEST(QVPublicUtilsTest, MediaExtensionsAndProjectSizes) {
  EXPECT_EQ(QVPublicUtils::TypeToExtension(3).GetUTF8String(), "mp4");
  EXPECT_EQ(QVPublicUtils::TypeToExtension(5).GetUTF8String(), "rdmp4");
  EXPECT_EQ(QVPublicUtils::TypeToExtension(6).GetUTF8String(), "wmv");
  EXPECT_TRUE(QVPublicUtils::TypeToExtension(0).IsEmpty());
  EXPECT_TRUE(QVPublicUtils::TypeToExtension(4).IsEmpty());

  EXPECT_EQ(QVPublicUtils::GetNewProjectSize(true), QVUINTSize(1280, 720));
  EXPECT_EQ(QVPublicUtils::GetNewProjectSize(false), QVUINTSize(640, 360));
  EXPECT_TRUE(QVPublicUtils::IsExactHDProject(QVUINTSize(1280, 720)));
  EXPECT_FALSE(QVPublicUtils::IsExactHDProject(QVUINTSize(1280, 800)));
  EXPECT_FALSE(QVPublicUtils::IsExactHDProject(QVUINTSize(1920, 1080)));
  EXPECT_TRUE(QVPublicUtils::IsMacHDProject(QVUINTSize(1280, 800)));
  EXPECT_FALSE(QVPublicUtils::IsMacHDProject(QVUINTSize(1280, 720)));
}

// RFC 2202 test vectors for HMAC-SHA1, checked through Base64 of the digest.
struct HmacCase {
  const char* name;
  std::string key;
  std::string data;
  const char* base64Digest;
};

// The 80-byte key is longer than SHA-1's 64-byte block, so HMAC hashes it first, while the shorter
// keys are padded with zeros to the block size.
const HmacCase kHmacCases[] = {
    {"rfc2202_case1", std::string(20, '\x0b'), "Hi There", "thcxhlUFcmTii8C2+zeMjvFGvgA="},
    {"rfc2202_case2", "Jefe", "what do ya want for nothing?", "7/zfauXrL6LSdBbV8YTfnCWafHk="},
    {"rfc2202_case6_long_key", std::string(80, '\xaa'),
     "Test Using Larger Than Block-Size Key - Hash Key First", "qkrl4VJy0A6VcFY3zoo7Ve1AIRI="},
    {"empty_key_and_data", "", "", "+9sdGxiqbAgyS31ktx+3Y3BpDh0="},
};

QV_PRINT_CASE_NAME(HmacCase)

class QVHmacTest : public ::testing::TestWithParam<HmacCase> {};

TEST_P(QVHmacTest, MatchesKnownDigest) {
  const HmacCase& c = GetParam();
  unsigned char digest[64];
  // Goes in as the room in the buffer and comes back as the bytes written. The encoder below must
  // get this length, since the rest of the 64 bytes is never set.
  unsigned int length = sizeof(digest);
  ASSERT_TRUE(QVPublicUtils::GetHMACSignature(c.data.data(), c.data.size(), c.key.data(),
                                              c.key.size(), digest, &length));
  EXPECT_EQ(length, 20u);
  EXPECT_EQ(QVPublicUtils::Base64_encode(digest, length), c.base64Digest);
}

INSTANTIATE_TEST_SUITE_P(Cases, QVHmacTest, ::testing::ValuesIn(kHmacCases), qvtest::CaseName());

TEST(QVPublicUtilsTest, HmacRefusesTooSmallDigestBuffer) {
  // One byte less than the 20 of a SHA-1 digest: the call must fail, not shorten the result.
  unsigned char digest[19];
  unsigned int length = sizeof(digest);
  EXPECT_FALSE(QVPublicUtils::GetHMACSignature("d", 1, "k", 1, digest, &length));
}

TEST(QVPublicUtilsTest, Base64PadsToWholeGroups) {
  const auto b64 = [](const std::string& s) {
    return QVPublicUtils::Base64_encode(reinterpret_cast<const unsigned char*>(s.data()), s.size());
  };
  EXPECT_EQ(b64(""), "");
  EXPECT_EQ(b64("f"), "Zg==");
  EXPECT_EQ(b64("fo"), "Zm8=");
  EXPECT_EQ(b64("foo"), "Zm9v");
  // The explicit 3 keeps the zero byte at the end. The 24 bits split into 63, 63, 56 and 0, which
  // gives "//4A" without padding.
  EXPECT_EQ(b64(std::string("\xff\xfe\x00", 3)), "//4A");
}

// Decoding takes back exactly what encoding gives and refuses anything else.
TEST(QVPublicUtilsTest, Base64DecodesOnlyThePaddedStandardForm) {
  // Filled beforehand to show that decoding an empty text clears the output.
  std::string bytes = "left over";
  EXPECT_TRUE(QVPublicUtils::Base64_decode("", bytes));
  EXPECT_EQ(bytes, "");
  for (const std::string& plain :
       std::vector<std::string>{"f", "fo", "foo", std::string("\xff\xfe\x00", 3)}) {
    const std::string text = QVPublicUtils::Base64_encode(
        reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
    EXPECT_TRUE(QVPublicUtils::Base64_decode(text, bytes)) << text;
    EXPECT_EQ(bytes, plain) << text;
  }
  // Some lenient decoders take "Zg" or skip the line break in "Zm\n9v"; this one must not. The
  // output still holds three bytes from the loop above, so the first row also shows that a failure
  // clears it.
  for (const char* bad : {"Zg=", "Zg", "Z===", "Zm=v", " Zm9v", "Zm9v====", "Zm\n9v", "Zm9*"}) {
    EXPECT_FALSE(QVPublicUtils::Base64_decode(bad, bytes)) << bad;
    EXPECT_EQ(bytes, "") << bad;
  }
}

class QVHttpDateTest : public qvtest::TestHome {};

// The test clock counts in units of 100 nanoseconds since 1970, hence the factor 10000000. The
// extra 1234 units are about 0.12 milliseconds, which the formatted time must drop.
TEST_F(QVHttpDateTest, FormatsCurrentTimeInEnglishGMT) {
  // 1994-11-06 08:49:37 UTC, the example date of RFC 7231.
  QVTime::SetClockForTesting([] { return 784111777ull * 10000000ull + 1234; });
  EXPECT_EQ(QVPublicUtils::GetRFC2616GMTTime().GetUTF8String(), "Sun, 06 Nov 1994 08:49:37 GMT");
}

class QVAssetsFolderTest : public qvtest::TestHome {};

TEST_F(QVAssetsFolderTest, AssetsFolderFollowsVariable) {
  EXPECT_EQ(QVPublicUtils::GetDvAssetsFolder().GetUTF8Path(), AssetsDir().string());
}

}  // namespace
