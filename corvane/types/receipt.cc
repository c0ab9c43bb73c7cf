/*
 * Turns the logs of a receipt into named, decoded values and renders them as JSON or as logger
 * fields. A log number is looked up first in the executor's own table, then in the system table;
 * the row found gives the name and the message prototype to decode with. DecodeReceiptLog builds
 * the result structs, and the JSON and LogValue functions work from those alone. InitSystemLog
 * must have run before any lookup that reaches the system table.
 */
#include "corvane/types/receipt.h"

#include <string_view>

#include "corvane/common/fault.h"
#include "corvane/common/text/json_escape.h"
#include "corvane/types/decode.h"
#include "corvane/types/errors.h"
#include "corvane/types/internal/log_type.h"
#include "proto/account.pb.h"
#include "proto/db.pb.h"

namespace types {
namespace {

// Rows are recognised by these names, not by number, so they must match the row names in the
// tables exactly.
constexpr std::string_view kLogReserved = "LogReserved";
constexpr std::string_view kLogErr = "LogErr";

// The payload column of the table: a message type's prototype, or null for
// raw bytes.
struct RawBytes;
// The default instance lives as long as the process, so table rows can point to it without owning
// it.
template <class T>
const google::protobuf::Message* Payload() {
  return &T::default_instance();
}
template <>
const google::protobuf::Message* Payload<RawBytes>() {
  return nullptr;
}

const LogMap* systemLog = nullptr;  // made at start-up, lives until exit

// The log name and payload of one log type, found once and used for its
// name, decoding and JSON alike.
class logInfoType final : public LogType {
 public:
  logInfoType(int64_t ty, Execer execer) : ty_(ty) {
    // Copies the name, so the object does not depend on the caller's bytes after construction.
    if (execer) execer_ = corvane::Bytes(*execer);
  }

  [[nodiscard]] corvane::Result<DynamicValue> Decode(corvane::ByteView data) const override {
    return DecodeLog(execer(), ty_, data);
  }
  [[nodiscard]] corvane::Result<corvane::Bytes> JSON(corvane::ByteView data) const override {
    CORVANE_ASSIGN_OR_RETURN(const DynamicValue v, DecodeLog(execer(), ty_, data));
    return v.JSON();
  }
  // Only the executor and the number are stored; the row is looked up again on each call.
  std::string Name() const override { return internal::getLogType(execer(), ty_).Name; }

 private:
  Execer execer() const { return execer_ ? Execer(*execer_) : std::nullopt; }

  int64_t ty_;
  std::optional<corvane::Bytes> execer_;
};

corvane::Result<DynamicValue> decodeAs(const LogInfo& t, corvane::ByteView data) {
  // Tested before the prototype, so these two give their bytes as text whether or not the row has
  // one. Any other row without a prototype is a decode error.
  if (t.Name == kLogErr || t.Name == kLogReserved) return DynamicValue::Text(corvane::Bytes(data));
  if (t.Ty == nullptr) return corvane::Fail(ErrDecode());
  // New gives an empty message of the prototype's type; the shared pointer owns it at once, so a
  // failed decode frees it.
  std::shared_ptr<google::protobuf::Message> m(t.Ty->New());
  CORVANE_RETURN_IF_ERROR(types::Decode(data, m.get()));
  return DynamicValue::Message(std::move(m));
}

// Null marks an outcome outside 0 to 2, which DecodeReceiptLog refuses with ErrLogType.
const char* outcomeName(int32_t ty) {
  switch (ty) {
    case 0: return "ExecErr";
    case 1: return "ExecPack";
    case 2: return "ExecOk";
    default: return nullptr;
  }
}

corvane::Status appendJSON(const ReceiptLogResult& r, corvane::Bytes* out) {
  // Rendered before anything is appended, so a failure leaves out as it was. The result is JSON
  // already and goes in unescaped, unlike the name and the hex text.
  CORVANE_ASSIGN_OR_RETURN(const corvane::Bytes log, r.Log.JSON());
  out->append("{\"ty\":").append(std::to_string(r.Ty)).append(",\"tyname\":");
  corvane::text::AppendJsonString(r.TyName, out);
  out->append(",\"log\":").append(log).append(",\"rawlog\":");
  corvane::text::AppendJsonString(r.RawLog, out);
  out->push_back('}');
  return {};
}

}  // namespace

void InitSystemLog() {
  // A second call changes nothing. The pointer is set without a lock, so this belongs in
  // single-threaded start-up.
  if (systemLog != nullptr) return;
  systemLog = new LogMap{
#define CORVANE_SYSTEM_LOG_ROW(number, name, payload) {number, LogInfo{Payload<payload>(), #name}},
      CORVANE_SYSTEM_LOGS(CORVANE_SYSTEM_LOG_ROW)
#undef CORVANE_SYSTEM_LOG_ROW
  };
}

const LogMap& SystemLog() {
  if (systemLog == nullptr) corvane::Fault("system log table used before start-up");
  return *systemLog;
}

namespace internal {

// An unknown executor, or a number its table lacks, falls through to the system table, and a
// number missing there gives the TyLogReserved row. That row must therefore exist in the system
// table. The reference points into a table, not to a copy.
const LogInfo& getLogType(Execer execer, int64_t ty) {
  if (execer) {
    if (const ExecutorType* t = LoadExecutorType(*execer)) {
      const LogMap& own = t->GetLogMap();
      if (auto it = own.find(ty); it != own.end()) return it->second;
    }
  }
  const LogMap& sys = SystemLog();
  if (auto it = sys.find(ty); it != sys.end()) return it->second;
  return sys.find(TyLogReserved)->second;
}

}  // namespace internal

const LogInfo& LookupLogType(int64_t ty, Execer execer) { return internal::getLogType(execer, ty); }

std::unique_ptr<LogType> LoadLog(Execer execer, int64_t ty) {
  // Null tells the caller that the number has no log type of its own.
  if (internal::getLogType(execer, ty).Name == kLogReserved) return nullptr;
  return std::make_unique<logInfoType>(ty, execer);
}

corvane::Result<DynamicValue> DecodeLog(Execer execer, int64_t ty, corvane::ByteView data) {
  return decodeAs(internal::getLogType(execer, ty), data);
}

// An unknown outcome or a reserved log type fails the whole receipt, and the entries decoded so
// far are dropped.
corvane::Result<ReceiptDataResult> DecodeReceiptLog(const ReceiptData& receipt, Execer execer) {
  const char* outcome = outcomeName(receipt.ty());
  if (outcome == nullptr) return corvane::Fail(ErrLogType());
  ReceiptDataResult result;
  result.Ty = receipt.ty();
  result.TyName = outcome;
  result.Logs.reserve(static_cast<size_t>(receipt.logs_size()));
  for (const ReceiptLog& l : receipt.logs()) {
    // The tables do not change after start-up, so one lookup serves the
    // log type's name and its decoding alike.
    const LogInfo& t = internal::getLogType(execer, l.ty());
    if (t.Name == kLogReserved) return corvane::Fail(ErrLogType());
    ReceiptLogResult& r = result.Logs.emplace_back();
    r.Ty = l.ty();
    r.TyName = t.Name;
    // A payload that does not decode is no error here: Log keeps its initial value, and RawLog
    // below still carries the bytes in hex.
    if (auto decoded = decodeAs(t, l.log())) r.Log = std::move(*decoded);
    r.RawLog = corvane::ToHex(l.log());
  }
  return result;
}

void OutputReceiptDetails(const ReceiptData& receipt, Execer execer, corvane::log::Logger& logger) {
  // Decoding comes before the level check because a failure is reported at error level even when
  // debug output is off.
  auto r = DecodeReceiptLog(receipt, execer);
  if (!r) {
    logger.Error("decodelogerr", "err", r.error());
    return;
  }
  if (logger.MaxLevel() < corvane::log::LvlDebug) return;  // every line below would be dropped
  logger.Debug("receipt decode", "receipt data", LogValue(*r));
  for (const ReceiptLogResult& l : r->Logs) logger.Debug("receipt log", "log", LogValue(l));
}

corvane::Result<corvane::Bytes> JSON(const ReceiptLogResult& r) {
  corvane::Bytes out;
  CORVANE_RETURN_IF_ERROR(appendJSON(r, &out));
  return out;
}

// With outcome 2 and no logs this gives {"ty":2,"tyname":"ExecOk","logs":[]}. One log that cannot
// be rendered fails the whole text.
corvane::Result<corvane::Bytes> JSON(const ReceiptDataResult& r) {
  corvane::Bytes out = "{\"ty\":" + std::to_string(r.Ty) + ",\"tyname\":";
  corvane::text::AppendJsonString(r.TyName, &out);
  out.append(",\"logs\":[");
  for (size_t i = 0; i < r.Logs.size(); ++i) {
    if (i != 0) out.push_back(',');
    CORVANE_RETURN_IF_ERROR(appendJSON(r.Logs[i], &out));
  }
  out.append("]}");
  return out;
}

// Field names are capitalised here, unlike the lower-case JSON keys.
corvane::log::Value LogValue(const ReceiptLogResult& r) {
  return corvane::log::Fields{
      {{"Ty", r.Ty}, {"TyName", r.TyName}, {"Log", r.Log.LogValue()}, {"RawLog", r.RawLog}}};
}

corvane::log::Value LogValue(const ReceiptDataResult& r) {
  corvane::log::List logs;
  logs.items.reserve(r.Logs.size());
  for (const ReceiptLogResult& l : r.Logs) logs.items.push_back(LogValue(l));
  return corvane::log::Fields{
      {{"Ty", r.Ty}, {"TyName", r.TyName}, {"Logs", corvane::log::Value(std::move(logs))}}};
}

}  // namespace types
