// The fork schedule: for each chain title, the height from which each fork
// is in force. Forks of the core have plain names ("ForkTxHeight"); forks of
// an application executor are stored as dapp + "." + fork.
//
//   if (types::IsFork(height, "ForkTxHeight")) ...
//
// The system schedule holds the forks of "corvane", laid down at start-up.
// Lookups that miss answer MaxHeight ("never") after an error-level log
// line; under the title "local" a miss is a programming fault.
//
// Thread contract: a Forks has no lock. The system schedule is written only
// during start-up and only read afterwards.
#ifndef CORVANE_TYPES_FORK_H_
#define CORVANE_TYPES_FORK_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "corvane/common/error.h"

namespace types {

// The height that stands for never.
inline constexpr int64_t MaxHeight = 10000000000000000;

class Forks {
 public:
  using Table = std::map<std::string, int64_t, std::less<>>;

  // Adds a fork. A "." in key or a key already present stops the process.
  void SetFork(std::string_view title, std::string_view key, int64_t height);
  // Changes an existing fork's height; a "." in key, a missing title or a
  // missing key stops the process.
  void ReplaceFork(std::string_view title, std::string_view key, int64_t height);
  // As SetFork and ReplaceFork on dapp + "." + key; only key is tested for ".".
  void SetDappFork(std::string_view title, std::string_view dapp, std::string_view key,
                   int64_t height);
  void ReplaceDappFork(std::string_view title, std::string_view dapp, std::string_view key,
                       int64_t height);

  // The stored height, or MaxHeight (logged) when the title or key is
  // missing; a miss under "local" stops the process.
  int64_t GetFork(std::string_view title, std::string_view key) const;
  // True only when the title has the key; never logs.
  bool HasFork(std::string_view title, std::string_view key) const;
  int64_t GetDappFork(std::string_view title, std::string_view app, std::string_view key) const;

  // Copies from's table to the new title to: ErrCloneForkFrom when from has
  // none, ErrCloneForkToExist when to has one already.
  [[nodiscard]] corvane::Status Clone(std::string_view from, std::string_view to);
  // Clone, then every height of to set to 0 / to MaxHeight.
  [[nodiscard]] corvane::Status CloneZero(std::string_view from, std::string_view to);
  [[nodiscard]] corvane::Status CloneMaxHeight(std::string_view from, std::string_view to);
  // Sets every fork of title to height; a title without a table is left alone.
  void SetAllFork(std::string_view title, int64_t height);
  // The title's live table, or null.
  Table* GetAll(std::string_view title);

  // GetFork(title, fork), then true when height is -1 or at least that height.
  bool IsFork(std::string_view title, int64_t height, std::string_view fork) const;
  bool IsDappFork(std::string_view title, int64_t height, std::string_view dapp,
                  std::string_view fork) const;

 private:
  void setFork(std::string_view title, std::string key, int64_t height);
  void replaceFork(std::string_view title, const std::string& key, int64_t height);

  std::map<std::string, Table, std::less<>> forks_;
};

// The system schedule.
Forks& SystemFork();

// Lays the 21 forks of "corvane" into the system schedule. Start-up calls it.
void SetTestNetFork();

// IsFork of the system schedule under the current title (GetTitle).
bool IsFork(int64_t height, std::string_view fork);

}  // namespace types

#endif  // CORVANE_TYPES_FORK_H_
