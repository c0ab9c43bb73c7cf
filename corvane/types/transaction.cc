#include "corvane/types/transaction.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <set>
#include <variant>

#include "corvane/common/address/address.h"
#include "corvane/common/digest.h"
#include "corvane/common/fault.h"
#include "corvane/common/text/base64.h"
#include "corvane/common/text/json_escape.h"
#include "corvane/types/config.h"
#include "corvane/types/decode.h"
#include "corvane/types/errors.h"
#include "corvane/types/execname.h"
#include "corvane/types/executor.h"
#include "corvane/types/fork.h"
#include "corvane/types/tlog.h"

namespace types {
namespace {

using corvane::Bytes;
using corvane::ByteView;
using google::protobuf::internal::WireFormatLite;
using google::protobuf::io::CodedOutputStream;

// The encoding of the hashed fields as pieces for SHA-256, so that the
// payload (and any other long field) is digested where it lies, never
// copied. Tags, lengths, numbers and short byte strings go into a fixed
// buffer; runs of it become pieces of their own.
class HashPieces {
 public:
  // Pieces for long strings point into the caller's message, so the message must stay unchanged
  // until Digest has run. An empty string adds nothing, as in the protobuf encoding, which leaves
  // out default values. Callers add fields in ascending number, since the digest has to match that
  // encoding byte for byte.
  void AddBytes(int field, ByteView s) {
    if (s.empty()) return;
    Varint(WireFormatLite::MakeTag(field, WireFormatLite::WIRETYPE_LENGTH_DELIMITED));
    Varint(s.size());
    if (s.size() <= kInlineBytes) {
      std::memcpy(buf_ + used_, s.data(), s.size());
      used_ += s.size();
    } else {
      EndRun();
      pieces_[count_++] = s;
    }
  }
  // int64 and int32 alike: a negative value is the ten-byte varint of its
  // 64-bit two's complement.
  void AddInt(int field, int64_t v) {
    if (v == 0) return;
    Varint(WireFormatLite::MakeTag(field, WireFormatLite::WIRETYPE_VARINT));
    Varint(static_cast<uint64_t>(v));
  }
  Bytes Digest() {
    EndRun();
    Bytes out(corvane::kSha256Size, '\0');
    corvane::Sha256Pieces(std::span<const ByteView>(pieces_, count_),
                          std::span<uint8_t, corvane::kSha256Size>(
                              reinterpret_cast<uint8_t*>(out.data()), corvane::kSha256Size));
    return out;
  }

 private:
  // Eight fields of at most 1 + 10 + 10 bytes of tag, length or number,
  // four of them with up to kInlineBytes bytes copied.
  static constexpr size_t kInlineBytes = 64;
  // This comes to 168 + 256 = 424 bytes. Varint and AddBytes write without a bounds check, so a
  // new field in Hash means recounting this size and that of pieces_.
  static constexpr size_t kBuffer = 8 * 21 + 4 * kInlineBytes;

  void Varint(uint64_t v) {
    uint8_t* p = reinterpret_cast<uint8_t*>(buf_ + used_);
    used_ += CodedOutputStream::WriteVarint64ToArray(v, p) - p;
  }
  void EndRun() {
    if (used_ > run_) pieces_[count_++] = ByteView(buf_ + run_, used_ - run_);
    run_ = used_;
  }

  char buf_[kBuffer];
  size_t used_ = 0;
  size_t run_ = 0;
  // Each of the four byte fields can add a run and a piece of its own, and Digest adds a last run:
  // 2 * 4 + 1 = 9 at most, within the 16.
  ByteView pieces_[16];
  size_t count_ = 0;
};

// The encoded size of a bytes field of number below 16 holding `s`.
size_t BytesRecordSize(ByteView s) {
  return s.empty() ? 0 : 1 + CodedOutputStream::VarintSize64(s.size()) + s.size();
}

// The "TxHeight" switch; a failed lookup counts as off.
bool TxHeightOn() {
  auto v = G("TxHeight");
  if (!v) return false;
  const bool* on = std::get_if<bool>(&*v);
  if (on == nullptr) corvane::Fault("config TxHeight is not a bool");
  return *on;
}

// minfee per started FeeSizeUnit of `size`; ErrTxFeeTooLow when that does
// not fit in 64 bits (no fee could pay it).
corvane::Result<int64_t> FeeForSize(int64_t size, int64_t minfee) {
  int64_t fee = 0;
  // The unit count is size / 1000 + 1, so 999 bytes cost one unit and 1000 bytes two. With minfee
  // 100000, a size of 2500 gives 3 units and a fee of 300000.
  if (__builtin_mul_overflow(minfee, size / FeeSizeUnit + 1, &fee)) {
    return corvane::Fail(ErrTxFeeTooLow());
  }
  return fee;
}

// The size and fee rule of a lone transaction.
corvane::Status CheckLone(const Transaction& tx, int64_t height, int64_t minfee, int64_t maxFee) {
  const int64_t size = Size(tx);
  if (size > MaxTxSize) return corvane::Fail(ErrTxMsgSizeTooBig());
  // A zero minfee turns off all the fee rules, the upper limit included; CheckWithFork passes zero
  // to get the size test alone.
  if (minfee == 0) return {};
  CORVANE_ASSIGN_OR_RETURN(const int64_t required, FeeForSize(size, minfee));
  if (tx.fee() < required) return corvane::Fail(ErrTxFeeTooLow());
  if (tx.fee() > maxFee && maxFee > 0 && IsFork(height, "ForkBlockCheck")) {
    return corvane::Fail(ErrTxFeeTooHigh());
  }
  return {};
}

// The order of the tests picks how expire is read. Zero never expires; expire 100 is still good at
// height 99 and expired at 100. A flagged height of 1000 is packable from 970 to 1090, both
// included, so it also counts as expired when it is too early. Flagged values exceed ExpireBound
// as well, so they are tested before the block time comparison, which takes whatever GetTxHeight
// turns down.
bool IsExpireLone(const Transaction& tx, int64_t height, int64_t blocktime) {
  const int64_t expire = tx.expire();
  if (expire == 0) return false;
  if (expire <= ExpireBound) return height >= expire;
  if (const int64_t t = GetTxHeight(expire, height); t > 0) {
    return height < t - LowAllowPackHeight || height > t + HighAllowPackHeight;
  }
  return blocktime >= expire;
}

// The transaction's own signature over its signed bytes.
bool CheckOwnSign(const Transaction& tx) {
  if (!tx.has_signature()) return false;
  return CheckSign(SignedBytes(tx), tx.execer(), tx.signature());
}

// Whether `tx` carries `group`: a group is there and `tx` is its first
// member with the header replaced, as Tx(group) makes it.
bool IsCarrierOf(const Transaction& tx, const std::optional<Transactions>& group) {
  if (!group) return false;
  const Transaction& first = group->txs(0);
  if (Hash(tx) != Hash(first)) return false;
  Transaction a = tx;
  Transaction b = first;
  a.clear_header();
  b.clear_header();
  return a.SerializeAsString() == b.SerializeAsString();
}

// The group in the header of `tx` when `tx` is its carrier, the group's
// first member header aside; errors read as none. A group member's 32-byte
// header decodes as a group now and then, and anyone can put someone else's
// group into a header: a transaction that is not the carrier is taken alone.
std::optional<Transactions> CarriedGroup(const Transaction& tx) {
  auto g = GetTxGroup(tx);
  if (!g || !IsCarrierOf(tx, *g)) return std::nullopt;
  return *std::move(g);
}

// An object member of the display text, one tab per nesting level.
class JsonObject {
 public:
  // A nested object appends to the same string, so it must be closed before its parent writes
  // another key. Depth 0 indents members by one tab, depth 1 by two.
  JsonObject(std::string* out, int depth) : out_(out), depth_(depth) { out_->push_back('{'); }
  void Key(const char* key) {
    out_->append(empty_ ? "\n" : ",\n");
    empty_ = false;
    out_->append(depth_ + 1, '\t');
    out_->push_back('"');
    out_->append(key);
    out_->append("\": ");
  }
  void Text(const char* key, ByteView s) {
    if (s.empty()) return;
    Key(key);
    corvane::text::AppendJsonString(s, out_);
  }
  void Hex(const char* key, ByteView s) {
    if (s.empty()) return;
    Key(key);
    out_->push_back('"');
    out_->append(corvane::ToHex(s));
    out_->push_back('"');
  }
  void Base64(const char* key, ByteView s) {
    if (s.empty()) return;
    Key(key);
    out_->push_back('"');
    corvane::text::AppendBase64(s, out_);
    out_->push_back('"');
  }
  void Number(const char* key, int64_t v) {
    if (v == 0) return;
    Key(key);
    out_->append(std::to_string(v));
  }
  void Close() {
    if (!empty_) {
      out_->push_back('\n');
      out_->append(depth_, '\t');
    }
    out_->push_back('}');
  }

 private:
  std::string* out_;
  int depth_;
  bool empty_ = true;
};

}  // namespace

// ---- A transaction -------------------------------------------------------

corvane::Bytes Hash(const Transaction& tx) {
  // Since next is part of the hash, each linked member's hash depends on all members after it. The
  // header stays out because it stores the first member's hash, which could not contain itself.
  HashPieces p;
  p.AddBytes(1, tx.execer());
  p.AddBytes(2, tx.payload());
  p.AddInt(4, tx.fee());
  p.AddInt(5, tx.expire());
  p.AddInt(6, tx.nonce());
  p.AddBytes(7, tx.to());
  p.AddInt(8, tx.groupcount());
  p.AddBytes(10, tx.next());
  return p.Digest();
}

corvane::Bytes SignedBytes(const Transaction& tx) {
  std::string out = tx.SerializeAsString();
  if (tx.has_signature()) {
    // Fields go in number order: the signature (3) follows execer (1) and
    // payload (2), whose records are cut around.
    const size_t at = BytesRecordSize(tx.execer()) + BytesRecordSize(tx.payload());
    const size_t inner = tx.signature().ByteSizeLong();
    // With execer "coins" (7 bytes as a record) and a 10-byte payload (12 bytes), the cut begins
    // at offset 19 and takes the signature's tag, length and content.
    out.erase(at, 1 + CodedOutputStream::VarintSize64(inner) + inner);
  }
  return out;
}

corvane::Bytes HashSign(const Transaction& tx) { return corvane::crypto::Sha256(SignedBytes(tx)); }

int64_t Size(const Transaction& tx) { return static_cast<int64_t>(tx.ByteSizeLong()); }

void Sign(Transaction* tx, int32_t ty, const corvane::crypto::PrivKey& priv) {
  // An old signature has to go before serializing, and the new field is created only afterwards,
  // so the signed data matches what SignedBytes later yields for the finished transaction.
  tx->clear_signature();
  const std::string data = tx->SerializeAsString();
  corvane::crypto::PubKeyPtr pub = priv.PubKey();
  corvane::crypto::SignaturePtr sig = priv.Sign(data);
  Signature* s = tx->mutable_signature();
  s->set_ty(ty);
  s->set_pubkey(pub->Bytes());
  if (sig != nullptr) s->set_signature(sig->Bytes());
}

bool CheckSign(const Transaction& tx) {
  if (auto group = CarriedGroup(tx)) return CheckSign(*group);
  return CheckOwnSign(tx);
}

corvane::Status Check(const Transaction& tx, int64_t height, int64_t minfee, int64_t maxFee) {
  CORVANE_ASSIGN_OR_RETURN(const std::optional<Transactions> group, GetTxGroup(tx));
  if (IsCarrierOf(tx, group)) return Check(*group, height, minfee, maxFee);
  return CheckLone(tx, height, minfee, maxFee);
}

void SetExpire(Transaction* tx, int64_t expire) {
  // The flagged case must come first: such a value is also above ExpireBound and would be taken
  // for a span in nanoseconds.
  if (TxHeightOn() && expire > TxHeightFlag) {
    tx->set_expire(expire);
    return;
  }
  if (expire > ExpireBound) {
    constexpr int64_t kNanos = 1000000000;
    // Spans lose their fraction of a second and are raised to the minimum: 300000000000 gives 300
    // seconds, while 2000000000 gives 2 and so becomes 120.
    const int64_t span = std::max(expire / kNanos, MinExpireSpanSeconds);
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(Now().time_since_epoch()).count();
    tx->set_expire(now + span);
    return;
  }
  tx->set_expire(expire);
}

bool IsExpire(const Transaction& tx, int64_t height, int64_t blocktime) {
  if (auto group = CarriedGroup(tx)) return IsExpire(*group, height, blocktime);
  return IsExpireLone(tx, height, blocktime);
}

corvane::Result<int64_t> GetRealFee(const Transaction& tx, int64_t minFee) {
  int64_t size = Size(tx);
  // An unsigned transaction of 800 bytes counts as 1100 and pays two units. The limit applies to
  // the raised size too, so 99701 unsigned bytes already fail.
  if (!tx.has_signature()) size += SignatureSizeAllowance;
  if (size > MaxTxSize) return corvane::Fail(ErrTxMsgSizeTooBig());
  return FeeForSize(size, minFee);
}

corvane::Status SetRealFee(Transaction* tx, int64_t minFee) {
  if (tx->fee() != 0) return {};
  CORVANE_ASSIGN_OR_RETURN(const int64_t fee, GetRealFee(*tx, minFee));
  tx->set_fee(fee);
  return {};
}

int64_t GetTxFee(const Transaction& tx) {
  // A carrier is its group's first member but for the header, so the fee
  // of the carried group's first member is the carrier's own; any other
  // transaction is taken alone. No group needs decoding.
  return tx.fee();
}

std::string From(const Transaction& tx) {
  return corvane::address::PubKeyToAddr(tx.signature().pubkey());
}

corvane::Result<std::optional<Transactions>> GetTxGroup(const Transaction& tx) {
  const int32_t count = tx.groupcount();
  if (count < 0 || count == 1 || count > MaxTxsPerGroup) return corvane::Fail(ErrTxGroupCount());
  if (count >= 2) {
    Transactions group;
    CORVANE_RETURN_IF_ERROR(Decode(tx.header(), &group));
    if (group.txs_size() < 2) return corvane::Fail(ErrTxGroupCountLessThanTwo());
    // As many members as groupCount says (so never more than
    // MaxTxsPerGroup), before anyone verifies them one by one.
    if (group.txs_size() != count) return corvane::Fail(ErrTxGroupCount());
    return group;
  }
  if (!tx.next().empty() || !tx.header().empty()) return corvane::Fail(ErrNomalTx());
  return std::optional<Transactions>();
}

std::string JSON(const Transaction& tx) {
  std::string out;
  out.reserve(256 + 2 * tx.payload().size() + tx.header().size() * 2);
  JsonObject o(&out, 0);
  o.Key("hash");
  out.push_back('"');
  corvane::AppendHexDigits(Hash(tx), &out);
  out.push_back('"');
  o.Text("execer", tx.execer());
  o.Hex("payload", tx.payload());
  if (tx.has_signature()) {
    const Signature& s = tx.signature();
    o.Key("signature");
    JsonObject so(&out, 1);
    so.Number("ty", s.ty());
    so.Base64("pubkey", s.pubkey());
    so.Base64("signature", s.signature());
    so.Close();
  }
  o.Number("fee", tx.fee());
  o.Number("expire", tx.expire());
  o.Number("nonce", tx.nonce());
  o.Text("to", tx.to());
  o.Number("groupCount", tx.groupcount());
  o.Hex("header", tx.header());
  o.Hex("next", tx.next());
  o.Close();
  return out;
}

corvane::Result<int64_t> Amount(const Transaction& tx) {
  if (const ExecutorType* t = LoadExecutorType(tx.execer())) return t->Amount(tx);
  return 0;
}

corvane::Result<std::vector<Asset>> Assets(const Transaction& tx) {
  if (const ExecutorType* t = LoadExecutorType(tx.execer())) return t->GetAssets(tx);
  return std::vector<Asset>();
}

std::string GetRealToAddr(const Transaction& tx) {
  if (const ExecutorType* t = LoadExecutorType(tx.execer())) return t->GetRealToAddr(tx);
  return tx.to();
}

std::pair<std::string, std::string> GetViewFromToAddr(const Transaction& tx) {
  if (const ExecutorType* t = LoadExecutorType(tx.execer())) return t->GetViewFromToAddr(tx);
  return {From(tx), tx.to()};
}

std::string ActionName(const Transaction& tx) {
  const ExecutorType* t = LoadExecutorType(tx.execer());
  // This view alone tries a second name; the others go straight to their fallback when the full
  // executor name has no registered type.
  if (t == nullptr) t = LoadExecutorType(GetRealExecName(tx.execer()));
  return t != nullptr ? t->ActionName(tx) : "unknown";
}

bool IsWithdraw(const Transaction& tx) {
  return (tx.execer() == "coins" || tx.execer() == "token") && ActionName(tx) == "withdraw";
}

// ---- A group ---------------------------------------------------------------

std::optional<Transaction> Tx(const Transactions& group) {
  if (group.txs_size() < 2) return std::nullopt;
  Transaction carrier = group.txs(0);
  // The groupcount is copied from the first member as it is, so it must already be 2 or more, or
  // GetTxGroup will not see the result as a carrier.
  carrier.set_header(group.SerializeAsString());
  return carrier;
}

// Members must be linked before this call: the signature covers next and header, so a RebuiltGroup
// that changes them later would invalidate it.
corvane::Status SignN(Transactions* group, int n, int32_t ty,
                      const corvane::crypto::PrivKey& priv) {
  if (n < 0 || n >= group->txs_size()) return corvane::Fail(ErrIndex());
  Sign(group->mutable_txs(n), ty, priv);
  return {};
}

bool CheckSign(const Transactions& group) {
  // Each member's own signature: a member is never taken for a carrier, so
  // a group nested in a member's header is not walked.
  return std::all_of(group.txs().begin(), group.txs().end(), CheckOwnSign);
}

void RebuiltGroup(Transactions* group) {
  const int n = group->txs_size();
  if (n == 0) return;
  // Works backwards because each hash includes the member's own next. With A, B and C, B.next
  // takes Hash(C), then A.next takes Hash(B) in its final form. Fees, expiries and groupcounts
  // must be set beforehand, as the hashes cover them.
  for (int i = n - 1; i > 0; --i) group->mutable_txs(i - 1)->set_next(Hash(group->txs(i)));
  const Bytes first = Hash(group->txs(0));
  for (Transaction& tx : *group->mutable_txs()) tx.set_header(first);
}

void SetExpire(Transactions* group, int n, int64_t expire) {
  if (n < 0 || n >= group->txs_size()) return;
  SetExpire(group->mutable_txs(n), expire);
}

bool IsExpire(const Transactions& group, int64_t height, int64_t blocktime) {
  return std::any_of(group.txs().begin(), group.txs().end(),
                     [&](const Transaction& tx) { return IsExpireLone(tx, height, blocktime); });
}

corvane::Status CheckWithFork(const Transactions& group, bool checkFork, bool paraFork,
                              int64_t height, int64_t minfee, int64_t maxFee) {
  int failed_member = -1;
  return CheckWithFork(group, checkFork, paraFork, height, minfee, maxFee, &failed_member);
}

corvane::Status CheckWithFork(const Transactions& group, bool checkFork, bool paraFork,
                              int64_t height, int64_t minfee, int64_t maxFee, int* failed_member) {
  // The error of the step that judged member i.
  auto fail = [failed_member](int i, const corvane::Error& e) {
    *failed_member = i;
    return corvane::Fail(e);
  };
  *failed_member = -1;
  const auto& txs = group.txs();
  const int n = txs.size();
  if (n < 2) return corvane::Fail(ErrTxGroupCountLessThanTwo());
  // A repeated message field holds no absent member: a zero-length record
  // decodes as an empty transaction, which the steps below judge.
  std::set<std::string, std::less<>> titles;
  for (int i = 0; i < n; ++i) {
    const Transaction& tx = txs[i];
    if (auto st = CheckLone(tx, height, 0, maxFee); !st) return fail(i, st.error());
    if (auto [title, ok] = GetParaExecTitleName(tx.execer()); ok) titles.insert(std::move(title));
  }
  if (paraFork) {
    if (titles.size() > 1) {
      tlog().Info("txgroup has multi para transaction");
      return corvane::Fail(ErrTxGroupParaCount());
    }
    if (titles.size() == 1) {
      for (int i = 0; i < n; ++i) {
        if (!std::string_view(txs[i].execer()).starts_with(ParaKey)) {
          tlog().Error("para txgroup has main chain transaction");
          return fail(i, ErrTxGroupParaMainMixed());
        }
      }
    }
  }
  for (int i = 1; i < n; ++i) {
    if (txs[i].fee() != 0) return fail(i, ErrTxGroupFeeNotZero());
  }
  int64_t total = 0;
  for (int i = 0; i < n; ++i) {
    auto fee = GetRealFee(txs[i], minfee);
    if (!fee) return fail(i, fee.error());
    // A sum beyond 64 bits is more than any first fee can pay.
    if (__builtin_add_overflow(total, *fee, &total)) return fail(0, ErrTxFeeTooLow());
  }
  const int64_t fee = txs[0].fee();
  if (fee < total) return fail(0, ErrTxFeeTooLow());
  if (fee > maxFee && maxFee > 0 && checkFork) return fail(0, ErrTxFeeTooHigh());
  const Bytes first = Hash(txs[0]);
  for (int i = 0; i < n; ++i) {
    const Transaction& tx = txs[i];
    if (i == 0 ? tx.header() != first : tx.header() != txs[0].header()) {
      return fail(i, ErrTxGroupHeader());
    }
    if (tx.groupcount() > MaxTxsPerGroup) return fail(i, ErrTxGroupCountBigThanMaxSize());
    if (tx.groupcount() != n) return fail(i, ErrTxGroupCount());
    if (i + 1 < n ? tx.next() != Hash(txs[i + 1]) : !tx.next().empty()) {
      return fail(i, ErrTxGroupNext());
    }
  }
  return {};
}

corvane::Status Check(const Transactions& group, int64_t height, int64_t minfee, int64_t maxFee) {
  int failed_member = -1;
  return Check(group, height, minfee, maxFee, &failed_member);
}

corvane::Status Check(const Transactions& group, int64_t height, int64_t minfee, int64_t maxFee,
                      int* failed_member) {
  return CheckWithFork(group, IsFork(height, "ForkBlockCheck"), IsFork(height, "ForkTxGroupPara"),
                       height, minfee, maxFee, failed_member);
}

// ---- Free operations ---------------------------------------------------------

int64_t GetTxHeight(int64_t valid, int64_t height) {
  // Callers test for a result above zero, which works because the comparison is strict:
  // TxHeightFlag + 500 gives 500, while the bare flag gives -1.
  if (TxHeightOn() && IsFork(height, "ForkTxHeight") && valid > TxHeightFlag) {
    return valid - TxHeightFlag;
  }
  return -1;
}

// The scheme's own driver parses the key and signature bytes before anything is verified. The
// scheme can depend on execer, so one type number may mean different schemes for different
// executors.
bool CheckSign(corvane::ByteView data, std::string_view execer, const Signature& sign) {
  auto driver = corvane::crypto::New(GetSignName(execer, sign.ty()));
  if (!driver) return false;
  auto pub = (*driver)->PubKeyFromBytes(sign.pubkey());
  if (!pub) return false;
  auto sig = (*driver)->SignatureFromBytes(sign.signature());
  if (!sig) return false;
  return (*pub)->VerifyBytes(data, **sig);
}

std::string GetSignName(std::string_view execer, int32_t signType) {
  if (!execer.empty()) {
    if (const ExecutorType* t = LoadExecutorType(execer)) {
      // An executor type that does not know the number falls through to the registry, as does an
      // empty or unregistered executor name.
      if (auto name = t->GetCryptoDriver(signType)) return *std::move(name);
    }
  }
  return corvane::crypto::GetName(signType);
}

}  // namespace types
