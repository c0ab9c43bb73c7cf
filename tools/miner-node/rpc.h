// The node's JSON-RPC service: one request envelope in, one response
// envelope out, and a cache of recent answers keyed by the request text.
#ifndef CORVANE_TOOLS_MINER_NODE_RPC_H_
#define CORVANE_TOOLS_MINER_NODE_RPC_H_

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "corvane/common/thread_annotations.h"
#include "tools/miner-node/ledger.h"

namespace corvane::minernode {

inline constexpr std::string_view kShowMinerStatus = "MinerAccount.ShowMinerStatus";
inline constexpr std::string_view kShowAccounts = "MinerAccount.ShowAccounts";

struct ServiceOptions {
  // Methods the node answers as unknown, as a node without them would.
  std::set<std::string, std::less<>> disabled_methods;
};

// Answers one request envelope {"method": M, "params": [{"addresses": [..]}],
// "id": ID} with {"id": ID, "result": [...], "error": null}: for each listed
// address the node knows, its first appearance only, its records in list
// order. Every failure is an envelope {"id": ID, "result": null, "error":
// TEXT}; ID is the request's "id" as sent, or null when it cannot be read.
std::string Answer(const Ledger& ledger, const ServiceOptions& options, std::string_view request);

// Answers kept whole, keyed by the exact request text, so repeating a large
// request costs no more than sending the kept bytes again. Holds at most
// `capacity` answers and drops the oldest first.
//
// Thread contract: thread-safe. Two threads asking for the same missing
// answer may both compute it; one copy is kept.
class AnswerCache {
 public:
  explicit AnswerCache(std::size_t capacity) : capacity_(capacity) {}

  std::shared_ptr<const std::string> Get(const std::string& request,
                                         const std::function<std::string()>& compute);

 private:
  Mutex mu_;
  const std::size_t capacity_;
  std::unordered_map<std::string, std::shared_ptr<const std::string>> answers_ GUARDED_BY(mu_);
  std::deque<const std::string*> order_ GUARDED_BY(mu_);  // the keys of answers_, oldest first
};

}  // namespace corvane::minernode

#endif  // CORVANE_TOOLS_MINER_NODE_RPC_H_
