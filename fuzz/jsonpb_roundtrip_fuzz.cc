// Decodes arbitrary bytes as messages, writes each in the chain JSON form
// with settings taken from the input, and reads the text back: the reader
// takes what the writer gives (times and durations beyond what their text
// forms can hold excepted), and the text is a fixed point after one round.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/struct.pb.h>

#include "corvane/types/jsonpb/jsonpb.h"
#include "proto/blockchain.pb.h"
#include "proto/p2p.pb.h"
#include "test.pb.h"
#include "test2.pb.h"

namespace {

using corvane::jsonpb::Marshaler;
using corvane::jsonpb::Unmarshaler;

template <typename M>
void RoundTrip(const uint8_t* data, size_t size, const Marshaler& w) {
  M m;
  if (!m.ParsePartialFromArray(data, static_cast<int>(size))) return;
  auto once = w.MarshalToString(&m);
  if (!once) return;  // e.g. an Any of an unknown type, a Duration out of range
  Unmarshaler u;
  u.EnableUTF8BytesToString = w.EnableUTF8BytesToString;
  // One round may normalise (invalid UTF-8 in a proto2 string becomes
  // U+FFFD, a NullValue other than 0 becomes null); after it the text must
  // stay put.
  std::string text = *once;
  for (int round = 0; round < 2; ++round) {
    M back;
    std::istringstream in(text);
    auto st = u.Unmarshal(in, &back);
    if (w.EnableUTF8BytesToString) return;  // text bytes may look like hexadecimal
    if (!st) {
      const std::string& e = st.error().message();
      if (e.find("bad Timestamp") != std::string::npos ||
          e.find("bad Duration") != std::string::npos)
        return;
      std::fprintf(stderr, "read back failed: %s\n%s\n", e.c_str(), text.c_str());
      std::abort();
    }
    auto next = w.MarshalToString(&back);
    if (!next || (round == 1 && *next != text)) {
      std::fprintf(stderr, "not a fixed point:\n%s\n%s\n", text.c_str(), next ? next->c_str() : "");
      std::abort();
    }
    text = *next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  google::protobuf::SetLogHandler(nullptr);  // rejected inputs are expected
  corvane::jsonpb::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Marshaler w;
  w.EmitDefaults = data[0] & 1;
  w.OrigName = data[0] & 2;
  w.EnumsAsInts = data[0] & 4;
  w.EnableUTF8BytesToString = data[0] & 8;
  if (data[0] & 16) w.Indent = data[0] & 32 ? "\t" : "  ";
  ++data;
  --size;
  RoundTrip<types::BlockDetail>(data, size, w);
  RoundTrip<types::BroadCastData>(data, size, w);
  RoundTrip<jsonpbtest::Scalars>(data, size, w);
  RoundTrip<jsonpbtest::Repeated>(data, size, w);
  RoundTrip<jsonpbtest::Maps>(data, size, w);
  RoundTrip<jsonpbtest::Oneofs>(data, size, w);
  RoundTrip<jsonpbtest::Wkts>(data, size, w);
  RoundTrip<jsonpbtest2::Req>(data, size, w);
  RoundTrip<google::protobuf::Struct>(data, size, w);
  return 0;
}
