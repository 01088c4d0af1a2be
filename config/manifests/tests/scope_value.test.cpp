/*
 * Tests the scope value type through constant fixtures: its conversion to JSON, equality, and
 * member lookup, together with the ordered map view that follows the same key rules. The fixtures
 * are nested, small maps inside a list inside a larger map, so one conversion exercises every
 * level. Maps demand strictly ascending keys, while lists keep whatever order they are given.
 */
#include "config/manifests/scope_value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include "config/manifests/ordered_map_view.hpp"

namespace config {
namespace {

constexpr ScopeMember appconfig_path[] = {{"path", ScopeValue::text("$APPCONFIG")}};
constexpr ScopeMember video_path[] = {{"path", ScopeValue::text("$VIDEO/**")}};
// The video map stands before the appconfig map, so a conversion that sorted lists would be
// noticed.
constexpr ScopeValue two_maps[] = {ScopeValue::map(video_path), ScopeValue::map(appconfig_path)};

// Keys in byte order: capitals before lower case, a prefix before the longer
// key, "-" before letters.
constexpr ScopeMember inner_members[] = {
    {"A", ScopeValue::integer(1)},  {"a", ScopeValue::integer(2)}, {"a-b", ScopeValue::integer(3)},
    {"ab", ScopeValue::integer(4)}, {"b", ScopeValue::integer(5)},
};
// Built at compile time, where the exception for misplaced keys cannot be thrown: a wrong order in
// these fixtures stops the build.
constexpr ScopeMember outer_members[] = {
    {"inner", ScopeValue::map(inner_members)},
    {"list", ScopeValue::list(two_maps)},
};

struct JsonCase {
  std::string_view name;
  ScopeValue value;
  std::string_view json;
};

TEST(ScopeValueJson, EachKindKeepsItsShape) {
  // An integral float must keep its ".0", or it would read back as an integer. The largest 64-bit
  // integer has more digits than a double can hold exactly, so a detour through double would
  // change it.
  const JsonCase cases[] = {
      {"path map", ScopeValue::map(appconfig_path), R"({"path":"$APPCONFIG"})"},
      {"negative integer", ScopeValue::integer(-5), "-5"},
      {"largest integer", ScopeValue::integer(std::numeric_limits<std::int64_t>::max()),
       "9223372036854775807"},
      {"float with integral value", ScopeValue::floating(1.0), "1.0"},
      {"negative float", ScopeValue::floating(-5.0), "-5.0"},
      {"list of two maps in order", ScopeValue::list(two_maps),
       R"([{"path":"$VIDEO/**"},{"path":"$APPCONFIG"}])"},
      {"nested map in key byte order", ScopeValue::map(outer_members),
       R"({"inner":{"A":1,"a":2,"a-b":3,"ab":4,"b":5},)"
       R"("list":[{"path":"$VIDEO/**"},{"path":"$APPCONFIG"}]})"},
      {"null", ScopeValue(), "null"},
      {"true", ScopeValue::boolean(true), "true"},
      {"false", ScopeValue::boolean(false), "false"},
      {"text with quote", ScopeValue::text("a\"b"), R"("a\"b")"},
      {"empty list", ScopeValue::list({}), "[]"},
      {"empty map", ScopeValue::map({}), "{}"},
  };
  for (const JsonCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto json = to_json(c.value);
    // The streamed operand is evaluated only when the assertion fails, so error() is not called on
    // a result that holds a value.
    ASSERT_TRUE(json.has_value()) << json.error();
    EXPECT_EQ(json->dump(), c.json);
  }
}

TEST(ScopeValueJson, IntegerAndFloatStayDistinctKinds) {
  EXPECT_TRUE(to_json(ScopeValue::integer(-5))->is_number_integer());
  EXPECT_EQ(to_json(ScopeValue::integer(-5))->get<std::int64_t>(), -5);
  EXPECT_TRUE(to_json(ScopeValue::floating(1.0))->is_number_float());
}

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
constexpr ScopeValue nan_in_list[] = {ScopeValue::integer(1), ScopeValue::floating(not_a_number)};
// Puts the NaN two levels down and behind a valid integer, so a check of the outer value or the
// first element alone would miss it.
constexpr ScopeMember nan_deep[] = {{"values", ScopeValue::list(nan_in_list)}};

// JSON has no notation for infinities or NaN, and the JSON library would write them as null. The
// conversion has to report them instead.
TEST(ScopeValueJson, NonFiniteFloatIsAnErrorWhereverItStands) {
  const ScopeValue cases[] = {
      ScopeValue::floating(infinity),
      ScopeValue::floating(-infinity),
      ScopeValue::floating(not_a_number),
      ScopeValue::map(nan_deep),
  };
  for (const ScopeValue& value : cases) {
    const auto json = to_json(value);
    ASSERT_FALSE(json.has_value()) << json->dump();
    EXPECT_NE(json.error().find("not finite"), std::string::npos) << json.error();
  }
}

TEST(ScopeValueEquality, ComparesKindAndContent) {
  constexpr ScopeValue reversed[] = {ScopeValue::map(appconfig_path), ScopeValue::map(video_path)};
  EXPECT_EQ(ScopeValue::map(appconfig_path), ScopeValue::map(appconfig_path));
  // Equal as numbers, yet different kinds, and their JSON differs too: 1 against 1.0.
  EXPECT_NE(ScopeValue::integer(1), ScopeValue::floating(1.0));
  EXPECT_NE(ScopeValue::list(two_maps), ScopeValue::list(reversed));
  EXPECT_NE(ScopeValue(), ScopeValue::boolean(false));
  EXPECT_NE(ScopeValue::text(""), ScopeValue());
}

// Equal neighbours are rejected as well as descending ones, and a prefix has to precede the longer
// key, so "ab" before "a" is also an error.
TEST(ScopeValueMap, RejectsKeysOutOfByteOrder) {
  const ScopeMember unsorted[] = {{"b", ScopeValue()}, {"a", ScopeValue()}};
  const ScopeMember repeated[] = {{"a", ScopeValue()}, {"a", ScopeValue()}};
  const ScopeMember longer_first[] = {{"ab", ScopeValue()}, {"a", ScopeValue()}};
  EXPECT_THROW(ScopeValue::map(unsorted), std::invalid_argument);
  EXPECT_THROW(ScopeValue::map(repeated), std::invalid_argument);
  EXPECT_THROW(ScopeValue::map(longer_first), std::invalid_argument);
}

TEST(ScopeValueMap, FindsMembersByExactKey) {
  const ScopeValue map = ScopeValue::map(inner_members);
  ASSERT_NE(map.find("a-b"), nullptr);
  EXPECT_EQ(map.find("a-b")->as_integer(), 3);
  // Lookup is case-sensitive, and "a-" does not match although "a-b" starts with it. Asking a
  // value that is no map gives null, not an exception.
  EXPECT_EQ(map.find("B"), nullptr);
  EXPECT_EQ(map.find("a-"), nullptr);
  EXPECT_EQ(ScopeValue::text("a").find("a"), nullptr);
}

TEST(OrderedMapView, LooksUpExactKeysAndRejectsUnorderedArrays) {
  // Static storage gives the array an address that a constexpr object may hold.
  static constexpr KeyedValue<int> items[] = {{"a", 1}, {"a-b", 2}, {"ab", 3}, {"b", 4}};
  constexpr OrderedMapView<int> map(items);
  static_assert(map.size() == 4);
  EXPECT_EQ(*map.find("a-b"), 2);
  EXPECT_EQ(*map.find("b"), 4);
  // The absent keys fall before the first item, between items and, with "c", past the last one,
  // where a search ends without an element to compare.
  for (std::string_view absent : {"", "A", "a-", "abc", "c"})
    EXPECT_EQ(map.find(absent), nullptr) << absent;

  const KeyedValue<int> repeated[] = {{"a", 1}, {"a", 2}};
  EXPECT_THROW(OrderedMapView<int>{repeated}, std::invalid_argument);
}

}  // namespace
}  // namespace config
