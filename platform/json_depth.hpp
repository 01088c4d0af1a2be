#pragma once

#include <cstddef>

#include "platform/invocation.hpp"

namespace platform {

// How deeply lists and objects may nest in a value the page hands over:
// deeper values are refused, so that no copy, dump or comparison of one
// can run out of stack.
inline constexpr std::size_t max_json_depth = 512;

// Whether `value` nests lists and objects more than `limit` levels deep (a
// scalar has depth 0, [1] depth 1). Walks without recursion.
bool nests_deeper_than(const Json& value, std::size_t limit);

}  // namespace platform
