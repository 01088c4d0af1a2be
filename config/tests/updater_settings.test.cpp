#include "config/updater_settings.hpp"

#include <gtest/gtest.h>

namespace config {
namespace {

const nlohmann::json valid = {
    {"endpoints", {"https://api.tessaloom.example/desktop/{{target}}/{{arch}}/{{current_version}}"}},
    {"pubkey", "key"},
    {"windows", {{"installMode", "basicUi"}}},
};

TEST(UpdaterSettings, ReadsTheUpdatersObject) {
  const auto settings = read_updater_settings(valid);
  ASSERT_TRUE(settings.has_value()) << settings.error();
  EXPECT_EQ(settings->endpoints.size(), 1u);
  EXPECT_EQ(settings->pubkey, "key");
  EXPECT_EQ(settings->install_mode, InstallMode::basic_ui);
  EXPECT_TRUE(settings->installer_args.empty());
  EXPECT_FALSE(settings->dangerous_insecure_transport_protocol);
}

TEST(UpdaterSettings, RefusesSettingsThatCannotWork) {
  struct Case {
    nlohmann::json change;
    const char* error;
  };
  const Case cases[] = {
      {{{"endpoints", nlohmann::json::array()}}, "Updater does not have any endpoints set."},
      {{{"endpoints", {"http://api.tessaloom.example/x"}}},
       "The configured updater endpoint must use a secure protocol like `https`."},
      {{{"windows", {{"installMode", "loud"}}}}, "`installMode` must be one of \"basicUi\", \"passive\", \"quiet\""},
      {{{"pubkey", 5}}, "`pubkey` must be a text"},
      {{{"endpoints", "https://x.example"}}, "`endpoints` must be a list of texts"},
  };
  for (const auto& c : cases) {
    nlohmann::json settings = valid;
    settings.update(c.change);
    const auto read = read_updater_settings(settings);
    ASSERT_FALSE(read.has_value()) << c.change.dump();
    EXPECT_EQ(read.error(), c.error);
  }
  nlohmann::json insecure = valid;
  insecure.update({{"endpoints", {"http://localhost:4000/x"}}, {"dangerousInsecureTransportProtocol", true}});
  EXPECT_TRUE(read_updater_settings(insecure).has_value());
}

TEST(UpdaterSettings, FillsTheEndpointTemplate) {
  struct Case {
    const char* version;
    const char* url;
  };
  const Case cases[] = {
      {"1.0.8", "https://u.example/desktop/windows/x86_64/1.0.8"},
      {"2.0.0-beta.1+build.7", "https://u.example/desktop/windows/x86_64/2.0.0-beta.1%2Bbuild.7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fill_endpoint("https://u.example/desktop/{{target}}/{{arch}}/{{current_version}}", "windows", "x86_64",
                            *SemanticVersion::parse(c.version)),
              c.url);
  }
  EXPECT_EQ(fill_endpoint("https://u.example/{{target}}-{{arch}}?v={{current_version}}&t={{target}}", "windows",
                          "x86_64", *SemanticVersion::parse("1.0.8")),
            "https://u.example/windows-x86_64?v=1.0.8&t=windows");
  EXPECT_EQ(fill_endpoint("https://u.example/%7B%7Btarget%7D%7D/%7b%7barch%7d%7d/%7B%7Bcurrent_version%7D%7D", "linux",
                          "x86_64", *SemanticVersion::parse("1.0.8")),
            "https://u.example/linux/x86_64/1.0.8");
}

}  // namespace
}  // namespace config
