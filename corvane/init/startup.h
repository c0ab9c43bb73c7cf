// The library's start-up: the one function that every tool's main (and
// every test main) calls before its own code. It makes the process-wide
// state of every subsystem, each after the subsystems it depends on, in a
// fixed order that is part of the library's contract.
//
//   int main() {
//     corvane::Startup({.title = "corvane", .output = &corvane::StderrOutputSink()});
//     ...
//   }
//
// Thread contract: Startup may be called from any thread, any number of
// times; the first call runs the steps and every other call waits until it
// has finished, then returns. The traces are read afterwards, from any
// thread.
#ifndef CORVANE_INIT_STARTUP_H_
#define CORVANE_INIT_STARTUP_H_

#include <string>
#include <vector>

#include "corvane/common/output.h"

namespace corvane {

// What a program chooses for its run. Fixed once start-up has returned.
struct StartupOptions {
  // The chain title: the fork table that every package-level fork query
  // reads (types::IsFork, so the block hash, fee and group rules). Empty
  // (the default): no title, so no fork is in force below MaxHeight.
  // "corvane": the fork table that start-up lays down. A title without a
  // fork table answers each fork query with an error-level log line and
  // MaxHeight (never in force), and "local" stops the process at the first
  // fork query ("title not exisit -> local"), as any lookup under "local"
  // that misses does.
  std::string title;
  // Where the library's own text and the root logger's lines go
  // (common/output.h); null: StandardOutputSink(), today's streams. Not
  // owned; it must live until the process ends.
  OutputSink* output = nullptr;
};

// Runs every start-up step once, with `options`; the title is set last,
// after the fork table. Only the first call counts: a later call, with the
// same options or others, does nothing (it waits for the first to finish).
void Startup(const StartupOptions& options);
// Startup(StartupOptions{}): the empty title and the standard streams.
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
