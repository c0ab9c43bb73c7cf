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
  enum class Scan {
    kDone,
    kNeedMore,
    kError
  };

  // The text of the next JSON value, ErrEndOfInput() at the end, or the
  // syntax error that stops the decoder for good.
  [[nodiscard]] Result<std::string_view> Next();

  // Wipes the text read from the stream: it may hold a key.
  ~State();

  // Reads another chunk of the stream; false when nothing more comes.
  bool Refill();
  // Finds the end of the value that starts at `pos`. A scan that needs more
  // text keeps where it stopped in `resume`, so that after a refill it goes
  // on from there instead of from the value's start.
  Scan ScanValue(size_t* end, std::string* error);

  // Where an unfinished scan stopped, relative to `pos` (which a refill
  // moves together with the text).
  struct Resume {
    bool active = false;
    size_t at = 0;           // the first character not yet scanned
    size_t depth = 0;        // open objects and arrays
    bool in_string = false;  // `at` lies inside a string
  };

  std::istream* in = nullptr;
  size_t max_value = 0;   // longest value read from `in`
  std::string buf;        // text read from `in`
  std::string_view data;  // the caller's text, or `buf`
  size_t pos = 0;         // first unread character of `data`
  bool eof = false;       // `in` has nothing more
  Resume resume;
  std::optional<Error> failed;
};

}  // namespace corvane::jsonpb

#endif  // CORVANE_TYPES_JSONPB_INTERNAL_DECODER_STATE_H_
