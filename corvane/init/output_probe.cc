// A program for the output tests: starts the library with the sink and
// title named on its command line, then does what makes the library write
// on its own: checks a malformed SM2 signature, asks a fork, runs a tally
// step and a watchdog check over 11 stored pointers. Its exit status is 1
// when "ForkBlockHash" is in force at 209186, else 0.
//
//   output_probe standard|stderr|discard [title]
#include <cstring>
#include <memory>
#include <string>

#include "corvane/common/crypto/crypto.h"
#include "corvane/common/pointer.h"
#include "corvane/init/startup.h"
#include "corvane/types/fork.h"
#include "corvane/types/tally.h"
#include "proto/account.pb.h"

int main(int argc, char** argv) {
  using namespace corvane;
  if (argc < 2) return 64;
  OutputSink* sink = nullptr;
  if (std::strcmp(argv[1], "stderr") == 0) sink = &StderrOutputSink();
  if (std::strcmp(argv[1], "discard") == 0) sink = &DiscardOutputSink();
  Startup(StartupOptions{.title = argc > 2 ? argv[2] : "", .output = sink});

  auto driver = crypto::New("sm2");
  if (!driver) return 65;
  auto priv = (*driver)->GenKey();
  auto sig = (*driver)->SignatureFromBytes("not a DER signature");
  if (!priv || !sig) return 65;
  if ((*priv)->PubKey()->VerifyBytes("message", **sig)) return 66;

  const bool in_force = types::IsFork(209186, "ForkBlockHash");

  types::ReplyGetTotalCoins total;
  total.set_count(1);
  (void)types::IterateRangeByStateHash(total, "probe-key", "");

  for (int i = 0; i < 11; ++i) StorePointer(std::make_shared<int>(i));
  internal::WatchdogCheck();
  return in_force ? 1 : 0;
}
