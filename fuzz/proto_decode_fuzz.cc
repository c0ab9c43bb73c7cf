// Decodes arbitrary bytes as messages with sub-messages, repeated fields and
// oneofs. Decoding either fails or gives a message whose encoding is stable:
// its size matches, and decoding it again encodes the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <google/protobuf/stubs/logging.h>

#include "proto/blockchain.pb.h"
#include "proto/executor.pb.h"
#include "proto/p2p.pb.h"
#include "proto/pbft.pb.h"

namespace {

template <typename M>
void Check(const uint8_t* data, size_t size) {
  M m;
  if (!m.ParseFromArray(data, static_cast<int>(size))) return;
  const std::string once = m.SerializeAsString();
  if (once.size() != m.ByteSizeLong()) std::abort();
  M again;
  if (!again.ParseFromString(once)) std::abort();
  if (again.SerializeAsString() != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The runtime logs every input it cannot parse; those are expected here,
  // and their log would fill the disk.
  google::protobuf::SetLogHandler(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Check<types::Block>(data, size);
  Check<types::BlockDetail>(data, size);
  Check<types::BroadCastData>(data, size);
  Check<types::ConfigItem>(data, size);
  Check<types::Request>(data, size);
  Check<types::TxHashList>(data, size);
  return 0;
}
