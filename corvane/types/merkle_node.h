// Node hashes of the state tree: SHA-256 over the encoding of a LeafNode or
// an InnerNode.
//
//   corvane::Bytes h = types::Hash(node);  // 32 bytes
//
// Thread contract: pure functions; the node is only read.
#ifndef CORVANE_TYPES_MERKLE_NODE_H_
#define CORVANE_TYPES_MERKLE_NODE_H_

#include <cstddef>

#include "corvane/common/hex.h"
#include "proto/db.pb.h"

namespace types {

// The length of a node hash.
inline constexpr size_t kNodeHashSize = 32;

// SHA-256 of the leaf's encoding, every field as it is.
corvane::Bytes Hash(const LeafNode& leaf);

// SHA-256 of the encoding of an inner node with the node's height and size
// and its two child hashes, each cut to its last 32 bytes when longer. Only
// the encoding sees the cut hashes; the node keeps its own.
corvane::Bytes Hash(const InnerNode& node);

}  // namespace types

#endif  // CORVANE_TYPES_MERKLE_NODE_H_
