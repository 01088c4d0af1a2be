#pragma once

#include <cstddef>

#include "platform/invocation.hpp"

namespace platform {

// Whether `value` nests lists and objects more than `limit` levels deep (a
// scalar has depth 0, [1] depth 1). Walks without recursion, so that a value
// too deep for a copy, dump or comparison to stay within the stack can be
// refused before any of those.
bool nests_deeper_than(const Json& value, std::size_t limit);

}  // namespace platform
