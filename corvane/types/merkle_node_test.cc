#include "corvane/types/merkle_node.h"

#include <gtest/gtest.h>

#include <string>

namespace types {
namespace {

std::string Range(int from, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(from + i));
  return s;
}

TEST(NodeHash, LeafIsSha256OfItsEncoding) {
  LeafNode leaf;
  leaf.set_key("k");
  leaf.set_value("v");
  leaf.set_height(2);
  leaf.set_size(3);
  EXPECT_EQ(corvane::ToHex(Hash(leaf)),
            "0x53c14394be77a8b4a5d1efa7ef5dbb0b58c62671b5bc3472ceb26fbe523211e4");
}

TEST(NodeHash, InnerNodeCutsLongChildHashesForTheEncodingOnly) {
  InnerNode base;
  base.set_lefthash(Range(0, 32));
  base.set_righthash(Range(100, 32));
  base.set_height(1);
  base.set_size(2);
  const std::string want = "0x03968eb988c06407f472134351b3de77a305ba90ddf222bc70facc39e40815f2";
  EXPECT_EQ(corvane::ToHex(Hash(base)), want);

  // Longer child hashes count by their last 32 bytes; the node keeps them.
  InnerNode longer = base;
  longer.set_righthash(std::string("\x77") + Range(100, 32));
  longer.set_lefthash(Range(200, 40).substr(0, 8) + Range(0, 32));
  EXPECT_EQ(corvane::ToHex(Hash(longer)), want);
  EXPECT_EQ(longer.righthash().size(), 33u);
  EXPECT_EQ(longer.lefthash().size(), 40u);

  // Fields of unknown number are not part of the encoding hashed.
  InnerNode unknown = base;
  unknown.GetReflection()->MutableUnknownFields(&unknown)->AddVarint(15, 1);
  EXPECT_EQ(corvane::ToHex(Hash(unknown)), want);

  // Shorter hashes stay as they are.
  InnerNode shorter = base;
  shorter.set_righthash(Range(100, 31));
  EXPECT_NE(Hash(shorter), Hash(base));
  EXPECT_EQ(Hash(shorter).size(), kNodeHashSize);
}

}  // namespace
}  // namespace types
