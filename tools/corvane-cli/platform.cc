#include "tools/corvane-cli/platform.h"

#include "corvane/common/output.h"
#include "corvane/init/startup.h"
#include "corvane/types/errors.h"

namespace corvane::cli {

std::FILE* StartLibrary(const std::string& title) {
  Startup(StartupOptions{.title = title, .output = &StderrOutputSink()});
  return stdout;
}

Error ErrorFromText(std::string_view text) {
  for (const types::NamedError& e : types::ChainErrors()) {
    if (e.name == text) return e.error;
  }
  return Error::New(std::string(text));
}

}  // namespace corvane::cli
