/*
 * Checks the UTF-8 to UTF-16LE conversion and its reverse with one table of cases for each
 * direction. Each table row holds an input and the expected optional result, where nullopt means
 * that the input must be refused as a whole. A single parameterized test per direction compares
 * the two, so a new case needs only a new row.
 */
#include "src/lib/credentials/utf16_blob.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace host {
namespace {

// `name` becomes the suffix of the generated test name, so it must be unique in its table and made
// of letters, digits or underscores.
struct EncodeCase {
  const char* name;
  std::string text;
  std::optional<SecretBytes> blob;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const EncodeCase& test_case, std::ostream* out) { *out << test_case.name; }

class EncodeUtf16le : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeUtf16le, GivesLittleEndianUnitsWithoutTerminator) {
  EXPECT_EQ(encode_utf16le(GetParam().text), GetParam().blob);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeUtf16le,
    testing::Values(
        EncodeCase{"Empty", "", SecretBytes{}},
        EncodeCase{"Ascii", "Ab", SecretBytes{'A', 0, 'b', 0}},
        EncodeCase{"TwoAndThreeByteCharacters", "\xC3\xA9\xE2\x82\xAC", SecretBytes{0xE9, 0x00, 0xAC, 0x20}},
        EncodeCase{"OutsideTheBmpAsSurrogatePair", "\xF0\x9F\x98\x80", SecretBytes{0x3D, 0xD8, 0x00, 0xDE}},
        EncodeCase{"LastCodePoint", "\xF4\x8F\xBF\xBF", SecretBytes{0xFF, 0xDB, 0xFF, 0xDF}},
        EncodeCase{"OverlongForm", "\xC0\xAF", std::nullopt},
        EncodeCase{"EncodedSurrogate", "\xED\xA0\x80", std::nullopt},
        EncodeCase{"PastTheLastCodePoint", "\xF4\x90\x80\x80", std::nullopt},
        EncodeCase{"CutOffSequence", "a\xE2\x82", std::nullopt},
        EncodeCase{"StrayContinuationByte", "\x80", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// `text` needs an explicit length where it holds a NUL: "ZeroUnitKept" passes 2, because a plain
// literal would end after the "a".
struct DecodeCase {
  const char* name;
  SecretBytes blob;
  std::optional<std::string> text;
};

void PrintTo(const DecodeCase& test_case, std::ostream* out) { *out << test_case.name; }

class DecodeUtf16le : public testing::TestWithParam<DecodeCase> {};

// Bad input must give nullopt, not the part decoded so far: "HighSurrogateAtTheEnd" has a valid
// 'a' before the lone 0xD83D.
TEST_P(DecodeUtf16le, DecodesStrictly) { EXPECT_EQ(decode_utf16le(GetParam().blob), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeUtf16le,
    testing::Values(
        DecodeCase{"Empty", {}, ""},
        DecodeCase{"Ascii", {'o', 0, 'k', 0}, "ok"},
        DecodeCase{"SurrogatePair", {0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},
        DecodeCase{"ZeroUnitKept", {'a', 0, 0, 0}, std::string("a\0", 2)},
        DecodeCase{"OddSize", {'A', 0, 'B'}, std::nullopt},
        DecodeCase{"HighSurrogateAtTheEnd", {'a', 0, 0x3D, 0xD8}, std::nullopt},
        DecodeCase{"HighSurrogateBeforeAnotherUnit", {0x3D, 0xD8, 'A', 0}, std::nullopt},
        DecodeCase{"LowSurrogateAlone", {0x00, 0xDE, 'A', 0}, std::nullopt},
        DecodeCase{"SwappedPair", {0x00, 0xDE, 0x3D, 0xD8}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace host
