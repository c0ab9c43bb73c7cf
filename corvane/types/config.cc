/*
 * Keeps one table of typed values and a title behind a single lock, and fills it with start-up
 * defaults. InitConfig has to run first, because reads and writes reach the table through Reg,
 * which faults while the pointer is null. Values are copied out under the lock, so callers never
 * hold a reference into the table.
 */
#include "corvane/types/config.h"

#include <algorithm>
#include <map>

#include "corvane/common/fault.h"
#include "corvane/common/random.h"
#include "corvane/common/thread_annotations.h"
#include "corvane/types/chaincfg/chaincfg.h"
#include "corvane/types/errors.h"
#include "corvane/types/internal/title.h"
#include "corvane/types/tlog.h"

namespace types {
namespace {

struct Registry {
  corvane::Mutex mu;
  // The transparent comparator lets find take a string_view without building a string.
  std::map<std::string, ConfValue, std::less<>> table GUARDED_BY(mu);
  std::string title GUARDED_BY(mu);
};

// The pointer is read without the lock, so InitConfig must finish before another thread calls in.
Registry* registry = nullptr;

Registry& Reg() {
  if (registry == nullptr) corvane::Fault("configuration used before start-up");
  return *registry;
}

}  // namespace

namespace internal {

// The prefix holds two dots, so exactly three leaves only the closing one: "user.p.footest."
// passes, "user.p.a.test." has four and fails.
bool isTestPara(std::string_view title) {
  return std::count(title.begin(), title.end(), '.') == 3 && title.starts_with(ParaKey) &&
         title.ends_with("test.");
}

void SetTitle(std::string title) {
  Registry& r = Reg();
  corvane::MutexLock lock(&r.mu);
  r.title = std::move(title);
}

}  // namespace internal

void S(std::string_view key, ConfValue value) {
  Registry& r = Reg();
  corvane::MutexLock lock(&r.mu);
  if (key.starts_with("config.")) {
    if (r.title != "local" && !internal::isTestPara(r.title))
      corvane::Fault("prefix config. is readonly");
    tlog().Error("modify " + std::string(key) + " is only for test");
  }
  r.table.insert_or_assign(std::string(key), std::move(value));
}

corvane::Result<ConfValue> G(std::string_view key) {
  Registry& r = Reg();
  corvane::MutexLock lock(&r.mu);
  auto it = r.table.find(key);
  if (it == r.table.end()) {
    tlog().Error("chain config " + std::string(key) + " not found");
    return corvane::Fail(ErrNotFound());
  }
  return it->second;
}

bool HasConf(std::string_view key) {
  Registry& r = Reg();
  corvane::MutexLock lock(&r.mu);
  return r.table.find(key) != r.table.end();
}

std::string GetTitle() {
  Registry& r = Reg();
  corvane::MutexLock lock(&r.mu);
  return r.title;
}

void SetMinFee(int64_t fee) {
  if (fee < 0) corvane::Fault("fee less than zero");
  Registry& r = Reg();
  corvane::MutexLock lock(&r.mu);
  // Writes the table directly, since S would take the lock again for each key.
  r.table.insert_or_assign("MinFee", ConfValue(fee));
  // Products of a huge fee wrap around as two's complement instead of being
  // undefined.
  auto times = [fee](uint64_t k) { return static_cast<int64_t>(static_cast<uint64_t>(fee) * k); };
  r.table.insert_or_assign("MaxFee", ConfValue(times(10000)));
  r.table.insert_or_assign("MinBalanceTransfer", ConfValue(times(10)));
}

std::pair<std::string, bool> GetParaExecTitleName(std::string_view exec) {
  if (exec.starts_with(ParaKey)) {
    // Searching past the prefix skips its own dots: "user.p.alpha.coins" gives dot 12, so 13
    // characters are kept.
    size_t dot = exec.find('.', ParaKey.size());
    if (dot != std::string_view::npos) return {std::string(exec.substr(0, dot + 1)), true};
  }
  return {"", false};
}

std::chrono::system_clock::time_point Now() { return std::chrono::system_clock::now(); }

void InitConfig() {
  if (registry == nullptr) registry = new Registry();  // lives until exit
}

void InitConfigDefaults() {
  // The integral overload excludes bool, so this is stored as a bool and not as integer 0.
  S("TestNet", false);
  SetMinFee(100000);
  for (const auto& [name, text] : corvane::chaincfg::LoadAll()) S("cfg." + name, text);
  // Fills only a gap, so a text loaded above is not replaced by an empty one.
  if (!HasConf("cfg.corvane")) S("cfg.corvane", "");
  if (!HasConf("cfg.local")) S("cfg.local", "");
}

void InitConstants() { S("TxHeight", false); }

void InitRandSeed() {
  corvane::GlobalRandom().Seed(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Now().time_since_epoch()).count());
}

}  // namespace types
