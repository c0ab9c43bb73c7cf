/*
 * Builds and extends an in-memory chain of signed blocks. The generator and MakeBlock share one
 * path: StartBlock sets height, time and parent hash, transactions are added, Seal fixes txHash
 * and signs, and AppendLocked derives receipts, balances and index entries before storing the
 * block. The block of height h sits at blocks_[h], because height 0 is stored first and each later
 * block is built on the last; Blocks and Query index by height on that ground. The public methods
 * take mu_ themselves, while AppendLocked expects its caller to hold it.
 */
#include "tools/chain-node/chain.h"

#include "corvane/common/address/address.h"
#include "corvane/system/crypto/secp256k1/secp256k1.h"
#include "corvane/types/block.h"
#include "corvane/types/errors.h"
#include "corvane/types/receipt.h"
#include "corvane/types/transaction.h"
#include "proto/account.pb.h"
#include "tools/corvane-cli/platform.h"

namespace corvane::chainnode {
namespace {

constexpr int64_t kGenesisTime = 1'700'000'000;
constexpr int64_t kBlockSpacing = 5;
// Also the highest key index: GeneratorKey makes keys 0..kProducer, and the transaction senders
// use those below it.
constexpr int kProducer = 4;

std::string AddressOf(int index) {
  return address::PubKeyToAddr(GeneratorKey(index)->PubKey()->Bytes());
}

// Sets the block's txHash from its transactions and signs its hash.
void Seal(types::Block* block) {
  std::string hashes;
  for (const types::Transaction& tx : block->txs()) hashes += types::Hash(tx);
  block->set_txhash(crypto::Sha256(hashes));
  const crypto::PrivKeyPtr producer = GeneratorKey(kProducer);
  // The hash is taken after txHash is set and before the signature is filled in, so this order
  // must stay.
  crypto::SignaturePtr sig = producer->Sign(types::Hash(*block));
  types::Signature* s = block->mutable_signature();
  s->set_ty(secp256k1::kType);
  s->set_pubkey(producer->PubKey()->Bytes());
  s->set_signature(sig ? sig->Bytes() : std::string());
}

// A block at `height` on `parent` (none for null) with no transactions yet:
// its time and parent hash.
types::Block StartBlock(const types::Block* parent, int64_t height) {
  types::Block block;
  block.set_height(height);
  // Both branches agree: height 2 without a parent gets kGenesisTime + 10, the same as two steps
  // of kBlockSpacing from height 0.
  block.set_blocktime(parent ? parent->blocktime() + kBlockSpacing
                             : kGenesisTime + height * kBlockSpacing);
  if (parent != nullptr) block.set_parenthash(types::Hash(*parent));
  return block;
}

}  // namespace

crypto::PrivKeyPtr GeneratorKey(int index) {
  // Made once on first use, which the language guards against racing threads, and kept until the
  // process ends. The index must lie in 0..kProducer.
  static const auto* keys = [] {
    auto* list = new std::vector<crypto::PrivKeyPtr>;
    auto driver = crypto::New(secp256k1::kName);
    for (int i = 0; i <= kProducer; ++i) {
      auto key = (*driver)->PrivKeyFromBytes(crypto::Sha256("chain-node key " + std::to_string(i)));
      list->push_back(*key);
    }
    return list;
  }();
  return (*keys)[static_cast<size_t>(index)];
}

types::Block GenerateBlock(const types::Block* parent, int64_t height, int64_t n) {
  types::Block block = StartBlock(parent, height);
  const int64_t minfee = cli::ConfInt("MinFee");
  for (int64_t k = 0; k < n; ++k) {
    // Senders rotate over keys 0..3 and pay the next key: at height 3 with k = 2, from is 5 % 4 =
    // 1 and the receiver is key 2.
    const int from = static_cast<int>((height + k) % 4);
    types::Transaction* tx = block.add_txs();
    tx->set_execer("coins");
    tx->set_payload("transfer " + std::to_string(height) + "." + std::to_string(k));
    tx->set_to(AddressOf((from + 1) % 4));
    // Nonces stay distinct across blocks of up to 1'000'000 transactions: height 2, k = 3 gives
    // 2'000'003.
    tx->set_nonce(height * 1'000'000 + k);
    (void)types::SetRealFee(tx, minfee);
    // Signing comes last, since a field changed afterwards, such as the nonce, makes the signature
    // check fail.
    types::Sign(tx, secp256k1::kType, *GeneratorKey(from));
  }
  Seal(&block);
  return block;
}

Chain::Chain(const ChainOptions& options) {
  std::lock_guard<std::mutex> lock(mu_);
  types::BlockDetail genesis;
  *genesis.mutable_block() = GenerateBlock(nullptr, 0, 0);
  blocks_.push_back(std::move(genesis));
  for (int64_t h = 1; h <= options.blocks; ++h) {
    // The parent is a reference into blocks_; the new block is complete before AppendLocked can
    // grow the vector and invalidate it.
    AppendLocked(GenerateBlock(&blocks_.back().block(), h, options.txs_per_block));
  }
}

void Chain::AppendLocked(types::Block block) {
  types::BlockDetail detail;
  for (int i = 0; i < block.txs_size(); ++i) {
    const types::Transaction& tx = block.txs(i);
    const std::string from = types::From(tx);
    // A sender seen for the first time starts at kStartBalance, a known one goes on from what its
    // last fee left. Only fees are booked, so the receiver's balance stays as it is.
    auto [it, fresh] = balances_.try_emplace(from, kStartBalance);
    types::ReceiptAccountTransfer transfer;
    types::Account* prev = transfer.mutable_prev();
    prev->set_addr(from);
    prev->set_balance(it->second);
    it->second -= types::GetTxFee(tx);
    *transfer.mutable_current() = *prev;
    transfer.mutable_current()->set_balance(it->second);
    types::ReceiptData* receipt = detail.add_receipts();
    receipt->set_ty(2);  // ExecOk
    types::ReceiptLog* log = receipt->add_logs();
    log->set_ty(static_cast<int32_t>(types::TyLogFee));
    log->set_log(transfer.SerializeAsString());
    index_[types::Hash(tx)] = Place{block.height(), i};
  }
  *detail.mutable_block() = std::move(block);
  blocks_.push_back(std::move(detail));
}

types::Header Chain::LastHeader() const {
  std::lock_guard<std::mutex> lock(mu_);
  const types::Block& last = blocks_.back().block();
  types::Header h = types::GetHeader(last);
  *h.mutable_signature() = last.signature();
  return h;
}

int64_t Chain::Height() const {
  std::lock_guard<std::mutex> lock(mu_);
  return blocks_.back().block().height();
}

Result<types::BlockDetails> Chain::Blocks(int64_t start, int64_t end) const {
  std::lock_guard<std::mutex> lock(mu_);
  // The order picks the error: on a short chain 0..5000 answers ErrInvalidParam, not
  // ErrHeightNotExist. Since both ends are non-negative and ordered by then, end - start cannot
  // overflow. 0..999 is the longest range from 0.
  if (start < 0) return Fail(types::ErrInvalidParam());
  if (start > end) return Fail(types::ErrStartBigThanEnd());
  if (end - start >= kMaxBlocksPerCall) return Fail(types::ErrInvalidParam());
  if (end >= static_cast<int64_t>(blocks_.size())) return Fail(types::ErrHeightNotExist());
  types::BlockDetails out;
  for (int64_t h = start; h <= end; ++h) *out.add_items() = blocks_[static_cast<size_t>(h)];
  return out;
}

Result<types::TransactionDetail> Chain::Query(const std::string& hash) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = index_.find(hash);
  if (it == index_.end()) return Fail(types::ErrTxNotExist());
  const types::BlockDetail& d = blocks_[static_cast<size_t>(it->second.height)];
  // The same index serves txs and receipts, because AppendLocked adds one receipt per transaction
  // in order.
  const int i = static_cast<int>(it->second.index);
  types::TransactionDetail out;
  *out.mutable_tx() = d.block().txs(i);
  *out.mutable_receipt() = d.receipts(i);
  out.set_height(it->second.height);
  out.set_index(it->second.index);
  out.set_blocktime(d.block().blocktime());
  auto amount = types::Amount(out.tx());
  out.set_amount(amount ? *amount : 0);
  out.set_fromaddr(types::From(out.tx()));
  out.set_actionname(types::ActionName(out.tx()));
  return out;
}

Result<std::string> Chain::Add(const types::Transaction& tx) {
  // Needs no chain state, so it runs before the lock is taken and does not hold up other callers.
  if (!types::CheckSign(tx)) return Fail(types::ErrSign());
  std::lock_guard<std::mutex> lock(mu_);
  const types::Block& last = blocks_.back().block();
  const int64_t height = last.height() + 1;
  CORVANE_RETURN_IF_ERROR(types::Check(tx, height, cli::ConfInt("MinFee"), cli::ConfInt("MaxFee")));
  if (types::IsExpire(tx, height, last.blocktime() + kBlockSpacing))
    return Fail(types::ErrTxExpire());
  std::string hash = types::Hash(tx);
  // pooled_ mirrors the hashes of pool_; both are filled here and emptied together in MakeBlock.
  if (index_.count(hash) != 0 || pooled_.count(hash) != 0) return Fail(types::ErrTxExist());
  pooled_[hash] = true;
  pool_.push_back(tx);
  return hash;
}

bool Chain::MakeBlock() {
  std::lock_guard<std::mutex> lock(mu_);
  if (pool_.empty()) return false;
  const types::Block& last = blocks_.back().block();
  // The last use of `last`, which AppendLocked may invalidate by growing blocks_.
  types::Block block = StartBlock(&last, last.height() + 1);
  for (types::Transaction& tx : pool_) *block.add_txs() = std::move(tx);
  pool_.clear();
  pooled_.clear();
  Seal(&block);
  AppendLocked(std::move(block));
  return true;
}

size_t Chain::PoolSize() const {
  std::lock_guard<std::mutex> lock(mu_);
  return pool_.size();
}

}  // namespace corvane::chainnode
