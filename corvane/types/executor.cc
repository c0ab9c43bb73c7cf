#include "corvane/types/executor.h"

#include <atomic>

#include "corvane/common/fault.h"

namespace types {
namespace {

struct Registry {
  std::map<std::string, std::unique_ptr<ExecutorType>, std::less<>> types;
  // Set by the first lookup; from then on the table is only read.
  std::atomic<bool> sealed{false};
};

Registry* registry = nullptr;  // made at start-up, lives until exit

Registry& Get() {
  if (registry == nullptr) corvane::Fault("executor registry used before start-up");
  return *registry;
}

}  // namespace

void InitExecutorRegistry() {
  if (registry == nullptr) registry = new Registry();
}

void RegisterExecutorType(std::string_view name, std::unique_ptr<ExecutorType> type) {
  Registry& r = Get();
  if (type == nullptr) corvane::Fault("RegisterExecutorType: executor type is nil");
  if (r.sealed.load(std::memory_order_relaxed)) {
    corvane::Fault("RegisterExecutorType after the first executor lookup: " + std::string(name));
  }
  if (!r.types.emplace(std::string(name), std::move(type)).second) {
    corvane::Fault("RegisterExecutorType called twice for executor " + std::string(name));
  }
}

const ExecutorType* LoadExecutorType(std::string_view name) {
  Registry& r = Get();
  // A relaxed flag is enough: it only catches registration after a lookup
  // on the same thread; across threads that is excluded by the contract.
  if (!r.sealed.load(std::memory_order_relaxed)) r.sealed.store(true, std::memory_order_relaxed);
  if (r.types.empty()) return nullptr;  // the usual case: no name to work out
  auto it = r.types.find(GetRealExecName(name));
  return it != r.types.end() ? it->second.get() : nullptr;
}

}  // namespace types
