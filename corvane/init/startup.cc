#include "corvane/init/startup.h"

#include "corvane/common/address/address.h"
#include "corvane/common/crypto/crypto.h"
#include "corvane/common/crypto/sha3/sha3.h"
#include "corvane/common/log/log.h"
#include "corvane/common/no_destructor.h"
#include "corvane/types/errors.h"

namespace corvane {
namespace {

std::vector<std::string>& Trace() {
  static NoDestructor<std::vector<std::string>> trace;
  return *trace;
}

void Step(const char* name) { Trace().emplace_back(name); }

}  // namespace

void Startup() {
  static bool done = false;
  if (done) return;
  done = true;

  // 1. Hash providers, then logging.
  sha3::Register();
  Step("sha3");
  log::Init();
  Step("log");

  // 2. The common package: pointer registry, clock-seeded generator, watchdog.
  Step("common");

  // 3. Cryptography: the driver registry, then the entropy source.
  crypto::Init();
  Step("crypto");

  // 4. Addresses: the caches.
  address::Init();
  Step("address");

  // 5. The proto JSON reader's tables.
  Step("jsonpb");

  // 6. Signature drivers: "ed25519", "secp256k1", "sm2".
  Step("drivers");

  // 7. The chain data model and configuration.
  types::InitErrors();
  Step("types");
}

const std::vector<std::string>& StartupTrace() { return Trace(); }

}  // namespace corvane
