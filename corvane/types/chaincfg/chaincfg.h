// The default configuration texts of known chains, by chain name. Start-up
// copies each into the configuration registry under "cfg." + name. This
// build carries none, so the table is empty.
//
// Thread contract: the table is immutable; read it from any thread.
#ifndef CORVANE_TYPES_CHAINCFG_CHAINCFG_H_
#define CORVANE_TYPES_CHAINCFG_CHAINCFG_H_

#include <map>
#include <string>

namespace corvane::chaincfg {

// Every default text, by chain name.
const std::map<std::string, std::string>& LoadAll();

}  // namespace corvane::chaincfg

#endif  // CORVANE_TYPES_CHAINCFG_CHAINCFG_H_
