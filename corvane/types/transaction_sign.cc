// Signing with a checked result: the scheme type taken from the key, a
// type that names another scheme refused, a missing signature reported.
#include <string>
#include <string_view>

#include "corvane/types/errors.h"
#include "corvane/types/transaction.h"

namespace types {

corvane::Status SignChecked(Transaction* tx, const corvane::crypto::PrivKey& priv) {
  const std::optional<int32_t> ty = corvane::crypto::GetType(priv.DriverName());
  if (priv.DriverName().empty() || !ty) return corvane::Fail(ErrUnknowDriver());
  return SignChecked(tx, *ty, priv);
}

corvane::Status SignChecked(Transaction* tx, int32_t ty, const corvane::crypto::PrivKey& priv) {
  const std::string_view driver = priv.DriverName();
  if (driver.empty() || !corvane::crypto::GetType(driver)) return corvane::Fail(ErrUnknowDriver());
  // The scheme a checker will read from ty must be the key's own, or the
  // signature could never verify.
  if (GetSignName(tx->execer(), ty) != driver) return corvane::Fail(ErrSign());
  // The signed bytes are the encoding without a signature; the old one is
  // kept to put back when the driver gives none.
  const bool had = tx->has_signature();
  Signature old;
  if (had) old.Swap(tx->mutable_signature());
  tx->clear_signature();
  const std::string data = tx->SerializeAsString();
  corvane::crypto::SignaturePtr sig = priv.Sign(data);
  if (sig == nullptr) {
    if (had) tx->mutable_signature()->Swap(&old);
    return corvane::Fail(ErrSign());
  }
  Signature* s = tx->mutable_signature();
  s->set_ty(ty);
  s->set_pubkey(priv.PubKey()->Bytes());
  s->set_signature(sig->Bytes());
  return {};
}

corvane::Status SignNChecked(Transactions* group, int n, const corvane::crypto::PrivKey& priv) {
  if (n < 0 || n >= group->txs_size()) return corvane::Fail(ErrIndex());
  return SignChecked(group->mutable_txs(n), priv);
}

}  // namespace types
