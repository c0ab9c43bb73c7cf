// The miner report: the two JSON-RPC calls, the join by address and the
// CSV lines.
#ifndef CORVANE_TOOLS_MINER_REPORT_REPORT_H_
#define CORVANE_TOOLS_MINER_REPORT_REPORT_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "corvane/common/error.h"
#include "corvane/rpc/jsonclient/json_record.h"

namespace corvane::minerreport {

// The parameter of both calls.
struct Req {
  std::vector<std::string> Addresses;
};

// StatusResponse and Account mirror the stand-in node's StatusRecord and
// AccountRecord (tools/miner-node/ledger.h) on purpose: the node plays an
// independent peer, so the two sides keep their own types and meet only in
// the wire form. Do not merge them.

// One element of the "MinerAccount.ShowMinerStatus" result.
struct StatusResponse {
  std::string Address;
  int64_t LastMineTs = 0;
  int64_t LastMineHeight = 0;
  int64_t LastHourMinerCount = 0;
  int64_t LastDayMinerCount = 0;
};

// One element of the "MinerAccount.ShowAccounts" result.
struct Account {
  std::string Address;
  std::string Exec;
  int64_t Frozen = 0;
  int64_t Balance = 0;
  int64_t Total = 0;
  std::string Type;
  int64_t HeightIndex = 0;
  std::string AssetSymbol;
  std::string AssetExec;
};

// The join table: one entry per distinct listed address, holding what the
// report shows of its coins account, its ticket account and its status.
// Records for addresses that are not listed are dropped.
//
//   Report table(addresses);
//   CORVANE_RETURN_IF_ERROR(callShowMinerStatus(host, req, &table));
//   CORVANE_RETURN_IF_ERROR(callShowAccounts(host, req, &table));
//   table.Print(stdout);
//
// Thread contract: thread-compatible; one thread at a time uses a table.
// The index over a long list is built on a thread of the table's own, which
// the first call that needs the index waits for; the destructor waits too.
class Report {
 public:
  // The list must outlive the table. A long list's index is built on a
  // thread of its own, so that the first call's request can go out
  // meanwhile.
  explicit Report(const std::vector<std::string>& addresses);
  ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  // An empty "exec" is the coins account, any other the ticket account; a
  // later record for the same address and slot replaces the earlier one.
  void AddAccount(const Account& a);
  void AddStatus(const StatusResponse& s);
  // Empties every entry's account slots, or its status slot.
  void ClearAccounts();
  void ClearStatus();

  // The header, one row per listed address in list order, the totals line.
  // Not const: they wait for the index like every other call.
  void Print(std::FILE* out);
  std::string Text();

 private:
  // The joined record of one address, holding only the fields the report
  // shows, under the names of the records they come from.
  struct Entry {
    struct {
      int64_t Total = 0;
    } coins;
    struct {
      int64_t Total = 0, Balance = 0, Frozen = 0;
    } ticket;
    struct {
      int64_t LastDayMinerCount = 0;
    } miner;
  };
  // Open-addressing index from address text to entry.
  struct Slot {
    uint64_t hash = 0;
    uint32_t row = kEmpty;  // first row of the address; its text is the key
    uint32_t entry = 0;
  };
  static constexpr uint32_t kEmpty = UINT32_MAX;

  void Build();
  void Ready();  // waits for Build
  Entry* Find(std::string_view address);
  Slot* Probe(std::string_view address, uint64_t hash);
  void Write(const std::function<void(std::string_view)>& sink);

  const std::vector<std::string>& addresses_;
  std::vector<Slot> slots_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> row_entry_;  // entry of each listed address
  size_t cursor_ = 0;                // row of the last record found
  std::thread builder_;
};

// The two calls, to `host` + "/pelmora". These fill the table as the answer
// arrives; nothing is printed.
[[nodiscard]] Status callShowMinerStatus(const std::string& host, const Req& req, Report* table);
[[nodiscard]] Status callShowAccounts(const std::string& host, const Req& req, Report* table);

// The same calls returning the whole lists.
[[nodiscard]] Result<std::vector<StatusResponse>> callShowMinerStatus(const std::string& host,
                                                                      const Req& req);
[[nodiscard]] Result<std::vector<Account>> callShowAccounts(const std::string& host,
                                                            const Req& req);

// Joins the records by address and prints the report on `out`.
void report(const std::vector<std::string>& addresses, const std::vector<Account>& accounts,
            const std::vector<StatusResponse>& statuses, std::FILE* out = stdout);

}  // namespace corvane::minerreport

template <>
struct corvane::jsonclient::JsonRecord<corvane::minerreport::Req> {
  static constexpr std::string_view name = "Req";
  static constexpr auto fields =
      std::make_tuple(Field("addresses", &corvane::minerreport::Req::Addresses));
};

template <>
struct corvane::jsonclient::JsonRecord<corvane::minerreport::StatusResponse> {
  using T = corvane::minerreport::StatusResponse;
  static constexpr std::string_view name = "StatusResponse";
  static constexpr auto fields =
      std::make_tuple(Field("address", &T::Address), Field("last_mine_ts", &T::LastMineTs),
                      Field("last_mine_height", &T::LastMineHeight),
                      Field("mine_count_last_hour", &T::LastHourMinerCount),
                      Field("mine_count_last_day", &T::LastDayMinerCount));
};

template <>
struct corvane::jsonclient::JsonRecord<corvane::minerreport::Account> {
  using T = corvane::minerreport::Account;
  static constexpr std::string_view name = "Account";
  static constexpr auto fields = std::make_tuple(
      Field("address", &T::Address), Field("exec", &T::Exec), Field("frozen", &T::Frozen),
      Field("balance", &T::Balance), Field("total", &T::Total), Field("type", &T::Type),
      Field("height_index", &T::HeightIndex), Field("asset_symbol", &T::AssetSymbol),
      Field("asset_exec", &T::AssetExec));
};

#endif  // CORVANE_TOOLS_MINER_REPORT_REPORT_H_
