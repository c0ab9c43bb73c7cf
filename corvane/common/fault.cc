/*
 * Reports a fatal message through unbuffered writes, then ends the process.
 */
#include "corvane/common/fault.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace corvane {

void Fault(std::string_view message) {
  std::fflush(stdout);
  std::string line(message);
  line.push_back('\n');
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    // A partial write loops for the rest; an error stops trying, so the exit is still reached.
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  std::_Exit(2);
}

}  // namespace corvane
