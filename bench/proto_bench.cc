// A Block of 1,000 signed transactions: encoding, decoding and the encoded
// size, beside SHA-256 over the same bytes (the hash every block and
// transaction identity costs on top of encoding).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <array>
#include <string>

#include "bench/bench_main.h"
#include "corvane/common/digest.h"
#include "proto/blockchain.pb.h"

namespace corvane::bench {
namespace {

// Times serialising, parsing and sizing one generated block, and uses a SHA-256 digest of its
// encoded bytes as the yardstick. TestBlock and Encoded build the block and its bytes once, and
// all four benchmarks draw on them. PrintTargets then expresses each time as a multiple of the
// digest's, so without the digest run it reports nothing.
constexpr int kTxs = 1000;

// Created on first use and never freed, so references to it hold for the whole process.
const types::Block& TestBlock() {
  static const types::Block* block = [] {
    auto* b = new types::Block();
    b->set_version(1);
    b->set_parenthash(std::string(32, '\x11'));
    b->set_txhash(std::string(32, '\x22'));
    b->set_statehash(std::string(32, '\x33'));
    b->set_height(1234567);
    b->set_blocktime(1700000000);
    b->set_difficulty(0x1d00ffff);
    b->mutable_signature()->set_ty(1);
    b->mutable_signature()->set_pubkey(std::string(33, '\x02'));
    b->mutable_signature()->set_signature(std::string(71, '\x30'));
    for (int i = 0; i < kTxs; ++i) {
      types::Transaction* tx = b->add_txs();
      tx->set_execer("coins");
      // Lengths run from 60 to 99 bytes and then repeat; the fill byte wraps after 256
      // transactions.
      tx->set_payload(std::string(60 + i % 40, static_cast<char>(i)));
      tx->mutable_signature()->set_ty(1);
      tx->mutable_signature()->set_pubkey(std::string(33, static_cast<char>(i)));
      // The shift gives eight consecutive transactions the same fill byte: 0 to 7 use 0, 8 to 15
      // use 1, and 999 uses 124.
      tx->mutable_signature()->set_signature(std::string(71, static_cast<char>(i >> 3)));
      tx->set_fee(100000);
      tx->set_expire(1700000000 + i);
      tx->set_nonce(0x1234567890 + i);
      tx->set_to("1HT7xU2Ngenf7D4yocz2SAcnNLW7rK8d4E");
    }
    return b;
  }();
  return *block;
}

const std::string& Encoded() {
  static const std::string* bytes = new std::string(TestBlock().SerializeAsString());
  return *bytes;
}

void BM_BlockEncode(benchmark::State& state) {
  const types::Block& b = TestBlock();
  std::string out;
  for (auto _ : state) {
    // clear keeps the capacity, so from the second iteration on the encoder writes into memory it
    // already has.
    out.clear();
    b.SerializeToString(&out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Encoded().size()));
}

void BM_BlockDecode(benchmark::State& state) {
  const std::string& in = Encoded();
  // One message is reused for all iterations. Parsing clears it first but can keep its allocated
  // submessages, so this measures decoding into a warm object rather than a new one.
  types::Block b;
  for (auto _ : state) {
    if (!b.ParseFromString(in)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(b.txs_size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

void BM_BlockEncodedSize(benchmark::State& state) {
  const types::Block& b = TestBlock();
  // ByteSizeLong walks the whole message again on each call; it stores nested sizes for the
  // serialiser but does not use them to skip the walk.
  for (auto _ : state) benchmark::DoNotOptimize(b.ByteSizeLong());
  // Sizing writes no output, so the encoded length is used to put its rate on the same scale as
  // the others.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Encoded().size()));
}

void BM_Sha256OfEncodedBlock(benchmark::State& state) {
  const std::string& in = Encoded();
  std::array<uint8_t, kSha256Size> out;
  for (auto _ : state) {
    Sha256(in, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

BENCHMARK(BM_BlockEncode);
BENCHMARK(BM_BlockDecode);
BENCHMARK(BM_BlockEncodedSize);
BENCHMARK(BM_Sha256OfEncodedBlock);

}  // namespace

void PrintTargets(const Runs& runs) {
  const Run* sha = Find(runs, "BM_Sha256OfEncodedBlock");
  const Run* encode = Find(runs, "BM_BlockEncode");
  // The digest time is the divisor in the lines that follow, so nothing can be reported without
  // it.
  if (sha == nullptr) return;
  fmt::print("Block of {} transactions: {} bytes encoded\n", kTxs, Encoded().size());
  for (const char* name : {"BM_BlockEncode", "BM_BlockDecode", "BM_BlockEncodedSize"}) {
    if (const Run* r = Find(runs, name)) {
      // For example, 150,000 ns against a digest of 300,000 ns prints 150.0 us and 0.50x.
      fmt::print("{}: {:.1f} us, {:.2f}x the time of SHA-256 over the same bytes\n", name,
                 r->real_ns / 1e3, r->real_ns / sha->real_ns);
    }
  }
  // Hashing a block encodes it and then digests the bytes: encoding should
  // not dominate the digest.
  if (encode != nullptr) {
    fmt::print("TARGET Block encode vs SHA-256 of its bytes: {:.2f}x the time (goal <= 1x)\n",
               encode->real_ns / sha->real_ns);
  }
  if (const Run* size = Find(runs, "BM_BlockEncodedSize"); size != nullptr && encode != nullptr) {
    // Encoding computes the size before it writes, so its time already includes one such pass. At
    // 100 us for encoding and 20 us for sizing this prints 5.0x.
    fmt::print("TARGET Block encoded size vs encode: {:.1f}x cheaper (goal >= 2x)\n",
               encode->real_ns / size->real_ns);
  }
}

}  // namespace corvane::bench
