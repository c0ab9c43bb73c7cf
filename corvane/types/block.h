// Blocks and block details: the block hash in its two versions, the header
// derived from a block, sizes, the check of every signature in a block, and
// a parallel chain's selection of transactions.
//
//   if (!types::CheckSign(block)) return Reject(block);
//   types::Header h = types::GetHeader(block);     // h.hash() == Hash(block)
//   types::ParaTxDetail mine = types::FilterParaTxsByTitle(detail, "user.p.alpha.");
//
// Thread contract: the operations only read their arguments and keep no
// state, so any number of threads may run them on one block at once.
// CheckSign starts its own worker threads and has ended all of them when it
// returns.
#ifndef CORVANE_TYPES_BLOCK_H_
#define CORVANE_TYPES_BLOCK_H_

#include <cstdint>
#include <string_view>

#include "corvane/common/hex.h"
#include "proto/blockchain.pb.h"

namespace types {

// The block hash: HashNew once "ForkBlockHash" is in force at the block's
// height, else HashOld.
corvane::Bytes Hash(const Block& block);
// HashOld below `forkheight`, HashNew from it on.
corvane::Bytes HashByForkHeight(const Block& block, int64_t forkheight);
// SHA-256 of the encoded Header of version, parentHash, txHash, blockTime,
// height, difficulty, stateHash and txCount (the number of transactions).
corvane::Bytes HashNew(const Block& block);
// The same with version, parentHash, txHash, blockTime and height only.
corvane::Bytes HashOld(const Block& block);

// The encoded size of the whole block.
int64_t Size(const Block& block);

// The header fields of the block, txCount and hash (Hash(block)); no
// signature.
Header GetHeader(const Block& block);

// Whether the producer's signature (when there is one) verifies over the
// block hash, by the driver registry's scheme, and then every transaction's
// CheckSign, spread over as many threads as the process has logical
// processors. The first failure ends the check. A transaction check that
// throws (an executor type's own code, an allocation) counts as a failure:
// no exception leaves the call.
bool CheckSign(const Block& block);

// The transactions' part of CheckSign(block) on `workers` threads, the
// caller being one of them (0 or less: one per logical processor). The
// producer's signature is not looked at. Same failure rules.
bool CheckTxsSign(const Block& block, int workers);

// The block detail's transactions of the parallel chain `title`: those
// whose executor name begins with "user.p." and with `title`, each with the
// rest of its group, in block order, each position once, with its receipt
// and index, under the derived header. A group runs from the nearest
// earlier (or the same) position whose hash is the member's header, or
// from 0 when none is, for groupCount positions and always at least to the
// selected member; positions past the transactions end it, and a position
// without a receipt gets none.
ParaTxDetail FilterParaTxsByTitle(const BlockDetail& detail, std::string_view title);

// The encoded size of the whole block detail.
int64_t Size(const BlockDetail& detail);

}  // namespace types

#endif  // CORVANE_TYPES_BLOCK_H_
