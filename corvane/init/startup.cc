#include "corvane/init/startup.h"

#include <mutex>

#include "corvane/common/address/address.h"
#include "corvane/common/crypto/crypto.h"
#include "corvane/common/crypto/rand.h"
#include "corvane/common/crypto/sha3/sha3.h"
#include "corvane/common/fault.h"
#include "corvane/common/internal/output.h"
#include "corvane/common/log/log.h"
#include "corvane/common/no_destructor.h"
#include "corvane/common/pointer.h"
#include "corvane/system/crypto/init/init.h"
#include "corvane/types/config.h"
#include "corvane/types/internal/title.h"
#include "corvane/types/errors.h"
#include "corvane/types/executor.h"
#include "corvane/types/fork.h"
#include "corvane/types/jsonpb/jsonpb.h"
#include "corvane/types/receipt.h"
#include "corvane/types/tlog.h"

namespace corvane {
namespace {

std::vector<std::string>& Trace() {
  static NoDestructor<std::vector<std::string>> trace;
  return *trace;
}

void Step(const char* name) { Trace().emplace_back(name); }

// Finer steps inside a step, so that tests can check their order too.
std::vector<StartupDetailEntry>& DetailTrace() {
  static NoDestructor<std::vector<StartupDetailEntry>> trace;
  return *trace;
}

void Detail(const char* name) { DetailTrace().push_back({name, Trace().size()}); }

// Every step, in order. Runs once.
void RunSteps(const StartupOptions& options) {
  // The output sink comes first: logging and every later step write
  // through it.
  internal::SetOutput(options.output);

  // 1. Hash providers, then logging.
  sha3::Register();
  Step("sha3");
  log::Init();
  Detail("log");
  Step("log");

  // 2. The common package: pointer registry, clock-seeded generator, watchdog.
  InitPointers();
  Detail("common.pointers");
  SeedCommonRandom();
  Detail("common.random");
  // Start-up has no error to give back: without its thread it stops.
  if (Status st = StartWatchdog(); !st) Fault(st.error().message());
  Detail("common.watchdog");
  Step("common");

  // 3. Cryptography: the driver registry, then the entropy source.
  crypto::InitRegistry();
  Detail("crypto.registry");
  crypto::InitEntropy();
  Detail("crypto.entropy");
  Step("crypto");

  // 4. Addresses: the caches.
  address::Init();
  Step("address");

  // 5. The proto JSON reader's tables.
  jsonpb::Init();
  Step("jsonpb");

  // 6. Signature drivers: "ed25519", "secp256k1", "sm2".
  crypto::RegisterDrivers();
  Detail("drivers");
  Step("drivers");

  // 7. The chain data model and configuration.
  types::InitConfig();
  Detail("types.config");
  types::InitSystemLog();
  Detail("types.system-log");
  types::InitErrors();
  Detail("types.errors");
  types::InitExecutorRegistry();
  Detail("types.executors");
  types::InitLogger();
  Detail("types.logger");
  types::InitConfigDefaults();
  Detail("types.config-defaults");
  types::InitConstants();
  Detail("types.constants");
  types::InitRandSeed();
  Detail("types.rand-seed");
  types::SetTestNetFork();
  Detail("types.forks");
  // The chain title, once its fork table exists; fixed from here on.
  if (!options.title.empty()) types::internal::SetTitle(options.title);
  Detail("types.title");
  Step("types");
}

}  // namespace

void Startup(const StartupOptions& options) {
  // A trivially destructible once-flag: no destructor runs at exit.
  static std::once_flag once;
  std::call_once(once, RunSteps, options);
}

void Startup() { Startup(StartupOptions{}); }

const std::vector<std::string>& StartupTrace() { return Trace(); }

const std::vector<StartupDetailEntry>& StartupDetail() { return DetailTrace(); }

}  // namespace corvane
