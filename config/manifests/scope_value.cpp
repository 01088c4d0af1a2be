/*
 * Builds an owning JSON value from a constant-data scope value by recursing through lists and
 * maps, handing the first conversion error up unchanged.
 */
#include "config/manifests/scope_value.hpp"

#include <cmath>
#include <utility>

namespace config {

std::expected<nlohmann::json, std::string> to_json(const ScopeValue& value) {
  switch (value.kind()) {
    case ScopeValue::Kind::null:
      return nlohmann::json(nullptr);
    case ScopeValue::Kind::boolean:
      return nlohmann::json(value.as_boolean());
    case ScopeValue::Kind::integer:
      return nlohmann::json(value.as_integer());
    case ScopeValue::Kind::floating: {
      const double number = value.as_floating();
      if (!std::isfinite(number)) {
        return std::unexpected("a scope number is not finite: " + std::to_string(number));
      }
      return nlohmann::json(number);
    }
    case ScopeValue::Kind::text:
      // The view is copied into a string, so the JSON does not depend on the constant data.
      return nlohmann::json(std::string(value.as_text()));
    case ScopeValue::Kind::list: {
      nlohmann::json array = nlohmann::json::array();
      for (const ScopeValue& item : value.as_list()) {
        auto converted = to_json(item);
        // Leaving here drops the partly filled array: a caller gets the whole value or an error.
        if (!converted) return converted;
        array.push_back(std::move(*converted));
      }
      return array;
    }
    case ScopeValue::Kind::map: {
      nlohmann::json object = nlohmann::json::object();
      for (const ScopeMember& member : value.as_map()) {
        auto converted = to_json(member.value);
        if (!converted) return converted;
        object[std::string(member.key)] = std::move(*converted);
      }
      return object;
    }
  }
  // All seven kinds return above. A new kind needs its own case, as reaching this line is
  // undefined behaviour.
  std::unreachable();
}

}  // namespace config
