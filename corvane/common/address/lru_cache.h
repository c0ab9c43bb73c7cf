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
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "corvane/common/address/spin_lock.h"
#include "corvane/common/error.h"
#include "corvane/common/thread_annotations.h"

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
    V out;
    if (!Get(key, &out)) return std::nullopt;
    return out;
  }

  // The same into `*out`, assigned under the lock: give it room beforehand
  // and the lock is held for no allocation. `*out` is unchanged on a miss.
  bool Get(std::string_view key, V* out) {
    const Key k = MakeKey(key);
    BasicMutexLock<SpinLock> lock(&mu_);
    auto it = index_.find(k);
    if (it == index_.end()) return false;
    order_.splice(order_.begin(), order_, it->second);
    *out = it->second->second;
    return true;
  }

  // Whether `key` is held, without refreshing it.
  bool Contains(std::string_view key) const {
    const Key k = MakeKey(key);
    BasicMutexLock<SpinLock> lock(&mu_);
    return index_.count(k) != 0;
  }

  // Stores `value` under `key` as the most recently used entry, replacing
  // the value of a key already held. Returns whether an entry was evicted.
  bool Add(std::string_view key, V value) {
    const Key k = MakeKey(key);
    BasicMutexLock<SpinLock> lock(&mu_);
    if (auto it = index_.find(k); it != index_.end()) {
      it->second->second = std::move(value);
      order_.splice(order_.begin(), order_, it->second);
      return false;
    }
    if (index_.size() < capacity_) {
      // The index gets its full size with its first entry, not when the
      // cache is made: a process that never uses a cache never pays for it.
      if (index_.empty()) index_.reserve(capacity_);
      order_.emplace_front(std::string(key), std::move(value));
      index_.emplace(Key{order_.front().first, k.hash}, order_.begin());
      return false;
    }
    // Full: the least recently used list node and index node are reused
    // for the new entry, so a full cache allocates nothing.
    auto last = std::prev(order_.end());
    auto node = index_.extract(MakeKey(last->first));
    last->first.assign(key);
    last->second = std::move(value);
    order_.splice(order_.begin(), order_, last);
    node.key() = Key{last->first, k.hash};
    index_.insert(std::move(node));
    return true;
  }

  size_t Len() const {
    BasicMutexLock<SpinLock> lock(&mu_);
    return index_.size();
  }

  size_t Capacity() const { return capacity_; }

 private:
  using Entry = std::pair<std::string, V>;

  // A key with its hash, computed before the lock is taken.
  struct Key {
    std::string_view bytes;
    size_t hash;
    bool operator==(const Key& o) const { return bytes == o.bytes; }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const { return k.hash; }
  };
  static Key MakeKey(std::string_view bytes) {
    return Key{bytes, std::hash<std::string_view>()(bytes)};
  }

  explicit LruCache(size_t size) : capacity_(size) {}

  const size_t capacity_;
  mutable SpinLock mu_;
  // Most recently used first. List nodes never move, so the index keys
  // view the keys held in them.
  std::list<Entry> order_ GUARDED_BY(mu_);
  std::unordered_map<Key, typename std::list<Entry>::iterator, KeyHash> index_ GUARDED_BY(mu_);
};

}  // namespace corvane::address

#endif  // CORVANE_COMMON_ADDRESS_LRU_CACHE_H_
