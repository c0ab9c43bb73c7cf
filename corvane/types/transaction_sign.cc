// Signing with a checked result: the scheme type taken from the key, a
// type that names another scheme refused, a missing signature reported.
#include <string>
#include <string_view>

#include "corvane/types/errors.h"
#include "corvane/types/transaction.h"

namespace types {
namespace {

// SignChecked once the key's driver is known to be registered.
corvane::Status SignWithType(Transaction* tx, int32_t ty, const corvane::crypto::PrivKey& priv) {
  // The scheme a checker will read from ty must be the key's own, or the
  // signature could never verify.
  if (GetSignName(tx->execer(), ty) != priv.DriverName()) return corvane::Fail(ErrSign());
  // The transaction is changed only once the driver has given a signature.
  corvane::crypto::SignaturePtr sig = priv.Sign(SignedBytes(*tx));
  if (sig == nullptr) return corvane::Fail(ErrSign());
  Signature* s = tx->mutable_signature();
  s->Clear();
  s->set_ty(ty);
  s->set_pubkey(priv.PubKey()->Bytes());
  s->set_signature(sig->Bytes());
  return {};
}

}  // namespace

corvane::Status SignChecked(Transaction* tx, const corvane::crypto::PrivKey& priv) {
  const std::optional<int32_t> ty = corvane::crypto::GetType(priv.DriverName());
  if (priv.DriverName().empty() || !ty) return corvane::Fail(ErrUnknowDriver());
  return SignWithType(tx, *ty, priv);
}

corvane::Status SignChecked(Transaction* tx, int32_t ty, const corvane::crypto::PrivKey& priv) {
  const std::string_view driver = priv.DriverName();
  if (driver.empty() || !corvane::crypto::GetType(driver)) return corvane::Fail(ErrUnknowDriver());
  return SignWithType(tx, ty, priv);
}

corvane::Status SignNChecked(Transactions* group, int n, const corvane::crypto::PrivKey& priv) {
  if (n < 0 || n >= group->txs_size()) return corvane::Fail(ErrIndex());
  return SignChecked(group->mutable_txs(n), priv);
}

}  // namespace types
