// corvane-cli: keys, addresses, transactions, groups, blocks and receipts of
// a corvane chain, offline or from a node's gRPC service.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "tools/corvane-cli/cli.h"

namespace {

// A large input (a block of thousands of transactions) is decoded into
// megabytes of fresh heap, and a fault per 4 KiB page cost as much as the
// decoding. So the heap grows in 64 MiB steps and is never given back (the
// process is short), and that first stretch is offered to transparent huge
// pages, which the kernel faults in 2 MiB at a time where it allows them.
// Advice only: where the heap is elsewhere (a sanitizer's allocator) or the
// kernel declines, nothing changes.
void PrepareHeap() {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, 64 << 20);
  // Static initialisers have made the heap already; a block larger than
  // its free top makes it grow by a step.
  void* first = std::malloc(kHuge);
  if (first == nullptr) return;
  const auto base = reinterpret_cast<uintptr_t>(first);
  std::free(first);
  const auto top = reinterpret_cast<uintptr_t>(sbrk(0));
  const uintptr_t from = (base + kHuge - 1) & ~(kHuge - 1);
  if (top != static_cast<uintptr_t>(-1) && base < top && from < top) {
    madvise(reinterpret_cast<void*>(from), top - from, MADV_HUGEPAGE);
  }
}

}  // namespace

int main(int argc, char** argv) {
  PrepareHeap();
  return corvane::cli::Main(argc, argv);
}
