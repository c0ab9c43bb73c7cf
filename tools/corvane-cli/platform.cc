#include "tools/corvane-cli/platform.h"

#include "corvane/common/log/log.h"
#include "corvane/common/output.h"
#include "corvane/init/startup.h"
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

}  // namespace corvane::cli
