#include "tools/miner-report/report.h"

#include <algorithm>
#include <charconv>
#include <functional>

#include "corvane/rpc/jsonclient/rpcctx.h"

namespace corvane::minerreport {

using jsonclient::MakeListSink;
using jsonclient::RPCCtx;

namespace {

// Amounts are divided by this for output and the rest is cut off: 250000000 is written as 2.
constexpr int64_t kCoin = 100000000;

// Sums and products wrap around like the chain's 64-bit integers instead of
// overflowing into undefined behaviour.
int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t WrapMul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

void AppendInt(std::string* out, int64_t v) {
  // The longest 64-bit value, the minimum with its sign, takes 20 characters.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out->append(buf, r.ptr);
}

template <typename T, typename Sink>
Status RunInto(const std::string& host, const char* method, const Req& req, Sink* sink) {
  RPCCtx<const Req*, Sink> ctx;
  ctx.Addr = host + "/pelmora";
  ctx.Method = method;
  ctx.Params = &req;  // the list is written from where it is, not copied
  ctx.Res = sink;
  CORVANE_RETURN_IF_ERROR(ctx.RunResult());
  return {};
}

template <typename T>
Result<std::vector<T>> RunList(const std::string& host, const char* method, const Req& req) {
  std::vector<T> list;
  CORVANE_RETURN_IF_ERROR((RunInto<T>(host, method, req, &list)));
  return list;
}

}  // namespace

// The thread uses this object's members, so it is started in the body, once they are all
// constructed.
Report::Report(const std::vector<std::string>& addresses) : addresses_(addresses) {
  // Small lists are not worth a thread.
  if (addresses.size() < 4096) {
    Build();
  } else {
    builder_ = std::thread([this] { Build(); });
  }
}

// Destroying a thread that is still joinable ends the program, and Build must not outlive the
// members it fills.
Report::~Report() { Ready(); }

// May be called repeatedly: after the first join the thread is no longer joinable.
void Report::Ready() {
  if (builder_.joinable()) builder_.join();
}

void Report::Build() {
  size_t cap = 16;
  while (cap < 2 * addresses_.size()) cap <<= 1;
  slots_.resize(cap);
  row_entry_.reserve(addresses_.size());
  entries_.reserve(addresses_.size());
  // The slots are reached at random, each a likely cache miss: the slot of
  // the address kAhead rows on is fetched ahead while this one goes in.
  constexpr size_t kAhead = 16;
  const size_t n = addresses_.size();
  const size_t mask = cap - 1;
  uint64_t ahead[kAhead];
  auto hash_ahead = [&](size_t row) {
    const uint64_t h = std::hash<std::string_view>()(addresses_[row]);
    __builtin_prefetch(&slots_[h & mask], 1);
    ahead[row % kAhead] = h;
  };
  for (size_t row = 0; row < std::min(n, kAhead); ++row) hash_ahead(row);
  for (size_t row = 0; row < n; ++row) {
    const std::string& a = addresses_[row];
    const uint64_t h = ahead[row % kAhead];
    if (row + kAhead < n) hash_ahead(row + kAhead);
    Slot* slot = Probe(a, h);
    if (slot->row == kEmpty) {
      *slot = {h, static_cast<uint32_t>(row), static_cast<uint32_t>(entries_.size())};
      entries_.emplace_back();
    }
    row_entry_.push_back(slot->entry);
  }
}

// Linear probing: returns the slot that holds the address, or the free slot where it would go.
// Comparing the hashes first spares most string comparisons.
Report::Slot* Report::Probe(std::string_view address, uint64_t hash) {
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.row == kEmpty || (s.hash == hash && addresses_[s.row] == address)) return &s;
  }
}

// Returns null for an address that isn't in the list. The hash lookup covers what the cursor
// misses: with rows A, B, A, C and the cursor on B, a record for C fails on rows 1 and 2 and is
// then found by hash.
Report::Entry* Report::Find(std::string_view address) {
  Ready();
  // A node answers in the order of the request, so the record usually
  // belongs to the row of the last one or to the next row.
  for (size_t row = cursor_; row < cursor_ + 2 && row < addresses_.size(); ++row) {
    if (addresses_[row] == address) {
      cursor_ = row;
      return &entries_[row_entry_[row]];
    }
  }
  Slot* slot = Probe(address, std::hash<std::string_view>()(address));
  if (slot->row == kEmpty) return nullptr;
  cursor_ = slot->row;
  return &entries_[slot->entry];
}

// An empty Exec marks the plain coin account, anything else fills the ticket part. Values are set,
// not added, so a later record of the same kind replaces the earlier one.
void Report::AddAccount(const Account& a) {
  Entry* e = Find(a.Address);
  if (e == nullptr) return;
  if (a.Exec.empty()) {
    e->coins.Total = a.Total;
  } else {
    e->ticket.Total = a.Total;
    e->ticket.Balance = a.Balance;
    e->ticket.Frozen = a.Frozen;
  }
}

void Report::AddStatus(const StatusResponse& s) {
  if (Entry* e = Find(s.Address)) e->miner.LastDayMinerCount = s.LastDayMinerCount;
}

// Resets just the account parts, so statuses already gathered stay.
void Report::ClearAccounts() {
  Ready();
  for (Entry& e : entries_) {
    e.coins = {};
    e.ticket = {};
  }
}

void Report::ClearStatus() {
  Ready();
  for (Entry& e : entries_) e.miner = {};
}

// Passes the text to sink in pieces of about 64 KiB. The buffer is reused, so sink must be done
// with a piece when it returns.
void Report::Write(const std::function<void(std::string_view)>& sink) {
  Ready();
  std::string buf = "#address,zel-last-day,ticket-amount(balance:frozen),coins-amount\n";
  int64_t sum_mine = 0, sum_ticket = 0, sum_coins = 0;
  for (size_t i = 0; i < addresses_.size(); ++i) {
    const Entry& e = entries_[row_entry_[i]];
    const int64_t mine = WrapMul(e.miner.LastDayMinerCount, 5);
    // Each row is cut to whole coins before it is summed, so the total matches the printed column:
    // two rows of 150000000 show 1 each and add up to 2. An address listed twice counts twice.
    const int64_t ticket = e.ticket.Total / kCoin;
    const int64_t coins = e.coins.Total / kCoin;
    // The numbers go together into a small buffer, then the row in two copies.
    char nums[5 * 20 + 8];
    // Five numbers of up to 20 characters and seven signs make at most 107 of the 108 bytes, so
    // to_chars can't run out of room.
    char* p = nums;
    char* const end = nums + sizeof nums;
    *p++ = ',';
    p = std::to_chars(p, end, mine).ptr;
    *p++ = ',';
    p = std::to_chars(p, end, ticket).ptr;
    *p++ = '(';
    p = std::to_chars(p, end, e.ticket.Balance / kCoin).ptr;
    *p++ = ':';
    p = std::to_chars(p, end, e.ticket.Frozen / kCoin).ptr;
    *p++ = ')';
    *p++ = ',';
    p = std::to_chars(p, end, coins).ptr;
    *p++ = '\n';
    buf += addresses_[i];
    buf.append(nums, static_cast<size_t>(p - nums));
    sum_mine = WrapAdd(sum_mine, mine);
    sum_ticket = WrapAdd(sum_ticket, ticket);
    sum_coins = WrapAdd(sum_coins, coins);
    if (buf.size() >= (1 << 16)) {
      sink(buf);
      buf.clear();
    }
  }
  // The total row has a ticket sum but no balance or frozen parts.
  buf += "total,";
  AppendInt(&buf, sum_mine);
  buf.push_back(',');
  AppendInt(&buf, sum_ticket);
  buf.push_back(',');
  AppendInt(&buf, sum_coins);
  buf.push_back('\n');
  sink(buf);
}

void Report::Print(std::FILE* out) {
  Write([out](std::string_view s) { std::fwrite(s.data(), 1, s.size(), out); });
}

std::string Report::Text() {
  std::string text;
  Write([&text](std::string_view s) { text.append(s); });
  return text;
}

Status callShowMinerStatus(const std::string& host, const Req& req, Report* table) {
  auto sink = MakeListSink<StatusResponse>(
      [table](const StatusResponse& s) { table->AddStatus(s); }, [table] { table->ClearStatus(); });
  return RunInto<StatusResponse>(host, "MinerAccount.ShowMinerStatus", req, &sink);
}

Status callShowAccounts(const std::string& host, const Req& req, Report* table) {
  auto sink = MakeListSink<Account>([table](const Account& a) { table->AddAccount(a); },
                                    [table] { table->ClearAccounts(); });
  return RunInto<Account>(host, "MinerAccount.ShowAccounts", req, &sink);
}

// This overload gathers the records in a list instead, for use with report().
Result<std::vector<StatusResponse>> callShowMinerStatus(const std::string& host, const Req& req) {
  return RunList<StatusResponse>(host, "MinerAccount.ShowMinerStatus", req);
}

Result<std::vector<Account>> callShowAccounts(const std::string& host, const Req& req) {
  return RunList<Account>(host, "MinerAccount.ShowAccounts", req);
}

// Builds the same table from lists already fetched. The two loops fill separate parts of an entry,
// so their order doesn't matter.
void report(const std::vector<std::string>& addresses, const std::vector<Account>& accounts,
            const std::vector<StatusResponse>& statuses, std::FILE* out) {
  Report table(addresses);
  for (const Account& a : accounts) table.AddAccount(a);
  for (const StatusResponse& s : statuses) table.AddStatus(s);
  table.Print(out);
}

}  // namespace corvane::minerreport
