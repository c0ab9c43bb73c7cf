// Transactions and transaction groups: identity hash, signing and
// signature checks, size and fee rules, expiry, the executor views and the
// display text.
//
//   types::Transaction tx;
//   tx.set_execer("coins");
//   types::SetExpire(&tx, 120'000'000'000);        // two minutes from now
//   CORVANE_RETURN_IF_ERROR(types::SetRealFee(&tx, minFee));
//   types::Sign(&tx, corvane::secp256k1::kType, *priv);
//   bool ok = types::CheckSign(tx);
//
// SignChecked takes the scheme type from the key and reports a failure:
//
//   CORVANE_RETURN_IF_ERROR(types::SignChecked(&tx, *priv));
//
// A group is a `Transactions` of 2 to 20 members, linked by `RebuiltGroup`
// (each `next` is the hash of the following member, every `header` the hash
// of the first) and signed member by member after linking. It travels as
// one transaction, its carrier: the first member with `header` holding the
// encoded group (`Tx(group)`).
//
// Thread contract: the operations keep no state and take no lock. Those
// taking a const message only read it, so any number of threads may run
// them on one transaction at once; those taking a pointer modify the
// message and need exclusive use of it.
#ifndef CORVANE_TYPES_TRANSACTION_H_
#define CORVANE_TYPES_TRANSACTION_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/common/crypto/crypto.h"
#include "corvane/common/error.h"
#include "corvane/common/hex.h"
#include "proto/transaction.pb.h"

namespace types {

// Largest encoded size of a transaction that passes the checks.
inline constexpr int64_t MaxTxSize = 100000;
// The fee counts one unit per whole FeeSizeUnit encoded bytes, plus one.
inline constexpr int64_t FeeSizeUnit = 1000;
// Added to the size of an unsigned transaction when its fee is computed.
inline constexpr int64_t SignatureSizeAllowance = 300;
// Largest number of members of a group.
inline constexpr int32_t MaxTxsPerGroup = 20;
// An expiry at or below it is a block height, above it a point in time.
inline constexpr int64_t ExpireBound = 1000000000;
// With "TxHeight" on, an expiry above it is this flag plus a block height.
inline constexpr int64_t TxHeightFlag = int64_t{1} << 62;
// A flagged-height transaction may be packed from LowAllowPackHeight blocks
// before its height up to HighAllowPackHeight blocks after it.
inline constexpr int64_t LowAllowPackHeight = 30;
inline constexpr int64_t HighAllowPackHeight = 90;
// A time span given to SetExpire is raised to at least this many seconds.
inline constexpr int64_t MinExpireSpanSeconds = 120;

// ---- A transaction -------------------------------------------------------

// SHA-256 of the encoding of execer, payload, fee, expire, nonce, to,
// groupCount and next: signature, header and fields of unknown number left
// out. 32 bytes.
corvane::Bytes Hash(const Transaction& tx);

// The bytes a signature covers: the encoding with `signature` left out and
// everything else kept, header and unknown fields included.
corvane::Bytes SignedBytes(const Transaction& tx);

// SHA-256 of SignedBytes(tx).
corvane::Bytes HashSign(const Transaction& tx);

// The encoded size in bytes.
int64_t Size(const Transaction& tx);

// Signs SignedBytes(*tx) with `priv` and sets `signature` to {ty, the
// public key's bytes, the signature's bytes}; nothing else changes. A driver
// that gives no signature leaves the signature bytes empty, which never
// verifies.
void Sign(Transaction* tx, int32_t ty, const corvane::crypto::PrivKey& priv);

// Sign with the result checked. The scheme type is the key's own (its
// driver's type number); the second form refuses a `ty` whose scheme
// (GetSignName(execer, ty), as CheckSign reads it) is not the key's, such as
// type 1 with an Ed25519 key. Errors: ErrUnknowDriver for a key of no
// registered driver; ErrSign for a refused pair or a driver that gives no
// signature. On an error the transaction is left as it was.
[[nodiscard]] corvane::Status SignChecked(Transaction* tx, const corvane::crypto::PrivKey& priv);
[[nodiscard]] corvane::Status SignChecked(Transaction* tx, int32_t ty,
                                          const corvane::crypto::PrivKey& priv);

// Whether the transaction's signature verifies over its signed bytes; false
// without a signature. For a carrier (a transaction that is its carried
// group's first member, header aside) the answer is the group's: every
// member's own signature must verify. Every other transaction, whatever
// group its header holds, is taken alone; so are Check, IsExpire and
// GetTxFee.
bool CheckSign(const Transaction& tx);

// Size and fee checks: ErrTxMsgSizeTooBig above MaxTxSize; with minfee > 0,
// ErrTxFeeTooLow below minfee per started FeeSizeUnit bytes, and
// ErrTxFeeTooHigh above a positive maxFee once "ForkBlockCheck" is in force.
// A carrier gives its group's Check, and an error of GetTxGroup is the
// result.
[[nodiscard]] corvane::Status Check(const Transaction& tx, int64_t height, int64_t minfee,
                                    int64_t maxFee);

// Sets `expire`: a flagged height (with "TxHeight" on, above TxHeightFlag)
// or a value up to ExpireBound is stored as it is; anything else above
// ExpireBound is a time span in nanoseconds (at least MinExpireSpanSeconds)
// and the Unix seconds of Now() plus its whole seconds are stored.
void SetExpire(Transaction* tx, int64_t expire);

// Whether the transaction may no longer be packed at `height` and block
// time `blocktime`. A carrier gives its group's answer; an error of
// GetTxGroup counts as no group.
bool IsExpire(const Transaction& tx, int64_t height, int64_t blocktime);

// The fee the size rule demands: minFee per started FeeSizeUnit of the
// encoded size (plus SignatureSizeAllowance when unsigned).
// ErrTxMsgSizeTooBig above MaxTxSize; ErrTxFeeTooLow when the fee would not
// fit in 64 bits.
[[nodiscard]] corvane::Result<int64_t> GetRealFee(const Transaction& tx, int64_t minFee);

// Sets `fee` to GetRealFee(minFee) when it is 0; an error leaves it as it was.
[[nodiscard]] corvane::Status SetRealFee(Transaction* tx, int64_t minFee);

// The fee paid: a carrier's group's first member's, else the transaction's
// own. Both are the transaction's `fee`: a carrier is that first member but
// for its header.
int64_t GetTxFee(const Transaction& tx);

// The signer's address (of an empty public key without a signature).
std::string From(const Transaction& tx);

// The group a carrier carries. ErrTxGroupCount for a groupCount below 0,
// of 1 or above MaxTxsPerGroup; with groupCount 2 or more, the decoded
// `header`, its decoding error, or ErrTxGroupCountLessThanTwo when it holds
// fewer than two members (a member's 32-byte hash header may decode as a
// group without members) and ErrTxGroupCount when it holds another number
// of members than groupCount; with groupCount 0, ErrNomalTx when `header`
// or `next` is set, else no group. A group found here is the transaction's
// to carry only when the transaction is its first member, header aside.
[[nodiscard]] corvane::Result<std::optional<Transactions>> GetTxGroup(const Transaction& tx);

// The transaction itself.
inline const Transaction& Tx(const Transaction& tx) { return tx; }

// The display text: a tab-indented JSON object of hash, execer, payload,
// signature (ty, pubkey, signature in Base64), fee, expire, nonce, to,
// groupCount, header and next, each left out when empty or zero; <, > and &
// escaped, bytes that are not UTF-8 in texts written as U+FFFD. Never fails.
std::string JSON(const Transaction& tx);

// Executor views, answered by the executor type registered for the
// transaction's executor, or by the rules for a transaction without one.
// Amount: 0; Assets: none; GetRealToAddr: `to`; GetViewFromToAddr: From()
// and `to`; ActionName: "unknown".
[[nodiscard]] corvane::Result<int64_t> Amount(const Transaction& tx);
[[nodiscard]] corvane::Result<std::vector<Asset>> Assets(const Transaction& tx);
std::string GetRealToAddr(const Transaction& tx);
std::pair<std::string, std::string> GetViewFromToAddr(const Transaction& tx);
std::string ActionName(const Transaction& tx);
// Executor "coins" or "token" and action "withdraw".
bool IsWithdraw(const Transaction& tx);

// ---- A group ---------------------------------------------------------------

// The carrier: a copy of the first member whose header holds the encoded
// group; none with fewer than two members.
std::optional<Transaction> Tx(const Transactions& group);

// The group itself.
inline const Transactions& GetTxGroup(const Transactions& group) { return group; }

// Signs member n (Sign); ErrIndex for n outside the members.
[[nodiscard]] corvane::Status SignN(Transactions* group, int n, int32_t ty,
                                    const corvane::crypto::PrivKey& priv);

// SignChecked on member n (the type taken from the key); ErrIndex for n
// outside the members. On an error the group is left as it was.
[[nodiscard]] corvane::Status SignNChecked(Transactions* group, int n,
                                           const corvane::crypto::PrivKey& priv);

// Every member's own signature, in order; true for an empty group.
bool CheckSign(const Transactions& group);

// Links the members: from the last down to the second, member i-1's `next`
// becomes the hash of member i; then every `header` becomes the hash of the
// first member. The last `next` and every groupCount stay as they are.
void RebuiltGroup(Transactions* group);

// SetExpire on member n; nothing for n outside the members.
void SetExpire(Transactions* group, int n, int64_t expire);

// Whether any member is expired (each by its own expiry).
bool IsExpire(const Transactions& group, int64_t height, int64_t blocktime);

// The group checks, in this order, the first failure being the result:
// member count, each member's size, parallel-chain titles (with paraFork),
// fees of members after the first, the sum of the real fees against the
// first fee (and maxFee with checkFork), then each member's header,
// groupCount and next links.
[[nodiscard]] corvane::Status CheckWithFork(const Transactions& group, bool checkFork,
                                            bool paraFork, int64_t height, int64_t minfee,
                                            int64_t maxFee);

// CheckWithFork with the forks "ForkBlockCheck" and "ForkTxGroupPara" at
// `height`.
[[nodiscard]] corvane::Status Check(const Transactions& group, int64_t height, int64_t minfee,
                                    int64_t maxFee);

// The same checks, the same error, and where it lies: `*failed_member`
// becomes the index of the member the failing step judged (the first
// member for its fee against the sum or maxFee, the member whose executor
// is not a parallel chain's for ErrTxGroupParaMainMixed), or -1 when the
// step judges the group as a whole (fewer than two members, several
// parallel-chain titles) and when the group passes. A carrier's group is
// GetTxGroup(carrier).
[[nodiscard]] corvane::Status CheckWithFork(const Transactions& group, bool checkFork,
                                            bool paraFork, int64_t height, int64_t minfee,
                                            int64_t maxFee, int* failed_member);
[[nodiscard]] corvane::Status Check(const Transactions& group, int64_t height, int64_t minfee,
                                    int64_t maxFee, int* failed_member);

// ---- Free operations ---------------------------------------------------------

// The block height of a flagged-height expiry `valid` (with "TxHeight" on
// and "ForkTxHeight" in force at `height`); else -1.
int64_t GetTxHeight(int64_t valid, int64_t height);

// Whether `sign` verifies over `data` by the scheme GetSignName(execer,
// sign.ty). Every failure on the way answers false.
bool CheckSign(corvane::ByteView data, std::string_view execer, const Signature& sign);

// The scheme name of a signature type number: the executor type's answer
// when `execer` names a registered one that knows it, else the driver
// registry's name.
std::string GetSignName(std::string_view execer, int32_t signType);

}  // namespace types

#endif  // CORVANE_TYPES_TRANSACTION_H_
