#include "tools/corvane-cli/keyfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <simdjson.h>

#include "corvane/common/address/address.h"
#include "corvane/common/hex.h"
#include "tools/corvane-cli/input.h"

namespace corvane::cli {
namespace {

constexpr std::string_view kSchemes[] = {"secp256k1", "ed25519", "sm2"};

Result<Key> KeyOf(std::string_view scheme) {
  bool known = false;
  for (std::string_view s : kSchemes) known = known || s == scheme;
  const int32_t ty = known ? crypto::GetType(scheme).value_or(0) : 0;
  if (ty == 0) {
    return Fail("unknown scheme \"" + std::string(scheme) + "\" (secp256k1, ed25519 or sm2)");
  }
  Key key;
  key.scheme = std::string(scheme);
  key.type = ty;
  return key;
}

}  // namespace

std::string Key::PubKeyBytes() const { return priv->PubKey()->Bytes(); }

std::string Key::Address() const { return address::PubKeyToAddr(PubKeyBytes()); }

Result<Key> NewKey(std::string_view scheme) {
  CORVANE_ASSIGN_OR_RETURN(Key key, KeyOf(scheme));
  CORVANE_ASSIGN_OR_RETURN(crypto::CryptoPtr driver, crypto::New(key.scheme));
  CORVANE_ASSIGN_OR_RETURN(key.priv, driver->GenKey());
  return key;
}

std::string KeyFileText(const Key& key) {
  return "{\"scheme\":\"" + key.scheme + "\",\"privkey\":\"" + ToHex(key.priv->Bytes()) +
         "\",\"pubkey\":\"" + ToHex(key.PubKeyBytes()) + "\",\"address\":\"" + key.Address() +
         "\"}\n";
}

Result<Key> ParseKeyFile(std::string_view text) {
  simdjson::dom::parser parser;
  simdjson::padded_string padded(text);
  simdjson::dom::element doc;
  if (parser.parse(padded).get(doc) != simdjson::SUCCESS || !doc.is_object()) {
    return Fail("not a key file: want a JSON object");
  }
  auto member = [&](const char* name) -> Result<std::string> {
    std::string_view v;
    auto e = doc[name];
    if (e.error() == simdjson::NO_SUCH_FIELD) return std::string();
    if (e.get(v) != simdjson::SUCCESS)
      return Fail(std::string("key file: \"") + name + "\" is not a text");
    return std::string(v);
  };
  CORVANE_ASSIGN_OR_RETURN(std::string scheme, member("scheme"));
  CORVANE_ASSIGN_OR_RETURN(std::string priv_hex, member("privkey"));
  CORVANE_ASSIGN_OR_RETURN(std::string pub_hex, member("pubkey"));
  CORVANE_ASSIGN_OR_RETURN(std::string addr, member("address"));
  if (scheme.empty() || priv_hex.empty()) return Fail("key file: want \"scheme\" and \"privkey\"");
  CORVANE_ASSIGN_OR_RETURN(Key key, KeyOf(scheme));
  auto priv = FromHex(priv_hex);
  if (!priv) return Fail("key file: \"privkey\": " + priv.error().message());
  CORVANE_ASSIGN_OR_RETURN(crypto::CryptoPtr driver, crypto::New(key.scheme));
  auto made = driver->PrivKeyFromBytes(*priv);
  if (!made) return Fail("key file: \"privkey\": " + made.error().message());
  key.priv = *made;
  if (!pub_hex.empty()) {
    auto pub = FromHex(pub_hex);
    if (!pub || *pub != key.PubKeyBytes()) {
      return Fail("key file: \"pubkey\" does not belong to the private key");
    }
  }
  if (!addr.empty() && addr != key.Address()) {
    return Fail("key file: \"address\" does not belong to the private key");
  }
  return key;
}

Status WriteKeyFile(const std::string& path, const Key& key) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Fail("create " + path + ": " + std::strerror(errno));
  const std::string text = KeyFileText(key);
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = std::strerror(errno);
      close(fd);
      unlink(path.c_str());
      return Fail("write " + path + ": " + why);
    }
    done += static_cast<size_t>(n);
  }
  const bool synced = fsync(fd) == 0;
  const std::string why = synced ? "" : std::strerror(errno);
  if (close(fd) != 0 || !synced) {
    const std::string reason = synced ? std::strerror(errno) : why;
    unlink(path.c_str());
    return Fail("write " + path + ": " + reason);
  }
  return {};
}

Result<Key> ReadKeyFile(const std::string& path) {
  if (path.empty()) return Fail("no key file given (--key FILE)");
  if (path == "-") return Fail("a key file cannot be read from standard input");
  CORVANE_ASSIGN_OR_RETURN(std::string text, ReadInput(path));
  auto key = ParseKeyFile(text);
  if (!key) return Fail(path + ": " + key.error().message());
  return key;
}

}  // namespace corvane::cli
