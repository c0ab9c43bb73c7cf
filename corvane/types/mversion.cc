/*
 * Picks configuration values by height. UpdateFork scans the keys, groups those that carry a known
 * fork name under their base key and sorts the heights of each group; Get then turns a base key
 * and a height into the stored key to read, while a key without a group is read directly. Sorting
 * has to follow the last addItem, because GetForkName walks the heights from the back and takes
 * the first that fits.
 */
#include "corvane/types/mversion.h"

#include <algorithm>

#include "corvane/common/fault.h"
#include "corvane/types/errors.h"
#include "corvane/types/fork.h"
#include "corvane/types/tlog.h"

namespace types {
namespace {

// The parts of s between "." characters; empty parts count.
std::vector<std::string> Split(std::string_view s) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.emplace_back(s.substr(start));
      return parts;
    }
    parts.emplace_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

}  // namespace

versionList::versionList(std::string key, std::string prefix, std::string suffix)
    : key_(std::move(key)), prefix_(std::move(prefix)), suffix_(std::move(suffix)) {}

corvane::Status versionList::addItem(int64_t forkid, std::string_view key,
                                     std::string_view forkname) {
  if (key != key_) return corvane::Fail("version list key not the same");
  auto it = forkname_.find(forkid);
  if (it != forkname_.end()) {
    // Keeping the greater name makes the result independent of call order. The height is already
    // in data_, so it is not pushed a second time.
    if (forkname > it->second) {
      tlog().Warn(key_ + " same fork height is set: old name is '" + it->second +
                  "' new name is '" + std::string(forkname) + "'");
      it->second = std::string(forkname);
    }
    return {};
  }
  forkname_.emplace(forkid, std::string(forkname));
  data_.push_back(forkid);
  return {};
}

void versionList::Sort() { std::sort(data_.begin(), data_.end()); }

std::string versionList::GetForkName(int64_t height) const {
  // With heights 100 and 200, height 199 skips 200 and settles on 100.
  for (auto it = data_.rbegin(); it != data_.rend(); ++it) {
    if (height < *it) continue;
    std::string name = forkname_.at(*it);
    // The prefix already holds the dapp: "mver.dapp" with "dapp.DF" and "fee" must give
    // "mver.dapp.DF.fee", not name the dapp twice.
    if (name.find('.') != std::string::npos) name = Split(name)[1];  // a dapp fork's own name
    return prefix_ + "." + name + "." + suffix_;
  }
  return key_;
}

mversion::mversion(std::string title, std::map<std::string, ConfValue, std::less<>> data)
    : title_(std::move(title)), data_(std::move(data)) {}

void mversion::UpdateFork() {
  const Forks& forks = SystemFork();
  for (const auto& [key, value] : data_) {
    std::vector<std::string> parts = Split(key);
    size_t n = parts.size();
    // A fork key needs a prefix, a fork and a suffix; this also keeps the index n - 3 below in
    // range.
    if (n < 3) continue;
    std::string fork = parts[n - 2];
    if (!forks.HasFork(title_, fork)) {
      // Second try, for a dapp fork: "mver.dapp.DF.fee" is looked up as "dapp.DF".
      fork = parts[n - 3] + "." + parts[n - 2];
      if (!forks.HasFork(title_, fork)) continue;
    }
    // Existence is tested under this object's title, the height read under
    // the registry's current title.
    int64_t height = forks.GetFork(GetTitle(), fork);
    std::string prefix = parts[0];
    // Leaves out the last two parts, so "mver.dapp.DF.fee" gives the prefix "mver.dapp" and the
    // base key "mver.dapp.fee".
    for (size_t i = 1; i + 2 < n; ++i) prefix += "." + parts[i];
    const std::string& suffix = parts[n - 1];
    std::string base = prefix + "." + suffix;
    auto it = version_.find(base);
    if (it == version_.end()) it = version_.emplace(base, versionList(base, prefix, suffix)).first;
    auto st = it->second.addItem(height, base, fork);
    if (!st) corvane::Fault(st.error().message());
  }
  for (auto& [key, list] : version_) list.Sort();
}

corvane::Result<ConfValue> mversion::get(std::string_view key) const {
  auto it = data_.find(key);
  if (it == data_.end()) {
    tlog().Error("mver config " + std::string(key) + " not found");
    return corvane::Fail(ErrNotFound());
  }
  return it->second;
}

corvane::Result<ConfValue> mversion::Get(std::string_view key, int64_t height) const {
  auto it = version_.find(key);
  // A list can exist without a plain value for its base key; below its first fork height the
  // lookup then fails with ErrNotFound.
  if (it != version_.end()) return get(it->second.GetForkName(height));
  return get(key);
}

}  // namespace types
