/*
 * Checks how receipt logs are named, decoded and written out, from single table rows up to whole
 * receipts. Small helpers build encoded payloads and pack them into a receipt by log number; the
 * tests then compare the decoded result with the original bytes, with exact JSON or with captured
 * log lines. The executor cases use numbers from the test environment and expect particular
 * entries under "token" and under the empty name. No test here builds the system table or
 * registers an executor, so both must be in place before the tests run.
 */
#include "corvane/types/receipt.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "corvane/common/log/internal/capture.h"
#include "corvane/common/log/internal/logger.h"
#include "corvane/types/errors.h"
#include "corvane/types/executor_test_env.h"
#include "corvane/types/internal/log_type.h"
#include "corvane/types/tlog.h"
#include "proto/account.pb.h"
#include "proto/db.pb.h"

namespace types {
namespace {

using corvane::log::internal::CaptureRoot;
using Lines = std::vector<std::string>;

// The currency is left unset and reads as 0. A zero takes no bytes in the encoding, so a frozen
// amount of 0 is absent from the raw hex expected further down, while the JSON still writes it.
Account Acc(int64_t balance, int64_t frozen, const char* addr) {
  Account a;
  a.set_balance(balance);
  a.set_frozen(frozen);
  a.set_addr(addr);
  return a;
}

// A valid payload of each message type of the system table.
std::string ValidPayload(const google::protobuf::Message& prototype) {
  // Callers hold only a prototype from a table row, so the choice goes by type name. A new message
  // type in the system table needs a branch here, or it falls through to the transfer bytes at the
  // end, which need not fit it.
  const std::string name = prototype.GetTypeName();
  if (name == "types.ReceiptExecAccountTransfer") {
    ReceiptExecAccountTransfer m;
    m.set_execaddr("exec");
    *m.mutable_prev() = Acc(0, 3, "a");
    *m.mutable_current() = Acc(0, 4, "a");
    return m.SerializeAsString();
  }
  if (name == "types.LocalDBSet") {
    LocalDBSet m;
    KeyValue* kv = m.add_kv();
    kv->set_key("k");
    kv->set_value("v");
    m.set_txid(9);
    return m.SerializeAsString();
  }
  // ReceiptAccountTransfer, ReceiptAccountMint and ReceiptAccountBurn share
  // their fields.
  ReceiptAccountTransfer m;
  *m.mutable_prev() = Acc(1, 0, "a");
  *m.mutable_current() = Acc(2, 0, "a");
  // One byte string serves all three types, which lets a later test read the same payload as a
  // transfer under one log type and as a mint under another.
  return m.SerializeAsString();
}

// A varint that never ends: no message decodes from it.
const std::string kUndecodable = "\x10\xff";

// Nothing is checked here, so tests can pack undefined or negative log numbers and bad outcome
// codes. Logs keep the order given, and the tests index the decoded list by it.
ReceiptData Receipt(int32_t ty, const std::vector<std::pair<int32_t, std::string>>& logs) {
  ReceiptData r;
  r.set_ty(ty);
  for (const auto& [lty, data] : logs) {
    ReceiptLog* l = r.add_logs();
    l->set_ty(lty);
    l->set_log(data);
  }
  return r;
}

// Spells the rows out by hand instead of expanding the table macro, so a changed number, name or
// payload type in the macro shows up as a difference.
TEST(SystemLog, FifteenRowsWithoutFour) {
  const struct {
    int64_t number;
    const char* name;
    const char* payload;  // message type, or null for raw bytes
  } want[] = {
      {0, "LogReserved", nullptr},
      {1, "LogErr", nullptr},
      {2, "LogFee", "types.ReceiptAccountTransfer"},
      {3, "LogTransfer", "types.ReceiptAccountTransfer"},
      {5, "LogDeposit", "types.ReceiptAccountTransfer"},
      {6, "LogExecTransfer", "types.ReceiptExecAccountTransfer"},
      {7, "LogExecWithdraw", "types.ReceiptExecAccountTransfer"},
      {8, "LogExecDeposit", "types.ReceiptExecAccountTransfer"},
      {9, "LogExecFrozen", "types.ReceiptExecAccountTransfer"},
      {10, "LogExecActive", "types.ReceiptExecAccountTransfer"},
      {11, "LogGenesisTransfer", "types.ReceiptAccountTransfer"},
      {12, "LogGenesisDeposit", "types.ReceiptAccountTransfer"},
      {13, "LogRollback", "types.LocalDBSet"},
      {14, "LogMint", "types.ReceiptAccountMint"},
      {15, "LogBurn", "types.ReceiptAccountBurn"},
  };
  const LogMap& table = SystemLog();
  // The numbers listed above are distinct, so equal sizes plus a successful lookup of each one
  // prove that the table has no further rows.
  ASSERT_EQ(table.size(), std::size(want));
  for (const auto& w : want) {
    SCOPED_TRACE(w.name);
    auto it = table.find(w.number);
    ASSERT_NE(it, table.end());
    EXPECT_EQ(it->second.Name, w.name);
    if (w.payload == nullptr) {
      EXPECT_EQ(it->second.Ty, nullptr);
    } else {
      ASSERT_NE(it->second.Ty, nullptr);
      EXPECT_EQ(it->second.Ty->GetTypeName(), w.payload);
    }
  }
  // The constants come from the same macro as the rows; the two checked here are on either side of
  // the gap at 4, so they show that the names do not simply count up from 0.
  EXPECT_EQ(TyLogFee, 2);
  EXPECT_EQ(TyLogBurn, 15);
}

// Walks the lookup order case by case. For number 2 under "user.p.alpha.token" the executor's own
// "LogTokenFee" hides the system "LogFee", while number 3 has no entry there and falls back to the
// system's "LogTransfer". Number 4 is in neither place and ends at the reserved row.
TEST(GetLogType, ExecutorFirstThenSystemThenReserved) {
  const struct {
    Execer execer;
    int64_t ty;
    const char* name;
  } cases[] = {
      {std::nullopt, TyLogFee, "LogFee"},
      {std::nullopt, 4, "LogReserved"},
      {std::nullopt, 16, "LogReserved"},
      {std::nullopt, -1, "LogReserved"},
      {std::nullopt, testenv::TyLogTokenTransfer, "LogReserved"},  // registry not consulted
      {"user.p.alpha.token", testenv::TyLogTokenTransfer, "LogTokenTransfer"},
      {"user.p.alpha.token", TyLogFee, "LogTokenFee"},
      {"user.p.alpha.token", TyLogTransfer, "LogTransfer"},  // not its own: the system row
      {"user.p.alpha.token", 4, "LogReserved"},
      {"user.evm.x", TyLogFee, "LogFee"},
      {"coins", TyLogFee, "LogFee"},   // consulted, nothing registered
      {"", TyLogFee, "LogEmptyName"},  // present though empty: consulted
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.execer.value_or("<absent>")) + " " + std::to_string(c.ty));
    EXPECT_EQ(internal::getLogType(c.execer, c.ty).Name, c.name);
    // Comparing addresses is stricter than comparing names: both functions must return the very
    // same entry, not an equal copy.
    EXPECT_EQ(&LookupLogType(c.ty, c.execer), &internal::getLogType(c.execer, c.ty));
  }
  // Leaving out the second argument means an absent executor, so this reads the system row
  // directly.
  EXPECT_EQ(LookupLogType(TyLogRollback).Ty->GetDescriptor()->full_name(), "types.LocalDBSet");
}

TEST(LoadLog, ReservedReadsAsNothing) {
  // The elements must share one type for the loop to accept the braced list, hence the int64_t
  // casts. The values cover the reserved row itself, the gap, the first number past the table and
  // both ends of the 64-bit range.
  for (int64_t ty : {int64_t{0}, int64_t{4}, int64_t{16}, INT64_MIN, INT64_MAX}) {
    EXPECT_EQ(LoadLog(std::nullopt, ty), nullptr) << ty;
  }
  EXPECT_EQ(LoadLog("token", testenv::TyLogTokenReserved), nullptr);  // by its name
  auto fee = LoadLog(std::nullopt, TyLogFee);
  ASSERT_NE(fee, nullptr);
  EXPECT_EQ(fee->Name(), "LogFee");
  // The log type keeps its own copy of the executor name.
  std::string execer = "user.token";
  auto own = LoadLog(execer, testenv::TyLogTokenTransfer);
  // The name was passed as a view of this string, and the assignment can overwrite the buffer it
  // points into. A log type that kept the view could then look under the wrong name and lose
  // "LogTokenTransfer".
  execer = "coins";
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->Name(), "LogTokenTransfer");
}

// Takes the three payload kinds in turn: a message, a text and a type that is neither. Each result
// is checked for its kind before its content, since message() and text() give null for the other
// kind.
TEST(LogTypeDecode, PayloadsByKind) {
  const std::string valid = ValidPayload(ReceiptAccountTransfer::default_instance());

  auto fee = LoadLog(std::nullopt, TyLogFee);
  auto v = fee->Decode(valid);
  ASSERT_TRUE(v);
  ASSERT_NE(v->message(), nullptr);
  EXPECT_EQ(v->message()->GetTypeName(), "types.ReceiptAccountTransfer");
  // Encoding the decoded message again must give the input back, which shows that no field was
  // lost or changed on the way.
  EXPECT_EQ(v->message()->SerializeAsString(), valid);

  auto bad = fee->Decode(kUndecodable);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(),
            "proto: cannot parse invalid wire-format data for types.ReceiptAccountTransfer");
  auto bad_json = fee->JSON(kUndecodable);
  ASSERT_FALSE(bad_json);
  // JSON decodes first and hands on the same error, so a caller sees one message whichever method
  // it used.
  EXPECT_EQ(bad_json.error().message(), bad.error().message());

  // "LogErr" and "LogReserved" payloads are text, whatever their bytes.
  auto err = DecodeLog(std::nullopt, TyLogErr, kUndecodable);
  // The same two bytes that fail under "LogFee" succeed here, because a text payload is not parsed
  // at all.
  ASSERT_TRUE(err && err->text() != nullptr);
  EXPECT_EQ(*err->text(), kUndecodable);
  auto reserved = DecodeLog(std::nullopt, 4, "x");
  ASSERT_TRUE(reserved && reserved->text() != nullptr);
  EXPECT_EQ(*reserved->text(), "x");

  // A payload type that is not a message.
  for (auto r : {DecodeLog("token", testenv::TyLogTokenRaw, "x"),
                 LoadLog("token", testenv::TyLogTokenRaw)->Decode("x")}) {
    // The free function and the log type object must agree, so both results go through the same
    // checks.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), ErrDecode());
  }
  EXPECT_EQ(LoadLog("token", testenv::TyLogTokenRaw)->JSON("x").error(), ErrDecode());
}

TEST(LogTypeJSON, MessageInChainFormTextAsString) {
  ReceiptAccountTransfer m;
  *m.mutable_current() = Acc(5, 0, "a");
  // Only current is set, so the unset prev appears as null. The 64-bit balance 5 becomes the
  // string "5", while currency stays a plain number.
  auto json = LoadLog(std::nullopt, TyLogTransfer)->JSON(m.SerializeAsString());
  ASSERT_TRUE(json);
  EXPECT_EQ(*json,
            "{\"prev\":null,"
            "\"current\":{\"currency\":0,\"balance\":\"5\",\"frozen\":\"0\",\"addr\":\"a\"}}");

  auto err = LoadLog(std::nullopt, TyLogErr)->JSON("bad <fee> \"x\"\n\xff");
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "\"bad \\u003cfee\\u003e \\\"x\\\"\\n\\ufffd\"");
}

TEST(DecodeReceiptLog, OutcomeCodes) {
  const struct {
    int32_t ty;
    const char* name;  // null: ErrLogType
  } cases[] = {{0, "ExecErr"}, {1, "ExecPack"}, {2, "ExecOk"},
               {3, nullptr},   {-1, nullptr},   {INT32_MAX, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ty);
    // No logs; for a bad code a log that would fail too is never looked at.
    auto r = DecodeReceiptLog(Receipt(c.ty, {}), std::nullopt);
    if (c.name == nullptr) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), ErrLogType());
      continue;
    }
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Ty, c.ty);
    EXPECT_EQ(r->TyName, c.name);
    EXPECT_TRUE(r->Logs.empty());
  }
}

// Puts every row except the reserved one into a single receipt with three payloads each: 14 rows
// give 42 logs. The receipt must decode as a whole even though many payloads do not, and logs,
// rows and kinds run in parallel so that index i describes one log in all three.
TEST(DecodeReceiptLog, EverySystemRowWithValidEmptyAndUndecodablePayloads) {
  std::vector<std::pair<int32_t, std::string>> logs;
  std::vector<const LogInfo*> rows;
  enum Kind {
    kValid,
    kEmpty,
    kBad
  };
  std::vector<Kind> kinds;
  for (const auto& [number, info] : SystemLog()) {
    if (number == TyLogReserved) continue;  // fails the receipt, below
    for (Kind k : {kValid, kEmpty, kBad}) {
      // An empty payload is valid for a message: it decodes to one with all fields at their
      // defaults and encodes to "" again. So kEmpty is checked below in the same way as kValid.
      std::string data = k == kEmpty          ? ""
                         : k == kBad          ? kUndecodable
                         : info.Ty != nullptr ? ValidPayload(*info.Ty)
                                              : "out of gas";
      logs.emplace_back(static_cast<int32_t>(number), data);
      // Keeps pointers into the system table, which stay good because the table is not changed
      // while the test runs.
      rows.push_back(&info);
      kinds.push_back(k);
    }
  }
  auto r = DecodeReceiptLog(Receipt(2, logs), std::nullopt);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->Logs.size(), logs.size());
  for (size_t i = 0; i < logs.size(); ++i) {
    const ReceiptLogResult& got = r->Logs[i];
    SCOPED_TRACE(rows[i]->Name + " kind " + std::to_string(kinds[i]));
    EXPECT_EQ(got.Ty, logs[i].first);
    EXPECT_EQ(got.TyName, rows[i]->Name);
    EXPECT_EQ(got.RawLog, corvane::ToHex(logs[i].second));
    // This has to come before the kBad check: a row without a message type turns even the
    // undecodable bytes into text, so its Log is not empty.
    if (rows[i]->Ty == nullptr) {  // "LogErr": the bytes as text, always
      ASSERT_NE(got.Log.text(), nullptr);
      EXPECT_EQ(*got.Log.text(), logs[i].second);
    } else if (kinds[i] == kBad) {
      // The failed payload leaves only Log empty. Number, name and raw hex were already checked
      // above and are still filled in.
      EXPECT_TRUE(got.Log.empty());
    } else {
      ASSERT_NE(got.Log.message(), nullptr);
      EXPECT_EQ(got.Log.message()->GetTypeName(), rows[i]->Ty->GetTypeName());
      EXPECT_EQ(got.Log.message()->SerializeAsString(), logs[i].second);
    }
  }
  // Index 1 is the empty payload of the first row visited, and its hex is "" with no "0x" prefix.
  EXPECT_EQ(r->Logs[1].RawLog, "");  // "LogErr" with an empty payload
}

TEST(DecodeReceiptLog, ReservedOrUndefinedLogFailsTheWholeReceipt) {
  const std::string fee = ValidPayload(ReceiptAccountTransfer::default_instance());
  // Covers the reserved row itself, the gap, the first number past the table and a negative
  // number. Valid fee logs stand on both sides of the bad one, so a receipt that is partly
  // decodable must still give no result.
  for (int32_t bad : {0, 4, 16, -5}) {
    SCOPED_TRACE(bad);
    auto r =
        DecodeReceiptLog(Receipt(2, {{TyLogFee, fee}, {bad, ""}, {TyLogFee, fee}}), std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), ErrLogType());
  }
}

TEST(DecodeReceiptLog, AbsentAndEmptyExecerDiffer) {
  const std::string mint = ValidPayload(ReceiptAccountMint::default_instance());
  // Number 2 carries bytes that decode both as a transfer and as a mint. The message type that
  // comes out therefore tells which table entry was used, and a decoding failure cannot blur the
  // answer.
  const ReceiptData receipt = Receipt(2, {{TyLogFee, mint}});
  auto absent = DecodeReceiptLog(receipt, std::nullopt);
  auto empty = DecodeReceiptLog(receipt, Execer(""));
  auto unregistered = DecodeReceiptLog(receipt, Execer("coins"));
  ASSERT_TRUE(absent && empty && unregistered);
  EXPECT_EQ(absent->Logs[0].TyName, "LogFee");
  EXPECT_EQ(absent->Logs[0].Log.message()->GetTypeName(), "types.ReceiptAccountTransfer");
  EXPECT_EQ(empty->Logs[0].TyName, "LogEmptyName");
  EXPECT_EQ(empty->Logs[0].Log.message()->GetTypeName(), "types.ReceiptAccountMint");
  // "coins" is present and so consulted, but with nothing registered it ends at the same system
  // row as an absent name.
  EXPECT_EQ(unregistered->Logs[0].TyName, "LogFee");
}

// Mixes two of the executor's own log types with a system one in a single receipt, so the lookup
// has to be made afresh for each log.
TEST(DecodeReceiptLog, ExecutorLogTypes) {
  const std::string transfer = ValidPayload(ReceiptAccountTransfer::default_instance());
  const ReceiptData receipt =
      Receipt(1, {{static_cast<int32_t>(testenv::TyLogTokenTransfer), transfer},
                  {static_cast<int32_t>(testenv::TyLogTokenRaw), "raw"},
                  {TyLogTransfer, transfer}});
  auto r = DecodeReceiptLog(receipt, Execer("user.p.alpha.token"));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->Logs.size(), 3u);
  EXPECT_EQ(r->Logs[0].TyName, "LogTokenTransfer");
  EXPECT_EQ(r->Logs[0].Log.message()->SerializeAsString(), transfer);
  EXPECT_EQ(r->Logs[1].TyName, "LogTokenRaw");
  EXPECT_TRUE(r->Logs[1].Log.empty());  // ErrDecode, ignored
  // The bytes of "raw" are 72, 61 and 77 in hex, so the payload can still be read after its
  // decoding failed.
  EXPECT_EQ(r->Logs[1].RawLog, "0x726177");
  EXPECT_EQ(r->Logs[2].TyName, "LogTransfer");

  // The same numbers mean nothing without the executor, or with its
  // reserved entry.
  EXPECT_EQ(DecodeReceiptLog(receipt, std::nullopt).error(), ErrLogType());
  EXPECT_EQ(DecodeReceiptLog(Receipt(2, {{static_cast<int32_t>(testenv::TyLogTokenReserved), ""}}),
                             Execer("token"))
                .error(),
            ErrLogType());
}

// A receipt of every kind of log outcome, as JSON and as log lines.
ReceiptData MixedReceipt() {
  ReceiptAccountTransfer fee;
  *fee.mutable_prev() = Acc(100000000, 0, "1Kx");
  *fee.mutable_current() = Acc(99000000, 0, "1Kx");
  // The four logs are, in order, a decoded message, a text, a payload that fails and an empty
  // message. Both the JSON test and the log line test spell out this order.
  return Receipt(2, {{TyLogFee, fee.SerializeAsString()},
                     {TyLogErr, "no <coins> \"left\""},
                     {TyLogTransfer, kUndecodable},
                     {TyLogMint, ""}});
}

TEST(ReceiptJSON, ByteForByte) {
  auto r = DecodeReceiptLog(MixedReceipt(), std::nullopt);
  ASSERT_TRUE(r);
  auto json = JSON(*r);
  ASSERT_TRUE(json);
  // An undecodable payload and an empty one must stay apart: the transfer log has "log":null with
  // its bytes in rawlog, while the mint log has an object with null members and an empty rawlog.
  EXPECT_EQ(
      *json,
      "{\"ty\":2,\"tyname\":\"ExecOk\",\"logs\":["
      "{\"ty\":2,\"tyname\":\"LogFee\",\"log\":{"
      "\"prev\":{\"currency\":0,\"balance\":\"100000000\",\"frozen\":\"0\",\"addr\":\"1Kx\"},"
      "\"current\":{\"currency\":0,\"balance\":\"99000000\",\"frozen\":\"0\",\"addr\":\"1Kx\"}},"
      "\"rawlog\":\"0x0a0a1080c2d72f2203314b78120a10c0bd9a2f2203314b78\"},"
      "{\"ty\":1,\"tyname\":\"LogErr\",\"log\":\"no \\u003ccoins\\u003e \\\"left\\\"\","
      "\"rawlog\":\"0x6e6f203c636f696e733e20226c65667422\"},"
      "{\"ty\":3,\"tyname\":\"LogTransfer\",\"log\":null,\"rawlog\":\"0x10ff\"},"
      "{\"ty\":14,\"tyname\":\"LogMint\",\"log\":{\"prev\":null,\"current\":null},"
      "\"rawlog\":\"\"}]}");

  auto no_logs = DecodeReceiptLog(Receipt(0, {}), std::nullopt);
  EXPECT_EQ(*JSON(*no_logs), "{\"ty\":0,\"tyname\":\"ExecErr\",\"logs\":[]}");
}

TEST(OutputReceiptDetails, LogLines) {
  CaptureRoot log;
  // Gives five debug lines, one for the receipt and one for each of its four logs. The next call
  // has outcome code 7 and adds just the error line.
  OutputReceiptDetails(MixedReceipt(), std::nullopt, tlog());
  OutputReceiptDetails(Receipt(7, {}), std::nullopt, tlog());
  // In log lines a payload that failed prints as <nil>, while an empty message prints as nothing
  // after "Log:". Text is not escaped as in JSON: the angle brackets stay, and only the line
  // format's own quoting is added.
  EXPECT_EQ(log.Lines(),
            (Lines{
                "lvl=dbug msg=\"receipt decode\" module=types receipt data=\"{Ty:2 TyName:ExecOk "
                "Logs:[{Ty:2 TyName:LogFee Log:prev { balance: 100000000 addr: \\\"1Kx\\\" } "
                "current { balance: 99000000 addr: \\\"1Kx\\\" } "
                "RawLog:0x0a0a1080c2d72f2203314b78120a10c0bd9a2f2203314b78} "
                "{Ty:1 TyName:LogErr Log:no <coins> \\\"left\\\" "
                "RawLog:0x6e6f203c636f696e733e20226c65667422} "
                "{Ty:3 TyName:LogTransfer Log:<nil> RawLog:0x10ff} "
                "{Ty:14 TyName:LogMint Log: RawLog:}]}\"\n",
                "lvl=dbug msg=\"receipt log\" module=types log=\"{Ty:2 TyName:LogFee "
                "Log:prev { balance: 100000000 addr: \\\"1Kx\\\" } "
                "current { balance: 99000000 addr: \\\"1Kx\\\" } "
                "RawLog:0x0a0a1080c2d72f2203314b78120a10c0bd9a2f2203314b78}\"\n",
                "lvl=dbug msg=\"receipt log\" module=types log=\"{Ty:1 TyName:LogErr "
                "Log:no <coins> \\\"left\\\" RawLog:0x6e6f203c636f696e733e20226c65667422}\"\n",
                "lvl=dbug msg=\"receipt log\" module=types "
                "log=\"{Ty:3 TyName:LogTransfer Log:<nil> RawLog:0x10ff}\"\n",
                "lvl=dbug msg=\"receipt log\" module=types "
                "log=\"{Ty:14 TyName:LogMint Log: RawLog:}\"\n",
                "lvl=eror msg=decodelogerr module=types err=ErrLogType\n",
            }));
}

// The handler passes nothing below info level. The first receipt decodes and writes only debug
// lines, so it leaves no trace; the second holds the undefined number 4, and its error is the
// single message recorded.
TEST(OutputReceiptDetails, AboveDebugOnlyTheErrorIsWritten) {
  auto top = corvane::log::internal::NewTopLogger();
  std::vector<std::string> msgs;
  top->SetHandler(corvane::log::FuncHandler(
      [&](corvane::log::Record& r) -> corvane::Status {
        msgs.push_back(r.msg);
        return {};
      },
      corvane::log::LvlInfo));
  OutputReceiptDetails(MixedReceipt(), std::nullopt, *top);
  OutputReceiptDetails(Receipt(2, {{4, ""}}), std::nullopt, *top);
  EXPECT_EQ(msgs, (Lines{"decodelogerr"}));
}

}  // namespace
}  // namespace types
