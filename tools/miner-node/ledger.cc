#include "tools/miner-node/ledger.h"

#include <array>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fmt/format.h>
#include <simdjson.h>

namespace corvane::minernode {

void AppendJsonString(std::string_view text, std::string* out) {
  out->push_back('"');
  std::size_t plain = 0;  // start of the run of characters that need no escape
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out->append(text.substr(plain, i - plain));
    plain = i + 1;
    switch (c) {
      case '"': *out += "\\\""; break;
      case '\\': *out += "\\\\"; break;
      case '\n': *out += "\\n"; break;
      case '\r': *out += "\\r"; break;
      case '\t': *out += "\\t"; break;
      default: fmt::format_to(std::back_inserter(*out), "\\u{:04x}", static_cast<unsigned>(c));
    }
  }
  out->append(text.substr(plain));
  out->push_back('"');
}

namespace {

void AppendSeparator(std::string* out) {
  if (!out->empty() && out->back() != '[') out->push_back(',');
}

}  // namespace

namespace {

// `key` is the text that goes before the value, quotes and colon included.
void AppendMember(std::string_view key, int64_t value, std::string* out) {
  *out += key;
  fmt::format_int digits(value);
  out->append(digits.data(), digits.size());
}

void AppendMember(std::string_view key, std::string_view value, std::string* out) {
  *out += key;
  AppendJsonString(value, out);
}

}  // namespace

void AppendJson(const StatusRecord& r, std::string* out) {
  AppendMember("{\"address\":", r.address, out);
  AppendMember(",\"last_mine_ts\":", r.last_mine_ts, out);
  AppendMember(",\"last_mine_height\":", r.last_mine_height, out);
  AppendMember(",\"mine_count_last_hour\":", r.mine_count_last_hour, out);
  AppendMember(",\"mine_count_last_day\":", r.mine_count_last_day, out);
  out->push_back('}');
}

void AppendJson(const AccountRecord& r, std::string* out) {
  AppendMember("{\"address\":", r.address, out);
  AppendMember(",\"exec\":", r.exec, out);
  AppendMember(",\"frozen\":", r.frozen, out);
  AppendMember(",\"balance\":", r.balance, out);
  AppendMember(",\"total\":", r.total, out);
  AppendMember(",\"type\":", r.type, out);
  AppendMember(",\"height_index\":", r.height_index, out);
  AppendMember(",\"asset_symbol\":", r.asset_symbol, out);
  AppendMember(",\"asset_exec\":", r.asset_exec, out);
  out->push_back('}');
}

// ---------------------------------------------------------------------------
// FileLedger

namespace {

using simdjson::dom::element;
using simdjson::dom::object;

// Reads the members of one record object into its fields. `where` names the
// record in error texts ("accounts[2]").
class RecordReader {
 public:
  RecordReader(object obj, std::string where) : obj_(obj), where_(std::move(where)) {}

  // Fails on members that no field takes; call after all Take* calls.
  Status Finish(std::initializer_list<std::string_view> known) const {
    // Walks what the data holds, so a misspelt optional member such as "totl" is an error and does
    // not silently leave `total` at 0.
    for (auto field : obj_) {
      bool found = false;
      for (auto k : known) found = found || field.key == k;
      if (!found) return Fail(fmt::format("{}: unknown member \"{}\"", where_, field.key));
    }
    return {};
  }

  Status Text(std::string_view key, std::string* out, bool required = false) const {
    element value;
    if (obj_[key].get(value) != simdjson::SUCCESS || value.is_null()) {
      if (required) return Fail(fmt::format("{}: missing \"{}\"", where_, key));
      return {};
    }
    std::string_view text;
    if (value.get(text) != simdjson::SUCCESS) {
      return Fail(fmt::format("{}: \"{}\" is not a text", where_, key));
    }
    out->assign(text);
    return {};
  }

  Status Int(std::string_view key, int64_t* out) const {
    element value;
    if (obj_[key].get(value) != simdjson::SUCCESS || value.is_null()) return {};
    if (value.get(*out) != simdjson::SUCCESS) {
      return Fail(fmt::format("{}: \"{}\" is not a signed 64-bit integer", where_, key));
    }
    return {};
  }

 private:
  object obj_;
  std::string where_;
};

// The elements of list `key`; none when it is absent or null.
Result<std::vector<element>> RecordList(object top, std::string_view key) {
  element value;
  if (top[key].get(value) != simdjson::SUCCESS || value.is_null()) return std::vector<element>{};
  simdjson::dom::array list;
  if (value.get(list) != simdjson::SUCCESS) {
    return Fail(fmt::format("\"{}\" is not a list of records", key));
  }
  // The elements are handles into the parser's document, usable only while that parser lives.
  return std::vector<element>(list.begin(), list.end());
}

Result<object> RecordObject(element value, const std::string& where) {
  object obj;
  if (value.get(obj) != simdjson::SUCCESS) return Fail(where + ": not an object");
  return obj;
}

}  // namespace

// Offers the next free position as the id. A new address takes it and its entry is pushed there at
// once, which keeps ids_ and entries_ in step; a known address keeps its id. With two entries
// stored, a third address gets id 2. The returned reference holds only until the next new address,
// since push_back may move the entries.
FileLedger::Entry& FileLedger::EntryFor(const std::string& address) {
  auto [it, inserted] = ids_.try_emplace(address, entries_.size());
  if (inserted) entries_.push_back(Entry{address, {}, {}});
  return entries_[it->second];
}

Result<std::unique_ptr<FileLedger>> FileLedger::Parse(std::string_view json) {
  simdjson::dom::parser parser;
  element doc;
  if (auto err = parser.parse(json.data(), json.size()).get(doc); err != simdjson::SUCCESS) {
    return Fail(fmt::format("not valid JSON: {}", simdjson::error_message(err)));
  }
  object top;
  if (doc.get(top) != simdjson::SUCCESS) return Fail("the data is not a JSON object");
  for (auto field : top) {
    if (field.key != "status" && field.key != "accounts") {
      return Fail(fmt::format("unknown member \"{}\"", field.key));
    }
  }

  std::unique_ptr<FileLedger> ledger(new FileLedger());
  CORVANE_ASSIGN_OR_RETURN(const std::vector<element> status, RecordList(top, "status"));
  std::size_t n = 0;
  for (element value : status) {
    std::string where = fmt::format("status[{}]", n++);
    CORVANE_ASSIGN_OR_RETURN(const object obj, RecordObject(value, where));
    RecordReader in(obj, where);
    StatusRecord r;
    CORVANE_RETURN_IF_ERROR(in.Text("address", &r.address, /*required=*/true));
    CORVANE_RETURN_IF_ERROR(in.Int("last_mine_ts", &r.last_mine_ts));
    CORVANE_RETURN_IF_ERROR(in.Int("last_mine_height", &r.last_mine_height));
    CORVANE_RETURN_IF_ERROR(in.Int("mine_count_last_hour", &r.mine_count_last_hour));
    CORVANE_RETURN_IF_ERROR(in.Int("mine_count_last_day", &r.mine_count_last_day));
    CORVANE_RETURN_IF_ERROR(in.Finish({"address", "last_mine_ts", "last_mine_height",
                                       "mine_count_last_hour", "mine_count_last_day"}));
    ledger->EntryFor(r.address).status.push_back(std::move(r));
  }

  CORVANE_ASSIGN_OR_RETURN(const std::vector<element> accounts, RecordList(top, "accounts"));
  n = 0;
  for (element value : accounts) {
    std::string where = fmt::format("accounts[{}]", n++);
    CORVANE_ASSIGN_OR_RETURN(const object obj, RecordObject(value, where));
    RecordReader in(obj, where);
    AccountRecord r;
    CORVANE_RETURN_IF_ERROR(in.Text("address", &r.address, /*required=*/true));
    CORVANE_RETURN_IF_ERROR(in.Text("exec", &r.exec));
    CORVANE_RETURN_IF_ERROR(in.Int("frozen", &r.frozen));
    CORVANE_RETURN_IF_ERROR(in.Int("balance", &r.balance));
    CORVANE_RETURN_IF_ERROR(in.Int("total", &r.total));
    CORVANE_RETURN_IF_ERROR(in.Text("type", &r.type));
    CORVANE_RETURN_IF_ERROR(in.Int("height_index", &r.height_index));
    CORVANE_RETURN_IF_ERROR(in.Text("asset_symbol", &r.asset_symbol));
    CORVANE_RETURN_IF_ERROR(in.Text("asset_exec", &r.asset_exec));
    CORVANE_RETURN_IF_ERROR(in.Finish({"address", "exec", "frozen", "balance", "total", "type",
                                       "height_index", "asset_symbol", "asset_exec"}));
    ledger->EntryFor(r.address).accounts.push_back(std::move(r));
  }
  return ledger;
}

// Puts the path in front of each error from Parse. An empty file opens and reads, then fails as
// invalid JSON.
Result<std::unique_ptr<FileLedger>> FileLedger::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(fmt::format("{}: cannot open the file", path));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return Fail(fmt::format("{}: read error", path));
  auto ledger = Parse(text.str());
  if (!ledger) return Fail(fmt::format("{}: {}", path, ledger.error().message()));
  return ledger;
}

std::optional<std::size_t> FileLedger::Find(std::string_view address) const {
  auto it = ids_.find(std::string(address));
  if (it == ids_.end()) return std::nullopt;
  return it->second;
}

void FileLedger::AppendStatus(std::size_t id, std::string_view, std::string* out) const {
  for (const auto& r : entries_[id].status) {
    AppendSeparator(out);
    AppendJson(r, out);
  }
}

void FileLedger::AppendAccounts(std::size_t id, std::string_view, std::string* out) const {
  for (const auto& r : entries_[id].accounts) {
    AppendSeparator(out);
    AppendJson(r, out);
  }
}

// ---------------------------------------------------------------------------
// GeneratedLedger

namespace {

// The finaliser of splitmix64: a bijection on 64-bit values that spreads
// neighbouring indexes over the whole range.
constexpr uint64_t kMul1 = 0xbf58476d1ce4e5b9ULL;
// Both multipliers must be odd, as an even number has no inverse modulo 2^64.
constexpr uint64_t kMul2 = 0x94d049bb133111ebULL;
// Added to the index before mixing because Mix(0) is 0.
constexpr uint64_t kOffset = 0x9e3779b97f4a7c15ULL;

constexpr uint64_t Mix(uint64_t x) {
  x ^= x >> 30;
  x *= kMul1;
  x ^= x >> 27;
  x *= kMul2;
  x ^= x >> 31;
  return x;
}

// Multiplicative inverse modulo 2^64 of an odd number (Newton's iteration).
constexpr uint64_t Inverse(uint64_t a) {
  // For odd a, a * a is 1 modulo 8, so the start has 3 correct bits and each round doubles them:
  // 6, 12, 24, 48, 96. With a = 3 the first round gives 3 * (2 - 9) = -21, and 3 * -21 = -63 is 1
  // modulo 64.
  uint64_t x = a;
  for (int i = 0; i < 6; ++i) x *= 2 - a * x;
  return x;
}

// Runs the steps of Mix backwards. Undoing x ^= x >> s takes the shifts s, 2s, 3s and so on; here
// a third shift would be at least 81 bits, so two terms recover the whole value.
constexpr uint64_t Unmix(uint64_t x) {
  x ^= (x >> 31) ^ (x >> 62);
  x *= Inverse(kMul2);
  x ^= (x >> 27) ^ (x >> 54);
  x *= Inverse(kMul1);
  x ^= (x >> 30) ^ (x >> 60);
  return x;
}

static_assert(Unmix(Mix(12345)) == 12345);
static_assert(Unmix(Mix(kOffset)) == kOffset);

using AddressBytes = std::array<uint8_t, 25>;

// Index-derived streams of pseudo-random values for the generated records.
uint64_t Stream(uint64_t seed, uint64_t stream) { return Mix(seed ^ Mix(stream + kOffset)); }

// Writes the low n bytes of v, last byte first, and drops the rest: 0x0102 with n = 3 becomes 00
// 01 02.
void PutBigEndian(uint64_t v, uint8_t* p, int n) {
  for (int i = n - 1; i >= 0; --i) {
    p[i] = static_cast<uint8_t>(v);
    v >>= 8;
  }
}

// Version byte 0; hash byte 0 in [0x10, 0xff], so the Base58 text always has
// 33 digits after its one leading "1"; hash bytes 4..11 carry the mixed index.
AddressBytes BytesOf(uint64_t index) {
  uint64_t h0 = Mix(index + kOffset);
  uint64_t h1 = Stream(h0, 1);
  uint64_t h2 = Stream(h0, 2);
  AddressBytes b{};
  // The 24 bytes after the version are thus at least 2^188, above 58^32 (about 2^187.5), and stay
  // below 2^192, under 58^33 (about 2^193.3), hence 33 digits. A low byte of 0xf5 gives 0x10 + 245
  // % 240 = 0x15.
  b[1] = static_cast<uint8_t>(0x10 + (h1 & 0xff) % 0xf0);
  PutBigEndian(h1 >> 8, &b[2], 3);
  // Find reads the mixed index back from these eight positions, 5 to 12, so the two must change
  // together.
  PutBigEndian(h0, &b[5], 8);
  PutBigEndian(h2, &b[13], 8);
  PutBigEndian(h1 >> 32, &b[21], 4);
  return b;
}

constexpr std::string_view kBase58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

std::string Base58(const AddressBytes& bytes) {
  std::array<uint8_t, 40> digits{};  // little-endian base-58 digits
  std::size_t len = 0;
  std::size_t zeros = 0;
  while (zeros < bytes.size() && bytes[zeros] == 0) ++zeros;
  // Each byte multiplies the number so far by 256 and adds itself. For bytes 01 00 the digits go
  // from [1] to [24, 4], since 256 = 4 * 58 + 24, and the text is "5R".
  for (std::size_t i = zeros; i < bytes.size(); ++i) {
    uint32_t carry = bytes[i];
    for (std::size_t j = 0; j < len; ++j) {
      carry += static_cast<uint32_t>(digits[j]) << 8;
      digits[j] = static_cast<uint8_t>(carry % 58);
      carry /= 58;
    }
    while (carry > 0) {
      digits[len++] = static_cast<uint8_t>(carry % 58);
      carry /= 58;
    }
  }
  // Leading zero bytes add nothing to the number, so each is kept as a "1".
  std::string text(zeros, '1');
  for (std::size_t j = len; j > 0; --j) text.push_back(kBase58[digits[j - 1]]);
  return text;
}

constexpr std::array<int8_t, 256> kDigitValue = [] {
  std::array<int8_t, 256> table{};
  table.fill(-1);
  for (std::size_t i = 0; i < kBase58.size(); ++i)
    table[static_cast<uint8_t>(kBase58[i])] = static_cast<int8_t>(i);
  return table;
}();

// Decodes Base58 text into exactly 25 big-endian bytes; false on a
// character outside the alphabet or a value that does not fit. Works on
// 32-bit limbs, five digits (58^5 < 2^30) at a time.
bool FromBase58(std::string_view text, AddressBytes* out) {
  std::array<uint32_t, 7> limbs{};  // little-endian, 224 bits
  std::size_t i = 0;
  while (i < text.size()) {
    uint64_t scale = 1;
    uint64_t carry = 0;
    for (int k = 0; k < 5 && i < text.size(); ++k, ++i) {
      int digit = kDigitValue[static_cast<uint8_t>(text[i])];
      if (digit < 0) return false;
      scale *= 58;
      carry = carry * 58 + static_cast<uint64_t>(digit);
    }
    for (auto& limb : limbs) {
      uint64_t v = static_cast<uint64_t>(limb) * scale + carry;
      limb = static_cast<uint32_t>(v);
      carry = v >> 32;
    }
    if (carry != 0) return false;
  }
  if ((limbs[6] >> 8) != 0) return false;  // more than 25 bytes
  for (std::size_t k = 0; k < out->size(); ++k) {
    (*out)[out->size() - 1 - k] = static_cast<uint8_t>(limbs[k / 4] >> (8 * (k % 4)));
  }
  return true;
}

constexpr int64_t kCoin = 100000000;

}  // namespace

std::string GeneratedLedger::AddressAt(std::size_t id) const { return Base58(BytesOf(id)); }

std::optional<std::size_t> GeneratedLedger::Find(std::string_view address) const {
  // Leading "1"s are zero digits: only the 34-character form is the address.
  AddressBytes bytes;
  if (address.size() != 34 || !FromBase58(address, &bytes)) return std::nullopt;
  uint64_t h0 = 0;
  for (int i = 5; i < 13; ++i) h0 = (h0 << 8) | bytes[i];
  uint64_t index = Unmix(h0) - kOffset;
  if (index >= count_ || BytesOf(index) != bytes) return std::nullopt;
  return static_cast<std::size_t>(index);
}

// The values come from one 64-bit stream of the id, so a repeated question gets the same answer.
// The accounts use other stream numbers, which keeps their values unrelated to these.
StatusRecord GeneratedLedger::StatusOf(std::size_t id, std::string_view address) {
  uint64_t r = Stream(id, 3);
  StatusRecord s;
  s.address = address;
  s.mine_count_last_day = 1 + static_cast<int64_t>(r % 288);
  // The bound grows with the day's count to keep hour <= day: 288 allows 1 to 25, while 5 gives 5
  // / 12 = 0 and so exactly 1.
  s.mine_count_last_hour = 1 + static_cast<int64_t>((r >> 20) % (1 + s.mine_count_last_day / 12));
  s.last_mine_height = 18000000 + static_cast<int64_t>((r >> 32) % 1000000);
  // Counts back from a fixed value and not from the clock, which keeps answers reproducible.
  s.last_mine_ts = 1780000000 - static_cast<int64_t>((r >> 40) % 86400);
  return s;
}

AccountRecord GeneratedLedger::CoinsAccountOf(std::size_t id, std::string_view address) {
  uint64_t r = Stream(id, 4);
  AccountRecord a;
  a.address = address;
  a.frozen = 1 + static_cast<int64_t>(r % 1000000);
  a.balance = 1 + static_cast<int64_t>((r >> 27) % (20000 * kCoin));
  a.total = a.frozen + a.balance;
  a.type = "normal";
  // Packs the height and a number of at most 63 into one integer, so dividing by 100000 gives the
  // height back. Height 18000123 with 7 becomes 1800012300007.
  a.height_index = (18000000 + static_cast<int64_t>((r >> 13) % 1000000)) * 100000 +
                   static_cast<int64_t>(r >> 58);
  a.asset_symbol = "coins.corvane";
  a.asset_exec = "coins";
  return a;
}

AccountRecord GeneratedLedger::TicketAccountOf(std::size_t id, std::string_view address) {
  uint64_t r = Stream(id, 5);
  AccountRecord a;
  a.address = address;
  a.exec = "ticket";
  // Tickets are bought in lots of 3000 coins; the rest waits as balance.
  a.frozen = (1 + static_cast<int64_t>(r % 40)) * 3000 * kCoin;
  a.balance = 1 + static_cast<int64_t>((r >> 8) % (1000 * kCoin));
  a.total = a.frozen + a.balance;
  a.type = "normal";
  a.height_index = (18000000 + static_cast<int64_t>((r >> 13) % 1000000)) * 100000 +
                   static_cast<int64_t>(r >> 58);
  a.asset_symbol = "coins.corvane";
  a.asset_exec = "coins";
  return a;
}

void GeneratedLedger::AppendStatus(std::size_t id, std::string_view address,
                                   std::string* out) const {
  AppendSeparator(out);
  AppendJson(StatusOf(id, address), out);
}

void GeneratedLedger::AppendAccounts(std::size_t id, std::string_view address,
                                     std::string* out) const {
  AppendSeparator(out);
  AppendJson(CoinsAccountOf(id, address), out);
  out->push_back(',');
  AppendJson(TicketAccountOf(id, address), out);
}

}  // namespace corvane::minernode
