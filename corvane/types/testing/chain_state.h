// Scoped changes of the process-wide chain state for tests: the current
// title with every fork of the system schedule in force from height 0, and
// the "TxHeight" switch. Each restores the start-up state when it ends.
//
//   types::testing::AllForksFromZero forks;   // IsFork(h, ...) true for h >= 0
//   types::testing::TxHeightSwitch on(true);
//
// Thread contract: use on one thread, while no other thread reads the
// configuration.
#ifndef CORVANE_TYPES_TESTING_CHAIN_STATE_H_
#define CORVANE_TYPES_TESTING_CHAIN_STATE_H_

#include "corvane/common/fault.h"
#include "corvane/types/config.h"
#include "corvane/types/fork.h"
#include "corvane/types/internal/title.h"

namespace types::testing {

class AllForksFromZero {
 public:
  static constexpr const char* kTitle = "forks-from-zero";
  AllForksFromZero() {
    static const bool made = [] {
      if (!SystemFork().CloneZero("corvane", kTitle)) corvane::Fault("cannot clone the forks");
      return true;
    }();
    (void)made;
    internal::SetTitle(kTitle);
  }
  ~AllForksFromZero() { internal::SetTitle(""); }
  AllForksFromZero(const AllForksFromZero&) = delete;
  AllForksFromZero& operator=(const AllForksFromZero&) = delete;
};

class TxHeightSwitch {
 public:
  explicit TxHeightSwitch(bool on) { S("TxHeight", on); }
  ~TxHeightSwitch() { S("TxHeight", false); }
  TxHeightSwitch(const TxHeightSwitch&) = delete;
  TxHeightSwitch& operator=(const TxHeightSwitch&) = delete;
};

}  // namespace types::testing

#endif  // CORVANE_TYPES_TESTING_CHAIN_STATE_H_
