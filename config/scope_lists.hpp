#pragma once

#include <memory>
#include <vector>

namespace config {

// The typed allow and deny entries of one scope, in stored order.
template <typename Entry>
struct ScopeLists {
  std::vector<Entry> allow;
  std::vector<Entry> deny;
};

template <typename Entry>
using SharedScopeLists = std::shared_ptr<const ScopeLists<Entry>>;

}  // namespace config
