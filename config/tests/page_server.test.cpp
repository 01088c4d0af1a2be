#include "config/page_server.hpp"

#include <gtest/gtest.h>

#include "config/tests/fixture_table.hpp"

namespace config {
namespace {

using namespace std::string_literals;

constexpr std::string_view origin = "tessaloom://localhost";
const std::string document = "<!DOCTYPE html><html><body>app</body></html>";
const std::string style = "body { margin: 0; }";
const std::string woff = "wOFF\0\1\0\0 font one"s;
const std::string woff2 = "wOF2\0\1\0\0 font two"s;

const testing::FixtureTable& fixture() {
  static const testing::FixtureTable files({
      {"/index.html", document},
      {"/about.html", "<p>about</p>"},
      {"/docs/index.html", "<h1>docs</h1>"},
      {"/assets/app.css", style},
      {"/assets/app.js", "console.log(1);"},
      {"/assets/font.woff", woff},
      {"/assets/font.woff2", woff2},
      {"/icon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
      {"/bom.css", "\xEF\xBB\xBF" "p { color: red; }"},
      {"/a b.txt", "spaced"},
      {"/100%zz.txt", "percent"},
      {"/\xEF\xBF\xBD.txt", "replaced"},
      {"/bad.html", "<p>\xC3(</p>"},
  });
  return files;
}

std::string body_of(const PageResponse& response) { return {response.body.begin(), response.body.end()}; }

std::string header(const PageResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return "<none>";
}

TEST(ServePage, AnswersEachRequestWithTheRightFileAndType) {
  struct Case {
    std::string url;
    std::string body;
    std::string type;
  };
  const std::string base(origin);
  const Case cases[] = {
      {base, document, "text/html"},
      {base + "/", document, "text/html"},
      {base + "/login", document, "text/html"},
      {base + "/settings", document, "text/html"},
      {base + "/missing.svg", document, "image/svg+xml"},
      {base + "/index", document, "text/html"},
      {base + "//", document, "text/html"},
      {base + "/%2F", document, "text/html"},
      {base + "/about", "<p>about</p>", "text/html"},
      {base + "/docs", "<h1>docs</h1>", "text/html"},
      {base + "/assets/app.css", style, "text/css"},
      {base + "/assets/app.css?v=2#top", style, "text/css"},
      {base + "/assets/app.css#top?v=2", style, "text/css"},
      {base + "/assets%2Fapp.css", style, "text/css"},
      {base + "/assets%2fapp.css", style, "text/css"},
      {base + "/assets\\app.css", style, "text/css"},
      {base + "/assets//app.css", style, "text/css"},
      {base + "/./assets/app.css", style, "text/css"},
      {base + "/assets/app.css/", style, "text/css"},
      {base + "/x/../assets/app.css", document, "text/html"},
      {base + "/assets/app.js", "console.log(1);", "text/javascript"},
      {base + "/assets/font.woff", woff, "application/font-woff"},
      {base + "/assets/font.woff2", woff2, "application/font-woff"},
      {base + "/icon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
      // A byte-order mark only says "text": the suffix decides.
      {base + "/bom.css", "\xEF\xBB\xBF" "p { color: red; }", "text/css"},
      {base + "/a%20b.txt", "spaced", "text/plain"},
      {base + "/100%zz.txt", "percent", "text/plain"},
      {base + "/%FF.txt", "replaced", "text/plain"},
      // Invalid UTF-8 in a document is sent as U+FFFD.
      {base + "/bad.html", "<p>\xEF\xBF\xBD(</p>", "text/html"},
      // Another origin is not this server's: it gets the document.
      {"https://evil.example/assets/app.css", document, "text/html"},
  };
  const auto table = fixture().table();
  for (const auto& c : cases) {
    const auto response = serve_page(table, c.url, origin);
    EXPECT_EQ(response.status, 200) << c.url;
    EXPECT_EQ(body_of(response), c.body) << c.url;
    EXPECT_EQ(header(response, "Content-Type"), c.type) << c.url;
  }
}

TEST(ServePage, SendsTheOriginAndTypeHeadersOnly) {
  const auto response = serve_page(fixture().table(), "tessaloom://localhost/assets/app.css", origin);
  const std::vector<std::pair<std::string, std::string>> expected{
      {"Access-Control-Allow-Origin", "tessaloom://localhost"}, {"Content-Type", "text/css"}};
  EXPECT_EQ(response.headers, expected);
}

TEST(ServePage, AnswersWithStatus500WhenEvenTheDocumentIsMissing) {
  const testing::FixtureTable files({{"/assets/app.css", style}});
  const auto response = serve_page(files.table(), "tessaloom://localhost/nothing/here%20now?x=1", origin);
  EXPECT_EQ(response.status, 500);
  const std::vector<std::pair<std::string, std::string>> expected{
      {"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "tessaloom://localhost"}};
  EXPECT_EQ(response.headers, expected);
  EXPECT_EQ(body_of(response), "asset not found: nothing/here now");
}

TEST(ServePage, AnEmptyRequestNamesTheDocumentInTheFailure) {
  const testing::FixtureTable files({{"/assets/app.css", style}});
  const auto response = serve_page(files.table(), "tessaloom://localhost/", origin);
  EXPECT_EQ(body_of(response), "asset not found: index.html");
}

}  // namespace
}  // namespace config
