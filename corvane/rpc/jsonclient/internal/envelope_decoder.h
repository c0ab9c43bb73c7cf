// Decodes a JSON-RPC response envelope from a body that arrives in chunks,
// without holding the body: the "result" member is decoded straight into
// its target as the bytes come in.
//
// Thread contract: pure functions; a decode writes only into its own target
// and reads only its own source.
#ifndef CORVANE_RPC_JSONCLIENT_INTERNAL_ENVELOPE_DECODER_H_
#define CORVANE_RPC_JSONCLIENT_INTERNAL_ENVELOPE_DECODER_H_

#include <optional>
#include <string>
#include <string_view>

#include "corvane/common/error.h"
#include "corvane/rpc/jsonclient/json_record.h"
#include "corvane/rpc/jsonclient/internal/stream_parser.h"

namespace corvane::jsonclient::internal {

// What the envelope held. Errors of the text itself come first, then the
// envelope's own kind errors, then the members.
struct Envelope {
  std::optional<Error> syntax_error;    // not one well-formed JSON value
  std::optional<Error> envelope_error;  // wrong kind at the top, in "id" or in "error"
  bool has_error = false;               // "error" present and not null
  bool error_is_string = false;
  std::string error_text;             // the string, or the value's plain text form
  bool has_result = false;            // "result" present and not null
  std::optional<Error> result_error;  // first type error inside "result"
};

// The node's error text is kept up to this many bytes; a longer one is cut
// there (at a character's start) and marked, and the rest is read past.
inline constexpr size_t kMaxErrorText = 64 * 1024;

// Reads the whole body from `source` and decodes it. "result" is decoded
// into `target` (of type `ops`); a repeated "result" clears it first. A
// body past `limits` has that limit's error as its syntax error.
Envelope DecodeEnvelope(ChunkSource* source, const TypeOps* ops, void* target,
                        StreamLimits limits = {});

// Decodes one JSON text held whole into `target` (for tests and small texts).
struct Decoded {
  std::optional<Error> syntax_error;
  std::optional<Error> type_error;
};
Decoded DecodeValue(std::string_view text, const TypeOps* ops, void* target);

}  // namespace corvane::jsonclient::internal

#endif  // CORVANE_RPC_JSONCLIENT_INTERNAL_ENVELOPE_DECODER_H_
