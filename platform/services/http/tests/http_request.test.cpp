// The HTTP service's pieces that need no network: the headers it adds, the
// requests that follow redirects, proxy settings, "data:" URLs and the
// cookie file.

#include "platform/services/http/http_request.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/services/http/http_cookie_jar.hpp"
#include "platform/services/http/http_data_url.hpp"
#include "platform/services/http/http_proxy.hpp"

namespace platform {
namespace {

// Precondition: `text` must be an address that `config::Url::parse` accepts, because the optional
// it gives is dereferenced at once.
config::Url url(std::string_view text) { return *config::Url::parse(text); }

// A `body` left at `nullopt` means a request without body, which is not the same as an empty
// `Bytes`. No `check_redirect` is set, since the tests here hand the request only to
// `outgoing_headers` and `redirected_request`.
HttpRequest request(std::string method, Headers headers, std::optional<Bytes> body = std::nullopt,
                    std::string_view address = "https://api.example/x") {
  return HttpRequest{.method = std::move(method),
                     .url = url(address),
                     .headers = std::move(headers),
                     .body = std::move(body),
                     .check_redirect = nullptr};
}

// The page's headers keep their place and spelling, and the host's follow. `Content-Length: 0` is
// added just for the POST and PUT that carry no body; GET and DELETE get none. In the last case
// the page's `USER-AGENT` and `origin` keep the host's own from being added, so the names are
// matched without regard to case.
TEST(HttpRequest, AddsItsHeadersAfterThePagesInOrder) {
  const std::string ua(http_user_agent);
  const std::string origin = "tessaloom://localhost";
  struct Case {
    const char* name;
    HttpRequest request;
    Headers expected;
  };
  const Case cases[] = {
      {"GET",
       request("GET", {{"accept", "application/json"}}),
       {{"accept", "application/json"}, {"User-Agent", ua}, {"Origin", origin}}},
      {"POST without body",
       request("POST", {{"authorization", "Bearer t"}}),
       {{"authorization", "Bearer t"}, {"Content-Length", "0"}, {"User-Agent", ua}, {"Origin", origin}}},
      {"PUT without body", request("PUT", {}), {{"Content-Length", "0"}, {"User-Agent", ua}, {"Origin", origin}}},
      {"POST with body",
       request("POST", {{"content-type", "application/json"}}, Bytes{'{', '}'}),
       {{"content-type", "application/json"}, {"User-Agent", ua}, {"Origin", origin}}},
      {"DELETE without body", request("DELETE", {}), {{"User-Agent", ua}, {"Origin", origin}}},
      {"the page's own",
       request("GET", {{"USER-AGENT", "mine"}, {"origin", "https://o.example"}}),
       {{"USER-AGENT", "mine"}, {"origin", "https://o.example"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outgoing_headers(c.request, origin), c.expected) << c.name;
  }
}

// 301 and 302 turn a POST into a GET but leave a PUT alone, 303 turns both into a GET and leaves
// HEAD as it is, and 307 and 308 keep method and body. Another host, scheme or port drops
// `authorization`.
TEST(HttpRequest, FollowsRedirectsByTheRulesOfFetch) {
  // Each case sends these three: `content-type` goes when the body is dropped, `authorization`
  // goes when the origin changes, and `x-other` has to survive every redirect.
  const Headers sent{{"authorization", "Bearer t"}, {"content-type", "application/json"}, {"x-other", "1"}};
  const Headers without_body{{"authorization", "Bearer t"}, {"x-other", "1"}};
  const Headers without_auth{{"content-type", "application/json"}, {"x-other", "1"}};
  struct Case {
    std::string method;
    long status;
    std::string target;
    std::string expected_method;
    // Also false for HEAD, which is sent without body: there it checks that none appears, not that
    // one was dropped.
    bool keeps_body;
    Headers expected_headers;
  };
  const Case cases[] = {
      {"POST", 301, "https://api.example/y", "GET", false, without_body},
      {"POST", 302, "https://api.example/y", "GET", false, without_body},
      {"POST", 303, "https://api.example/y", "GET", false, without_body},
      {"POST", 307, "https://api.example/y", "POST", true, sent},
      {"POST", 308, "https://api.example/y", "POST", true, sent},
      {"PUT", 302, "https://api.example/y", "PUT", true, sent},
      {"PUT", 303, "https://api.example/y", "GET", false, without_body},
      {"HEAD", 303, "https://api.example/y", "HEAD", false, sent},
      {"POST", 307, "https://other.example/y", "POST", true, without_auth},
      {"POST", 307, "http://api.example/y", "POST", true, without_auth},
      {"POST", 307, "https://api.example:8443/y", "POST", true, without_auth},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + std::to_string(c.status) + " " + c.target);
    const std::optional<Bytes> body = c.method == "HEAD" ? std::nullopt : std::optional<Bytes>(Bytes{'{', '}'});
    const auto next = redirected_request(request(c.method, sent, body), c.status, url(c.target));
    EXPECT_EQ(next.method, c.expected_method);
    EXPECT_EQ(next.body.has_value(), c.keeps_body);
    EXPECT_EQ(next.headers, c.expected_headers);
    // The targets are written just as `href()` prints them, path included, so comparing the texts
    // is enough.
    EXPECT_EQ(next.url.href(), c.target);
  }
}

// A name may not be empty nor hold a space, a colon, a line break or a letter outside ASCII. A
// value may be empty and may hold colons and quotes, but no CR, LF or NUL.
TEST(HttpRequest, HeaderNamesAndValuesCannotAddLines) {
  EXPECT_TRUE(is_header_name("x-custom_1"));
  for (const char* name : {"", "x y", "x:y", "x\r\ny", "é"}) EXPECT_FALSE(is_header_name(name)) << name;
  EXPECT_TRUE(is_header_value("a value, with: \"anything\""));
  EXPECT_TRUE(is_header_value(""));
  // The last value needs its length of 3: built from the bare literal, the string would end at the
  // NUL and become "a", which is a valid value.
  for (const std::string& value : std::vector<std::string>{"a\r\nb: c", "a\nb", std::string("a\0b", 3)})
    EXPECT_FALSE(is_header_value(value));
  EXPECT_TRUE(is_method("PATCH"));
  EXPECT_FALSE(is_method("GET /x HTTP/1.1\r\n"));
}

// The upper-case name wins over the lower-case one unless it is empty. With `REQUEST_METHOD` set
// nothing is read at all, because in a CGI process `HTTP_PROXY` can be a client's `Proxy` header
// and not a setting.
TEST(HttpProxy, ReadsUpperCaseFirstAndNothingUnderAWebServer) {
  using Environment = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    Environment environment;
    HttpProxySettings expected;
  };
  const Case cases[] = {
      {"none", {}, {}},
      {"upper case",
       {{"HTTP_PROXY", "http://a:1"}, {"HTTPS_PROXY", "http://b:2"}, {"NO_PROXY", "x.example"}},
       {.http = "http://a:1", .https = "http://b:2", .all = "", .no_proxy = "x.example"}},
      {"lower case",
       {{"http_proxy", "http://a:1"}, {"all_proxy", "socks5://c:3"}, {"no_proxy", "*"}},
       {.http = "http://a:1", .https = "", .all = "socks5://c:3", .no_proxy = "*"}},
      {"upper before lower",
       {{"HTTPS_PROXY", "http://upper:1"}, {"https_proxy", "http://lower:1"}},
       {.http = "", .https = "http://upper:1", .all = "", .no_proxy = ""}},
      {"empty upper case counts as unset",
       {{"ALL_PROXY", ""}, {"all_proxy", "http://lower:1"}},
       {.http = "", .https = "", .all = "http://lower:1", .no_proxy = ""}},
      {"under a web server",
       {{"REQUEST_METHOD", "GET"}, {"HTTP_PROXY", "http://a:1"}, {"ALL_PROXY", "http://b:1"}},
       {}},
  };
  for (const auto& c : cases) {
    // The lookup is passed in, so the variables of the test run itself play no part. `nullopt`
    // stands for an unset variable, while one set to nothing comes back as an empty text; the case
    // with the empty `ALL_PROXY` depends on that difference.
    const auto settings = HttpProxySettings::from_environment([&](const char* name) -> std::optional<std::string> {
      const auto it = c.environment.find(name);
      return it == c.environment.end() ? std::nullopt : std::optional(it->second);
    });
    EXPECT_EQ(settings.http, c.expected.http) << c.name;
    EXPECT_EQ(settings.https, c.expected.https) << c.name;
    EXPECT_EQ(settings.all, c.expected.all) << c.name;
    EXPECT_EQ(settings.no_proxy, c.expected.no_proxy) << c.name;
  }
  const HttpProxySettings settings{.http = "http://h:1", .https = "", .all = "http://a:1", .no_proxy = ""};
  EXPECT_EQ(settings.for_scheme("http"), "http://h:1");
  EXPECT_EQ(settings.for_scheme("https"), "http://a:1");
}

// With no type given the result is `text/plain;charset=US-ASCII`; with parameters alone,
// `text/plain` is put before them. Base64 may lack its padding: the six characters `AAEC/w` give
// the four bytes 0, 1, 2 and 255. A fragment is not part of the content.
TEST(HttpDataUrl, ReadsMediaTypeAndContent) {
  struct Case {
    const char* url;
    const char* media_type;
    // A `std::string` and not a C string, because one content begins with a NUL byte.
    std::string content;
  };
  const Case cases[] = {
      {"data:,Hello%2C%20World!", "text/plain;charset=US-ASCII", "Hello, World!"},
      {"data:text/plain;base64,SGVsbG8sIFdvcmxkIQ==", "text/plain", "Hello, World!"},
      {"data:application/octet-stream;base64,AAEC/w", "application/octet-stream", std::string("\0\1\2\xff", 4)},
      {"data:;base64,SGk=", "text/plain;charset=US-ASCII", "Hi"},
      {"data:;charset=utf-8,%C3%A9", "text/plain;charset=utf-8", "\xc3\xa9"},
      {"data:text/html,<b>x</b>#fragment", "text/html", "<b>x</b>"},
  };
  for (const auto& c : cases) {
    const auto body = read_data_url(url(c.url));
    // ASSERT and not EXPECT, since the lines after it dereference `body`.
    ASSERT_TRUE(body.has_value()) << c.url << ": " << body.error();
    EXPECT_EQ(body->media_type, c.media_type) << c.url;
    EXPECT_EQ(std::string(body->bytes.begin(), body->bytes.end()), c.content) << c.url;
  }
  // In turn: no comma before the content, a single base64 character, whose 6 bits do not make a
  // byte, and characters outside the base64 alphabet.
  for (const char* bad : {"data:text/plain", "data:;base64,A", "data:;base64,$$$$"}) {
    EXPECT_FALSE(read_data_url(url(bad)).has_value()) << bad;
  }
}

// Process id and test name together give each test a folder of its own, so runs side by side do
// not meet.
class HttpCookieJarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() / ("http-cookie-jar-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The folder is removed and not made again, so a test starts without it and the jar has to
    // create what it needs.
    std::filesystem::remove_all(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
};

// Each line has seven fields parted by tabs, the fifth being the expiry time. The `#HttpOnly_`
// line begins like a comment but is a cookie and has to be kept.
TEST_F(HttpCookieJarTest, KeepsPersistentCookiesInAFileOnlyTheUserReads) {
  const std::string persistent = "api.example\tFALSE\t/\tTRUE\t4102444800\ttoken\tabc";
  const std::string http_only = "#HttpOnly_api.example\tFALSE\t/\tTRUE\t4102444800\tsid\txyz";
  // An expiry of 0 marks a cookie of the session, which must not reach the file.
  const std::string session = "api.example\tFALSE\t/\tFALSE\t0\tvisit\t1";
  const auto file = folder_ / "app" / ".cookies";

  HttpCookieJar jar(file);
  // A file that does not exist yet loads as an empty list.
  EXPECT_TRUE(jar.load().empty());
  ASSERT_TRUE(jar.save({persistent, session, http_only}));

  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask cuts off the file type bits that `st_mode` also carries.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A second jar on the same path shares nothing with the first but the file. The session cookie
  // saved between the other two is gone, and their order is kept.
  HttpCookieJar next_run(file);
  EXPECT_EQ(next_run.load(), (std::vector<std::string>{persistent, http_only}));
}

TEST_F(HttpCookieJarTest, ReplacesAFileOthersCouldRead) {
  const auto file = folder_ / ".cookies";
  std::filesystem::create_directories(folder_);
  std::ofstream(file) << "# old\n";
  // Mode 0644, set outright because the mode of a newly made file depends on the umask. Writing
  // into the existing file would keep these bits, so `save` has to bring about 0600 itself.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  HttpCookieJar jar(file);
  jar.load();
  ASSERT_TRUE(jar.save({"a.example\tFALSE\t/\tFALSE\t4102444800\tn\tv"}));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace platform
