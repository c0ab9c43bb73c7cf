// corvane-cli's input detection on arbitrary bytes, read as a transaction
// or a block (the first byte picks). A read either fails with the message
// left empty or gives a message whose encoding reads back to the same
// encoding from each of the other two forms: hex text (with and without
// "0x", within white space) and the chain JSON form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "corvane/common/hex.h"
#include "corvane/init/startup.h"
#include "corvane/types/jsonpb/jsonpb.h"
#include "proto/blockchain.pb.h"
#include "proto/transaction.pb.h"
#include "tools/corvane-cli/input.h"

namespace {

using corvane::cli::DecodeMessage;
using corvane::cli::InputForm;

void ReadsBack(const google::protobuf::Message& m, std::string_view text, InputForm want) {
  std::unique_ptr<google::protobuf::Message> back(m.New());
  auto form = DecodeMessage(text, back.get());
  if (!form || *form != want) std::abort();
  if (back->SerializeAsString() != m.SerializeAsString()) std::abort();
}

template <typename M>
void Check(std::string_view data) {
  M m;
  auto form = DecodeMessage(data, &m);
  if (!form) {
    if (m.ByteSizeLong() != 0) std::abort();
    return;
  }
  const std::string bytes = m.SerializeAsString();
  if (bytes.empty()) return;
  const std::string hex = corvane::ToHex(bytes);
  ReadsBack(m, hex, InputForm::kHex);
  ReadsBack(m, " " + hex.substr(2) + "\n", InputForm::kHex);
  // The JSON form carries no unknown fields; compare on a message without.
  M known;
  known.CopyFrom(m);
  known.DiscardUnknownFields();
  auto json = corvane::jsonpb::PBToJSON(known);
  if (json) ReadsBack(known, *json, InputForm::kJson);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corvane::Startup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    Check<types::Block>(text);
  } else {
    Check<types::Transaction>(text);
  }
  return 0;
}
