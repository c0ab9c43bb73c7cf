// The branch of Call whose target is a protocol message: the raw text of
// "result" is read in the chain's JSON form.
#include <memory>

#include "corvane/rpc/jsonclient/jsonclient.h"
#include "corvane/types/jsonpb/jsonpb.h"

namespace corvane::jsonclient {

Status JSONClient::CallMessage(const std::string& body, google::protobuf::Message* resp) const {
  RawJson raw;
  CORVANE_RETURN_IF_ERROR(CallDecoded(body, internal::OpsFor<RawJson>(), &raw));
  // Members that the result leaves out keep what the target held; the target
  // itself changes only when the whole result reads.
  std::unique_ptr<google::protobuf::Message> result(resp->New());
  result->CopyFrom(*resp);
  CORVANE_RETURN_IF_ERROR(jsonpb::JSONToPB(raw.text, result.get()));
  resp->GetReflection()->Swap(resp, result.get());
  return {};
}

}  // namespace corvane::jsonclient
