#include "corvane/types/decode.h"

#include <climits>

namespace types {

corvane::Status Decode(corvane::ByteView data, google::protobuf::Message* m) {
  // The runtime takes an int length; nothing longer can be a message.
  if (data.size() > static_cast<size_t>(INT_MAX)) {
    m->Clear();
  } else if (m->ParseFromArray(data.data(), static_cast<int>(data.size()))) {
    return {};
  }
  return corvane::Fail("proto: cannot parse invalid wire-format data for " +
                       m->GetDescriptor()->full_name());
}

}  // namespace types
