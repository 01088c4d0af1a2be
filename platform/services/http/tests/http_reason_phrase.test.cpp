/*
 * Checks the phrase lookup against a table of known codes and of codes without a phrase, including
 * 0, which must give the placeholder text.
 */
#include "platform/services/http/http_reason_phrase.hpp"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(HttpReasonPhrase, GivesTheStandardPhraseOrSaysThereIsNone) {
  const std::pair<long, std::string_view> cases[] = {
      {200, "OK"},
      {404, "Not Found"},
      {418, "I'm a teapot"},
      {500, "Internal Server Error"},
      {511, "Network Authentication Required"},
      {299, "<unknown status code>"},
      {599, "<unknown status code>"},
      {0, "<unknown status code>"},
  };
  // The streamed status tells which row failed; the remaining rows still run.
  for (const auto& [status, phrase] : cases) EXPECT_EQ(http_reason_phrase(status), phrase) << status;
}

}  // namespace
}  // namespace platform
