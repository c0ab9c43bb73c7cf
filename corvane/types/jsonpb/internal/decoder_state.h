// The decoder's state, shared by the decoder and the reader.
//
// Thread contract: a State belongs to its Decoder, which belongs to one
// caller at a time (jsonpb.h).
#ifndef CORVANE_TYPES_JSONPB_INTERNAL_DECODER_STATE_H_
#define CORVANE_TYPES_JSONPB_INTERNAL_DECODER_STATE_H_

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/types/jsonpb/jsonpb.h"

namespace corvane::jsonpb {

struct Decoder::State {
  enum class Scan { kDone, kNeedMore, kError };

  // The text of the next JSON value, ErrEndOfInput() at the end, or the
  // syntax error that stops the decoder for good.
  [[nodiscard]] Result<std::string_view> Next();

  // Reads another chunk of the stream; false when nothing more comes.
  bool Refill();
  // Finds the end of the value that starts at `pos`.
  Scan ScanValue(size_t* end, std::string* error) const;

  std::istream* in = nullptr;
  std::string buf;        // text read from `in`
  std::string_view data;  // the caller's text, or `buf`
  size_t pos = 0;         // first unread character of `data`
  bool eof = false;       // `in` has nothing more
  std::optional<Error> failed;
};

}  // namespace corvane::jsonpb

#endif  // CORVANE_TYPES_JSONPB_INTERNAL_DECODER_STATE_H_
