// Child processes for end-to-end tests: run a program to its end with its
// output captured, or keep one running (the node) and stop it by its pid.
//
// Thread contract: thread-compatible; a Child is used by one thread at a
// time.
#ifndef CORVANE_TOOLS_E2E_SUBPROCESS_H_
#define CORVANE_TOOLS_E2E_SUBPROCESS_H_

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace corvane::e2e {

struct Outcome {
  int status = -1;  // exit status, or 128 + signal number when killed
  std::string out;  // standard output
  std::string err;  // standard error
  bool timed_out = false;
};

// Runs argv[0] (looked up in PATH when it has no slash) with `argv`, standard
// input from /dev/null, in directory `cwd` (empty: the current one). A
// child still running after `timeout` is killed and reported as timed out.
Outcome RunProgram(const std::vector<std::string>& argv, const std::string& cwd = "",
                   std::chrono::milliseconds timeout = std::chrono::seconds(60));

// The same with standard input read from the file `stdin_path`.
Outcome RunProgramWithInput(const std::vector<std::string>& argv, const std::string& stdin_path,
                            std::chrono::milliseconds timeout = std::chrono::seconds(60));

// A program left running, its standard output readable line by line, its
// standard error shared with the test's. Killed on destruction if still
// running, and by the kernel if the test process dies first.
class Child {
 public:
  // Starts the program; on failure pid() is -1.
  explicit Child(const std::vector<std::string>& argv);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  // The next line of standard output without its line end; empty when the
  // output ends or nothing arrives within `timeout`.
  std::string ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // Sends `signal` and waits; returns the status as in Outcome.
  int Stop(int signal = SIGTERM);

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::string buffer_;
};

}  // namespace corvane::e2e

#endif  // CORVANE_TOOLS_E2E_SUBPROCESS_H_
