// The JSON-RPC envelope decoder on arbitrary bodies: never a crash, and the
// same outcome and records whatever the size of the pieces the body
// arrives in.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "corvane/rpc/jsonclient/internal/envelope_decoder.h"

namespace {

// One member for each kind of JSON value tried here: string, integer, floating point, bool and
// list. The initialisers give the plain members a fixed value when a record leaves them out.
struct Rec {
  std::string a;
  int64_t n = 0;
  double f = 0;
  bool b = false;
  std::vector<std::string> l;
};

}  // namespace

template <>
struct corvane::jsonclient::JsonRecord<Rec> {
  static constexpr std::string_view name = "Rec";
  static constexpr auto fields =
      std::make_tuple(Field("a", &Rec::a), Field("n", &Rec::n), Field("f", &Rec::f),
                      Field("b", &Rec::b), Field("l", &Rec::l));
};

namespace {

using namespace corvane::jsonclient;
using namespace corvane::jsonclient::internal;

std::string Describe(const Envelope& e, const std::vector<Rec>& out) {
  std::string s;
  if (e.syntax_error) return "syntax: " + e.syntax_error->message();
  if (e.envelope_error) s += "envelope: " + e.envelope_error->message() + ";";
  if (e.has_error)
    s += (e.error_is_string ? "error string: " : "error value: ") + e.error_text + ";";
  s += e.has_result ? "result;" : "no result;";
  if (e.result_error) s += "result error: " + e.result_error->message() + ";";
  for (const Rec& r : out) {
    s += r.a + "|" + std::to_string(r.n) + "|" + std::to_string(r.f) + "|" + (r.b ? "t" : "f");
    for (const auto& x : r.l) s += "|" + x;
    s += ";";
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t step = 1 + data[0] % 64;
  std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<Rec> whole, pieces;
  PieceSource one(body), many(body, step);
  const std::string a = Describe(DecodeEnvelope(&one, OpsFor<std::vector<Rec>>(), &whole), whole);
  const std::string b =
      Describe(DecodeEnvelope(&many, OpsFor<std::vector<Rec>>(), &pieces), pieces);
  if (a != b) std::abort();
  // With small bounds on the size and on runs of blanks, the outcome is
  // still the same at any chunking.
  const StreamLimits limits{1 + data[0] * 3u, 1 + data[0] % 7u};
  std::vector<Rec> whole_bounded, pieces_bounded;
  PieceSource one_bounded(body), many_bounded(body, step);
  const std::string c =
      Describe(DecodeEnvelope(&one_bounded, OpsFor<std::vector<Rec>>(), &whole_bounded, limits),
               whole_bounded);
  const std::string d =
      Describe(DecodeEnvelope(&many_bounded, OpsFor<std::vector<Rec>>(), &pieces_bounded, limits),
               pieces_bounded);
  if (c != d) std::abort();
  return 0;
}
