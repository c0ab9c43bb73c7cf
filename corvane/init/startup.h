// The library's start-up: the one function that every tool's main (and
// every test main) calls before its own code. It makes the process-wide
// state of every subsystem, each after the subsystems it depends on, in a
// fixed order that is part of the library's contract.
//
// Thread contract: Startup runs on the main thread before any other thread
// starts; the traces are only read afterwards, from any thread.
#ifndef CORVANE_INIT_STARTUP_H_
#define CORVANE_INIT_STARTUP_H_

#include <string>
#include <vector>

namespace corvane {

// Runs every start-up step once, on the calling thread; later calls do
// nothing. Not thread-safe: call it from main before starting threads.
void Startup();

// The names of the start-up steps, in the order in which they ran.
const std::vector<std::string>& StartupTrace();

// A finer step inside a step: its name and how many steps had finished
// when it ran.
struct StartupDetailEntry {
  std::string name;
  size_t steps_done;
};

// The finer steps, in the order in which they ran.
const std::vector<StartupDetailEntry>& StartupDetail();

}  // namespace corvane

#endif  // CORVANE_INIT_STARTUP_H_
