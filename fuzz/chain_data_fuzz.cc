// Decodes arbitrary bytes as a transaction, a group and a block, and runs
// the data model's rules on each: hashes, sizes, group access, checks,
// signature checks, expiry, the display text and a parallel chain's
// selection. Beyond not crashing or hanging: the hash and the signed bytes
// agree with the runtime's own encoding, a carrier hashes as its first
// member, the display text is one JSON value, and a selection takes each
// position once, in order, within the block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <google/protobuf/stubs/logging.h>
#include <simdjson.h>

#include "corvane/common/crypto/crypto.h"
#include "corvane/common/log/log.h"
#include "corvane/init/startup.h"
#include "corvane/types/block.h"
#include "corvane/types/config.h"
#include "corvane/types/testing/signed_txs.h"
#include "corvane/types/transaction.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

void CheckJSON(const std::string& json) {
  static simdjson::dom::parser parser;
  simdjson::dom::element doc;
  Require(parser.parse(json).get(doc) == simdjson::SUCCESS);
}

void Transaction(const types::Transaction& tx) {
  Require(types::Hash(tx) == corvane::crypto::Sha256(types::testing::HashedBytesByCopy(tx)));
  Require(types::SignedBytes(tx) == types::testing::SignedBytesByCopy(tx));
  Require(types::Size(tx) == static_cast<int64_t>(tx.ByteSizeLong()));

  auto group = types::GetTxGroup(tx);
  // A group found holds exactly groupCount members (2 to 20).
  if (group && *group) Require((*group)->txs_size() == tx.groupcount());
  (void)types::Check(tx, tx.nonce(), tx.fee() & 0xffff, tx.expire());
  (void)types::CheckSign(tx);
  (void)types::IsExpire(tx, tx.nonce(), tx.expire());
  (void)types::GetTxFee(tx);
  (void)types::GetRealFee(tx, tx.nonce());
  (void)types::ActionName(tx);
  (void)types::From(tx);
  CheckJSON(types::JSON(tx));
}

void Group(const types::Transactions& g) {
  (void)types::CheckSign(g);
  (void)types::Check(g, 0, 1000, 0);
  (void)types::CheckWithFork(g, true, true, -1, 1, 1);
  (void)types::IsExpire(g, 100, 100);
  if (auto carrier = types::Tx(g)) {
    Require(types::Hash(*carrier) == types::Hash(g.txs(0)));
    Transaction(*carrier);
  }
}

void Block(const types::Block& b, uint8_t receipts) {
  (void)types::Hash(b);
  (void)types::HashByForkHeight(b, b.mainheight());
  Require(types::GetHeader(b).txcount() == b.txs_size());
  (void)types::Size(b);
  (void)types::CheckSign(b);
  types::BlockDetail d;
  *d.mutable_block() = b;
  for (int i = 0; i < receipts % (b.txs_size() + 2); ++i) d.add_receipts()->set_ty(i);
  std::string title = "user.p.";
  for (const auto& tx : b.txs()) {
    if (auto [t, ok] = types::GetParaExecTitleName(tx.execer()); ok) {
      title = t;
      break;
    }
  }
  const types::ParaTxDetail p = types::FilterParaTxsByTitle(d, title);
  Require(p.txdetails_size() <= b.txs_size());
  int64_t last = -1;
  for (const auto& t : p.txdetails()) {
    Require(static_cast<int64_t>(t.index()) > last &&
            t.index() < static_cast<uint32_t>(b.txs_size()));
    last = t.index();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corvane::Startup();
  google::protobuf::SetLogHandler(nullptr);  // rejected inputs are expected
  // Fork lookups under the empty title are logged: drop the lines.
  corvane::log::Root().SetHandler(
      corvane::log::FuncHandler([](corvane::log::Record&) { return corvane::Status(); }));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  const int n = static_cast<int>(size);
  if (types::Transaction tx; tx.ParseFromArray(data, n)) Transaction(tx);
  if (types::Transactions g; g.ParseFromArray(data, n)) Group(g);
  if (types::Block b; b.ParseFromArray(data, n)) Block(b, size > 0 ? data[0] : 0);
  return 0;
}
