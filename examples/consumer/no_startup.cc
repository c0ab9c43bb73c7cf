// What a program gets when it forgets corvane::Startup(): the first call
// that needs the library's process-wide state stops the process with a
// message on standard error and exit status 2.
#include <cstdio>
#include <string>

#include "corvane/common/address/address.h"

int main() {
  // No corvane::Startup() here.
  std::string addr = corvane::address::PubKeyToAddr(std::string(33, '\x02'));
  std::printf("%s\n", addr.c_str());  // not reached
  return 0;
}
