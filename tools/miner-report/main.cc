// miner-report: for each address of a file, the coins mined over the last
// day, the ticket amount with its balance and frozen parts and the plain
// coin amount, from a chain node's JSON-RPC service, as CSV on stdout.
#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "corvane/init/startup.h"
#include "corvane/tool/flag.h"
#include "tools/miner-report/read_lines.h"
#include "tools/miner-report/report.h"

int main(int argc, char** argv) {
  // Large blocks (the address list as it grows, the request bodies) come
  // from the heap and stay there once freed, so that later ones reuse
  // memory already mapped: a fresh page costs a fault, and faults were a
  // fifth of a large report's time.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, 64 << 20);

  corvane::Startup();

  corvane::tool::FlagSet flags(argv[0]);
  std::string* data = flags.String("d", "address.txt", "data input, one address per line");
  std::string* host = flags.String("h", "http://localhost:20012", "host of jrpc");
  bool* help = flags.Bool("help", false, "show usage");

  if (auto st = flags.Parse(argc, argv); !st) {
    std::fprintf(stderr, "%s\n", st.error().message().c_str());
    flags.PrintUsage(stderr);
    return 2;
  }
  if (*help) {
    flags.PrintUsage(stderr);
    return 0;
  }

  // A failure after the flags exits 1, so that a script tells a failed
  // report from an empty one; its message stays where it always was.
  static char out_buf[1 << 16];
  std::setvbuf(stdout, out_buf, _IOFBF, sizeof out_buf);

  corvane::minerreport::Req req;
  if (auto st = corvane::minerreport::ReadLines(*data, &req.Addresses); !st) {
    std::fprintf(stderr, "read data failed %s", st.error().message().c_str());
    return 1;
  }
  corvane::minerreport::Report table(req.Addresses);
  if (auto st = corvane::minerreport::callShowMinerStatus(*host, req, &table); !st) {
    std::printf("call rpc callShowMinerStatus failed: %s\n", st.error().message().c_str());
    return 1;
  }
  if (auto st = corvane::minerreport::callShowAccounts(*host, req, &table); !st) {
    std::printf("call rpc callShowAccounts failed: %s\n", st.error().message().c_str());
    return 1;
  }
  table.Print(stdout);
  return 0;
}
