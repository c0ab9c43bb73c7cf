// Balance tallies: per-record steps that add up account records read from
// the state, each value an encoded Account.
//
//   types::ReplyGetTotalCoins total;
//   total.set_count(100);
//   for (auto& [k, v] : records) if (types::IterateRangeByStateHash(&total, k, v)) break;
//
// Sums wrap around modulo 2^64 (two's complement) instead of overflowing,
// the result every other reader of the same records computes; so `amount`
// always equals `amountActive` + `amountFrozen` in the same arithmetic.
// Records whose sums come near 2^63 units are far beyond any real supply.
//
// Thread contract: a tally is changed by each step and belongs to one walk
// at a time.
#ifndef CORVANE_TYPES_TALLY_H_
#define CORVANE_TYPES_TALLY_H_

#include "corvane/common/hex.h"
#include "proto/statistic.pb.h"

namespace types {

// Adds one record of a walk in key order to a bounded total of balances.
// Writes "ReplyGetTotalCoins.IterateRangeByStateHash key " + key + "\n" to
// standard output first, the key's bytes as they are. A value that is not
// an Account is logged (error level) and stops the walk, `nextKey` unset.
// While `num` < `count`, counts the account and adds its balance (not its
// frozen amount) to `amount`; otherwise sets `nextKey` to the key, which is
// not counted, and stops. True asks the walk to stop.
bool IterateRangeByStateHash(ReplyGetTotalCoins* total, corvane::ByteView key,
                             corvane::ByteView value);

// Adds one executor account record: logs it (info level "acc:"), adds
// balance + frozen to `amount`, balance to `amountActive` and frozen to
// `amountFrozen`, and appends an item with execAddr, frozen and active =
// balance. A value that is not an Account is logged (error level) and
// changes nothing.
void AddItem(ReplyGetExecBalance* tally, corvane::ByteView execAddr, corvane::ByteView value);

}  // namespace types

#endif  // CORVANE_TYPES_TALLY_H_
