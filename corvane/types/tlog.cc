/*
 * Keeps the one pointer to the types logger, which InitLogger fills once and never frees, so
 * tlog() must come after it.
 */
#include "corvane/types/tlog.h"

#include "corvane/common/fault.h"

namespace types {
namespace {
corvane::log::LoggerPtr* logger = nullptr;
}  // namespace

corvane::log::Logger& tlog() {
  if (logger == nullptr) corvane::Fault("types logger used before start-up");
  return **logger;
}

void InitLogger() {
  if (logger == nullptr) logger = new corvane::log::LoggerPtr(corvane::log::New("module", "types"));
}

}  // namespace types
