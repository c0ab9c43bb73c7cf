/*
 * Tests of command-line flag parsing, of the error texts and of the usage listing. ParseArgs
 * defines the same three flags for each list of arguments, parses the list and returns the outcome
 * by value. Two table tests run it row by row, one over accepted lists and one over refused ones,
 * while the listing test builds its own set.
 */
#include "corvane/tool/flag.h"

#include <gtest/gtest.h>

namespace corvane::tool {
namespace {

struct Parsed {
  Status status;
  std::string d, h;
  bool help;
  std::vector<std::string> rest;
};

Parsed ParseArgs(const std::vector<std::string>& args) {
  FlagSet f("prog");
  std::string* d = f.String("d", "address.txt", "data input, one address per line");
  std::string* h = f.String("h", "http://localhost:20012", "host of jrpc");
  bool* help = f.Bool("help", false, "show usage");
  // Parsing comes before the pointers are read, so each holds the given value or its default; the
  // strings are copied out because f ends with this call.
  Status st = f.Parse(args);
  return {st, *d, *h, *help, f.Args()};
}

// Flags end at the first argument that is not one. A lone "-" counts as such and stays in the
// rest, while "--" is dropped: "-d a -- -h x" leaves "-h x". A repeated flag keeps its last value.
TEST(FlagSet, ValueForms) {
  struct Case {
    std::vector<std::string> args;
    std::string d, h;
    bool help;
    std::vector<std::string> rest;
  } cases[] = {
      {{}, "address.txt", "http://localhost:20012", false, {}},
      {{"-d", "x.txt"}, "x.txt", "http://localhost:20012", false, {}},
      {{"--d=y.txt", "-h=http://n:1"}, "y.txt", "http://n:1", false, {}},
      {{"-d", "-help"},
       "-help",
       "http://localhost:20012",
       false,
       {}},  // a text flag takes the next argument
      {{"-help"}, "address.txt", "http://localhost:20012", true, {}},
      {{"-help=false"}, "address.txt", "http://localhost:20012", false, {}},
      {{"--help=T", "-d="}, "", "http://localhost:20012", true, {}},
      {{"stop", "-d", "z"}, "address.txt", "http://localhost:20012", false, {"stop", "-d", "z"}},
      {{"-d", "a", "--", "-h", "x"}, "a", "http://localhost:20012", false, {"-h", "x"}},
      {{"-", "-d", "a"}, "address.txt", "http://localhost:20012", false, {"-", "-d", "a"}},
      {{"-d", "a", "-d", "b"}, "b", "http://localhost:20012", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Parsed p = ParseArgs(c.args);
    ASSERT_TRUE(p.status) << p.status.error().message();
    EXPECT_EQ(p.d, c.d);
    EXPECT_EQ(p.h, c.h);
    EXPECT_EQ(p.help, c.help);
    EXPECT_EQ(p.rest, c.rest);
  }
}

// An undefined flag is named with one dash however it was typed, so "--hel" reports "-hel", while
// bad syntax is quoted as given. In a refused value, control and invalid bytes and U+00A0 are
// escaped, but a printable letter stays.
TEST(FlagSet, Errors) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"-x"}, "flag provided but not defined: -x"},
      {{"--hel"}, "flag provided but not defined: -hel"},
      {{"-h"}, "flag needs an argument: -h"},
      {{"-d", "a", "-h"}, "flag needs an argument: -h"},
      {{"-help=yes"}, "invalid boolean value \"yes\" for -help: parse error"},
      {{"-help=\a\xff\xc2\xa0\xc3\xa9"},
       "invalid boolean value \"\\a\\xff\\u00a0\xc3\xa9\" for -help: parse error"},
      {{"---d"}, "bad flag syntax: ---d"},
      {{"-=x"}, "bad flag syntax: -=x"},
  };
  for (const auto& c : cases) {
    Parsed p = ParseArgs(c.args);
    ASSERT_FALSE(p.status) << c.error;
    EXPECT_EQ(p.status.error().message(), c.error);
  }
}

// The flags are defined as h, help, d and listed by name. A false boolean shows neither a type nor
// a default.
TEST(FlagSet, UsageListing) {
  FlagSet f("./miner-report");
  f.String("h", "http://localhost:20012", "host of jrpc");
  f.Bool("help", false, "show usage");
  f.String("d", "address.txt", "data input, one address per line");
  EXPECT_EQ(f.Usage(),
            "Usage of ./miner-report:\n"
            "  -d string\n"
            "    \tdata input, one address per line (default \"address.txt\")\n"
            "  -h string\n"
            "    \thost of jrpc (default \"http://localhost:20012\")\n"
            "  -help\n"
            "    \tshow usage\n");
}

}  // namespace
}  // namespace corvane::tool
