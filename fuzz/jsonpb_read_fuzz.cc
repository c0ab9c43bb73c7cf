// Reads arbitrary text in the chain JSON form into messages of every field
// kind. A read either fails or gives a message that the writer takes, whose
// text reads back, and whose text is a fixed point after one round. The
// wire-form path of the reader must read exactly what the reflection reader
// reads, into empty and filled messages alike.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/struct.pb.h>

#include "corvane/types/jsonpb/jsonpb.h"
#include "corvane/types/jsonpb/testing/fill.h"
#include "corvane/types/jsonpb/testing/wire_check.h"
#include "proto/blockchain.pb.h"
#include "proto/p2p.pb.h"
#include "test.pb.h"
#include "test2.pb.h"

namespace {

using corvane::jsonpb::Decoder;
using corvane::jsonpb::Marshaler;
using corvane::jsonpb::Unmarshaler;

[[noreturn]] void Stop(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "%s\n%s\n", what.c_str(), detail.c_str());
  std::abort();
}

void Check(const google::protobuf::Message& m) {
  const Marshaler w;
  auto once = w.MarshalToString(&m);
  if (!once) Stop("the writer refused what the reader accepted", once.error().message());
  // One round may normalise (a NullValue field holding a number other than
  // 0 is written as null); after it the text must stay put.
  std::string text = *once;
  for (int round = 0; round < 2; ++round) {
    std::unique_ptr<google::protobuf::Message> again(m.New());
    if (auto st = corvane::jsonpb::JSONToPB(text, again.get()); !st)
      Stop(st.error().message(), text);
    auto next = w.MarshalToString(again.get());
    if (!next) Stop("the writer refused what the reader accepted", next.error().message());
    if (round == 1 && *next != text) Stop(text, *next);
    text = *next;
  }
}

template <typename M>
const M& Filled() {
  static const M* m = [] {
    auto* f = new M();
    corvane::jsonpb::testing::Filler(7).Fill(f);
    return f;
  }();
  return *m;
}

template <typename M>
void Read(std::string_view text, const Unmarshaler& u) {
  for (const M* start : {&M::default_instance(), &Filled<M>()}) {
    const auto r = corvane::jsonpb::testing::CheckWireAgainstReflection(text, *start, u);
    const bool wire_type = corvane::jsonpb::internal::WireReadable(
        *start, corvane::jsonpb::internal::TableFor(start->GetDescriptor()));
    if (wire_type && !r.difference.empty()) Stop(r.difference, std::string(text));
  }
  // Values one after another, as a stream decoder hands them out.
  Decoder dec(text);
  for (int i = 0; i < 8; ++i) {
    M m;
    if (!u.UnmarshalNext(dec, &m)) return;
    Check(m);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  google::protobuf::SetLogHandler(nullptr);  // rejected inputs are expected
  corvane::jsonpb::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Unmarshaler strict;
  Unmarshaler lax;
  lax.AllowUnknownFields = true;
  lax.EnableUTF8BytesToString = true;
  for (const Unmarshaler* u : {&strict, &lax}) {
    Read<types::BlockDetail>(text, *u);
    Read<types::Transaction>(text, *u);
    Read<types::BroadCastData>(text, *u);
    Read<jsonpbtest::Scalars>(text, *u);
    Read<jsonpbtest::Repeated>(text, *u);
    Read<jsonpbtest::Maps>(text, *u);
    Read<jsonpbtest::Oneofs>(text, *u);
    Read<jsonpbtest::Wkts>(text, *u);
    Read<jsonpbtest2::Req>(text, *u);
    Read<jsonpbtest2::Plain>(text, *u);
    Read<google::protobuf::Value>(text, *u);
  }
  return 0;
}
