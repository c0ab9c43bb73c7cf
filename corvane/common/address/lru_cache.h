// LruCache: a thread-safe, bounded cache keyed by byte strings that evicts
// the least recently used entry.
//
//   auto cache = LruCache<std::string>::New(10240);
//   if (auto hit = (*cache)->Get(key)) return *hit;
//
// Both a lookup that finds its key and an insertion make the entry the most
// recently used; inserting into a full cache evicts the least recently used
// entry. One list keeps that order for the whole cache.
//
// Thread contract: thread-safe; every operation takes the cache's own lock.
#ifndef CORVANE_COMMON_ADDRESS_LRU_CACHE_H_
#define CORVANE_COMMON_ADDRESS_LRU_CACHE_H_

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "corvane/common/error.h"

namespace corvane::address {

template <typename V>
class LruCache {
 public:
  // A cache of at most `size` entries; an error when `size` is 0.
  [[nodiscard]] static Result<std::unique_ptr<LruCache>> New(size_t size) {
    if (size == 0) return Fail("must provide a positive size");
    return std::unique_ptr<LruCache>(new LruCache(size));
  }

  LruCache(const LruCache&) = delete;
  LruCache& operator=(const LruCache&) = delete;

  // A copy of the value under `key`, which becomes the most recently used.
  std::optional<V> Get(std::string_view key) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }

  // Whether `key` is held, without refreshing it.
  bool Contains(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mu_);
    return index_.count(key) != 0;
  }

  // Stores `value` under `key` as the most recently used entry, replacing
  // the value of a key already held. Returns whether an entry was evicted.
  bool Add(std::string_view key, V value) {
    std::lock_guard<std::mutex> lock(mu_);
    if (auto it = index_.find(key); it != index_.end()) {
      it->second->second = std::move(value);
      order_.splice(order_.begin(), order_, it->second);
      return false;
    }
    if (index_.size() < capacity_) {
      order_.emplace_front(std::string(key), std::move(value));
      index_.emplace(order_.front().first, order_.begin());
      return false;
    }
    // Full: the least recently used node is reused for the new entry.
    auto last = std::prev(order_.end());
    index_.erase(last->first);
    last->first.assign(key);
    last->second = std::move(value);
    order_.splice(order_.begin(), order_, last);
    index_.emplace(last->first, last);
    return true;
  }

  size_t Len() const {
    std::lock_guard<std::mutex> lock(mu_);
    return index_.size();
  }

  size_t Capacity() const { return capacity_; }

 private:
  using Entry = std::pair<std::string, V>;

  explicit LruCache(size_t size) : capacity_(size) { index_.reserve(size); }

  const size_t capacity_;
  mutable std::mutex mu_;
  // Most recently used first. List nodes never move, so the index keys
  // view the keys held in them.
  std::list<Entry> order_;
  std::unordered_map<std::string_view, typename std::list<Entry>::iterator> index_;
};

}  // namespace corvane::address

#endif  // CORVANE_COMMON_ADDRESS_LRU_CACHE_H_
