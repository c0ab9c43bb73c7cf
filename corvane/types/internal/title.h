// The registry's parallel-chain title, as the library decides on it and as
// tests set it.
//
// Thread contract: both take the registry's lock (corvane/types/config.h).
#ifndef CORVANE_TYPES_INTERNAL_TITLE_H_
#define CORVANE_TYPES_INTERNAL_TITLE_H_

#include <string>
#include <string_view>

namespace types::internal {

// True for a title made of "user.p.", one name part ending in "test" and a
// closing "." (exactly three dots).
bool isTestPara(std::string_view title);

// Sets the current title. Start-up calls it with StartupOptions::title
// (init/startup.h); tests call it to reach the title-dependent paths, and
// restore the title afterwards.
void SetTitle(std::string title);

}  // namespace types::internal

#endif  // CORVANE_TYPES_INTERNAL_TITLE_H_
