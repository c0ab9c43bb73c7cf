#include "corvane/types/block.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "corvane/common/crypto/crypto.h"
#include "corvane/types/execname.h"
#include "corvane/types/fork.h"
#include "corvane/types/internal/sign_check.h"
#include "corvane/types/transaction.h"

namespace types {
namespace {

Header OldHeader(const Block& b) {
  Header h;
  h.set_version(b.version());
  h.set_parenthash(b.parenthash());
  h.set_txhash(b.txhash());
  h.set_blocktime(b.blocktime());
  h.set_height(b.height());
  return h;
}

Header NewHeader(const Block& b) {
  Header h = OldHeader(b);
  h.set_difficulty(b.difficulty());
  h.set_statehash(b.statehash());
  h.set_txcount(b.txs_size());
  return h;
}

corvane::Bytes HashOf(const Header& h) { return corvane::crypto::Sha256(h.SerializeAsString()); }

// The hashes of a block's transactions, each computed once, and the search
// for the nearest position at or before i whose hash is a given one.
class TxHashes {
 public:
  explicit TxHashes(const google::protobuf::RepeatedPtrField<Transaction>& txs)
      : txs_(txs), hashes_(static_cast<size_t>(txs.size())) {}

  // The largest j <= i whose hash is `h`, or -1.
  int64_t FindBackFrom(int64_t i, std::string_view h) {
    // A well-formed group's first member lies within the group's span:
    // look there first, and only then at everything before.
    const int64_t near = std::max<int64_t>(0, i - MaxTxsPerGroup);
    for (int64_t j = i; j >= near; --j) {
      if (At(j) == h) return j;
    }
    while (indexed_ < near) {
      latest_[At(indexed_)] = indexed_;  // later positions replace earlier ones
      ++indexed_;
    }
    auto it = latest_.find(std::string(h));
    return it != latest_.end() ? it->second : -1;
  }

 private:
  const corvane::Bytes& At(int64_t j) {
    corvane::Bytes& h = hashes_[static_cast<size_t>(j)];
    if (h.empty()) h = Hash(txs_[static_cast<int>(j)]);
    return h;
  }

  const google::protobuf::RepeatedPtrField<Transaction>& txs_;
  std::vector<corvane::Bytes> hashes_;                  // empty until computed
  std::unordered_map<corvane::Bytes, int64_t> latest_;  // positions below indexed_
  int64_t indexed_ = 0;
};

}  // namespace

corvane::Bytes Hash(const Block& block) {
  return IsFork(block.height(), "ForkBlockHash") ? HashNew(block) : HashOld(block);
}

corvane::Bytes HashByForkHeight(const Block& block, int64_t forkheight) {
  return block.height() < forkheight ? HashOld(block) : HashNew(block);
}

corvane::Bytes HashNew(const Block& block) { return HashOf(NewHeader(block)); }

corvane::Bytes HashOld(const Block& block) { return HashOf(OldHeader(block)); }

int64_t Size(const Block& block) { return static_cast<int64_t>(block.ByteSizeLong()); }

Header GetHeader(const Block& block) {
  Header h = NewHeader(block);
  h.set_hash(Hash(block));
  return h;
}

bool CheckSign(const Block& block) {
  if (block.has_signature() && !CheckSign(Hash(block), "", block.signature())) return false;
  return CheckTxsSign(block, 0);
}

bool CheckTxsSign(const Block& block, int workers) {
  return internal::CheckTxsSign(block.txs(), workers > 0 ? workers : internal::LogicalProcessors());
}

ParaTxDetail FilterParaTxsByTitle(const BlockDetail& detail, std::string_view title) {
  const Block& block = detail.block();
  const auto& txs = block.txs();
  const int64_t n = txs.size();
  ParaTxDetail out;
  *out.mutable_header() = GetHeader(block);
  std::optional<TxHashes> hashes;  // made at the first group member
  int64_t added = 0;               // positions below it are in the selection
  auto add = [&](int64_t k) {
    TxDetail* d = out.add_txdetails();
    *d->mutable_tx() = txs[static_cast<int>(k)];
    if (k < detail.receipts_size()) *d->mutable_receipt() = detail.receipts(static_cast<int>(k));
    d->set_index(static_cast<uint32_t>(k));
    added = k + 1;
  };
  for (int64_t i = 0; i < n;) {
    const Transaction& tx = txs[static_cast<int>(i)];
    const std::string_view execer = tx.execer();
    if (!execer.starts_with(ParaKey) || !execer.starts_with(title)) {
      ++i;
      continue;
    }
    if (tx.groupcount() < 2) {
      add(i);
      ++i;
      continue;
    }
    if (!hashes) hashes.emplace(txs);
    const int64_t j = std::max<int64_t>(hashes->FindBackFrom(i, tx.header()), 0);
    const int64_t end = j + tx.groupcount();  // no overflow: groupCount is 32-bit
    // Positions already taken are not taken again, the selected member is
    // always taken, and the walk always moves on past it.
    for (int64_t k = std::max(j, added); k < std::min(end, n); ++k) add(k);
    if (added <= i) add(i);
    i = std::max(end, i + 1);
  }
  return out;
}

int64_t Size(const BlockDetail& detail) { return static_cast<int64_t>(detail.ByteSizeLong()); }

namespace internal {

int LogicalProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    if (const int n = CPU_COUNT(&set); n > 0) return n;
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

bool CheckTxsSign(const google::protobuf::RepeatedPtrField<Transaction>& txs, int workers) {
  const int n = txs.size();
  if (n == 0) return true;
  workers = std::clamp(workers, 1, n);
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  // Each worker takes the next unchecked position until none is left or a
  // check has failed; transactions are handed out in block order.
  auto step = [&] {
    if (failed.load(std::memory_order_relaxed)) return false;
    const int i = next.fetch_add(1, std::memory_order_relaxed);
    if (i >= n) return false;
    bool ok = false;
    try {
      ok = CheckSign(txs[i]);
    } catch (...) {
      // An executor type's own code or an allocation threw: that
      // transaction does not verify, and nothing leaves a worker (which
      // would end the process).
    }
    if (!ok) failed.store(true, std::memory_order_relaxed);
    return true;
  };
  auto work = [&] {
    while (step()) {
    }
  };
  // The caller checks the first transaction before any thread starts, so a
  // block that fails there costs none; once a check has failed, no more
  // threads are started.
  step();
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(workers - 1));
  for (int w = 1; w < workers && !failed.load(std::memory_order_relaxed); ++w) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads: the ones running (and this one) do the rest
    }
  }
  work();
  for (std::thread& t : threads) t.join();
  return !failed.load(std::memory_order_relaxed);
}

}  // namespace internal
}  // namespace types
