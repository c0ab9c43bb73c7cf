// Signed transactions and linked groups for tests, benchmarks and fuzz
// targets, made with the registered drivers (after start-up).
//
//   auto key = types::testing::NewKey(corvane::secp256k1::kType);
//   types::Transaction tx = types::testing::SignedTx(*key, 1, "coins", "pay");
//   types::Transactions g = types::testing::LinkedGroup({a, b, c});
//
// Thread contract: pure functions over their arguments; the keys are
// immutable.
#ifndef CORVANE_TYPES_TESTING_SIGNED_TXS_H_
#define CORVANE_TYPES_TESTING_SIGNED_TXS_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "corvane/common/crypto/crypto.h"
#include "corvane/common/fault.h"
#include "corvane/types/transaction.h"

namespace types::testing {

// A fresh key of the driver registered for signature type `ty`.
inline corvane::crypto::PrivKeyPtr NewKey(int32_t ty) {
  auto driver = corvane::crypto::New(corvane::crypto::GetName(ty));
  if (!driver) corvane::Fault("no driver for signature type " + std::to_string(ty));
  auto key = (*driver)->GenKey();
  if (!key) corvane::Fault("key generation failed: " + key.error().message());
  return *key;
}

// A transaction of `execer` with `payload`, signed with `key` as type `ty`.
inline Transaction SignedTx(const corvane::crypto::PrivKey& key, int32_t ty, std::string execer,
                            std::string payload, int64_t fee = 0) {
  Transaction tx;
  tx.set_execer(std::move(execer));
  tx.set_payload(std::move(payload));
  tx.set_fee(fee);
  tx.set_nonce(static_cast<int64_t>(tx.payload().size()) * 7919 + 17);
  Sign(&tx, ty, key);
  return tx;
}

// `members` made a well-formed group: each groupCount set to the count, the
// last `next` cleared, then linked (RebuiltGroup). Not signed.
inline Transactions LinkedGroup(std::vector<Transaction> members) {
  Transactions group;
  for (Transaction& tx : members) {
    tx.set_groupcount(static_cast<int32_t>(members.size()));
    *group.add_txs() = std::move(tx);
  }
  if (group.txs_size() > 0) group.mutable_txs(group.txs_size() - 1)->clear_next();
  RebuiltGroup(&group);
  return group;
}

// The bytes Hash digests, made the long way: a copy of the hashed fields
// (no signature, header or unknown fields) encoded by the runtime.
inline std::string HashedBytesByCopy(const Transaction& tx) {
  Transaction c;
  c.set_execer(tx.execer());
  c.set_payload(tx.payload());
  c.set_fee(tx.fee());
  c.set_expire(tx.expire());
  c.set_nonce(tx.nonce());
  c.set_to(tx.to());
  c.set_groupcount(tx.groupcount());
  c.set_next(tx.next());
  return c.SerializeAsString();
}

// SignedBytes made the long way: a copy without its signature, encoded.
inline std::string SignedBytesByCopy(const Transaction& tx) {
  Transaction c = tx;
  c.clear_signature();
  return c.SerializeAsString();
}

}  // namespace types::testing

#endif  // CORVANE_TYPES_TESTING_SIGNED_TXS_H_
