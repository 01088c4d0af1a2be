#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace config {

struct ScopeMember;

// A JSON-like scope entry held in constant data: null, a boolean, an integer,
// a floating-point number (the two numbers stay distinct), a text, a list or
// a map whose members are ordered by the bytes of their keys. Lists and maps
// refer to arrays that must outlive the value.
class ScopeValue {
 public:
  enum class Kind { null, boolean, integer, floating, text, list, map };

  constexpr ScopeValue() = default;

  static constexpr ScopeValue boolean(bool value) { return ScopeValue(value); }
  static constexpr ScopeValue integer(std::int64_t value) { return ScopeValue(value); }
  static constexpr ScopeValue floating(double value) { return ScopeValue(value); }
  static constexpr ScopeValue text(std::string_view value) { return ScopeValue(value); }
  static constexpr ScopeValue list(std::span<const ScopeValue> items) {
    return ScopeValue(Items{items.data(), items.size()});
  }
  // The keys must be strictly ascending by bytes; in a constant expression a
  // map that breaks this does not compile.
  static constexpr ScopeValue map(std::span<const ScopeMember> members);

  constexpr Kind kind() const { return static_cast<Kind>(payload_.index()); }

  // Each accessor requires the matching kind.
  constexpr bool as_boolean() const { return std::get<bool>(payload_); }
  constexpr std::int64_t as_integer() const { return std::get<std::int64_t>(payload_); }
  constexpr double as_floating() const { return std::get<double>(payload_); }
  constexpr std::string_view as_text() const { return std::get<std::string_view>(payload_); }
  constexpr std::span<const ScopeValue> as_list() const;
  constexpr std::span<const ScopeMember> as_map() const;

  // The member of a map stored under exactly `key`, or null when the value is
  // no map or has no such member.
  constexpr const ScopeValue* find(std::string_view key) const;

  friend constexpr bool operator==(const ScopeValue& a, const ScopeValue& b);

 private:
  struct Items {
    const ScopeValue* data;
    std::size_t size;
  };
  struct Members {
    const ScopeMember* data;
    std::size_t size;
  };

  constexpr explicit ScopeValue(bool value) : payload_(value) {}
  constexpr explicit ScopeValue(std::int64_t value) : payload_(value) {}
  constexpr explicit ScopeValue(double value) : payload_(value) {}
  constexpr explicit ScopeValue(std::string_view value) : payload_(value) {}
  constexpr explicit ScopeValue(Items value) : payload_(value) {}
  constexpr explicit ScopeValue(Members value) : payload_(value) {}

  // Alternatives in the order of `Kind`.
  std::variant<std::monostate, bool, std::int64_t, double, std::string_view, Items, Members>
      payload_;
};

struct ScopeMember {
  std::string_view key;
  ScopeValue value;

  friend constexpr bool operator==(const ScopeMember&, const ScopeMember&) = default;
};

constexpr ScopeValue ScopeValue::map(std::span<const ScopeMember> members) {
  for (std::size_t i = 1; i < members.size(); ++i) {
    if (!(members[i - 1].key < members[i].key)) {
      throw std::invalid_argument("scope map keys must be strictly ascending");
    }
  }
  return ScopeValue(Members{members.data(), members.size()});
}

constexpr std::span<const ScopeValue> ScopeValue::as_list() const {
  const auto items = std::get<Items>(payload_);
  return {items.data, items.size};
}

constexpr std::span<const ScopeMember> ScopeValue::as_map() const {
  const auto members = std::get<Members>(payload_);
  return {members.data, members.size};
}

constexpr const ScopeValue* ScopeValue::find(std::string_view key) const {
  if (kind() != Kind::map) return nullptr;
  for (const ScopeMember& member : as_map()) {
    if (member.key == key) return &member.value;
  }
  return nullptr;
}

// Same kind and same content; an integer never equals a floating-point number.
constexpr bool operator==(const ScopeValue& a, const ScopeValue& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case ScopeValue::Kind::null:
      return true;
    case ScopeValue::Kind::boolean:
      return a.as_boolean() == b.as_boolean();
    case ScopeValue::Kind::integer:
      return a.as_integer() == b.as_integer();
    case ScopeValue::Kind::floating:
      return a.as_floating() == b.as_floating();
    case ScopeValue::Kind::text:
      return a.as_text() == b.as_text();
    case ScopeValue::Kind::list:
      return std::ranges::equal(a.as_list(), b.as_list());
    case ScopeValue::Kind::map:
      return std::ranges::equal(a.as_map(), b.as_map());
  }
  return false;
}

// The JSON value of the same shape: integers stay integers, floating-point
// numbers stay floating-point, map members keep their keys. A floating-point
// number that is infinite or not a number has no JSON form and is an error.
std::expected<nlohmann::json, std::string> to_json(const ScopeValue& value);

}  // namespace config
