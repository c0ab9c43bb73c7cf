// A number as the node's "error" member shows it when it is a number
// ("invalid error %v" on the platform): shortest digits, general format.
//
//   FormatPlainNumber(7, &s);    // "7"
//   FormatPlainNumber(1e6, &s);  // "1e+06"
//
// Thread contract: a pure function.
#ifndef CORVANE_RPC_JSONCLIENT_INTERNAL_PLAIN_NUMBER_H_
#define CORVANE_RPC_JSONCLIENT_INTERNAL_PLAIN_NUMBER_H_

#include <string>

namespace corvane::jsonclient::internal {

// Sets `out` to finite `v` in its shortest round-trip digits: in plain
// notation for a decimal exponent from -4 to 5 (0.0001, 123456, -0), else in
// exponent notation with at least two exponent digits (1e-05, 1.5e+300).
void FormatPlainNumber(double v, std::string* out);

}  // namespace corvane::jsonclient::internal

#endif  // CORVANE_RPC_JSONCLIENT_INTERNAL_PLAIN_NUMBER_H_
