/*
 * Hands out one function-local table, built empty on the first call and shared by later callers.
 */
#include "corvane/types/chaincfg/chaincfg.h"

#include "corvane/common/no_destructor.h"

namespace corvane::chaincfg {

const std::map<std::string, std::string>& LoadAll() {
  static NoDestructor<std::map<std::string, std::string>> configMap;
  return *configMap;
}

}  // namespace corvane::chaincfg
