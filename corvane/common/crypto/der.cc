/*
 * Writes and reads ECDSA-style (r, s) pairs in DER, and reads the two-field certificate record.
 * SerializeDER builds on canonicalizeInt, while DeserializeDER checks the layout front to back, so
 * that each length is bounded before the bytes behind it are touched, and leaves the range checks
 * against the order until last. ReadCertSignature instead walks its input with Element, which also
 * understands multi-byte lengths and moves a cursor from one field to the next.
 */
#include "corvane/common/crypto/der.h"

#include <algorithm>
#include <cstring>

namespace corvane::crypto {
namespace {

uint8_t At(ByteView b, size_t i) { return static_cast<uint8_t>(b[i]); }

// Sign and padding rules of one DER integer.
Status CheckInteger(ByteView n, const char* what) {
  // DER integers are signed, so a set top bit means a negative number. The caller has already
  // ruled out an empty n, which At(n, 0) relies on.
  if (At(n, 0) & 0x80) return Fail(std::string("malformed signature: negative ") + what);
  // A leading zero is allowed only where it clears the sign: 00 80 passes, 00 01 does not.
  if (n.size() >= 2 && At(n, 0) == 0x00 && (At(n, 1) & 0x80) == 0) {
    return Fail(std::string("malformed signature: excess padding in ") + what);
  }
  return {};
}

// The integer as a 32-byte number if 1 <= n < order.
Result<Scalar> InRange(ByteView n, const Scalar& order, const char* what) {
  while (!n.empty() && n.front() == '\0') n.remove_prefix(1);
  Scalar out{};
  // After stripping, nothing left means zero. The upper limit also keeps the offset in the memcpy
  // below from wrapping around.
  if (n.empty() || n.size() > out.size()) {
    return Fail(std::string("signature ") + what + " is out of range");
  }
  // Right-aligns the number: 01 8f lands in bytes 30 and 31 with zeros before it. Both arrays are
  // then big-endian and of equal length, so the array comparison below is a numeric one.
  std::memcpy(out.data() + out.size() - n.size(), n.data(), n.size());
  if (out >= order) return Fail(std::string("signature ") + what + " is out of range");
  return out;
}

// One DER element at `*pos`: checks the tag, returns the content and moves
// past it. Definite lengths only, in their minimal form.
Result<ByteView> Element(ByteView der, size_t* pos, uint8_t tag) {
  size_t p = *pos;
  // Relies on *pos never being past the end, which holds because it starts at 0 and moves only
  // after the content is known to fit.
  if (der.size() - p < 2 || At(der, p) != tag) return Fail("asn1: unexpected tag");
  size_t len = At(der, p + 1);
  p += 2;
  if (len & 0x80) {
    // In the long form the low seven bits count the length bytes that follow. Thus 82 01 2c has
    // count 2 and len 0x012c = 300. A count of 0 is the indefinite form, and more than
    // sizeof(size_t) bytes would overflow len.
    const size_t count = len & 0x7f;
    if (count == 0 || count > sizeof(size_t) || der.size() - p < count) {
      return Fail("asn1: bad length");
    }
    len = 0;
    for (size_t i = 0; i < count; ++i) len = (len << 8) | At(der, p + i);
    // 81 05 is refused because 5 fits the short form, and 82 00 90 because of its leading zero
    // byte.
    if (At(der, p) == 0 || len < 0x80) return Fail("asn1: non-minimal length");
    p += count;
  }
  if (der.size() - p < len) return Fail("asn1: data truncated");
  *pos = p + len;
  return der.substr(p, len);
}

}  // namespace

std::string canonicalizeInt(ByteView n) {
  while (!n.empty() && n.front() == '\0') n.remove_prefix(1);
  std::string out;
  if (n.empty() || (At(n, 0) & 0x80)) out.push_back('\0');
  out.append(n);
  return out;
}

std::string SerializeDER(ByteView r, ByteView s) {
  const std::string rb = canonicalizeInt(r);
  const std::string sb = canonicalizeInt(s);
  std::string out;
  out.reserve(6 + rb.size() + sb.size());
  out.push_back(0x30);
  // One length byte is enough: each integer takes at most 32 bytes plus a sign byte, so the
  // largest value here is 4 + 33 + 33 = 70.
  out.push_back(static_cast<char>(4 + rb.size() + sb.size()));
  out.push_back(0x02);
  out.push_back(static_cast<char>(rb.size()));
  out += rb;
  out.push_back(0x02);
  out.push_back(static_cast<char>(sb.size()));
  out += sb;
  return out;
}

Result<DERSignature> DeserializeDER(ByteView sig, const Scalar& order) {
  if (sig.size() < 8) return Fail("malformed signature: too short");
  if (At(sig, 0) != 0x30) return Fail("malformed signature: no header magic");
  const size_t total = static_cast<size_t>(At(sig, 1)) + 2;
  if (total < 8 || total > sig.size()) return Fail("malformed signature: bad length");
  sig = sig.substr(0, total);  // what follows the sequence is ignored

  if (At(sig, 2) != 0x02) return Fail("malformed signature: no 1st int marker");
  const size_t rlen = At(sig, 3);
  // The 7 bytes set aside are the two sequence header bytes, the two headers of the integers and
  // at least one byte of S. This keeps the reads at 4 + rlen and 5 + rlen inside the input.
  if (rlen == 0 || rlen > total - 7) return Fail("malformed signature: bogus R length");
  const ByteView r = sig.substr(4, rlen);
  CORVANE_RETURN_IF_ERROR(CheckInteger(r, "R"));

  if (At(sig, 4 + rlen) != 0x02) return Fail("malformed signature: no 2nd int marker");
  const size_t slen = At(sig, 5 + rlen);
  if (slen == 0 || slen > total - (6 + rlen)) return Fail("malformed signature: bogus S length");
  const ByteView s = sig.substr(6 + rlen, slen);
  CORVANE_RETURN_IF_ERROR(CheckInteger(s, "S"));

  // S may have ended early; for total 9 with two one-byte integers the sum is 8, so a byte is left
  // over and the input is refused.
  if (6 + rlen + slen != total) return Fail("malformed signature: bad final length");

  DERSignature out;
  CORVANE_ASSIGN_OR_RETURN(out.r, InRange(r, order, "R"));
  CORVANE_ASSIGN_OR_RETURN(out.s, InRange(s, order, "S"));
  return out;
}

Result<CertSignature> ReadCertSignature(ByteView der) {
  size_t pos = 0;
  CORVANE_ASSIGN_OR_RETURN(const ByteView seq,
                           Element(der, &pos, 0x30));  // bytes after it are ignored
  size_t in = 0;
  CORVANE_ASSIGN_OR_RETURN(const ByteView sig, Element(seq, &in, 0x04));
  CORVANE_ASSIGN_OR_RETURN(const ByteView cert, Element(seq, &in, 0x04));
  if (in != seq.size()) return Fail("asn1: trailing data in CertSignature");
  return CertSignature{std::string(sig), std::string(cert)};
}

}  // namespace corvane::crypto
