#include "corvane/types/errors.h"

#include "corvane/common/fault.h"

namespace types {
namespace {

// Members are initialised in declaration order, which is the catalogue's order.
struct Catalogue {
  corvane::Error ErrEmpty = corvane::Error::New("ErrEmpty");
};

const Catalogue* catalogue = nullptr;

const Catalogue& Get() {
  if (catalogue == nullptr) corvane::Fault("chain errors used before start-up");
  return *catalogue;
}

}  // namespace

void InitErrors() {
  if (catalogue == nullptr) catalogue = new Catalogue();  // lives until exit
}

const corvane::Error& ErrEmpty() { return Get().ErrEmpty; }

}  // namespace types
