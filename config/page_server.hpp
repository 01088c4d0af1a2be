#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/embedded_file_table.hpp"

namespace config {

struct PageResponse {
  int status;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

// Answers a request of the web view for the page's own origin (such as
// "tessaloom://localhost") from the embedded files. A path that names no
// file gets the document "/index.html"; only when even that is missing is
// the answer status 500.
PageResponse serve_page(const EmbeddedFileTable& table, std::string_view request_url,
                        std::string_view page_origin);

}  // namespace config
