/*
 * Tests the reading of release manifests, the choice of what counts as an update, and the date
 * form used in manifests. Each table pairs an input with one expected text, either a summary of
 * what was read or the complete error, so a changed error wording fails here too. Small helpers
 * build the JSON bodies around a fixed platform entry.
 */
#include "platform/services/updater/release_manifest.hpp"

#include <gtest/gtest.h>

#include "config/url.hpp"
#include "platform/services/updater/rfc3339_date.hpp"

namespace platform {
namespace {

// Has to match the entry name written out in with_platform, or every body built there would lack
// its platform.
constexpr std::string_view key = "linux-x86_64";
// Members without braces, so the same text can stand in a platform entry or at the top level. The
// reader does not decode the signature, so any text will do.
constexpr std::string_view installer = R"("url": "https://u.example/i", "signature": "c2ln")";

// The fields are followed by a comma, so they must not be empty: the body would begin with "{,"
// and not be JSON.
std::string with_platform(std::string_view fields) {
  return "{" + std::string(fields) + R"(, "platforms": {"linux-x86_64": {)" + std::string(installer) + "}}}";
}

// A member "extra" of `depth` nested lists; the manifest itself is level 1.
std::string extra_nested(std::size_t depth) {
  // With 511 lists the innermost is at level 512, which is still allowed; with 512 it is at level
  // 513 and refused. The "platforms" objects stand beside the lists and add nothing to their
  // depth.
  return R"("version": "1.2.0", "extra": )" + std::string(depth, '[') + std::string(depth, ']');
}

TEST(ReleaseManifest, ReadsTheManifest) {
  struct Case {
    std::string body;
    std::string result;  // "<version> <date> <notes> <url>", or the error text
  };
  // The cases that read well come first, then the errors. "V1.2.0" shows that only a lower-case
  // "v" is skipped. The body that breaks off after "[[" is shallow, so it must be reported as not
  // JSON rather than as nested too deep. With 100'000 lists the depth has to be refused without
  // building the value.
  const Case cases[] = {
      {with_platform(R"("version": "1.2.0", "notes": "n", "pub_date": "2026-12-01T09:30:00Z")"),
       "1.2.0 2026-12-01T09:30:00Z n https://u.example/i"},
      {with_platform(R"("version": "1.2.0")"), "1.2.0 null null https://u.example/i"},
      {with_platform(R"("name": "1.2.0")"), "1.2.0 null null https://u.example/i"},
      {with_platform(R"("version": "v1.2.0")"), "1.2.0 null null https://u.example/i"},
      {with_platform(R"("version": "vv1.2.0")"), "1.2.0 null null https://u.example/i"},
      {with_platform(R"("version": "2.0.0-beta.1+exp.sha.5114f85", "extra": [1])"),
       "2.0.0-beta.1+exp.sha.5114f85 null null https://u.example/i"},
      // Without "platforms" the top level names the installer; with it, the
      // top level is not used.
      {R"({"version": "1.2.0", )" + std::string(installer) + "}", "1.2.0 null null https://u.example/i"},
      {R"({"version": "1.2.0", "url": "https://u.example/top", "signature": "x",
           "platforms": {"linux-x86_64": {"url": "https://u.example/p", "signature": "y"}}})",
       "1.2.0 null null https://u.example/p"},

      {R"({"version": "1.2.0", "signature": "c2ln"})", "the `url` field was not set on the updater response"},
      {R"({"version": "1.2.0", "url": "https://u.example/i"})",
       "the `signature` field was not set on the updater response"},
      {R"({"version": "1.2.0", "platforms": {"linux-x86_64": {"signature": "c2ln"}}})",
       "the `url` field was not set on the updater response"},
      {R"({"version": "1.2.0", "platforms": {"windows-x86_64": {)" + std::string(installer) + "}}}",
       "the platform `linux-x86_64` was not found on the response `platforms` object"},
      {with_platform(R"("notes": "n")"), "the `version` field was not set on the updater response"},
      {with_platform(R"("version": "1.2")"),
       "invalid value for `version`: unexpected end of input while parsing patch version number"},
      {with_platform(R"("version": "V1.2.0")"), "invalid value for `version`: invalid major version number"},
      {with_platform(R"("version": "1.2.0", "pub_date": "2026-12-01")"),
       "invalid value for `pub_date`: expected \"T\" between the date and the time"},
      {with_platform(R"("version": "1.2.0", "notes": 5)"), "invalid value for `notes`: expected a string"},
      {R"({"version": "1.2.0", "url": "not a url", "signature": "x"})",
       "invalid value for `url`: " + config::Url::parse("not a url").error()},
      {with_platform(extra_nested(511)), "1.2.0 null null https://u.example/i"},
      {with_platform(extra_nested(512)), "the updater response is nested deeper than 512 levels"},
      {with_platform(extra_nested(100'000)), "the updater response is nested deeper than 512 levels"},
      {"<html>", "the updater response is not JSON"},
      {"{\"version\": [[", "the updater response is not JSON"},
      {"[]", "the updater response is not a JSON object"},
  };
  for (const auto& c : cases) {
    const auto manifest = read_release_manifest(c.body, key);
    // An absent date or note is written as "null", which keeps four parts in every summary. On
    // failure the error text takes the place of the whole summary.
    const std::string result = manifest ? manifest->version.to_string() + " " + manifest->date.value_or("null") + " " +
                                              manifest->notes.value_or("null") + " " + manifest->url
                                        : manifest.error();
    EXPECT_EQ(result, c.result) << c.body;
  }
}

// The body has a "v" that the parsed version loses and a member the reader ignores; both must
// still be found in raw.
TEST(ReleaseManifest, KeepsTheManifestAsReceived) {
  const std::string body = with_platform(R"("version": "v1.2.0", "extra": {"a": 1})");
  const auto manifest = read_release_manifest(body, key);
  // An assertion rather than an expectation, because the lines below read the manifest and need it
  // to be there.
  ASSERT_TRUE(manifest) << manifest.error();
  // Compares JSON values, so blanks and the order of members play no part.
  EXPECT_EQ(manifest->raw, nlohmann::json::parse(body));
  EXPECT_EQ(manifest->signature, "c2ln");
}

TEST(ReleaseManifest, OffersEveryOtherVersion) {
  struct Case {
    const char* running;
    const char* offered;
    bool update;
  };
  // Covers newer, older and equal versions, and pairs that differ only in the pre-release or the
  // build part. "1.0.8" against "1.0.8+2" matters most: Semantic Versioning gives both the same
  // precedence, so a comparison by precedence would offer nothing.
  const Case cases[] = {
      {"1.0.8", "1.2.0", true},
      {"1.0.8", "0.9.0", true},
      {"1.0.8", "1.0.8", false},
      {"1.0.8", "1.0.8+2", true},
      {"1.0.8+2", "1.0.8+2", false},
      {"1.0.8", "1.0.8-rc.1", true},
      {"1.0.8-rc.1", "1.0.8-rc.1", false},
      {"1.0.8-rc.1+b", "1.0.8-rc.1+c", true},
  };
  for (const auto& c : cases) {
    // The parsed versions are dereferenced without a test, so the table may hold only valid ones.
    EXPECT_EQ(offers_update(*config::SemanticVersion::parse(c.running), *config::SemanticVersion::parse(c.offered)),
              c.update)
        << c.running << " → " << c.offered;
  }
}

TEST(Rfc3339Date, ReadsAndWritesOneForm) {
  struct Case {
    const char* text;
    const char* result;  // the written form, or the error
  };
  // Accepted spellings come first, then one text for each kind of refusal. "26-12-01..." fails on
  // a digit, not on length, since the year takes the four characters "26-1" and the third is "-".
  // In "+0100" the place of the colon holds a "0". 2024 has a 29 February and 2026 has not.
  const Case cases[] = {
      {"2026-12-01T09:30:00Z", "2026-12-01T09:30:00Z"},
      {"2026-12-01t09:30:00.123456z", "2026-12-01T09:30:00.123456Z"},
      {"2026-12-01 09:30:00+01:00", "2026-12-01T09:30:00+01:00"},
      {"2026-12-01T09:30:00-00:00", "2026-12-01T09:30:00Z"},
      {"2024-02-29T23:59:60-05:30", "2024-02-29T23:59:60-05:30"},
      {"2026-02-29T00:00:00Z", "the day is out of range"},
      {"2026-13-01T00:00:00Z", "the month is out of range"},
      {"2026-12-01T24:00:00Z", "the time is out of range"},
      {"2026-12-01T09:30:00", "expected an offset (\"Z\", \"+hh:mm\" or \"-hh:mm\") after the time"},
      {"2026-12-01T09:30:00.Z", "expected a digit after \".\""},
      {"2026-12-01T09:30:00+0100", "expected \":\" in the offset"},
      {"2026-12-01T09:30:00Z trailing", "unexpected text after the offset"},
      {"26-12-01T09:30:00Z", "expected a digit in the year"},
      {"", "premature end of input in the year"},
  };
  for (const auto& c : cases) {
    const auto date = normalize_rfc3339(c.text);
    EXPECT_EQ(date ? *date : date.error(), c.result) << c.text;
  }
}

}  // namespace
}  // namespace platform
