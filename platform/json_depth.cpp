/*
 * Measures nesting with an explicit stack of values and their depths, so that deep input costs
 * heap memory and not call stack.
 */
#include "platform/json_depth.hpp"

#include <utility>
#include <vector>

namespace platform {

bool nests_deeper_than(const Json& value, std::size_t limit) {
  std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 0}};
  while (!pending.empty()) {
    const auto [item, depth] = pending.back();
    pending.pop_back();
    if (!item->is_structured()) continue;
    // With limit 1, [1] passes, but [[1]] stops here: its inner list is taken at depth 1.
    if (depth == limit) return true;
    for (const auto& child : *item) pending.emplace_back(&child, depth + 1);
  }
  return false;
}

}  // namespace platform
