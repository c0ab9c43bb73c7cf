#include "tools/corvane-cli/platform.h"

#include "corvane/common/log/log.h"
#include "corvane/common/output.h"
#include "corvane/init/startup.h"
#include "corvane/types/config.h"
#include "corvane/types/errors.h"

namespace corvane::cli {

std::FILE* StartLibrary(const std::string& title, bool log_lines) {
  Startup(StartupOptions{.title = title, .output = &StderrOutputSink()});
  if (!log_lines) {
    log::Root().SetHandler(log::FuncHandler([](log::Record&) { return Status{}; }));
  }
  return stdout;
}

Error ErrorFromText(std::string_view text) {
  for (const types::NamedError& e : types::ChainErrors()) {
    if (e.name == text) return e.error;
  }
  return Error::New(std::string(text));
}

int64_t ConfInt(std::string_view key) {
  auto v = types::G(key);
  if (!v) return 0;
  if (const int64_t* i = std::get_if<int64_t>(&*v)) return *i;
  return 0;
}

}  // namespace corvane::cli
