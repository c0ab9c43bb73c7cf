// Receipt logs: the system log table, log-type objects that name, decode
// and print one log, and the decoding of a whole receipt for display.
//
// A receipt holds an outcome code and logs, each a log type number with an
// opaque payload. The number is looked up first in the log map of the
// executor named by `execer` (when one is registered, executor.h), then in
// the system log table; an undefined number reads as "LogReserved", which
// a receipt may not hold.
//
//   auto r = types::DecodeReceiptLog(receipt, std::nullopt);
//   if (r) std::string json = *types::JSON(*r);
//
// `Execer` keeps two inputs apart: an absent executor name (std::nullopt)
// never consults the executor registry; a present one, even empty, does.
//
// Thread contract: the table is built at start-up and only read after it;
// every operation may run on any thread and builds its own results.
#ifndef CORVANE_TYPES_RECEIPT_H_
#define CORVANE_TYPES_RECEIPT_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/common/error.h"
#include "corvane/common/hex.h"
#include "corvane/common/log/log.h"
#include "corvane/types/dynamic_value.h"
#include "corvane/types/executor.h"
#include "proto/transaction.pb.h"

namespace types {

// X(number, name, payload) for every row of the system log table. A payload
// of RawBytes is read as text; every other one names a message type. There
// is no log type 4.
#define CORVANE_SYSTEM_LOGS(X) \
  X(0, LogReserved, RawBytes) \
  X(1, LogErr, RawBytes) \
  X(2, LogFee, ReceiptAccountTransfer) \
  X(3, LogTransfer, ReceiptAccountTransfer) \
  X(5, LogDeposit, ReceiptAccountTransfer) \
  X(6, LogExecTransfer, ReceiptExecAccountTransfer) \
  X(7, LogExecWithdraw, ReceiptExecAccountTransfer) \
  X(8, LogExecDeposit, ReceiptExecAccountTransfer) \
  X(9, LogExecFrozen, ReceiptExecAccountTransfer) \
  X(10, LogExecActive, ReceiptExecAccountTransfer) \
  X(11, LogGenesisTransfer, ReceiptAccountTransfer) \
  X(12, LogGenesisDeposit, ReceiptAccountTransfer) \
  X(13, LogRollback, LocalDBSet) \
  X(14, LogMint, ReceiptAccountMint) \
  X(15, LogBurn, ReceiptAccountBurn)

// The numbers: TyLogReserved, TyLogErr, TyLogFee, ...
#define CORVANE_SYSTEM_LOG_NUMBER(number, name, payload) inline constexpr int64_t Ty##name = number;
CORVANE_SYSTEM_LOGS(CORVANE_SYSTEM_LOG_NUMBER)
#undef CORVANE_SYSTEM_LOG_NUMBER

// The system log table; a programming fault before start-up.
const LogMap& SystemLog();

// Builds the system log table. Start-up calls it once.
void InitSystemLog();

// An executor name that may be absent (see the file comment).
using Execer = std::optional<corvane::ByteView>;

// One log type. Made per call and owned by the caller.
class LogType {
 public:
  virtual ~LogType() = default;
  // The payload decoded (DecodeLog).
  [[nodiscard]] virtual corvane::Result<DynamicValue> Decode(corvane::ByteView data) const = 0;
  // The payload decoded and written as JSON: the chain JSON form for a
  // message, a JSON string for a text.
  [[nodiscard]] virtual corvane::Result<corvane::Bytes> JSON(corvane::ByteView data) const = 0;
  // The log name.
  virtual std::string Name() const = 0;
};

// The log type of number `ty`, or null when that reads as "LogReserved".
std::unique_ptr<LogType> LoadLog(Execer execer, int64_t ty);

// Decodes one payload. "LogErr" and "LogReserved" payloads are their bytes
// as a text. A message payload is decoded into a fresh message, whose
// decoding error is passed up. A payload that is neither: ErrDecode.
[[nodiscard]] corvane::Result<DynamicValue> DecodeLog(Execer execer, int64_t ty,
                                                      corvane::ByteView data);

// One log of a decoded receipt.
struct ReceiptLogResult {
  int32_t Ty = 0;      // log type number
  std::string TyName;  // log name
  DynamicValue Log;    // the decoded payload, or nothing when it did not decode
  std::string RawLog;  // ToHex of the payload: "" when empty
};

// A decoded receipt.
struct ReceiptDataResult {
  int32_t Ty = 0;      // outcome code
  std::string TyName;  // "ExecErr", "ExecPack" or "ExecOk"
  std::vector<ReceiptLogResult> Logs;
};

// Decodes a receipt. An outcome code other than 0, 1 and 2, and any log
// that reads as "LogReserved", give ErrLogType and no result. A payload
// that does not decode leaves that log's Log empty.
[[nodiscard]] corvane::Result<ReceiptDataResult> DecodeReceiptLog(const ReceiptData& receipt,
                                                                  Execer execer);

// Decodes a receipt and writes it to `logger`: on failure one error-level
// line "decodelogerr" (err); else one debug-level line "receipt decode"
// ("receipt data") and one debug-level line "receipt log" (log) per log.
void OutputReceiptDetails(const ReceiptData& receipt, Execer execer, corvane::log::Logger& logger);

// Compact JSON with every member written: {"ty","tyname","logs"} and
// {"ty","tyname","log","rawlog"}; "log" as in DynamicValue::JSON, so a
// payload that did not decode is null and an empty log list is [].
[[nodiscard]] corvane::Result<corvane::Bytes> JSON(const ReceiptDataResult& r);
[[nodiscard]] corvane::Result<corvane::Bytes> JSON(const ReceiptLogResult& r);

// The results as log context values: records with named fields.
corvane::log::Value LogValue(const ReceiptDataResult& r);
corvane::log::Value LogValue(const ReceiptLogResult& r);

// The name and payload of log type `ty`, as a receipt reads it: the
// executor's own entry when `execer` is present and names a registered type
// whose log map has `ty`; else the system table's row; else the
// "LogReserved" row (number 0), which stands for every undefined number.
// The payload is LogInfo::Ty (a message prototype, its type's full name from
// GetDescriptor()->full_name()), or null for raw bytes read as text.
//
//   const types::LogInfo& info = types::LookupLogType(2);  // "LogFee"
const LogInfo& LookupLogType(int64_t ty, Execer execer = std::nullopt);

}  // namespace types

#endif  // CORVANE_TYPES_RECEIPT_H_
