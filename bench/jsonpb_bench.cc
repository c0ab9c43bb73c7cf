// The chain JSON form of a BlockDetail holding 1,000 transactions with their
// receipts: PBToJSON and JSONToPB beside the protobuf runtime's own JSON
// printer and parser on the same message, and simdjson's bare parse of the
// same text (the ceiling for reading), and JSONToPB beside simdjson's parse
// plus the runtime's binary parse, the two parsers it stands on.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <google/protobuf/struct.pb.h>
#include <google/protobuf/util/json_util.h>
#include <simdjson.h>

#include <algorithm>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "corvane/types/jsonpb/jsonpb.h"
#include "proto/blockchain.pb.h"

namespace corvane::bench {
namespace {

// Measures converting one large generated message to and from JSON, each benchmark timing a single
// converter or parser. TestDetail builds the message once, and OurText and TheirText each cache
// its text in one of the two JSON forms, so the benchmarks share the same input. The paired
// benchmarks run two competitors in alternation and leave their sums in function-local Paired
// objects. PrintTargets reads those sums after the runs, and falls back to the separately timed
// results where a pair has none.
constexpr int kTxs = 1000;

// Makes n repeatable pseudo-random bytes from a linear congruential generator, so the same n and
// seed give the same message in every process. The arithmetic is unsigned and wraps modulo 2^32 by
// design.
std::string Filled(size_t n, int seed) {
  std::string s(n, '\0');
  uint32_t x = 2654435761u * static_cast<uint32_t>(seed + 1);
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    // Takes the top byte of the state, because the low bits of a generator modulo a power of two
    // repeat quickly; the lowest one merely alternates.
    c = static_cast<char>(x >> 24);
  }
  return s;
}

const types::BlockDetail& TestDetail() {
  static const types::BlockDetail* detail = [] {
    auto* d = new types::BlockDetail();
    types::Block* b = d->mutable_block();
    b->set_version(1);
    b->set_parenthash(Filled(32, 1));
    b->set_txhash(Filled(32, 2));
    b->set_statehash(Filled(32, 3));
    b->set_height(1234567);
    b->set_blocktime(1700000000);
    b->set_difficulty(0x1d00ffff);
    b->mutable_signature()->set_ty(1);
    b->mutable_signature()->set_pubkey(Filled(33, 4));
    b->mutable_signature()->set_signature(Filled(71, 5));
    for (int i = 0; i < kTxs; ++i) {
      types::Transaction* tx = b->add_txs();
      tx->set_execer("coins");
      tx->set_payload(Filled(60 + i % 40, i));
      tx->mutable_signature()->set_ty(1);
      tx->mutable_signature()->set_pubkey(Filled(33, i + 7));
      tx->mutable_signature()->set_signature(Filled(71, i + 9));
      tx->set_fee(100000);
      tx->set_expire(1700000000 + i);
      tx->set_nonce(0x1234567890 + i);
      tx->set_to("1HT7xU2Ngenf7D4yocz2SAcnNLW7rK8d4E");
      types::ReceiptData* r = d->add_receipts();
      r->set_ty(2);
      for (int k = 0; k < 2; ++k) {
        types::ReceiptLog* log = r->add_logs();
        log->set_ty(3 + k);
        log->set_log(Filled(90, i * 2 + k));
      }
    }
    for (int i = 0; i < 50; ++i) {
      types::KeyValue* kv = d->add_kv();
      kv->set_key("coins-zel-acct-" + std::to_string(i));
      kv->set_value(Filled(40, i));
    }
    d->set_prevstatushash(Filled(32, 6));
    return d;
  }();
  return *detail;
}

// The chain form serves both as input for the reading benchmarks and as the byte count behind the
// speed of BM_PBToJSON.
const std::string& OurText() {
  static const std::string* text = new std::string(*jsonpb::PBToJSON(TestDetail()));
  return *text;
}

// Shared by TheirText and both writing benchmarks, so the text whose length is reported is printed
// with the same options as the text being timed.
google::protobuf::util::JsonPrintOptions PrintOptions() {
  google::protobuf::util::JsonPrintOptions o;
  o.always_print_primitive_fields = true;  // as PBToJSON, which emits defaults
  return o;
}

// Kept apart from OurText because the two JSON forms differ: each reader is given the text its own
// writer produced.
const std::string& TheirText() {
  static const std::string* text = [] {
    auto* s = new std::string();
    (void)google::protobuf::util::MessageToJsonString(TestDetail(), s, PrintOptions());
    return s;
  }();
  return *text;
}

void BM_PBToJSON(benchmark::State& state) {
  const types::BlockDetail& d = TestDetail();
  for (auto _ : state) {
    auto json = jsonpb::PBToJSON(d);
    if (!json) state.SkipWithError("PBToJSON failed");
    // Keeps the optimiser from discarding the result. The string is also freed within the
    // iteration, so its release counts towards the time, as it does in the runtime's benchmark
    // below.
    benchmark::DoNotOptimize(json->data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(OurText().size()));
}

void BM_LibprotobufMessageToJsonString(benchmark::State& state) {
  const types::BlockDetail& d = TestDetail();
  const auto options = PrintOptions();
  for (auto _ : state) {
    std::string out;
    if (!google::protobuf::util::MessageToJsonString(d, &out, options).ok())
      state.SkipWithError("failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(TheirText().size()));
}

void BM_JSONToPB(benchmark::State& state) {
  const std::string& text = OurText();
  for (auto _ : state) {
    // A fresh message for each iteration makes the reader allocate all its submessages again, with
    // nothing reused from the previous round.
    types::BlockDetail d;
    if (!jsonpb::JSONToPB(text, &d)) state.SkipWithError("JSONToPB failed");
    benchmark::DoNotOptimize(d.receipts_size());
    state.PauseTiming();  // destroying the message is not the reader's work
    // Move assignment hands the decoded contents to the temporary, which is destroyed at the end
    // of this statement while the clock is stopped. Only an empty message is left to destroy after
    // timing resumes.
    d = types::BlockDetail();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_LibprotobufJsonStringToMessage(benchmark::State& state) {
  const std::string& text = TheirText();
  for (auto _ : state) {
    types::BlockDetail d;
    if (!google::protobuf::util::JsonStringToMessage(text, &d).ok()) state.SkipWithError("failed");
    benchmark::DoNotOptimize(d.receipts_size());
    state.PauseTiming();
    d = types::BlockDetail();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_SimdjsonParse(benchmark::State& state) {
  const std::string& text = OurText();
  // Lives outside the loop so that its internal buffers are reused; after the first parse the
  // figure reflects parsing, not allocation. The root element points into this parser and is valid
  // only until its next parse.
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element root;
    // get returns an error code, where nonzero means failure, so the test has the opposite sense
    // to the boolean results of the other readers.
    if (parser.parse(text).get(root)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// The runtime's own binary parse of the same message: the part of reading
// that the generated parser does.
void BM_BinaryParse(benchmark::State& state) {
  const std::string wire = TestDetail().SerializeAsString();
  for (auto _ : state) {
    types::BlockDetail d;
    if (!d.ParseFromString(wire)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(d.receipts_size());
    state.PauseTiming();
    d = types::BlockDetail();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(wire.size()));
}

// Carries the sums from BM_WritePaired to PrintTargets, which run separately. The other two Paired
// accessors do the same for their own benchmarks.
Paired& PairedWrite() {
  static Paired p;
  return p;
}
Paired& PairedRead() {
  static Paired p;
  return p;
}

void BM_WritePaired(benchmark::State& state) {
  const types::BlockDetail& d = TestDetail();
  const auto options = PrintOptions();
  Paired& p = PairedWrite();
  // The library may call a benchmark several times while it searches for an iteration count.
  // Resetting here drops the sums of those trial calls, so the last call alone is reported.
  p = {};
  for (auto _ : state) {
    // Both strings are declared outside the timed lambdas, so releasing the finished texts falls
    // outside the two calls.
    std::string ours, theirs;
    PairedRound(
        p, [&] { ours = std::move(*jsonpb::PBToJSON(d)); },
        [&] { (void)google::protobuf::util::MessageToJsonString(d, &theirs, options); });
    benchmark::DoNotOptimize(ours.data());
    benchmark::DoNotOptimize(theirs.data());
  }
}

void BM_ReadPaired(benchmark::State& state) {
  const std::string& ours_text = OurText();
  const std::string& their_text = TheirText();
  Paired& p = PairedRead();
  p = {};
  for (auto _ : state) {
    // Only the calls are timed: the target messages are made before and
    // destroyed after, which is the caller's work on both sides.
    types::BlockDetail ours, theirs;
    PairedRound(
        p,
        [&] {
          if (!jsonpb::JSONToPB(ours_text, &ours)) state.SkipWithError("JSONToPB failed");
        },
        [&] {
          if (!google::protobuf::util::JsonStringToMessage(their_text, &theirs).ok())
            state.SkipWithError("failed");
        });
  }
}

Paired& PairedParsers() {
  static Paired p;
  return p;
}

// JSONToPB beside the two parsers it stands on, run in turn on the same
// message: simdjson's parse of the text and the runtime's binary parse.
void BM_ParsersPaired(benchmark::State& state) {
  const std::string& text = OurText();
  const std::string wire = TestDetail().SerializeAsString();
  simdjson::dom::parser parser;
  Paired& p = PairedParsers();
  p = {};
  for (auto _ : state) {
    types::BlockDetail ours, theirs;
    PairedRound(
        p,
        [&] {
          if (!jsonpb::JSONToPB(text, &ours)) state.SkipWithError("JSONToPB failed");
        },
        [&] {
          simdjson::dom::element root;
          if (parser.parse(text).get(root) || !theirs.ParseFromString(wire))
            state.SkipWithError("parse failed");
          benchmark::DoNotOptimize(root);
        });
  }
}

// JSONToPB and its two parsers, each side on a state of its own: a round
// runs a block of readings by one side, then a block by the other (the side
// that goes first changing every round), and keeps the median of each
// block's thread CPU times; the round's ratio is taken between the two
// medians. So neither side pays the caches and the heap as the other left
// them (beside the first reading of its block, which the median leaves
// out), and both still meet the same load, a few milliseconds apart.
struct Blocks {
  std::vector<double> ratios;
  std::vector<double> ours_ms;
  std::vector<double> theirs_ms;
  double ours_best_ns = 0;  // the fastest single reading of each side
  double theirs_best_ns = 0;
};
Blocks& ParserBlocks() {
  static Blocks b;
  return b;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_ParsersBlocks(benchmark::State& state) {
  constexpr int kBlock = 15;
  const std::string& text = OurText();
  const std::string wire = TestDetail().SerializeAsString();
  simdjson::dom::parser parser;
  Blocks& b = ParserBlocks();
  b = {};
  // One block: kBlock readings into fresh messages; only the calls are
  // timed (making and dropping the messages is the caller's work on both
  // sides).
  auto block = [&](bool ours) {
    std::vector<double> ns;
    for (int i = 0; i < kBlock; ++i) {
      types::BlockDetail d;
      const double t0 = ThreadCpuNs();
      if (ours) {
        if (!jsonpb::JSONToPB(text, &d)) state.SkipWithError("JSONToPB failed");
      } else {
        simdjson::dom::element root;
        if (parser.parse(text).get(root) || !d.ParseFromString(wire))
          state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(root);
      }
      ns.push_back(ThreadCpuNs() - t0);
      benchmark::DoNotOptimize(d.receipts_size());
    }
    double& best = ours ? b.ours_best_ns : b.theirs_best_ns;
    const double fastest = *std::min_element(ns.begin(), ns.end());
    if (best == 0 || fastest < best) best = fastest;
    return Median(ns);
  };
  for (auto _ : state) {
    double ours_ns, theirs_ns;
    if (b.ratios.size() % 2 == 0) {
      ours_ns = block(true);
      theirs_ns = block(false);
    } else {
      theirs_ns = block(false);
      ours_ns = block(true);
    }
    b.ratios.push_back(ours_ns / theirs_ns);
    b.ours_ms.push_back(ours_ns / 1e6);
    b.theirs_ms.push_back(theirs_ns / 1e6);
  }
}

// A value of N MB read from a stream, beside the same text read whole: the
// stream's scan goes on where each refill left it, so the two stay in
// proportion as N grows.
const std::string& BigValueText(int mb) {
  static std::string texts[65];
  std::string& t = texts[mb];
  if (t.empty()) {
    t = "[";
    const std::string item = "\"" + std::string(1000, 'v') + "\"";
    while (t.size() < static_cast<size_t>(mb) << 20) {
      if (t.size() > 1) t += ',';
      t += item;
    }
    t += "]";
  }
  return t;
}

void BM_UnmarshalStream(benchmark::State& state) {
  const std::string& text = BigValueText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::istringstream in(text);
    google::protobuf::Value v;
    if (!jsonpb::Unmarshal(in, &v)) state.SkipWithError("Unmarshal failed");
    benchmark::DoNotOptimize(v.list_value().values_size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_JSONToPBBigValue(benchmark::State& state) {
  const std::string& text = BigValueText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    google::protobuf::Value v;
    if (!jsonpb::JSONToPB(text, &v)) state.SkipWithError("JSONToPB failed");
    benchmark::DoNotOptimize(v.list_value().values_size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_PBToJSON);
BENCHMARK(BM_LibprotobufMessageToJsonString);
BENCHMARK(BM_JSONToPB);
BENCHMARK(BM_LibprotobufJsonStringToMessage);
BENCHMARK(BM_SimdjsonParse);
BENCHMARK(BM_BinaryParse);
BENCHMARK(BM_WritePaired);
BENCHMARK(BM_ReadPaired);
BENCHMARK(BM_ParsersPaired)->MinTime(2.0);  // more rounds: the host's speed drifts
BENCHMARK(BM_ParsersBlocks)->MinTime(2.0);
BENCHMARK(BM_UnmarshalStream)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSONToPBBigValue)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace

void PrintTargets(const Runs& runs) {
  fmt::print(
      "BlockDetail of {} transactions: {} bytes in the chain form, {} in the runtime's form\n",
      kTxs, OurText().size(), TheirText().size());
  for (const char* name :
       {"BM_PBToJSON", "BM_LibprotobufMessageToJsonString", "BM_JSONToPB",
        "BM_LibprotobufJsonStringToMessage", "BM_SimdjsonParse", "BM_BinaryParse"}) {
    if (const Run* r = Find(runs, name)) {
      fmt::print("{}: {:.2f} ms, {:.0f} MB/s\n", name, r->real_ns / 1e6, r->bytes_per_second / 1e6);
    }
  }
  // The goals compare the two sides run in turn (BM_*Paired, thread CPU
  // time); the separate runs above give the speeds.
  auto ratio = [&](const char* paired, const Paired& p, const char* alone,
                   const char* theirs_alone) {
    if (Find(runs, paired) != nullptr && p.ours_ns > 0) return p.theirs_ns / p.ours_ns;
    const Run* a = Find(runs, alone);
    const Run* b = Find(runs, theirs_alone);
    return a != nullptr && b != nullptr ? b->real_ns / a->real_ns : 0.0;
  };
  const double write =
      ratio("BM_WritePaired", PairedWrite(), "BM_PBToJSON", "BM_LibprotobufMessageToJsonString");
  const double read =
      ratio("BM_ReadPaired", PairedRead(), "BM_JSONToPB", "BM_LibprotobufJsonStringToMessage");
  if (write > 0) {
    fmt::print(
        "TARGET PBToJSON vs MessageToJsonString on the same message: {:.1f}x faster (goal >= 5x)\n",
        write);
  }
  if (const Paired& p = PairedRead(); p.rounds > 0) {
    fmt::print("paired reading, thread CPU time per round: ours {:.2f} ms, libprotobuf {:.2f} ms\n",
               p.ours_ns / p.rounds / 1e6, p.theirs_ns / p.rounds / 1e6);
  }
  if (read > 0) {
    fmt::print(
        "TARGET JSONToPB vs JsonStringToMessage on the same message: {:.1f}x faster (goal >= 5x)\n",
        read);
  }
  if (const Paired& p = PairedParsers(); p.rounds > 0 && p.theirs_ns > 0) {
    fmt::print(
        "paired with its parsers, thread CPU time per round: JSONToPB {:.2f} ms, simdjson + binary "
        "{:.2f} ms\n",
        p.ours_ns / p.rounds / 1e6, p.theirs_ns / p.rounds / 1e6);
    fmt::print("the same, each round's two sides one right after the other: {:.2f}\n",
               p.ours_ns / p.theirs_ns);
  }
  if (const Blocks& b = ParserBlocks(); !b.ratios.empty()) {
    const auto [lo, hi] = std::minmax_element(b.ratios.begin(), b.ratios.end());
    fmt::print(
        "in blocks, each side on a state of its own: JSONToPB {:.2f} ms, simdjson + binary {:.2f} "
        "ms "
        "(medians of {} rounds)\n",
        Median(b.ours_ms), Median(b.theirs_ms), b.ratios.size());
    fmt::print(
        "in blocks, each side's fastest reading: JSONToPB {:.2f} ms, simdjson + binary {:.2f} ms, "
        "ratio {:.2f}\n",
        b.ours_best_ns / 1e6, b.theirs_best_ns / 1e6, b.ours_best_ns / b.theirs_best_ns);
    fmt::print(
        "TARGET JSONToPB / (simdjson parse + binary parse) of the same message, each on a state of "
        "its own: "
        "{:.2f} ({:.2f}-{:.2f} over {} rounds) (goal <= 1.5)\n",
        Median(b.ratios), *lo, *hi, b.ratios.size());
  }
  const Run* ours_read = Find(runs, "BM_JSONToPB");
  const Run* binary = Find(runs, "BM_BinaryParse");
  if (const Run* parse = Find(runs, "BM_SimdjsonParse");
      parse != nullptr && ours_read != nullptr && binary != nullptr) {
    fmt::print("JSONToPB alone / (simdjson parse alone + binary parse alone): {:.2f}\n",
               ours_read->real_ns / (parse->real_ns + binary->real_ns));
  }
  if (const Run* parse = Find(runs, "BM_SimdjsonParse"); parse != nullptr && ours_read != nullptr) {
    fmt::print("JSONToPB reads at {:.0f}% of simdjson's bare parse speed of the same text\n",
               100 * ours_read->bytes_per_second / parse->bytes_per_second);
  }
}

}  // namespace corvane::bench
