// FlagSet: the command-line flag parser of the library's tools.
//
// Flags are written with one or two leading dashes; a text flag takes its
// value from the next argument or after "=" in the same one; a switch is
// set by its name alone or by "=true"/"=false" (1, 0, t, f, T, F, TRUE,
// FALSE, True, False). Parsing stops at the first argument that is not a
// flag, or after a lone "--".
//
//   FlagSet flags(argv[0]);
//   std::string* data = flags.String("d", "address.txt", "data input");
//   bool* help = flags.Bool("help", false, "show usage");
//   if (auto st = flags.Parse(argc, argv); !st) { ...; flags.PrintUsage(stderr); }
//
// Thread contract: thread-compatible; tools use one set from main.
#ifndef CORVANE_TOOL_FLAG_H_
#define CORVANE_TOOL_FLAG_H_

#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "corvane/common/error.h"

namespace corvane::tool {

class FlagSet {
 public:
  explicit FlagSet(std::string program) : program_(std::move(program)) {}

  // Defines a flag; the returned value lives as long as the set.
  std::string* String(const std::string& name, std::string def, std::string usage);
  bool* Bool(const std::string& name, bool def, std::string usage);

  // Parses the arguments after the program path. On failure the error's
  // message is the line to show (without a line end); flags parsed before
  // the bad one keep their new values.
  [[nodiscard]] Status Parse(const std::vector<std::string>& args);
  [[nodiscard]] Status Parse(int argc, char** argv);

  // The arguments left after parsing stopped.
  const std::vector<std::string>& Args() const { return rest_; }

  // "Usage of PROGRAM:" and every flag in the order of its name.
  std::string Usage() const;
  void PrintUsage(std::FILE* out) const;

 private:
  struct Flag {
    std::string name;
    std::string usage;
    bool is_bool;
    std::string def_text;
    std::string* text = nullptr;
    bool* on = nullptr;
  };

  std::string program_;
  std::map<std::string, Flag> flags_;
  std::deque<std::string> texts_;
  std::deque<bool> switches_;
  std::vector<std::string> rest_;
};

}  // namespace corvane::tool

#endif  // CORVANE_TOOL_FLAG_H_
