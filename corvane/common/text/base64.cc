#include "corvane/common/text/base64.h"

#include <openssl/evp.h>

namespace corvane::text {

void AppendBase64(std::string_view bytes, std::string* out) {
  // EVP_EncodeBlock takes an int length: encode in pieces of whole 3-byte
  // groups so that every piece but the last has no padding.
  constexpr size_t kPiece = size_t{3} << 28;
  while (true) {
    const size_t n = bytes.size() < kPiece ? bytes.size() : kPiece;
    const size_t at = out->size();
    out->resize(at + 4 * ((n + 2) / 3) + 1);  // EVP_EncodeBlock ends with a NUL
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out->data() + at),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(n));
    out->resize(at + static_cast<size_t>(written));
    bytes.remove_prefix(n);
    if (bytes.empty()) return;
  }
}

}  // namespace corvane::text
