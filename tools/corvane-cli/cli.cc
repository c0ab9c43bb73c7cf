/*
 * Runs one command on keys, transactions, groups, blocks or receipts, offline or against a node.
 * Main reads global flags and a group name, then global flags and a command name, finds the pair
 * in kCommands and calls its function with a fresh Ctx. That function declares its flags, parses,
 * checks the arguments it can, and then calls Start, which starts the library for the chosen chain
 * and sets the output stream. One Globals is shared by the Ctx objects, so a flag given at an
 * early level still holds later. The functions return exit statuses, which Main passes on.
 */
#include "tools/corvane-cli/cli.h"

#include <time.h>

#include <google/protobuf/arena.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/common/crypto/rand.h"
#include "corvane/common/hex.h"
#include "corvane/types/address_check.h"
#include "corvane/tool/flag.h"
#include "corvane/types/block.h"
#include "corvane/types/config.h"
#include "corvane/types/errors.h"
#include "corvane/types/jsonpb/jsonpb.h"
#include "corvane/types/receipt.h"
#include "corvane/types/transaction.h"
#include "corvane/version.h"
#include "proto/blockchain.pb.h"
#include "proto/transaction.pb.h"
#include "tools/corvane-cli/input.h"
#include "tools/corvane-cli/keyfile.h"
#include "tools/corvane-cli/node_client.h"
#include "tools/corvane-cli/platform.h"

namespace corvane::cli {
namespace {

constexpr char kProgram[] = "corvane-cli";
constexpr char kDefaultNode[] = "127.0.0.1:8802";

// The values of the flags accepted at each level. One object lives in Main for the whole run, and
// each Ctx reads and updates it through a pointer.
struct Globals {
  std::string chain;
  std::string node = kDefaultNode;
  std::string ca;
  bool tls = false;
  bool json = false;
  bool hex = false;
  bool verbose = false;
};

// One command's run: its flags, the global flags beside them, and the
// streams. `out` is the tool's own output once the library has started.
class Ctx {
 public:
  explicit Ctx(Globals* g) : g_(g) {}

  // A flag set for `name` ("tx create") holding the global flags with
  // their values so far.
  tool::FlagSet& Flags(const std::string& name, std::string args_usage, std::string summary) {
    // Replaces flags_ with a new set, so this comes before anything else on a Ctx. A command adds
    // its own flags to the returned set before Parse. The values in *g_ serve as defaults: after
    // "--json tx", json is still true when "create" parses its flags.
    name_ = name;
    args_usage_ = std::move(args_usage);
    summary_ = std::move(summary);
    flags_ = std::make_unique<tool::FlagSet>(std::string(kProgram) + " " + name);
    chain_ = flags_->String("chain", g_->chain, "the chain's title (empty: no chain)");
    node_ = flags_->String("node", g_->node, "the node's gRPC service, HOST:PORT");
    ca_ = flags_->String("ca", g_->ca,
                         "TLS to the node, its certificate checked against this CA file (PEM)");
    tls_ = flags_->Bool("tls", g_->tls,
                        "TLS to the node, its certificate checked against the system's CAs");
    json_ = flags_->Bool("json", g_->json, "machine-readable output");
    hex_ = flags_->Bool("hex", g_->hex, "messages as hex text of their encoding instead of JSON");
    verbose_ = flags_->Bool("verbose", g_->verbose,
                            "the library's and gRPC's log lines on standard error");
    help_ = flags_->Bool("help", false, "show this help");
    return *flags_;
  }

  // Parses `args` and keeps the global flags' values.
  [[nodiscard]] Status ParseFlags(const std::vector<std::string>& args) {
    // A failed parse returns here, before the copies, so the globals keep their earlier values.
    CORVANE_RETURN_IF_ERROR(flags_->Parse(args));
    g_->chain = *chain_;
    g_->node = *node_;
    g_->ca = *ca_;
    g_->tls = *tls_;
    g_->json = *json_;
    g_->hex = *hex_;
    g_->verbose = *verbose_;
    return {};
  }
  bool help() const { return *help_; }
  const tool::FlagSet& flags() const { return *flags_; }

  // Parses `args`; returns an exit status when the command ends here
  // (help or a usage error), else nullopt. `max_args` < 0: any number.
  std::optional<int> Parse(const std::vector<std::string>& args, int min_args, int max_args) {
    if (auto st = ParseFlags(args); !st) return UsageError(st.error().message());
    // Help is tested before the argument count, so "tx get --help" prints the usage instead of
    // complaining about the missing HASH. It goes to stdout directly, as Start has not run yet.
    if (*help_) {
      std::fputs(Usage().c_str(), stdout);
      return kExitOk;
    }
    const int n = static_cast<int>(flags_->Args().size());
    if (n < min_args) return UsageError("missing arguments: " + args_usage_);
    // Names the first argument too many: with max_args 1 and three arguments that is Args()[1].
    if (max_args >= 0 && n > max_args)
      return UsageError("unexpected argument " + flags_->Args()[max_args]);
    return std::nullopt;
  }

  // Returns the exit status, so that a command can end with "return c.UsageError(...)". It writes
  // to stderr only and works before Start.
  int UsageError(const std::string& why) const {
    std::fprintf(stderr, "%s\nRun '%s %s --help' for usage.\n", why.c_str(), kProgram,
                 name_.c_str());
    return kExitUsage;
  }

  std::string Usage() const {
    std::string u = summary_ + "\n\n" + kProgram + " " + name_ + " [flags] " + args_usage_ + "\n";
    std::string flags = flags_->Usage();
    // Drops the first line of the flag set's text, which the command line built above replaces.
    // Without a newline, npos + 1 wraps to 0 and the text stays whole.
    flags = flags.substr(flags.find('\n') + 1);
    return u + "\nFlags:\n" + flags;
  }

  const std::vector<std::string>& Args() const { return flags_->Args(); }
  // An index past the end gives an empty string, which Read hands to ReadInput as standard input;
  // that is how an absent INPUT works.
  std::string Arg(size_t i) const { return i < Args().size() ? Args()[i] : std::string(); }
  const Globals& g() const { return *g_; }

  // Starts the library for the chosen chain; `out` is usable afterwards.
  void Start() { out_ = StartLibrary(g_->chain, g_->verbose); }
  // This is stdout until Start has run, so Main can flush it even for a command that ended at its
  // flags.
  std::FILE* out() const { return out_; }

  // Writes by length, so a zero byte in the text does not cut it short.
  void Print(std::string_view text) const { std::fwrite(text.data(), 1, text.size(), out_); }
  void Line(std::string_view text) const {
    Print(text);
    Print("\n");
  }

  // A message in the chain JSON form, or as hex text with --hex.
  int Message(const google::protobuf::Message& msg) const {
    // Returns before the JSON conversion, so with --hex a message that has no JSON form can still
    // be printed.
    if (g_->hex) {
      Line(ToHex(msg.SerializeAsString()));
      return kExitOk;
    }
    auto json = jsonpb::PBToJSON(msg);
    if (!json) return Failed(json.error());
    Line(*json);
    return kExitOk;
  }

  // One line on standard error: the catalogue name first when the error
  // has one, then `detail`.
  int Failed(const Error& err, const std::string& detail = "") const {
    std::string line;
    std::string_view name = types::ErrorName(err);
    if (!name.empty()) {
      line = std::string(name);
      // Keeps a message that is equal to the catalogue name from being printed twice.
      if (err.message() != name) line += ": " + err.message();
    } else {
      line = err.message();
    }
    if (!detail.empty()) line += " (" + detail + ")";
    // Flushes earlier output first, so that the error line comes after it when both streams go to
    // the same terminal.
    std::fflush(out_);
    std::fprintf(stderr, "%s\n", line.c_str());
    return kExitFailed;
  }

  // Reads the input argument `i` (a file, "-" or absent: stdin) into msg.
  Status Read(size_t i, google::protobuf::Message* msg) const {
    // Reads the whole input before decoding, so an input that cannot be read leaves *msg
    // untouched.
    CORVANE_ASSIGN_OR_RETURN(std::string data, ReadInput(Arg(i)));
    CORVANE_RETURN_IF_ERROR(DecodeMessage(data, msg));
    return {};
  }

 private:
  Globals* g_;
  std::string name_;
  std::string args_usage_;
  std::string summary_;
  std::unique_ptr<tool::FlagSet> flags_;
  // Null until Flags has been called; ParseFlags, Parse and help dereference these pointers
  // without a test.
  std::string* chain_ = nullptr;
  std::string* node_ = nullptr;
  std::string* ca_ = nullptr;
  bool* tls_ = nullptr;
  bool* json_ = nullptr;
  bool* hex_ = nullptr;
  bool* verbose_ = nullptr;
  bool* help_ = nullptr;
  std::FILE* out_ = stdout;
};

// ---- Value parsing ----------------------------------------------------------

std::optional<int64_t> ParseInt(std::string_view s) {
  // The number must fill the text: an optional minus sign and decimal digits. std::from_chars
  // skips no spaces and takes no plus sign, so " 5", "+5" and "5x" give nullopt, as do empty text
  // and values beyond int64_t.
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// "90s", "10m", "1h30m", "2d": a positive span in nanoseconds.
std::optional<int64_t> ParseSpan(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int64_t total = 0;
  // Each pass takes one number with its unit and adds it. "1h30m" first adds 3'600'000'000'000,
  // then with "30m" left adds 1'800'000'000'000, for 5'400'000'000'000 in all. Units may come in
  // any order and repeat.
  while (!s.empty()) {
    size_t digits = 0;
    while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
    // Refuses a unit without a number ("m") and a number without a unit ("90").
    if (digits == 0 || digits == s.size()) return std::nullopt;
    auto n = ParseInt(s.substr(0, digits));
    if (!n) return std::nullopt;
    int64_t unit = 0;
    switch (s[digits]) {
      case 's': unit = 1'000'000'000; break;
      case 'm': unit = 60'000'000'000; break;
      case 'h': unit = 3'600'000'000'000; break;
      case 'd': unit = 86'400'000'000'000; break;
      default: return std::nullopt;
    }
    int64_t part = 0;
    // Both the product and the sum are checked: 106751d still fits in int64_t nanoseconds, 106752d
    // does not.
    if (__builtin_mul_overflow(*n, unit, &part) || __builtin_add_overflow(total, part, &total)) {
      return std::nullopt;
    }
    s.remove_prefix(digits + 1);
  }
  // "0s" parses but is no positive span.
  if (total <= 0) return std::nullopt;
  return total;
}

// RFC 3339 in UTC ("2027-01-31T12:00:00Z"): Unix seconds.
std::optional<int64_t> ParseTime(const std::string& s) {
  // Zeroed first, because strptime sets only the fields its format names.
  struct tm tm {};
  const char* end = strptime(s.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm);
  // strptime returns where it stopped, so text after the Z is refused. A numeric offset or
  // fractional seconds do not match the format.
  if (end == nullptr || *end != '\0') return std::nullopt;
  // timegm reads the fields as UTC, so the result does not depend on the local time zone.
  return static_cast<int64_t>(timegm(&tm));
}

// Sets the expiry from --expire: a height (up to ExpireBound), a point in
// time (Unix seconds above ExpireBound, or RFC 3339 in UTC) or a span from
// now ("10m").
Status SetExpireFlag(types::Transaction* tx, const std::string& text) {
  // Without the flag the transaction keeps its expiry as it is. The three forms are tried in turn
  // and cannot be mistaken for one another: ParseInt wants nothing but a number, ParseTime the
  // full date pattern, and ParseSpan a unit letter at the end.
  if (text.empty()) return {};
  if (auto v = ParseInt(text)) {
    if (*v < 0) return Fail("--expire: a height or time cannot be negative");
    if (*v <= types::ExpireBound) {
      types::SetExpire(tx, *v);
    } else {
      // Stored directly, because SetExpire takes a value above ExpireBound as a span from now,
      // which is how the span branch below uses it.
      tx->set_expire(*v);
    }
    return {};
  }
  if (auto t = ParseTime(text)) {
    // A stored value up to ExpireBound counts as a height, so such an early time would change its
    // meaning.
    if (*t <= types::ExpireBound) return Fail("--expire: time " + text + " is too early");
    tx->set_expire(*t);
    return {};
  }
  if (auto span = ParseSpan(text)) {
    // SetExpire would take a value this small for a height instead of a span.
    if (*span <= types::ExpireBound) return Fail("--expire: span " + text + " is too short");
    types::SetExpire(tx, *span);
    return {};
  }
  return Fail("--expire: want a height, a time (RFC 3339, UTC) or a span such as 10m, not " + text);
}

int64_t NowSeconds() {
  // Whole seconds, the unit in which expiry times are stored; the cast drops the fraction.
  return std::chrono::duration_cast<std::chrono::seconds>(types::Now().time_since_epoch()).count();
}

// ---- key ----------------------------------------------------------------------

void PrintKey(const Ctx& c, const Key& key, bool with_private) {
  // Both forms print the same fields, and the private key appears in either of them only when
  // with_private is set.
  if (c.g().json) {
    std::string j = "{\"scheme\":\"" + key.scheme + "\",\"type\":" + std::to_string(key.type) +
                    ",\"pubkey\":\"" + ToHex(key.PubKeyBytes()) + "\",\"address\":\"" +
                    key.Address() + "\"";
    if (with_private) j += ",\"privkey\":\"" + ToHex(key.priv->Bytes()) + "\"";
    c.Line(j + "}");
    return;
  }
  c.Line("scheme:  " + key.scheme);
  c.Line("pubkey:  " + ToHex(key.PubKeyBytes()));
  c.Line("address: " + key.Address());
  if (with_private) c.Line("privkey: " + ToHex(key.priv->Bytes()));
}

int KeyNew(Ctx& c, const std::vector<std::string>& args) {
  // Flags are declared first, and the pointers they return hold the user's values once c.Parse has
  // run. The other commands keep the same order.
  auto& f = c.Flags("key new", "", "Makes a key and writes it to a new file of mode 0600.");
  std::string* scheme = f.String("scheme", "secp256k1", "secp256k1, ed25519 or sm2");
  std::string* out = f.String("out", "", "the key file to create (it must not exist)");
  bool* show_private = f.Bool("show-private", false, "also print the private key");
  if (auto rc = c.Parse(args, 0, 0)) return *rc;
  // Checked before Start, so a usage error ends the command without starting the library.
  if (out->empty()) return c.UsageError("--out FILE is required");
  c.Start();
  auto key = NewKey(*scheme);
  if (!key) return c.Failed(key.error());
  // The file is written before anything is printed, so a key that is shown has been stored, and a
  // failed write shows none.
  if (auto st = WriteKeyFile(*out, *key); !st) return c.Failed(st.error());
  PrintKey(c, *key, *show_private);
  return kExitOk;
}

int KeyShow(Ctx& c, const std::vector<std::string>& args) {
  auto& f = c.Flags("key show", "FILE", "Prints a key file's scheme, public key and address.");
  bool* show_private = f.Bool("show-private", false, "also print the private key");
  if (auto rc = c.Parse(args, 1, 1)) return *rc;
  c.Start();
  auto key = ReadKeyFile(c.Arg(0));
  if (!key) return c.Failed(key.error());
  PrintKey(c, *key, *show_private);
  return kExitOk;
}

// ---- addr ---------------------------------------------------------------------

int AddrCheck(Ctx& c, const std::vector<std::string>& args) {
  c.Flags("addr check", "ADDRESS", "Checks an address text: Base58, version and checksum.");
  if (auto rc = c.Parse(args, 1, 1)) return *rc;
  c.Start();
  // The address goes in as the detail, so the error line ends with the text that was refused.
  if (auto st = address::CheckAddress(c.Arg(0)); !st) return c.Failed(st.error(), c.Arg(0));
  c.Line(c.g().json ? "{\"address\":\"" + c.Arg(0) + "\",\"valid\":true}" : "ok");
  return kExitOk;
}

// ---- tx -------------------------------------------------------------------------

int TxCreate(Ctx& c, const std::vector<std::string>& args) {
  auto& f = c.Flags("tx create", "", "Makes an unsigned transaction.");
  std::string* execer = f.String("execer", "", "the executor's name (required)");
  std::string* payload = f.String("payload", "", "the payload's encoding as hex text");
  std::string* to = f.String("to", "", "the receiving address");
  std::string* fee = f.String("fee", "auto", "the fee in units, or auto for the size rule's fee");
  std::string* expire = f.String(
      "expire", "", "a height, a time (RFC 3339, UTC, or Unix seconds) or a span from now (10m)");
  std::string* nonce = f.String("nonce", "", "the nonce (default: random)");
  if (auto rc = c.Parse(args, 0, 0)) return *rc;
  if (execer->empty()) return c.UsageError("--execer NAME is required");
  // Stays empty for "auto", whose fee is computed at the end, from the finished transaction.
  std::optional<int64_t> fee_value;
  if (*fee != "auto") {
    fee_value = ParseInt(*fee);
    // A fee of 0 is accepted and stored as given.
    if (!fee_value || *fee_value < 0)
      return c.UsageError("--fee: want a number of units or auto, not " + *fee);
  }
  std::optional<int64_t> nonce_value;
  if (!nonce->empty()) {
    nonce_value = ParseInt(*nonce);
    if (!nonce_value) return c.UsageError("--nonce: want a number, not " + *nonce);
  }
  auto payload_bytes = FromHex(*payload);
  if (!payload_bytes) return c.UsageError("--payload: " + payload_bytes.error().message());
  c.Start();

  types::Transaction tx;
  tx.set_execer(*execer);
  tx.set_payload(*payload_bytes);
  if (!to->empty()) {
    // Runs after Start and ends with kExitFailed, unlike a malformed --fee, --nonce or --payload,
    // which ends with kExitUsage before it.
    if (auto st = address::CheckAddress(*to); !st) return c.Failed(st.error(), "--to " + *to);
    tx.set_to(*to);
  }
  if (!nonce_value) {
    const std::string r = crypto::CRandBytes(8);
    uint64_t n = 0;
    // Packs the 8 bytes with the first one highest. The cast to uint8_t keeps a byte such as 0x80
    // from being sign-extended, where char is signed, and overwriting the bytes already packed.
    for (char b : r) n = n << 8 | static_cast<uint8_t>(b);
    // Dropping one bit keeps the random nonce within 0..2^63 - 1: eight 0xFF bytes give the
    // largest int64_t, not -1.
    nonce_value = static_cast<int64_t>(n >> 1);
  }
  tx.set_nonce(*nonce_value);
  if (auto st = SetExpireFlag(&tx, *expire); !st) return c.UsageError(st.error().message());
  // The fee is settled last, because the automatic one follows from the transaction's size, to
  // which the fields set above contribute.
  if (fee_value) {
    tx.set_fee(*fee_value);
  } else if (auto st = types::SetRealFee(&tx, ConfInt("MinFee")); !st) {
    return c.Failed(st.error());
  }
  return c.Message(tx);
}

int TxSign(Ctx& c, const std::vector<std::string>& args) {
  auto& f = c.Flags("tx sign", "[INPUT]", "Signs a transaction with a key file's key.");
  std::string* key_file = f.String("key", "", "the key file (required)");
  if (auto rc = c.Parse(args, 0, 1)) return *rc;
  if (key_file->empty()) return c.UsageError("--key FILE is required");
  c.Start();
  // The key is read before the input, so a bad key file fails at once instead of after waiting for
  // standard input.
  auto key = ReadKeyFile(*key_file);
  if (!key) return c.Failed(key.error());
  types::Transaction tx;
  if (auto st = c.Read(0, &tx); !st) return c.Failed(st.error());
  // Nothing is printed unless signing succeeded, so a script does not receive an unsigned
  // transaction as the result.
  if (auto st = types::SignChecked(&tx, *key->priv); !st) return c.Failed(st.error());
  return c.Message(tx);
}

int TxHash(Ctx& c, const std::vector<std::string>& args) {
  c.Flags("tx hash", "[INPUT]", "Prints a transaction's hash.");
  if (auto rc = c.Parse(args, 0, 1)) return *rc;
  c.Start();
  types::Transaction tx;
  if (auto st = c.Read(0, &tx); !st) return c.Failed(st.error());
  // Prints the hash of whatever was decoded; signature, fee and expiry are not looked at here.
  c.Line(ToHex(types::Hash(tx)));
  return kExitOk;
}

// The checks a node makes of a transaction: signature, size and fee, and
// with a height its expiry at that height and the current time.
Status CheckTx(const types::Transaction& tx, int64_t height) {
  // The checks run in a fixed order and the first failure is the one reported: a transaction with
  // a bad signature and too low a fee gives ErrSign.
  if (!types::CheckSign(tx)) return Fail(types::ErrSign());
  CORVANE_RETURN_IF_ERROR(types::Check(tx, height, ConfInt("MinFee"), ConfInt("MaxFee")));
  // A height of -1 skips this step. Otherwise the expiry is judged by the given height together
  // with the present time, so the same transaction can pass now and fail later.
  if (height >= 0 && types::IsExpire(tx, height, NowSeconds())) return Fail(types::ErrTxExpire());
  return {};
}

// The --height flag of the check commands, and its value: -1 (every fork
// in force, no expiry check) or a height; a usage error's exit status when
// it is neither.
std::string* HeightFlag(tool::FlagSet& f) {
  // The flag is declared as text and turned into a number by ReadHeight, which has to be called
  // after c.Parse.
  return f.String("height", "-1",
                  "the block height to check at (-1: every fork in force, no expiry check)");
}
std::optional<int> ReadHeight(const Ctx& c, const std::string& text, int64_t* out) {
  auto h = ParseInt(text);
  // -1 is let through as the marker for no height, -2 and below are refused. On refusal *out keeps
  // the caller's value.
  if (!h || *h < -1) return c.UsageError("--height: want a height, not " + text);
  *out = *h;
  return std::nullopt;
}

// Callers come here after their checks have passed. The hash is hex text or empty, so it needs no
// escaping in the JSON.
int PassLine(const Ctx& c, const std::string& hash) {
  c.Line(c.g().json ? "{\"ok\":true,\"hash\":\"" + hash + "\"}" : "ok");
  return kExitOk;
}

int TxCheck(Ctx& c, const std::vector<std::string>& args) {
  auto& f = c.Flags("tx check", "[INPUT]",
                    "Checks a transaction: signature, size, fee and, with --height, expiry.");
  std::string* height = HeightFlag(f);
  if (auto rc = c.Parse(args, 0, 1)) return *rc;
  int64_t h = -1;
  if (auto rc = ReadHeight(c, *height, &h)) return *rc;
  c.Start();
  types::Transaction tx;
  if (auto st = c.Read(0, &tx); !st) return c.Failed(st.error());
  if (auto st = CheckTx(tx, h); !st) return c.Failed(st.error());
  // The hash is printed as well with --json, so a script can check and identify a transaction in
  // one call.
  return PassLine(c, ToHex(types::Hash(tx)));
}

int TxShow(Ctx& c, const std::vector<std::string>& args) {
  c.Flags("tx show", "[INPUT]", "Prints a transaction's display text.");
  if (auto rc = c.Parse(args, 0, 1)) return *rc;
  c.Start();
  types::Transaction tx;
  if (auto st = c.Read(0, &tx); !st) return c.Failed(st.error());
  c.Line(types::JSON(tx));
  return kExitOk;
}

// ---- group ----------------------------------------------------------------------

// Sets groupCount, moves the whole fee to the first member, links the
// members and raises the first fee to the sum of the members' real fees,
// relinking until the fee no longer changes the sizes it was computed from.
Status BuildGroup(types::Transactions* group, int64_t minfee) {
  // On an error the group may already be changed in part, so the caller must not use it then.
  const int n = group->txs_size();
  if (n < 2) return Fail(types::ErrTxGroupCountLessThanTwo());
  if (n > types::MaxTxsPerGroup) return Fail(types::ErrTxGroupCountBigThanMaxSize());
  int64_t fee = 0;
  for (int i = 0; i < n; ++i) {
    types::Transaction* tx = group->mutable_txs(i);
    // The members' own fees are added up before they are zeroed, so what they offered together is
    // kept as the starting fee.
    if (__builtin_add_overflow(fee, tx->fee(), &fee)) return Fail(types::ErrTxFeeTooLow());
    tx->set_fee(0);
    tx->set_groupcount(n);
    // Links and signatures made earlier do not fit the new count, fee and links, so the members
    // have to be signed after this function, with "group sign".
    tx->clear_header();
    tx->clear_next();
    tx->clear_signature();
  }
  // A larger fee can take more bytes in the first member, and more bytes can raise the real fee,
  // hence the repeat. Take two members with fee 0 and real fees of 100'000 each: the first round
  // finds 200'000 and raises the fee, the second finds 200'000 again and returns.
  for (int round = 0; round < 4; ++round) {
    // Set before relinking, so that the links and the sizes measured below belong to a member that
    // already carries this fee.
    group->mutable_txs(0)->set_fee(fee);
    types::RebuiltGroup(group);
    int64_t total = 0;
    for (const types::Transaction& tx : group->txs()) {
      CORVANE_ASSIGN_OR_RETURN(const int64_t real, types::GetRealFee(tx, minfee));
      if (__builtin_add_overflow(total, real, &total)) return Fail(types::ErrTxFeeTooLow());
    }
    // A fee above the need is kept, not lowered: members that offered 500'000 together pay 500'000
    // even when 200'000 would do.
    if (fee >= total) return {};
    fee = total;
  }
  // Reached when the needed fee was still above the fee set in the last round.
  return Fail(types::ErrTxFeeTooLow());
}

int GroupCreate(Ctx& c, const std::vector<std::string>& args) {
  c.Flags(
      "group create", "TX...",
      "Makes a group of 2 to 20 transactions, each given as a file (\"-\": standard input once).");
  // No upper limit at this point; BuildGroup refuses more than MaxTxsPerGroup.
  if (auto rc = c.Parse(args, 2, -1)) return *rc;
  int stdin_uses = 0;
  // Adds 1 for each "-". Standard input can be read to its end only once, so a second "-" would
  // have nothing left to read.
  for (const std::string& a : c.Args()) stdin_uses += a == "-";
  if (stdin_uses > 1) return c.UsageError("standard input (\"-\") can be given once");
  c.Start();
  types::Transactions group;
  for (size_t i = 0; i < c.Args().size(); ++i) {
    // Decodes straight into a new member, in the order of the arguments, which becomes the order
    // in the group. The detail names the file that failed; the partly filled group is then
    // dropped.
    if (auto st = c.Read(i, group.add_txs()); !st) return c.Failed(st.error(), c.Args()[i]);
  }
  if (auto st = BuildGroup(&group, ConfInt("MinFee")); !st) return c.Failed(st.error());
  return c.Message(group);
}

int GroupSign(Ctx& c, const std::vector<std::string>& args) {
  auto& f = c.Flags("group sign", "[INPUT]", "Signs one member of a group with a key file's key.");
  std::string* key_file = f.String("key", "", "the key file (required)");
  std::string* index = f.String("index", "", "the member to sign, from 0 (required)");
  if (auto rc = c.Parse(args, 0, 1)) return *rc;
  if (key_file->empty()) return c.UsageError("--key FILE is required");
  auto n = ParseInt(*index);
  // The group has not been read yet, so only the largest possible size can be tested here. A
  // missing --index is an empty text, which ParseInt refuses, so this line also makes the flag
  // required.
  if (!n || *n < 0 || *n >= types::MaxTxsPerGroup)
    return c.UsageError("--index: want a member number from 0, not " + *index);
  c.Start();
  auto key = ReadKeyFile(*key_file);
  if (!key) return c.Failed(key.error());
  types::Transactions group;
  if (auto st = c.Read(0, &group); !st) return c.Failed(st.error());
  if (auto st = types::SignNChecked(&group, static_cast<int>(*n), *key->priv); !st) {
    // Names both the wanted member and the real size, so an index beyond this group is easy to
    // see.
    return c.Failed(st.error(), "member " + *index + " of " + std::to_string(group.txs_size()));
  }
  return c.Message(group);
}

int GroupCheck(Ctx& c, const std::vector<std::string>& args) {
  auto& f = c.Flags(
      "group check", "[INPUT]",
      "Checks a group: every member's signature, the group rules and, with --height, expiry.");
  std::string* height = HeightFlag(f);
  if (auto rc = c.Parse(args, 0, 1)) return *rc;
  int64_t h = -1;
  if (auto rc = ReadHeight(c, *height, &h)) return *rc;
  c.Start();
  types::Transactions group;
  if (auto st = c.Read(0, &group); !st) return c.Failed(st.error());
  // Signatures are checked member by member, so that the error can say which one failed.
  for (int i = 0; i < group.txs_size(); ++i) {
    if (!types::CheckSign(group.txs(i)))
      return c.Failed(types::ErrSign(), "member " + std::to_string(i));
  }
  // Check can store the number of the failing member here. If it is still -1, the fault lies with
  // the group as a whole and no member is named.
  int member = -1;
  if (auto st = types::Check(group, h, ConfInt("MinFee"), ConfInt("MaxFee"), &member); !st) {
    return c.Failed(st.error(), member >= 0 ? "member " + std::to_string(member) : "");
  }
  // As for a single transaction, expiry is looked at only when a height was given.
  if (h >= 0 && types::IsExpire(group, h, NowSeconds())) return c.Failed(types::ErrTxExpire());
  // The hash printed for a group is that of its carrier, the one transaction "tx send --group"
  // would send. Without a carrier the hash is left empty.
  auto carrier = types::Tx(group);
  return PassLine(c, carrier ? ToHex(types::Hash(*carrier)) : "");
}

// ---- block -------------------------------------------------------------------------

int BlockHash(Ctx& c, const std::vector<std::string>& args) {
  c.Flags("block hash", "[INPUT]", "Prints a block's hash (by the fork rule of the chosen chain).");
  if (auto rc = c.Parse(args, 0, 1)) return *rc;
  c.Start();
  google::protobuf::Arena arena;  // a large block's messages in one piece
  // The arena owns the block and frees it when it goes out of scope, so the reference must not
  // outlive it and is never deleted.
  types::Block& block = *google::protobuf::Arena::CreateMessage<types::Block>(&arena);
  if (auto st = c.Read(0, &block); !st) return c.Failed(st.error());
  c.Line(ToHex(types::Hash(block)));
  return kExitOk;
}

int BlockCheck(Ctx& c, const std::vector<std::string>& args) {
  auto& f = c.Flags("block check", "[INPUT]",
                    "Checks a block: its hash, the producer's signature and every transaction's "
                    "signature, concurrently.");
  std::string* workers =
      f.String("workers", "0", "threads for the signature check (0: one per processor)");
  if (auto rc = c.Parse(args, 0, 1)) return *rc;
  auto w = ParseInt(*workers);
  // The upper bound also keeps the later cast to int exact.
  if (!w || *w < 0 || *w > 1024) return c.UsageError("--workers: want 0 to 1024, not " + *workers);
  c.Start();
  google::protobuf::Arena arena;
  types::Block& block = *google::protobuf::Arena::CreateMessage<types::Block>(&arena);
  if (auto st = c.Read(0, &block); !st) return c.Failed(st.error());
  // Computed once and used twice: for the producer's signature and for the line printed at the
  // end.
  const Bytes hash = types::Hash(block);
  // A block that carries no signature skips this step and is judged by its transactions alone.
  if (block.has_signature() && !types::CheckSign(hash, "", block.signature())) {
    return c.Failed(types::ErrSign(), "block signature");
  }
  // Gives one answer for the whole block, so the error line cannot name the transaction.
  if (!types::CheckTxsSign(block, static_cast<int>(*w))) {
    return c.Failed(types::ErrSign(), "a transaction's signature");
  }
  return PassLine(c, ToHex(hash));
}

// ---- receipt ------------------------------------------------------------------------

int ReceiptDecode(Ctx& c, const std::vector<std::string>& args) {
  auto& f =
      c.Flags("receipt decode", "[INPUT]", "Decodes a receipt's logs by the executor's log types.");
  std::string* execer = f.String("execer", "", "the executor's name (empty: the system logs only)");
  if (auto rc = c.Parse(args, 0, 1)) return *rc;
  c.Start();
  types::ReceiptData receipt;
  if (auto st = c.Read(0, &receipt); !st) return c.Failed(st.error());
  types::Execer ex;
  // Without --execer, ex keeps its default value, and the logs are decoded as system logs only.
  if (!execer->empty()) ex = ByteView(*execer);
  auto result = types::DecodeReceiptLog(receipt, ex);
  if (!result) return c.Failed(result.error());
  auto json = types::JSON(*result);
  if (!json) return c.Failed(json.error());
  c.Line(*json);
  return kExitOk;
}

// ---- node commands --------------------------------------------------------------------

Result<std::unique_ptr<NodeClient>> OpenNode(const Ctx& c) {
  // The connection settings come from the global flags, which c.Parse has stored by then, so they
  // may stand before the group, before the command or after it.
  NodeOptions o;
  o.target = c.g().node;
  o.tls = c.g().tls;
  o.ca_file = c.g().ca;
  o.log_lines = c.g().verbose;
  return NodeClient::Open(o);
}

int NodeStatusCmd(Ctx& c, const std::vector<std::string>& args) {
  c.Flags("node status", "",
          "Asks the node for its last header, whether it is in sync, and its version.");
  if (auto rc = c.Parse(args, 0, 0)) return *rc;
  c.Start();
  auto node = OpenNode(c);
  if (!node) return c.Failed(node.error());
  auto s = (*node)->Status();
  if (!s) return c.Failed(s.error());
  if (c.g().json) {
    // Both parts are converted before the line is put together, so a failed conversion prints no
    // half of it.
    auto header = jsonpb::PBToJSON(s->header);
    auto version = jsonpb::PBToJSON(s->version);
    if (!header) return c.Failed(header.error());
    if (!version) return c.Failed(version.error());
    c.Line("{\"header\":" + *header + ",\"isSync\":" + (s->is_sync ? "true" : "false") +
           ",\"version\":" + *version + "}");
    return kExitOk;
  }
  c.Line("height:    " + std::to_string(s->header.height()));
  c.Line("hash:      " + ToHex(s->header.hash()));
  c.Line("blockTime: " + std::to_string(s->header.blocktime()));
  c.Line("txCount:   " + std::to_string(s->header.txcount()));
  c.Line(std::string("sync:      ") + (s->is_sync ? "true" : "false"));
  c.Line("title:     " + s->version.title());
  c.Line("app:       " + s->version.app());
  c.Line("version:   " + s->version.corvane());
  return kExitOk;
}

int BlockGet(Ctx& c, const std::vector<std::string>& args) {
  auto& f = c.Flags("block get", "",
                    "Fetches blocks from the node, one message a line: the block, or with --detail "
                    "its receipts too.");
  std::string* height = f.String("height", "", "the first height (required)");
  std::string* to = f.String("to", "", "the last height (default: --height)");
  bool* detail = f.Bool("detail", false, "each block's BlockDetail (block and receipts)");
  if (auto rc = c.Parse(args, 0, 0)) return *rc;
  auto start = ParseInt(*height);
  if (!start || *start < 0) return c.UsageError("--height: want a height, not \"" + *height + "\"");
  // Without --to the range is the one block at --height.
  auto end = to->empty() ? start : ParseInt(*to);
  if (!end || *end < *start)
    return c.UsageError("--to: want a height from --height on, not " + *to);
  c.Start();
  auto node = OpenNode(c);
  if (!node) return c.Failed(node.error());
  auto blocks = (*node)->Blocks(*start, *end);
  if (!blocks) return c.Failed(blocks.error());
  for (const types::BlockDetail& d : blocks->items()) {
    // Printing ends at the first message that fails, and its exit status becomes the command's;
    // blocks already printed stay in the output.
    if (int rc = *detail ? c.Message(d) : c.Message(d.block()); rc != kExitOk) return rc;
  }
  return kExitOk;
}

int TxGet(Ctx& c, const std::vector<std::string>& args) {
  c.Flags("tx get", "HASH", "Fetches a transaction with its receipt and place from the node.");
  if (auto rc = c.Parse(args, 1, 1)) return *rc;
  auto hash = FromHex(c.Arg(0));
  // 32 bytes are 64 hex digits. A hash of another length is refused before the node is contacted.
  if (!hash || hash->size() != 32)
    return c.UsageError("HASH: want 32 bytes as hex text, not " + c.Arg(0));
  c.Start();
  auto node = OpenNode(c);
  if (!node) return c.Failed(node.error());
  auto d = (*node)->Transaction(*hash);
  if (!d) return c.Failed(d.error());
  return c.Message(*d);
}

int TxSend(Ctx& c, const std::vector<std::string>& args) {
  auto& f = c.Flags("tx send", "[INPUT]",
                    "Sends a signed transaction, or with --group a group, to the node.");
  bool* group = f.Bool("group", false, "the input is a group; its carrier is sent");
  if (auto rc = c.Parse(args, 0, 1)) return *rc;
  c.Start();
  types::Transaction tx;
  if (*group) {
    types::Transactions g;
    if (auto st = c.Read(0, &g); !st) return c.Failed(st.error());
    // A group travels as one carrier transaction, so from here on both kinds of input are sent the
    // same way.
    auto carrier = types::Tx(g);
    if (!carrier) return c.Failed(types::ErrTxGroupCountLessThanTwo());
    tx = std::move(*carrier);
  } else if (auto st = c.Read(0, &tx); !st) {
    return c.Failed(st.error());
  }
  auto node = OpenNode(c);
  if (!node) return c.Failed(node.error());
  // This function makes no check of signature, fee or expiry before sending; "tx check" and "group
  // check" do that offline.
  auto hash = (*node)->Send(tx);
  if (!hash) return c.Failed(hash.error());
  c.Line(c.g().json ? "{\"hash\":\"" + ToHex(*hash) + "\"}" : ToHex(*hash));
  return kExitOk;
}

// ---- dispatch -------------------------------------------------------------------------

using CommandFn = int (*)(Ctx&, const std::vector<std::string>&);

// One row of the dispatch table. Main compares group and name for equality, so abbreviations are
// not accepted.
struct Command {
  std::string_view group;
  std::string_view name;
  std::string_view summary;
  CommandFn run;
};

// The usage text lists commands in this order. A new command needs its function and a row here; a
// new group exists as soon as one row names it.
constexpr Command kCommands[] = {
    {"key", "new", "make a key file", KeyNew},
    {"key", "show", "print a key file's public key and address", KeyShow},
    {"addr", "check", "check an address text", AddrCheck},
    {"tx", "create", "make an unsigned transaction", TxCreate},
    {"tx", "sign", "sign a transaction", TxSign},
    {"tx", "hash", "print a transaction's hash", TxHash},
    {"tx", "check", "check a transaction", TxCheck},
    {"tx", "show", "print a transaction's display text", TxShow},
    {"tx", "get", "fetch a transaction from the node", TxGet},
    {"tx", "send", "send a transaction to the node", TxSend},
    {"group", "create", "make a group of transactions", GroupCreate},
    {"group", "sign", "sign one member of a group", GroupSign},
    {"group", "check", "check a group", GroupCheck},
    {"block", "hash", "print a block's hash", BlockHash},
    {"block", "check", "check a block's signatures", BlockCheck},
    {"block", "get", "fetch blocks from the node", BlockGet},
    {"receipt", "decode", "decode a receipt's logs", ReceiptDecode},
    {"node", "status", "the node's last header, sync state and version", NodeStatusCmd},
};

// An empty group gives the overall help with all commands, a group's name only that group's
// commands. The flag set passed in supplies the global flags with their present defaults.
std::string GroupUsage(std::string_view group, const tool::FlagSet& flags) {
  std::string u;
  if (group.empty()) {
    u = std::string(kProgram) + " " + CORVANE_VERSION_STRING +
        ": keys, transactions, groups, blocks and receipts of a corvane chain, offline or from a "
        "node.\n\n" +
        kProgram + " [flags] GROUP COMMAND [flags] [args]\n\nCommands:\n";
  } else {
    u = std::string(kProgram) + " " + std::string(group) + " COMMAND [flags] [args]\n\nCommands:\n";
  }
  for (const Command& cmd : kCommands) {
    if (!group.empty() && cmd.group != group) continue;
    std::string name = std::string(cmd.group) + " " + std::string(cmd.name);
    // Pads the names to 16 columns: "tx get" has 6 characters and gets 10 spaces. A name of 16 or
    // more still gets one, so it does not run into the summary.
    u += "  " + name + std::string(name.size() < 16 ? 16 - name.size() : 1, ' ') +
         std::string(cmd.summary) + "\n";
  }
  u += "\nInput (INPUT: a file, or standard input when absent or \"-\") may be hex text,\n"
       "the chain JSON form or the encoded bytes. Exit status: 0 success, 1 a failed\n"
       "check or error, 2 a usage error. '" +
       std::string(kProgram) + " GROUP COMMAND --help' for a command's flags.\n";
  const std::string f = flags.Usage();
  // Leaves out the flag set's own first line, as Ctx::Usage does, since the heading here takes its
  // place.
  u += "\nGlobal flags:\n" + f.substr(f.find('\n') + 1);
  return u;
}

}  // namespace

int Main(int argc, char** argv) {
  Globals g;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  // The global flags before the group name, then the group, then the
  // command, each level with its own --help.
  std::string group;
  // Parsing a level stops at the first word that is no flag, and that word decides what comes
  // next. For "--json tx create --execer coins", level 0 stores --json and finds the group "tx",
  // level 1 finds "create", and "--execer coins" is left for the command.
  for (int level = 0; level < 2; ++level) {
    Ctx c(&g);
    c.Flags(group, "", "");
    if (auto st = c.ParseFlags(args); !st) {
      std::fprintf(stderr, "%s\n%s", st.error().message().c_str(),
                   GroupUsage(group, c.flags()).c_str());
      return kExitUsage;
    }
    // A copy, because the Ctx that holds these arguments ends with this pass of the loop.
    args = c.Args();
    if (c.help() || args.empty()) {
      // Help that was asked for goes to stdout with status 0; the same text for a missing name
      // goes to stderr as a usage error.
      std::fputs(GroupUsage(group, c.flags()).c_str(), c.help() ? stdout : stderr);
      return c.help() ? kExitOk : kExitUsage;
    }
    if (level == 0) {
      bool known = false;
      // The group is checked before its command is looked at, so a misspelt group is reported as
      // such and answered with the list of all commands.
      for (const Command& cmd : kCommands) known = known || cmd.group == args[0];
      if (!known) {
        std::fprintf(stderr, "unknown command group \"%s\"\n%s", args[0].c_str(),
                     GroupUsage("", c.flags()).c_str());
        return kExitUsage;
      }
      group = args[0];
      // Removes the group's name, so that level 1 starts at what follows it.
      args.erase(args.begin());
      continue;
    }
    for (const Command& cmd : kCommands) {
      if (cmd.group == group && cmd.name == args[0]) {
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        // A new Ctx for the command itself; the global flags seen so far reach it through g.
        Ctx run(&g);
        const int rc = cmd.run(run, rest);
        // Writes out what the command left buffered before Main returns its status.
        std::fflush(run.out());
        return rc;
      }
    }
    // Only level 1 gets here, with a known group but no row for the command, so the help shows
    // just that group.
    std::fprintf(stderr, "unknown command \"%s %s\"\n%s", group.c_str(), args[0].c_str(),
                 GroupUsage(group, c.flags()).c_str());
    return kExitUsage;
  }
  // Level 1 returns on each of its paths, so this only completes the function.
  return kExitUsage;
}

}  // namespace corvane::cli
