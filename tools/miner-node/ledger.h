// What the stand-in node knows: the mining status and the accounts of a set
// of addresses, either loaded from a JSON data file or generated from the
// address index.
//
// Thread contract: immutable after construction; safe to read from any
// number of threads.
#ifndef CORVANE_TOOLS_MINER_NODE_LEDGER_H_
#define CORVANE_TOOLS_MINER_NODE_LEDGER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "corvane/common/error.h"

namespace corvane::minernode {

// The records below carry the same fields as the report tool's StatusResponse
// and Account (tools/miner-report/report.h) on purpose: the node stands in
// for an independent peer and writes the wire form from its own types, so a
// change on one side never silently changes the other. Do not merge them.

// One element of the "MinerAccount.ShowMinerStatus" result.
struct StatusRecord {
  std::string address;
  int64_t last_mine_ts = 0;
  int64_t last_mine_height = 0;
  int64_t mine_count_last_hour = 0;
  int64_t mine_count_last_day = 0;
};

// One element of the "MinerAccount.ShowAccounts" result. An empty `exec` is
// the address's coins account; "ticket" its ticket account.
struct AccountRecord {
  std::string address;
  std::string exec;
  int64_t frozen = 0;
  int64_t balance = 0;
  int64_t total = 0;
  std::string type;
  int64_t height_index = 0;
  std::string asset_symbol;
  std::string asset_exec;
};

// Appends `record` as one compact JSON object.
void AppendJson(const StatusRecord& record, std::string* out);
void AppendJson(const AccountRecord& record, std::string* out);

// Appends `text` as a JSON string, quoted and escaped.
void AppendJsonString(std::string_view text, std::string* out);

class Ledger {
 public:
  virtual ~Ledger() = default;

  // The number of known addresses; ids run from 0 to size() - 1.
  virtual std::size_t size() const = 0;

  // The id of `address`, or nothing when the node does not know it.
  virtual std::optional<std::size_t> Find(std::string_view address) const = 0;

  virtual std::string AddressAt(std::size_t id) const = 0;

  // Append the records of address `id`, whose text `address` Find has just
  // matched, as JSON objects, each preceded by a comma unless `out` ends
  // with '['.
  virtual void AppendStatus(std::size_t id, std::string_view address, std::string* out) const = 0;
  virtual void AppendAccounts(std::size_t id, std::string_view address, std::string* out) const = 0;

  // Typical sizes in bytes of one address's records, to reserve buffers.
  virtual std::size_t StatusSizeHint() const = 0;
  virtual std::size_t AccountsSizeHint() const = 0;
};

// Records read from a JSON data file {"status": [...], "accounts": [...]}.
// An address is known when any record names it; its records keep file order.
class FileLedger final : public Ledger {
 public:
  // Parses the text of a data file. Every record needs an "address" text;
  // other members are optional, must have the record's JSON kinds, and
  // members the records do not define are rejected.
  [[nodiscard]] static Result<std::unique_ptr<FileLedger>> Parse(std::string_view json);
  [[nodiscard]] static Result<std::unique_ptr<FileLedger>> Load(const std::string& path);

  std::size_t size() const override { return entries_.size(); }
  std::optional<std::size_t> Find(std::string_view address) const override;
  std::string AddressAt(std::size_t id) const override { return entries_[id].address; }
  void AppendStatus(std::size_t id, std::string_view address, std::string* out) const override;
  void AppendAccounts(std::size_t id, std::string_view address, std::string* out) const override;
  std::size_t StatusSizeHint() const override { return 160; }
  std::size_t AccountsSizeHint() const override { return 440; }

 private:
  struct Entry {
    std::string address;
    std::vector<StatusRecord> status;
    std::vector<AccountRecord> accounts;
  };
  Entry& EntryFor(const std::string& address);

  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> ids_;
};

// N addresses made from their index: Base58 texts of 34 characters that
// begin with "1" (a zero version byte, 20 hash bytes and 4 check bytes, all
// derived from the index by a reversible mix), each with one status record,
// a coins account and a ticket account of non-zero, index-derived values.
// Lookup decodes the text back to its index, so nothing is stored per address.
class GeneratedLedger final : public Ledger {
 public:
  explicit GeneratedLedger(std::size_t count) : count_(count) {}

  std::size_t size() const override { return count_; }
  std::optional<std::size_t> Find(std::string_view address) const override;
  std::string AddressAt(std::size_t id) const override;
  void AppendStatus(std::size_t id, std::string_view address, std::string* out) const override;
  void AppendAccounts(std::size_t id, std::string_view address, std::string* out) const override;
  std::size_t StatusSizeHint() const override { return 170; }
  std::size_t AccountsSizeHint() const override { return 480; }

  StatusRecord Status(std::size_t id) const { return StatusOf(id, AddressAt(id)); }
  AccountRecord CoinsAccount(std::size_t id) const { return CoinsAccountOf(id, AddressAt(id)); }
  AccountRecord TicketAccount(std::size_t id) const { return TicketAccountOf(id, AddressAt(id)); }

 private:
  static StatusRecord StatusOf(std::size_t id, std::string_view address);
  static AccountRecord CoinsAccountOf(std::size_t id, std::string_view address);
  static AccountRecord TicketAccountOf(std::size_t id, std::string_view address);

  std::size_t count_;
};

}  // namespace corvane::minernode

#endif  // CORVANE_TOOLS_MINER_NODE_LEDGER_H_
