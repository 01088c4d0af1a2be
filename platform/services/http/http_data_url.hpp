#pragma once

#include <expected>
#include <string>

#include "config/url.hpp"
#include "platform/invocation.hpp"

namespace platform {

// The content of a "data:" URL.
struct DataUrlBody {
  std::string media_type;
  Bytes bytes;
};

// Reads a "data:" URL as fetch does: the media type up to the first ","
// ("text/plain;charset=US-ASCII" when empty), then the percent-decoded
// content, base64-decoded when the media type ends in ";base64".
std::expected<DataUrlBody, std::string> read_data_url(const config::Url& url);

}  // namespace platform
