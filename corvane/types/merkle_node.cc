/*
 * Computes both node hashes with one SHA-256 call each; an inner node is first rebuilt from four
 * copied fields, so that unknown fields it carries stay out of the hash.
 */
#include "corvane/types/merkle_node.h"

#include "corvane/common/crypto/crypto.h"

namespace types {
namespace {

using corvane::crypto::Sha256;

// The result points into h, which must outlive it; a 40-byte h gives its bytes 8 to 39.
corvane::ByteView LastHashBytes(const std::string& h) {
  corvane::ByteView v(h);
  return v.size() > kNodeHashSize ? v.substr(v.size() - kNodeHashSize) : v;
}

}  // namespace

corvane::Bytes Hash(const LeafNode& leaf) { return Sha256(leaf.SerializeAsString()); }

corvane::Bytes Hash(const InnerNode& node) {
  InnerNode n;
  const corvane::ByteView left = LastHashBytes(node.lefthash());
  const corvane::ByteView right = LastHashBytes(node.righthash());
  n.set_lefthash(left.data(), left.size());
  n.set_righthash(right.data(), right.size());
  n.set_height(node.height());
  n.set_size(node.size());
  return Sha256(n.SerializeAsString());
}

}  // namespace types
