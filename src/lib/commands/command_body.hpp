#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace host {

// What a page's call carries: as a rule a JSON object of named arguments,
// or raw bytes.
using CommandBody = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

}  // namespace host
