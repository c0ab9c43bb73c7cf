/*
 * Parses command-line flags into values that callers reach through pointers. String and Bool store
 * the default in a deque and record its address in a map keyed by name; Parse looks names up there
 * and writes through the pointer. Flags must therefore be defined before Parse runs, and read
 * after it.
 */
#include "corvane/tool/flag.h"

#include <optional>

#include <fmt/format.h>

#include "corvane/common/text/quote.h"

namespace corvane::tool {
namespace {

std::optional<bool> ParseBool(const std::string& s) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False")
    return false;
  return std::nullopt;
}

}  // namespace

std::string* FlagSet::String(const std::string& name, std::string def, std::string usage) {
  // A deque does not move its elements when it grows at the end, so pointers handed out earlier
  // stay valid. The default is copied here before the next line moves it away.
  std::string* value = &texts_.emplace_back(def);
  flags_[name] = Flag{name, std::move(usage), false, std::move(def), value, nullptr};
  return value;
}

bool* FlagSet::Bool(const std::string& name, bool def, std::string usage) {
  bool* value = &switches_.emplace_back(def);
  flags_[name] = Flag{name, std::move(usage), true, def ? "true" : "false", nullptr, value};
  return value;
}

Status FlagSet::Parse(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return Parse(args);
}

Status FlagSet::Parse(const std::vector<std::string>& args) {
  size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    // An empty argument, a lone "-" or a plain word ends the flags and stays among the remaining
    // arguments.
    if (arg.size() < 2 || arg[0] != '-') break;
    size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {  // "--" ends the flags
        ++i;
        break;
      }
    }
    std::string name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return Fail("bad flag syntax: " + arg);
    ++i;
    std::optional<std::string> value;
    // Splits at the first "=", so "-d=a=b" gives d the value "a=b", and "-d=" sets an empty text.
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    auto it = flags_.find(name);
    if (it == flags_.end()) return Fail("flag provided but not defined: -" + name);
    Flag& f = it->second;
    // A switch never consumes the next argument: after "-help false", the word "false" is left
    // over and ends parsing.
    if (f.is_bool) {
      if (value) {
        auto b = ParseBool(*value);
        if (!b)
          return Fail(fmt::format("invalid boolean value {} for -{}: parse error",
                                  text::Quote(*value), name));
        *f.on = *b;
      } else {
        *f.on = true;
      }
      continue;
    }
    if (!value) {
      if (i >= args.size()) return Fail("flag needs an argument: -" + name);
      // Taken as it stands, even when it begins with a dash.
      value = args[i++];
    }
    *f.text = *value;
  }
  rest_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return {};
}

std::string FlagSet::Usage() const {
  std::string out = "Usage of " + program_ + ":\n";
  for (const auto& [name, f] : flags_) {
    std::string line = "  -" + name;
    if (!f.is_bool) line += " string";
    // A one-letter switch keeps its description on the same line.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    std::string usage = f.usage;
    // The replacement is 6 characters long and begins with a newline itself, so the search must
    // skip past it or it would find the same one forever.
    for (size_t p = 0; (p = usage.find('\n', p)) != std::string::npos; p += 6)
      usage.replace(p, 1, "\n    \t");
    line += usage;
    const bool zero = f.is_bool ? f.def_text == "false" : f.def_text.empty();
    if (!zero)
      line += f.is_bool ? " (default " + f.def_text + ")"
                        : " (default " + text::Quote(f.def_text) + ")";
    out += line + "\n";
  }
  return out;
}

void FlagSet::PrintUsage(std::FILE* out) const {
  std::string u = Usage();
  std::fwrite(u.data(), 1, u.size(), out);
}

}  // namespace corvane::tool
