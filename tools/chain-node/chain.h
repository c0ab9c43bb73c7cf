// The stand-in node's chain: an in-memory list of real signed blocks made
// by a deterministic generator, a pool of sent transactions, and the block
// maker that empties the pool into the next block.
//
// The generator's blocks depend only on their count and the transactions
// per block: four secp256k1 keys derived from fixed texts sign every
// transaction ("coins" transfers between the keys' addresses, each paying
// the size rule's fee), and the producer key signs every block's hash.
// Blocks follow each other every 5 seconds of block time from height 0 (no
// transactions). A block's txHash is the SHA-256 of its transactions'
// hashes in order. Each transaction's receipt is "ExecOk" with one
// "LogFee" log: the sender's account before and after paying the fee.
//
// Thread contract: thread-safe; one lock guards the blocks and the pool.
#ifndef CORVANE_TOOLS_CHAIN_NODE_CHAIN_H_
#define CORVANE_TOOLS_CHAIN_NODE_CHAIN_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "corvane/common/crypto/crypto.h"
#include "corvane/common/error.h"
#include "proto/blockchain.pb.h"
#include "proto/transaction.pb.h"

namespace corvane::chainnode {

// Most blocks one GetBlocks call answers.
inline constexpr int64_t kMaxBlocksPerCall = 1000;
// Every address starts with this balance (units).
inline constexpr int64_t kStartBalance = 1'000'000 * int64_t{100'000'000};

struct ChainOptions {
  int64_t blocks = 10;        // generated blocks after height 0
  int64_t txs_per_block = 5;  // transactions in each generated block
};

// The generator's signing keys: index 0..3 sign transactions, 4 blocks.
crypto::PrivKeyPtr GeneratorKey(int index);

// A block of `n` transfers signed by the generator's keys, on `parent` (no
// parent hash for null), with every hash set; for tests and benchmarks.
types::Block GenerateBlock(const types::Block* parent, int64_t height, int64_t n);

class Chain {
 public:
  explicit Chain(const ChainOptions& options);

  // The last block's header, with the block's signature.
  types::Header LastHeader() const;
  int64_t Height() const;

  // Blocks start..end with their receipts. ErrStartBigThanEnd,
  // ErrHeightNotExist beyond the last block, ErrInvalidParam for more
  // than kMaxBlocksPerCall blocks or a negative start.
  [[nodiscard]] Result<types::BlockDetails> Blocks(int64_t start, int64_t end) const;

  // A transaction of a block by its hash; ErrTxNotExist otherwise (one
  // still in the pool included).
  [[nodiscard]] Result<types::TransactionDetail> Query(const std::string& hash) const;

  // Checks a sent transaction as the next block would (signature, size
  // and fee, expiry) and adds it to the pool: its hash. ErrTxExist when a
  // block or the pool already has it.
  [[nodiscard]] Result<std::string> Add(const types::Transaction& tx);

  // Makes the next block from the pool; nothing when it is empty. Whether
  // a block was made.
  bool MakeBlock();

  size_t PoolSize() const;

 private:
  struct Place {
    int64_t height;
    int64_t index;
  };

  // Appends `block`, sealed already and next on the last one, with a
  // receipt for each of its transactions; lock held.
  void AppendLocked(types::Block block);

  mutable std::mutex mu_;
  std::vector<types::BlockDetail> blocks_;
  std::map<std::string, Place> index_;  // transaction hash -> place
  std::vector<types::Transaction> pool_;
  std::map<std::string, bool> pooled_;  // hashes in the pool
  std::map<std::string, int64_t> balances_;
};

}  // namespace corvane::chainnode

#endif  // CORVANE_TOOLS_CHAIN_NODE_CHAIN_H_
