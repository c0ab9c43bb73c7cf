// The executor types that the executor test binary registers before its
// tests run (executor_test.cc), for the paths that find one.
//
// Thread contract: constants.
#ifndef CORVANE_TYPES_EXECUTOR_TEST_ENV_H_
#define CORVANE_TYPES_EXECUTOR_TEST_ENV_H_

#include <cstdint>

namespace types::testenv {

// "token": its own log types beside the system table's.
//   TyLogTokenTransfer  "LogTokenTransfer"  ReceiptAccountTransfer
//   TyLogFee (2)        "LogTokenFee"       ReceiptExecAccountTransfer (replaces "LogFee")
//   TyLogTokenRaw       "LogTokenRaw"       raw bytes, not a message: ErrDecode
//   TyLogTokenReserved  "LogReserved"       a log type that reads as reserved
inline constexpr int64_t TyLogTokenTransfer = 100;
inline constexpr int64_t TyLogTokenRaw = 101;
inline constexpr int64_t TyLogTokenReserved = 102;
// "evm": no log types of its own.
// "" (the empty name): TyLogFee (2) as "LogEmptyName", ReceiptAccountMint.

}  // namespace types::testenv

#endif  // CORVANE_TYPES_EXECUTOR_TEST_ENV_H_
