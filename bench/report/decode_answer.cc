// decode-answer ADDRESSES ANSWER [RUNS]: decodes a saved "ShowAccounts"
// answer held in memory, as miner-report's reading thread decodes it from
// the wire: through the envelope decoder in pieces of 256 KB (handed out in
// place; in the tool the transfer thread copies them), each record handed
// to the join table over the listed addresses. Prints the best of RUNS
// (default 5) in MB/s; the table's totals line shows that the records were
// joined.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "corvane/rpc/jsonclient/internal/envelope_decoder.h"
#include "corvane/rpc/jsonclient/internal/stream_parser.h"
#include "tools/miner-report/read_lines.h"
#include "tools/miner-report/report.h"

namespace {

using namespace corvane;

// The body held whole, with room in front and behind as chunks need it,
// handed out in pieces that stand where they are.
class InPlaceSource final : public jsonclient::internal::ChunkSource {
 public:
  InPlaceSource(std::string_view body, size_t step) : size_(body.size()), step_(step) {
    using jsonclient::internal::kChunkPad;
    using jsonclient::internal::kChunkSlack;
    mem_.assign(kChunkSlack + body.size() + kChunkPad, '\0');
    body.copy(mem_.data() + kChunkSlack, body.size());
  }
  bool Next(jsonclient::internal::Chunk* chunk) override {
    if (at_ >= size_) return false;
    chunk->data = mem_.data() + jsonclient::internal::kChunkSlack + at_;
    chunk->size = std::min(step_, size_ - at_);
    at_ += chunk->size;
    return true;
  }

 private:
  std::string mem_;
  size_t size_;
  size_t step_;
  size_t at_ = 0;
};

bool ReadFile(const char* path, std::string* out) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: decode-answer ADDRESSES ANSWER [RUNS]\n");
    return 2;
  }
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  std::vector<std::string> addresses;
  if (auto st = minerreport::ReadLines(argv[1], &addresses); !st) {
    std::fprintf(stderr, "decode-answer: %s\n", st.error().message().c_str());
    return 1;
  }
  std::string body;
  if (!ReadFile(argv[2], &body)) {
    std::fprintf(stderr, "decode-answer: cannot read %s\n", argv[2]);
    return 1;
  }
  double best = 0;
  std::string totals;
  for (int i = 0; i < runs; ++i) {
    minerreport::Report table(addresses);
    table.ClearStatus();  // waits for the index, which is not what is timed
    auto sink = jsonclient::MakeListSink<minerreport::Account>(
        [&table](const minerreport::Account& a) { table.AddAccount(a); },
        [&table] { table.ClearAccounts(); });
    InPlaceSource source(body, 256 * 1024);
    const auto start = std::chrono::steady_clock::now();
    const auto env = jsonclient::internal::DecodeEnvelope(
        &source, jsonclient::internal::OpsFor<decltype(sink)>(), &sink);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (env.syntax_error || env.envelope_error || env.has_error || !env.has_result ||
        env.result_error) {
      std::fprintf(stderr, "decode-answer: the answer does not decode\n");
      return 1;
    }
    best = std::max(best, static_cast<double>(body.size()) / seconds / 1e6);
    const std::string text = table.Text();
    totals = text.substr(text.rfind('\n', text.size() - 2) + 1);
  }
  std::printf("%zu bytes, best of %d: %.0f MB/s; %s", body.size(), runs, best, totals.c_str());
  return 0;
}
