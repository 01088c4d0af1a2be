#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string_view>

namespace config {

template <typename Value>
struct KeyedValue {
  std::string_view key;
  Value value;
};

// A map from text to `Value` held in constant data: an array of key-value
// pairs whose keys ascend strictly by bytes (a key sorts after every key that
// is a prefix of it). Iteration yields the pairs in that order; lookups
// compare keys exactly.
template <typename Value>
class OrderedMapView {
 public:
  using const_iterator = typename std::span<const KeyedValue<Value>>::iterator;

  constexpr OrderedMapView() = default;

  // In a constant expression an array whose keys do not ascend strictly does
  // not compile.
  constexpr explicit OrderedMapView(std::span<const KeyedValue<Value>> items) : items_(items) {
    for (std::size_t i = 1; i < items_.size(); ++i) {
      if (!(items_[i - 1].key < items_[i].key)) {
        throw std::invalid_argument("map keys must be strictly ascending");
      }
    }
  }

  // The value stored under exactly `key`, or null.
  constexpr const Value* find(std::string_view key) const {
    const auto it = std::ranges::lower_bound(items_, key, {}, &KeyedValue<Value>::key);
    return it != items_.end() && it->key == key ? &it->value : nullptr;
  }

  constexpr bool contains(std::string_view key) const { return find(key) != nullptr; }
  constexpr std::size_t size() const { return items_.size(); }
  constexpr bool empty() const { return items_.empty(); }
  constexpr const_iterator begin() const { return items_.begin(); }
  constexpr const_iterator end() const { return items_.end(); }

 private:
  std::span<const KeyedValue<Value>> items_;
};

}  // namespace config
