#include "tools/miner-node/rpc.h"

#include <vector>

#include <fmt/format.h>
#include <simdjson.h>

namespace corvane::minernode {
namespace {

using simdjson::SUCCESS;
using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::object;

std::string ErrorEnvelope(std::string_view id, std::string_view text) {
  std::string out = "{\"id\":";
  out += id;
  out += ",\"result\":null,\"error\":";
  AppendJsonString(text, &out);
  out += "}";
  return out;
}

constexpr std::string_view kParamsShape = "rpc: \"params\" must be an array of one element";

}  // namespace

std::string Answer(const Ledger& ledger, const ServiceOptions& options, std::string_view request) {
  simdjson::dom::parser parser;
  element doc;
  if (auto err = parser.parse(request.data(), request.size()).get(doc); err != SUCCESS) {
    return ErrorEnvelope(
        "null", fmt::format("rpc: request is not valid JSON: {}", simdjson::error_message(err)));
  }
  object req;
  if (doc.get(req) != SUCCESS) return ErrorEnvelope("null", "rpc: request is not a JSON object");

  std::string id = "null";
  if (element value; req["id"].get(value) == SUCCESS) id = simdjson::to_string(value);

  element method_value;
  if (req["method"].get(method_value) != SUCCESS || method_value.is_null()) {
    return ErrorEnvelope(id, "rpc: request has no method");
  }
  std::string_view method;
  if (method_value.get(method) != SUCCESS)
    return ErrorEnvelope(id, "rpc: \"method\" is not a text");
  bool status = method == kShowMinerStatus;
  if ((!status && method != kShowAccounts) || options.disabled_methods.count(method) > 0) {
    return ErrorEnvelope(id, fmt::format("rpc: can't find method {}", method));
  }

  array params;
  if (req["params"].get(params) != SUCCESS || params.size() != 1) {
    return ErrorEnvelope(id, kParamsShape);
  }
  object param;
  if (params.at(0).get(param) != SUCCESS) {
    return ErrorEnvelope(id, "rpc: bad params: params[0] is not an object {\"addresses\": [...]}");
  }
  // An absent or null list is an empty one, as a decoder into a list leaves it.
  std::vector<std::string_view> addresses;
  if (element list; param["addresses"].get(list) == SUCCESS && !list.is_null()) {
    // The kind is checked before the list is walked: a text or an object
    // is no array to iterate.
    constexpr std::string_view kNotTexts = "rpc: bad params: \"addresses\" is not a list of texts";
    array elements;
    if (list.get(elements) != SUCCESS) return ErrorEnvelope(id, kNotTexts);
    addresses.reserve(elements.size());
    for (element a : elements) {
      std::string_view text;
      if (a.get(text) != SUCCESS) return ErrorEnvelope(id, kNotTexts);
      addresses.push_back(text);
    }
  }

  std::string out;
  std::size_t hint = status ? ledger.StatusSizeHint() : ledger.AccountsSizeHint();
  out.reserve(64 + id.size() + addresses.size() * hint);
  out += "{\"id\":";
  out += id;
  out += ",\"result\":[";
  std::vector<bool> seen(ledger.size());
  for (std::string_view a : addresses) {
    auto found = ledger.Find(a);
    if (!found || seen[*found]) continue;
    seen[*found] = true;
    if (status) {
      ledger.AppendStatus(*found, a, &out);
    } else {
      ledger.AppendAccounts(*found, a, &out);
    }
  }
  out += "],\"error\":null}";
  return out;
}

std::shared_ptr<const std::string> AnswerCache::Get(const std::string& request,
                                                    const std::function<std::string()>& compute) {
  {
    MutexLock lock(&mu_);
    if (auto it = answers_.find(request); it != answers_.end()) return it->second;
  }
  auto answer = std::make_shared<const std::string>(compute());
  MutexLock lock(&mu_);
  auto [it, inserted] = answers_.try_emplace(request, answer);
  if (!inserted) return it->second;
  order_.push_back(&it->first);
  while (order_.size() > capacity_) {
    answers_.erase(answers_.find(*order_.front()));
    order_.pop_front();
  }
  return answer;
}

}  // namespace corvane::minernode
