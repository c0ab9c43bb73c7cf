#include "tools/corvane-cli/platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "corvane/common/address/address.h"
#include "corvane/init/startup.h"
#include "corvane/types/config.h"
#include "corvane/types/errors.h"
#include "corvane/types/jsonpb/jsonpb.h"
#include "corvane/types/transaction.h"

namespace corvane::cli {

std::FILE* StartLibrary(const std::string& title) {
  // The library writes its log lines and diagnostics to descriptor 1, so
  // the tool keeps a copy of the original standard output for itself and
  // points descriptor 1 at standard error before anything runs.
  std::fflush(stdout);
  int own = fcntl(1, F_DUPFD_CLOEXEC, 3);
  std::FILE* out = own >= 0 ? fdopen(own, "w") : nullptr;
  if (out == nullptr) {
    if (own >= 0) close(own);
    out = stdout;
  } else {
    dup2(2, 1);
  }
  Startup();
  if (!title.empty()) types::internal::SetTitle(title);
  return out;
}

Status SignChecked(types::Transaction* tx, int32_t ty, const crypto::PrivKey& priv) {
  types::Sign(tx, ty, priv);
  if (tx->signature().signature().empty()) {
    tx->clear_signature();
    return Fail("sign failed: the " + crypto::GetName(ty) + " driver gave no signature");
  }
  return {};
}

Status SignNChecked(types::Transactions* group, int n, int32_t ty, const crypto::PrivKey& priv) {
  if (n < 0 || n >= group->txs_size()) return Fail(types::ErrIndex());
  return SignChecked(group->mutable_txs(n), ty, priv);
}

namespace {

// Base58 text (Bitcoin alphabet) to bytes; false for a character outside it.
bool Base58Decode(std::string_view text, std::string* out) {
  static constexpr std::string_view kAlphabet =
      "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
  std::string num;  // big-endian base-256 digits
  size_t zeros = 0;
  while (zeros < text.size() && text[zeros] == '1') ++zeros;
  for (char c : text.substr(zeros)) {
    size_t digit = kAlphabet.find(c);
    if (digit == std::string_view::npos) return false;
    unsigned carry = static_cast<unsigned>(digit);
    for (size_t i = num.size(); i-- > 0;) {
      carry += 58u * static_cast<uint8_t>(num[i]);
      num[i] = static_cast<char>(carry & 0xff);
      carry >>= 8;
    }
    while (carry > 0) {
      num.insert(num.begin(), static_cast<char>(carry & 0xff));
      carry >>= 8;
    }
  }
  *out = std::string(zeros, '\0') + num;
  return true;
}

}  // namespace

Status CheckAddress(std::string_view addr) {
  std::string raw;
  if (addr.empty() || addr.size() > 64 || !Base58Decode(addr, &raw) || raw.size() != 25) {
    return Fail(types::ErrInvalidAddress());
  }
  if (raw[0] != 0) return Fail(address::ErrCheckVersion());
  std::string sum = crypto::Sha256(crypto::Sha256(std::string_view(raw).substr(0, 21)));
  if (std::memcmp(sum.data(), raw.data() + 21, 4) != 0) return Fail(address::ErrAddressChecksum());
  return {};
}

std::string_view ErrorName(const Error& err) {
  for (const types::NamedError& e : types::ChainErrors()) {
    if (e.error == err) return e.name;
  }
  if (err == address::ErrCheckVersion()) return "ErrCheckVersion";
  if (err == address::ErrCheckChecksum()) return "ErrCheckChecksum";
  if (err == address::ErrAddressChecksum()) return "ErrAddressChecksum";
  if (err == jsonpb::ErrBytesFormat()) return "ErrBytesFormat";
  return {};
}

Error ErrorFromText(std::string_view text) {
  for (const types::NamedError& e : types::ChainErrors()) {
    if (e.name == text) return e.error;
  }
  return Error::New(std::string(text));
}

}  // namespace corvane::cli
