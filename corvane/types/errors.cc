/*
 * Expands one macro list three times, into indices, stored errors and accessors, so that an
 * entry's position is the same in each. InitErrors must run before an accessor or lookup, which
 * otherwise faults. Lookup by name goes the other way, scanning for the same error object.
 */
#include "corvane/types/errors.h"

#include <utility>
#include <vector>

#include "corvane/common/address/address.h"
#include "corvane/common/fault.h"
#include "corvane/common/pointer.h"
#include "corvane/types/jsonpb/jsonpb.h"

namespace types {
namespace {

// Indices into the catalogue, in creation order.
enum Index : size_t {
// Enumerators count from zero in list order, so kErrTooManySeqCB is 0 and kCount is the number of
// entries.
#define CORVANE_ERROR_INDEX(name, message) k##name,
  CORVANE_CHAIN_ERRORS(CORVANE_ERROR_INDEX)
#undef CORVANE_ERROR_INDEX
  kCount
};

const std::vector<NamedError>* catalogue = nullptr;

const corvane::Error& At(Index i) {
  if (catalogue == nullptr) corvane::Fault("chain errors used before start-up");
  return (*catalogue)[i].error;
}

}  // namespace

void InitErrors() {
  // A repeated call keeps the first objects; new ones would no longer equal errors already handed
  // out.
  if (catalogue != nullptr) return;
  auto* entries = new std::vector<NamedError>();  // lives until exit
  entries->reserve(kCount);
#define CORVANE_ERROR_MAKE(name, message) \
  entries->push_back(NamedError{#name, corvane::Error::New(message)});
  CORVANE_CHAIN_ERRORS(CORVANE_ERROR_MAKE)
#undef CORVANE_ERROR_MAKE
  catalogue = entries;
}

#define CORVANE_ERROR_ACCESSOR(name, message) \
  const corvane::Error& name() { return At(k##name); }
CORVANE_CHAIN_ERRORS(CORVANE_ERROR_ACCESSOR)
#undef CORVANE_ERROR_ACCESSOR

std::span<const NamedError> ChainErrors() {
  if (catalogue == nullptr) corvane::Fault("chain errors used before start-up");
  return *catalogue;
}

std::string_view ErrorName(const corvane::Error& err) {
  // The catalogue is searched first, so the other packages' accessors are called only when it has
  // no match.
  for (const NamedError& e : ChainErrors()) {
    if (e.error == err) return e.name;
  }
  // The other packages' named errors, each made by its own start-up step.
  const std::pair<std::string_view, const corvane::Error&> others[] = {
      {"ErrBytesFormat", corvane::jsonpb::ErrBytesFormat()},
      {"ErrCheckVersion", corvane::address::ErrCheckVersion()},
      {"ErrCheckChecksum", corvane::address::ErrCheckChecksum()},
      {"ErrAddressChecksum", corvane::address::ErrAddressChecksum()},
      {"ErrPointerNotFound", corvane::ErrPointerNotFound()},
      {"ErrNetWorkDealy", corvane::ErrNetWorkDealy()},
  };
  for (const auto& [name, e] : others) {
    if (e == err) return name;
  }
  // An empty view means that no named error is this object, even if the message text matches one.
  return {};
}

}  // namespace types
