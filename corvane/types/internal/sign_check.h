// The parallel signature check behind types::CheckSign, open to its tests and
// benchmark, which run it with a chosen number of workers.
//
// Thread contract: CheckTxsSign only reads the transactions and has ended
// every thread it started when it returns.
#ifndef CORVANE_TYPES_INTERNAL_SIGN_CHECK_H_
#define CORVANE_TYPES_INTERNAL_SIGN_CHECK_H_

#include <google/protobuf/repeated_ptr_field.h>

#include "proto/blockchain.pb.h"

namespace types::internal {

// The logical processors available to the process (at least 1).
int LogicalProcessors();

// CheckSign of every transaction by `workers` threads (the caller being one
// of them; fewer than 1 counts as 1): false at the first failure (a check
// that throws among them), after
// every thread has ended.
bool CheckTxsSign(const google::protobuf::RepeatedPtrField<Transaction>& txs, int workers);

}  // namespace types::internal

#endif  // CORVANE_TYPES_INTERNAL_SIGN_CHECK_H_
