// The process-wide configuration registry: text keys to booleans, signed
// 64-bit integers and texts, with the current chain title. Start-up stores
// the defaults (test-network flag, fee limits, default configuration texts,
// the "TxHeight" switch); the rest of the library reads by key.
//
//   auto v = types::G("MinFee");
//   if (v) fee = std::get<int64_t>(*v);
//
// Also here: the library clock `Now` and the parallel-chain title helpers.
//
// Thread contract: thread-safe; one lock guards the table and the title and
// is held while the registry writes its log lines.
#ifndef CORVANE_TYPES_CONFIG_H_
#define CORVANE_TYPES_CONFIG_H_

#include <chrono>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "corvane/common/error.h"
#include "corvane/types/execname.h"

namespace types {

// A stored value; G hands it back with the type it was stored with.
using ConfValue = std::variant<bool, int64_t, std::string>;

// Stores value under key, replacing any earlier value. Keys beginning with
// "config." are read-only: storing one is a programming fault ("prefix
// config. is readonly") unless the title is "local" or a test parallel
// title, where it is logged as test-only and stored.
void S(std::string_view key, ConfValue value);
template <std::integral T>
requires(!std::same_as<T, bool>) void S(std::string_view key, T value) {
  S(key, ConfValue(static_cast<int64_t>(value)));
}
inline void S(std::string_view key, const char* value) { S(key, ConfValue(std::string(value))); }

// The value under key; for a missing key an error-level log line and
// ErrNotFound.
[[nodiscard]] corvane::Result<ConfValue> G(std::string_view key);

// True when key is present, whatever its value.
bool HasConf(std::string_view key);

// The current chain title: StartupOptions::title, empty unless the program
// chose one.
std::string GetTitle();

// Stores "MinFee" = fee, "MaxFee" = fee * 10000 and "MinBalanceTransfer" =
// fee * 10 under one hold of the lock. A negative fee is a programming fault
// ("fee less than zero").
void SetMinFee(int64_t fee);

// For "user.p." + name + "." + rest: ("user.p." + name + ".", true);
// otherwise ("", false).
std::pair<std::string, bool> GetParaExecTitleName(std::string_view exec);

// The library's clock: the current wall-clock time.
std::chrono::system_clock::time_point Now();

// Start-up, in this order: the registry table and lock; (later) the
// configuration defaults; the "TxHeight" switch; the seeding of the
// process-wide pseudo-random generator with Now in nanoseconds.
void InitConfig();
void InitConfigDefaults();
void InitConstants();
void InitRandSeed();

}  // namespace types

#endif  // CORVANE_TYPES_CONFIG_H_
