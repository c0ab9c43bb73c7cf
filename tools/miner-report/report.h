// The miner report: the two JSON-RPC calls, the join by address and the
// CSV lines.
#ifndef TOOLS_MINER_REPORT_REPORT_H_
#define TOOLS_MINER_REPORT_REPORT_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "corvane/common/error.h"
#include "corvane/rpc/jsonclient/json_record.h"

namespace miner_report {

// The parameter of both calls.
struct Req {
  std::vector<std::string> Addresses;
};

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
class Report {
 public:
  // The list must outlive the table. The index over it is built on a
  // thread of its own, so that the first call's request can go out
  // meanwhile; the first lookup waits for it.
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
  void Print(std::FILE* out) const;
  std::string Text() const;

 private:
  struct Entry {
    int64_t mine_count = 0;  // mine_count_last_day
    int64_t ticket_total = 0, ticket_balance = 0, ticket_frozen = 0;
    int64_t coins_total = 0;
  };
  // Open-addressing index from address text to entry.
  struct Slot {
    uint64_t hash = 0;
    uint32_t row = kEmpty;  // first row of the address; its text is the key
    uint32_t entry = 0;
  };
  static constexpr uint32_t kEmpty = UINT32_MAX;

  void Build();
  void Ready() const;  // waits for Build
  Entry* Find(std::string_view address);
  Slot* Probe(std::string_view address, uint64_t hash);
  void Write(const std::function<void(std::string_view)>& sink) const;

  const std::vector<std::string>& addresses_;
  std::vector<Slot> slots_;
  std::vector<Entry> entries_;
  std::vector<uint32_t> row_entry_;  // entry of each listed address
  size_t cursor_ = 0;                // row of the last record found
  mutable std::thread builder_;
};

// The two calls, to `host` + "/pelmora". These fill the table as the answer
// arrives; nothing is printed.
[[nodiscard]] corvane::Status callShowMinerStatus(const std::string& host, const Req& req, Report* table);
[[nodiscard]] corvane::Status callShowAccounts(const std::string& host, const Req& req, Report* table);

// The same calls returning the whole lists.
[[nodiscard]] corvane::Result<std::vector<StatusResponse>> callShowMinerStatus(const std::string& host,
                                                                             const Req& req);
[[nodiscard]] corvane::Result<std::vector<Account>> callShowAccounts(const std::string& host, const Req& req);

// Joins the records by address and prints the report on `out`.
void report(const std::vector<std::string>& addresses, const std::vector<Account>& accounts,
            const std::vector<StatusResponse>& statuses, std::FILE* out = stdout);

}  // namespace miner_report

template <>
struct corvane::jsonclient::JsonRecord<miner_report::Req> {
  static constexpr std::string_view name = "Req";
  static constexpr auto fields = std::make_tuple(Field("addresses", &miner_report::Req::Addresses));
};

template <>
struct corvane::jsonclient::JsonRecord<miner_report::StatusResponse> {
  using T = miner_report::StatusResponse;
  static constexpr std::string_view name = "StatusResponse";
  static constexpr auto fields =
      std::make_tuple(Field("address", &T::Address), Field("last_mine_ts", &T::LastMineTs),
                      Field("last_mine_height", &T::LastMineHeight), Field("mine_count_last_hour", &T::LastHourMinerCount),
                      Field("mine_count_last_day", &T::LastDayMinerCount));
};

template <>
struct corvane::jsonclient::JsonRecord<miner_report::Account> {
  using T = miner_report::Account;
  static constexpr std::string_view name = "Account";
  static constexpr auto fields = std::make_tuple(
      Field("address", &T::Address), Field("exec", &T::Exec), Field("frozen", &T::Frozen),
      Field("balance", &T::Balance), Field("total", &T::Total), Field("type", &T::Type),
      Field("height_index", &T::HeightIndex), Field("asset_symbol", &T::AssetSymbol),
      Field("asset_exec", &T::AssetExec));
};

#endif  // TOOLS_MINER_REPORT_REPORT_H_
