// Decodes arbitrary bytes as a receipt and shows it in every way the
// library offers: DecodeReceiptLog, the JSON of each log type and of the
// whole result, and the log lines of OutputReceiptDetails. The first byte
// picks the executor name: absent, empty, or one of a registered type with
// log types of its own. A decoded receipt keeps its logs in order, and its
// JSON is one well-formed JSON value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include <google/protobuf/stubs/logging.h>
#include <simdjson.h>

#include "corvane/common/log/internal/logger.h"
#include "corvane/common/log/log.h"
#include "corvane/init/startup.h"
#include "corvane/types/receipt.h"
#include "corvane/types/testing/test_executor.h"
#include "proto/account.pb.h"

namespace {

corvane::log::LoggerPtr* logger = nullptr;
size_t written = 0;  // keeps the formatted lines from being optimised away

void CheckJSON(const std::string& json) {
  static simdjson::dom::parser parser;
  simdjson::dom::element doc;
  if (parser.parse(json).get(doc) != simdjson::SUCCESS) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corvane::Startup();
  google::protobuf::SetLogHandler(nullptr);  // rejected inputs are expected
  auto token = std::make_unique<types::testing::TestExecutorType>("token");
  token->logs = {
      {100, {&types::ReceiptAccountTransfer::default_instance(), "LogTokenTransfer"}},
      {types::TyLogFee, {&types::ReceiptExecAccountTransfer::default_instance(), "LogTokenFee"}},
      {101, {nullptr, "LogTokenRaw"}},
  };
  types::RegisterExecutorType("token", std::move(token));
  logger = new corvane::log::LoggerPtr(corvane::log::internal::NewTopLogger());
  auto format = corvane::log::LogfmtFormat();
  (*logger)->SetHandler(corvane::log::FuncHandler([format](corvane::log::Record& r) {
    written += format(r).size();
    return corvane::Status();
  }));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const types::Execer kExecers[] = {std::nullopt, "", "user.p.fuzz.token"};
  const types::Execer execer = kExecers[data[0] % 3];
  types::ReceiptData receipt;
  if (!receipt.ParseFromArray(data + 1, static_cast<int>(size - 1))) return 0;

  for (const types::ReceiptLog& l : receipt.logs()) {
    auto t = types::LoadLog(execer, l.ty());
    if (t == nullptr) continue;
    (void)t->Name();
    (void)t->Decode(l.log());
    if (auto json = t->JSON(l.log())) CheckJSON(*json);
  }

  auto r = types::DecodeReceiptLog(receipt, execer);
  if (r) {
    if (r->Logs.size() != static_cast<size_t>(receipt.logs_size())) std::abort();
    for (int i = 0; i < receipt.logs_size(); ++i) {
      const auto& got = r->Logs[static_cast<size_t>(i)];
      if (got.Ty != receipt.logs(i).ty() || got.RawLog != corvane::ToHex(receipt.logs(i).log())) {
        std::abort();
      }
    }
    auto json = types::JSON(*r);
    if (!json) std::abort();
    CheckJSON(*json);
  }
  types::OutputReceiptDetails(receipt, execer, **logger);
  return 0;
}
