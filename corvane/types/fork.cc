/*
 * Keeps one table per title that maps fork names to the height where each takes effect, and
 * answers whether a fork is in force at a given height. Forks of a dapp live in the same table
 * under "dapp.key", which is why the public setters refuse a full stop in the key. Adding and
 * replacing are separate operations that stop the process on a wrong assumption, while lookups of
 * unknown names mostly fall back to MaxHeight. SystemFork holds the shared instance that the free
 * IsFork consults. No method here takes a lock, so changes must be finished before other threads
 * read.
 */
#include "corvane/types/fork.h"

#include "corvane/common/fault.h"
#include "corvane/common/no_destructor.h"
#include "corvane/types/config.h"
#include "corvane/types/errors.h"
#include "corvane/types/tlog.h"

namespace types {
namespace {

// "token" and "ForkX" give "token.ForkX".
std::string Composite(std::string_view dapp, std::string_view key) {
  std::string s(dapp);
  s += '.';
  s += key;
  return s;
}

// Without this check the plain key "token.ForkX" would land on the same entry as the fork "ForkX"
// of dapp "token".
void CheckNoDot(std::string_view key) {
  if (key.find('.') != std::string_view::npos) corvane::Fault("name must not have dot");
}

}  // namespace

// Takes the finished key, composite or plain, so the check for full stops has to happen in the
// caller. The title's table is created on first use.
void Forks::setFork(std::string_view title, std::string key, int64_t height) {
  auto t = forks_.find(title);
  if (t == forks_.end()) t = forks_.emplace(std::string(title), Table()).first;
  // Tested before the insertion because emplace would silently keep the old height.
  if (t->second.count(key) != 0) corvane::Fault("set dup fork " + std::string(title) + " " + key);
  t->second.emplace(std::move(key), height);
}

// Never adds anything: an unknown title or key is a fault, so a misspelt name cannot create a new
// fork unnoticed.
void Forks::replaceFork(std::string_view title, const std::string& key, int64_t height) {
  auto t = forks_.find(title);
  if (t == forks_.end()) corvane::Fault("replace a not exist title " + std::string(title));
  auto k = t->second.find(key);
  if (k == t->second.end())
    corvane::Fault("replace a not exist key " + std::string(title) + " " + key);
  k->second = height;
}

void Forks::SetFork(std::string_view title, std::string_view key, int64_t height) {
  CheckNoDot(key);
  setFork(title, std::string(key), height);
}

void Forks::ReplaceFork(std::string_view title, std::string_view key, int64_t height) {
  CheckNoDot(key);
  replaceFork(title, std::string(key), height);
}

void Forks::SetDappFork(std::string_view title, std::string_view dapp, std::string_view key,
                        int64_t height) {
  CheckNoDot(key);
  setFork(title, Composite(dapp, key), height);
}

void Forks::ReplaceDappFork(std::string_view title, std::string_view dapp, std::string_view key,
                            int64_t height) {
  CheckNoDot(key);
  replaceFork(title, Composite(dapp, key), height);
}

// An unknown title or key is logged and gives MaxHeight, which leaves the fork out of force at
// lower heights. Under the title "local" it is a fault instead.
int64_t Forks::GetFork(std::string_view title, std::string_view key) const {
  auto t = forks_.find(title);
  if (t == forks_.end()) {
    if (title == "local") corvane::Fault("title not exisit -> " + std::string(title));
    tlog().Error("getfork title not exisit -> ", "title", title, "key", key);
    return MaxHeight;
  }
  auto k = t->second.find(key);
  if (k == t->second.end()) {
    if (title == "local") corvane::Fault("key not exisit -> " + std::string(key));
    tlog().Error("get fork key not exisit -> " + std::string(key));
    return MaxHeight;
  }
  return k->second;
}

// Asks without logging or faulting, unlike GetFork.
bool Forks::HasFork(std::string_view title, std::string_view key) const {
  auto t = forks_.find(title);
  return t != forks_.end() && t->second.find(key) != t->second.end();
}

int64_t Forks::GetDappFork(std::string_view title, std::string_view app,
                           std::string_view key) const {
  return GetFork(title, Composite(app, key));
}

// Both checks come before any change, so a failed call leaves the tables as they were. Cloning a
// title onto itself reports ErrCloneForkToExist.
corvane::Status Forks::Clone(std::string_view from, std::string_view to) {
  auto f = forks_.find(from);
  if (f == forks_.end()) return corvane::Fail(ErrCloneForkFrom());
  if (forks_.find(to) != forks_.end()) return corvane::Fail(ErrCloneForkToExist());
  // A full copy, so later changes to one title do not reach the other.
  Table copy = f->second;
  forks_.emplace(std::string(to), std::move(copy));
  return {};
}

// Puts every copied fork in force from height 0.
corvane::Status Forks::CloneZero(std::string_view from, std::string_view to) {
  CORVANE_RETURN_IF_ERROR(Clone(from, to));
  SetAllFork(to, 0);
  return {};
}

// The opposite of CloneZero: the copied forks stay out of force below MaxHeight until they are
// replaced one by one.
corvane::Status Forks::CloneMaxHeight(std::string_view from, std::string_view to) {
  CORVANE_RETURN_IF_ERROR(Clone(from, to));
  SetAllFork(to, MaxHeight);
  return {};
}

// Covers dapp forks too, as they share the table. An unknown title is ignored.
void Forks::SetAllFork(std::string_view title, int64_t height) {
  auto t = forks_.find(title);
  if (t == forks_.end()) return;
  for (auto& [key, h] : t->second) h = height;
}

// Points into the live table, so writes through it change the schedule; null for an unknown title.
Forks::Table* Forks::GetAll(std::string_view title) {
  auto t = forks_.find(title);
  return t == forks_.end() ? nullptr : &t->second;
}

// The fork's own height counts as in force: with 209186, height 209185 gives false and 209186
// gives true. Height -1 gives true for any fork, but the lookup comes first, so an unknown name is
// still logged or faulted.
bool Forks::IsFork(std::string_view title, int64_t height, std::string_view fork) const {
  int64_t f = GetFork(title, fork);
  return height == -1 || height >= f;
}

bool Forks::IsDappFork(std::string_view title, int64_t height, std::string_view dapp,
                       std::string_view fork) const {
  // The temporary key lives until the call returns, so passing it as a view is valid.
  return IsFork(title, height, Composite(dapp, fork));
}

// Built on the first call, so it can be used from other static initialisers regardless of their
// order.
Forks& SystemFork() {
  static corvane::NoDestructor<Forks> systemFork;
  return *systemFork;
}

// Call it once: a second call would stop at the first name as a duplicate.
void SetTestNetFork() {
  static const struct {
    const char* name;
    int64_t height;
  } kCorvane[] = {
      {"ForkChainParamV1", 110000},
      {"ForkChainParamV2", 1692674},
      {"ForkCheckTxDup", 75260},
      {"ForkBlockHash", 209186},
      {"ForkMinerTime", 350000},
      {"ForkTransferExec", 408400},
      {"ForkExecKey", 408400},
      {"ForkWithdraw", 480000},
      {"ForkTxGroup", 408400},
      {"ForkResetTx0", 453400},
      {"ForkExecRollback", 706531},
      {"ForkTxHeight", 806578},
      {"ForkCheckBlockTime", 1200000},
      {"ForkMultiSignAddress", 1298600},
      {"ForkStateDBSet", 1572391},
      {"ForkBlockCheck", 1560000},
      {"ForkLocalDBAccess", 1572391},
      {"ForkTxGroupPara", 1687250},
      {"ForkBase58AddressCheck", 1800000},
      {"ForkEnableParaRegExec", 0},
      {"ForkCacheDriver", 2580000},
  };
  for (const auto& f : kCorvane) SystemFork().SetFork("corvane", f.name, f.height);
}

// Reads the title on each call, so the answer follows the current configuration.
bool IsFork(int64_t height, std::string_view fork) {
  return SystemFork().IsFork(GetTitle(), height, fork);
}

}  // namespace types
