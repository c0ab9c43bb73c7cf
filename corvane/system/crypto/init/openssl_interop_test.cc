// Signatures made by the openssl command-line tool, run at test time, checked
// by the drivers where the schemes agree, and the drivers' signatures
// checked by it. SM2 agrees when openssl signs the digest e = SM3(message)
// itself; its Z_A-prefixed form must not verify here.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include "corvane/common/crypto/crypto.h"
#include "corvane/system/crypto/secp256k1/secp256k1.h"
#include "corvane/system/crypto/sm2/sm2.h"

namespace corvane::crypto {
namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary folder, through which keys, messages and signatures pass
// between the drivers and the command-line tool. A test calls WriteKeys first, then writes its
// input with Write, runs Openssl and fetches the output with Read.
class OpensslTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at once, so dir_ stays empty and the test body does not run.
    if (std::system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl tool";
    char tmpl[] = "/tmp/corvane-interop-XXXXXX";
    // mkdtemp replaces the X characters in place, which is why tmpl is a writable array and dir_
    // is set only afterwards.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // dir_ is empty when SetUp skipped or could not create the folder; then there is nothing to
    // remove.
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const std::string& data) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // openssl opens the file.
    std::ofstream(Path(name), std::ios::binary) << data;
  }
  // A file that cannot be opened reads as an empty string.
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Runs `args` after "openssl" in the temporary folder; true on exit status 0.
  bool Openssl(const std::string& args) const {
    // The cd lets callers use bare file names in `args`. The tool's output is discarded, so only
    // the exit status tells success from failure.
    const std::string cmd = "cd '" + dir_.string() + "' && openssl " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
  }

  // Writes key.pem and pub.pem for the key pair (OpenSSL key type and group).
  void WriteKeys(const char* type, const char* group, const std::string& priv,
                 const std::string& pub) const {
    BIGNUM* d = BN_bin2bn(reinterpret_cast<const unsigned char*>(priv.data()),
                          static_cast<int>(priv.size()), nullptr);
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    // The length 0 makes OpenSSL measure the string itself.
    OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, group, 0);
    // The builder keeps only pointers to d and to the bytes of pub, so both must stay alive until
    // OSSL_PARAM_BLD_to_param has copied them.
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_PRIV_KEY, d);
    OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, pub.data(), pub.size());
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr);
    EVP_PKEY* key = nullptr;
    ASSERT_EQ(EVP_PKEY_fromdata_init(ctx), 1);
    ASSERT_EQ(EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_KEYPAIR, params), 1);
    BIO* kb = BIO_new(BIO_s_mem());
    BIO* pb = BIO_new(BIO_s_mem());
    // With no cipher given, the private key is written unencrypted, and the tool does not stop to
    // ask for a passphrase.
    ASSERT_EQ(PEM_write_bio_PrivateKey(kb, key, nullptr, nullptr, 0, nullptr, nullptr), 1);
    ASSERT_EQ(PEM_write_bio_PUBKEY(pb, key), 1);
    auto text = [](BIO* b) {
      char* data = nullptr;
      // data points into the BIO's own buffer, so the text is copied out before BIO_free.
      const long len = BIO_get_mem_data(b, &data);
      return std::string(data, static_cast<size_t>(len));
    };
    Write("key.pem", text(kb));
    Write("pub.pem", text(pb));
    BIO_free(kb);
    BIO_free(pb);
    EVP_PKEY_free(key);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_free(d);
  }

  fs::path dir_;
};

// With high and low s about equally likely, all eight ECDSA signatures of a run are low in about 1
// case of 256, so the high-s path is nearly always taken.
const char* const kMessages[] = {"a",
                                 "message digest",
                                 "a longer message of some bytes",
                                 "\x00\x01\x02",
                                 "0123456789abcdef0123456789abcdef!",
                                 "x",
                                 "yet another",
                                 "the last one"};

TEST_F(OpensslTool, Secp256k1Ecdsa) {
  secp256k1::Driver driver;
  auto key = driver.GenKey().value();
  auto pub = key->PubKey();
  // Both sides now hold the same key pair, so each can check what the other signs.
  WriteKeys("EC", "secp256k1", key->Bytes(), pub->Bytes());
  for (const char* m : kMessages) {
    SCOPED_TRACE(m);
    Write("msg", m);
    // openssl's signatures are not normalised: about half have a high s.
    ASSERT_TRUE(Openssl("dgst -sha256 -sign key.pem -out theirs.der msg"));
    // The tool's DER bytes go to the driver unchanged; VerifyBytes hashes m with SHA-256 itself,
    // matching -sha256 on the command line.
    EXPECT_TRUE(pub->VerifyBytes(m, *driver.SignatureFromBytes(Read("theirs.der")).value()));
    EXPECT_FALSE(pub->VerifyBytes(std::string(m) + ".",
                                  *driver.SignatureFromBytes(Read("theirs.der")).value()));

    Write("ours.der", key->Sign(m)->Bytes());
    EXPECT_TRUE(Openssl("dgst -sha256 -verify pub.pem -signature ours.der msg"));
  }
}

TEST_F(OpensslTool, Sm2WithoutAndWithZa) {
  sm2::Driver driver;
  auto key = driver.GenKey().value();
  auto pub = key->PubKey();
  WriteKeys("SM2", "SM2", key->Bytes(), pub->Bytes());
  for (const char* m : kMessages) {
    SCOPED_TRACE(m);
    Write("msg", m);
    // pkeyutl without -rawin takes its input as the finished digest, so the hash is computed here
    // and reused for the verification below.
    Write("digest", Sm3Hash(m));
    // Signing the digest itself: e = SM3(message), as this system does.
    ASSERT_TRUE(Openssl("pkeyutl -sign -inkey key.pem -in digest -out theirs.der"));
    // VerifyBytes receives the message, not the digest, and agrees only if it arrives at the same
    // e.
    EXPECT_TRUE(pub->VerifyBytes(m, *driver.SignatureFromBytes(Read("theirs.der")).value()));

    // The standard form with a user ID: e = SM3(Z_A ‖ message).
    ASSERT_TRUE(
        Openssl("pkeyutl -sign -inkey key.pem -rawin -in msg -digest sm3 "
                "-pkeyopt distid:1234567812345678 -out za.der"));
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(pub->VerifyBytes(m, *driver.SignatureFromBytes(Read("za.der")).value()));
    // Empty output shows that the signature was read properly and then failed the equation, rather
    // than being refused as malformed DER.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "well formed, so no diagnostic";

    auto ours = key->Sign(m);
    // SM2 signing may return null, so this is checked before Bytes() is called.
    ASSERT_NE(ours, nullptr);
    Write("ours.der", ours->Bytes());
    EXPECT_TRUE(Openssl("pkeyutl -verify -pubin -inkey pub.pem -in digest -sigfile ours.der"));
  }
}

}  // namespace
}  // namespace corvane::crypto
