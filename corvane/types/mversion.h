// Multi-version configuration: configuration values that change at fork
// heights. A value that changes at fork F is stored a second time under a
// key with F's name in its next-to-last part ("mver.F.fee" beside
// "mver.fee"); Get answers with the value that applies at a height.
//
//   types::mversion m("corvane", {{"mver.fee", 1}, {"mver.ForkTxHeight.fee", 2}});
//   m.UpdateFork();
//   auto fee = m.Get("mver.fee", height);
//
// Thread contract: fill and UpdateFork first; afterwards Get is read-only
// and may be called from any thread.
#ifndef CORVANE_TYPES_MVERSION_H_
#define CORVANE_TYPES_MVERSION_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/common/error.h"
#include "corvane/types/config.h"

namespace types {

// The fork heights at which one base key changes, with the fork of each.
class versionList {
 public:
  versionList(std::string key, std::string prefix, std::string suffix);

  // Records that forkname applies from height forkid. At a height already
  // recorded the greater name (byte-wise) is kept, with a warning when it
  // replaces the old one. A key other than the list's own is an error.
  [[nodiscard]] corvane::Status addItem(int64_t forkid, std::string_view key,
                                        std::string_view forkname);
  // The key to read at height: the fork-carrying key of the greatest fork
  // height not above it, or the base key below all of them.
  std::string GetForkName(int64_t height) const;
  // Puts the heights in ascending order.
  void Sort();

  const std::vector<int64_t>& heights() const { return data_; }

 private:
  std::vector<int64_t> data_;
  std::string key_;
  std::string prefix_;
  std::string suffix_;
  std::map<int64_t, std::string> forkname_;
};

// The configuration of one chain title.
class mversion {
 public:
  mversion(std::string title, std::map<std::string, ConfValue, std::less<>> data);

  // Builds the version lists from the keys; call once data is complete.
  void UpdateFork();
  // The value of key at height; ErrNotFound (logged) when it is missing.
  [[nodiscard]] corvane::Result<ConfValue> Get(std::string_view key, int64_t height) const;

  const std::map<std::string, versionList, std::less<>>& versions() const { return version_; }

 private:
  [[nodiscard]] corvane::Result<ConfValue> get(std::string_view key) const;

  std::string title_;
  std::map<std::string, ConfValue, std::less<>> data_;
  std::map<std::string, versionList, std::less<>> version_;
};

}  // namespace types

#endif  // CORVANE_TYPES_MVERSION_H_
