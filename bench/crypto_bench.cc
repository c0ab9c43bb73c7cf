// Signing and verification of the secp256k1 and SM2 drivers beside their
// peers on this machine, in one run:
//   secp256k1: raw libsecp256k1 calls doing the same work (SHA-256 of the
//              message, DER, compressed key parsing, normalisation);
//   SM2:       OpenSSL EVP_PKEY_sign / EVP_PKEY_verify on a digest (no Z_A)
//              and Botan's SM2 with the "Raw" hash (no Z_A), each with the
//              SM3 of the message computed in the loop as the driver does.
// Prints TARGET lines at the end, each against the fastest peer, from the
// best of five interleaved rounds of every benchmark; SM2 is also held
// against libsecp256k1, a curve of the same size doing the same work per
// operation, run side by side with it.
#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <cstdio>
#include <vector>
#include <string>

#include <botan/auto_rng.h>
#include <botan/ec_group.h>
#include <botan/pubkey.h>
#include <botan/sm2.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <secp256k1.h>

#include "bench/bench_main.h"
#include "corvane/common/crypto/crypto.h"
#include "corvane/system/crypto/secp256k1/secp256k1.h"
#include "corvane/system/crypto/sm2/sm2.h"

namespace {

using namespace corvane;

const std::string kMsg = "a transaction of about this size, hashed before signing: 0123456789";

const uint8_t* U8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// ---- secp256k1 ----

struct Secp {
  crypto::PrivKeyPtr priv;
  std::string pub, sig, seckey;
  secp256k1_context* ctx;
  Secp() {
    secp256k1::Driver d;
    priv = d.GenKey().value();
    seckey = priv->Bytes();
    pub = priv->PubKey()->Bytes();
    sig = priv->Sign(kMsg)->Bytes();
    ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
  }
};
Secp& S() {
  static Secp* s = new Secp;
  return *s;
}

void Secp256k1_Sign_Driver(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(S().priv->Sign(kMsg));
}
void Secp256k1_Sign_Raw(benchmark::State& st) {
  for (auto _ : st) {
    const std::string h = crypto::Sha256(kMsg);
    secp256k1_ecdsa_signature sig;
    secp256k1_ecdsa_sign(S().ctx, &sig, U8(h), U8(S().seckey), nullptr, nullptr);
    uint8_t der[72];
    size_t len = sizeof der;
    secp256k1_ecdsa_signature_serialize_der(S().ctx, der, &len, &sig);
    benchmark::DoNotOptimize(der);
  }
}
// From bytes, as a signed record is checked.
void Secp256k1_Verify_Driver(benchmark::State& st) {
  secp256k1::Driver d;
  bool ok = true;
  for (auto _ : st) {
    auto pub = d.PubKeyFromBytes(S().pub).value();
    auto sig = d.SignatureFromBytes(S().sig).value();
    ok &= pub->VerifyBytes(kMsg, *sig);
  }
  if (!ok) st.SkipWithError("verification failed");
}
void Secp256k1_Verify_Raw(benchmark::State& st) {
  bool ok = true;
  for (auto _ : st) {
    secp256k1_pubkey pk;
    secp256k1_ecdsa_signature sig;
    ok &= secp256k1_ec_pubkey_parse(S().ctx, &pk, U8(S().pub), S().pub.size()) == 1;
    ok &= secp256k1_ecdsa_signature_parse_der(S().ctx, &sig, U8(S().sig), S().sig.size()) == 1;
    secp256k1_ecdsa_signature_normalize(S().ctx, &sig, &sig);
    const std::string h = crypto::Sha256(kMsg);
    ok &= secp256k1_ecdsa_verify(S().ctx, &sig, U8(h), &pk) == 1;
  }
  if (!ok) st.SkipWithError("verification failed");
}
// With the key already held (parsed once).
void Secp256k1_VerifyHeldKey_Driver(benchmark::State& st) {
  secp256k1::Driver d;
  auto pub = d.PubKeyFromBytes(S().pub).value();
  bool ok = true;
  for (auto _ : st) ok &= pub->VerifyBytes(kMsg, *d.SignatureFromBytes(S().sig).value());
  if (!ok) st.SkipWithError("verification failed");
}
void Secp256k1_VerifyHeldKey_Raw(benchmark::State& st) {
  secp256k1_pubkey pk;
  if (!secp256k1_ec_pubkey_parse(S().ctx, &pk, U8(S().pub), S().pub.size())) std::abort();
  bool ok = true;
  for (auto _ : st) {
    secp256k1_ecdsa_signature sig;
    ok &= secp256k1_ecdsa_signature_parse_der(S().ctx, &sig, U8(S().sig), S().sig.size()) == 1;
    secp256k1_ecdsa_signature_normalize(S().ctx, &sig, &sig);
    const std::string h = crypto::Sha256(kMsg);
    ok &= secp256k1_ecdsa_verify(S().ctx, &sig, U8(h), &pk) == 1;
  }
  if (!ok) st.SkipWithError("verification failed");
}

// ---- SM2 ----

struct Sm2Peers {
  crypto::PrivKeyPtr priv;
  crypto::PubKeyPtr pubkey;
  std::string pub, sig;
  EVP_PKEY* evp;
  EVP_PKEY_CTX* sign_ctx;
  EVP_PKEY_CTX* verify_ctx;
  Botan::AutoSeeded_RNG rng;
  std::unique_ptr<Botan::SM2_PrivateKey> botan_key;
  std::unique_ptr<Botan::PK_Signer> botan_signer;
  std::unique_ptr<Botan::PK_Verifier> botan_verifier;
  std::vector<uint8_t> botan_sig;

  Sm2Peers() {
    sm2::Driver d;
    priv = d.GenKey().value();
    pubkey = priv->PubKey();
    pub = pubkey->Bytes();
    sig = priv->Sign(kMsg)->Bytes();

    // The same key in OpenSSL.
    BIGNUM* bn = BN_bin2bn(U8(priv->Bytes()), 32, nullptr);
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "SM2", 0);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_PRIV_KEY, bn);
    OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, pub.data(), pub.size());
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* fctx = EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr);
    evp = nullptr;
    if (EVP_PKEY_fromdata_init(fctx) != 1 ||
        EVP_PKEY_fromdata(fctx, &evp, EVP_PKEY_KEYPAIR, params) != 1) {
      std::fprintf(stderr, "OpenSSL SM2 key import failed\n");
      std::abort();
    }
    sign_ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, evp, nullptr);
    verify_ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, evp, nullptr);
    EVP_PKEY_sign_init(sign_ctx);
    EVP_PKEY_verify_init(verify_ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    EVP_PKEY_CTX_free(fctx);
    BN_free(bn);

    // And in Botan, signing the digest itself ("Raw": no Z_A).
    Botan::EC_Group group("sm2p256v1");
    botan_key =
        std::make_unique<Botan::SM2_PrivateKey>(rng, group, Botan::BigInt(U8(priv->Bytes()), 32));
    botan_signer = std::make_unique<Botan::PK_Signer>(*botan_key, rng, ",Raw", Botan::DER_SEQUENCE);
    botan_verifier = std::make_unique<Botan::PK_Verifier>(*botan_key, ",Raw", Botan::DER_SEQUENCE);
    const std::string e = crypto::Sm3Hash(kMsg);
    botan_sig = botan_signer->sign_message(U8(e), e.size(), rng);
  }
};
Sm2Peers& M() {
  static Sm2Peers* m = new Sm2Peers;
  return *m;
}

void Sm2_Sign_Driver(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(M().priv->Sign(kMsg));
}
void Sm2_Sign_OpenSSL(benchmark::State& st) {
  for (auto _ : st) {
    const std::string e = crypto::Sm3Hash(kMsg);
    uint8_t out[80];
    size_t len = sizeof out;
    if (EVP_PKEY_sign(M().sign_ctx, out, &len, U8(e), e.size()) != 1) st.SkipWithError("sign");
    benchmark::DoNotOptimize(out);
  }
}
void Sm2_Sign_Botan(benchmark::State& st) {
  for (auto _ : st) {
    const std::string e = crypto::Sm3Hash(kMsg);
    benchmark::DoNotOptimize(M().botan_signer->sign_message(U8(e), e.size(), M().rng));
  }
}
void Sm2_Verify_Driver(benchmark::State& st) {
  sm2::Driver d;
  bool ok = true;
  for (auto _ : st) {
    auto pub = d.PubKeyFromBytes(M().pub).value();
    ok &= pub->VerifyBytes(kMsg, *d.SignatureFromBytes(M().sig).value());
  }
  if (!ok) st.SkipWithError("verification failed");
}
void Sm2_VerifyHeldKey_Driver(benchmark::State& st) {
  sm2::Driver d;
  bool ok = true;
  for (auto _ : st) ok &= M().pubkey->VerifyBytes(kMsg, *d.SignatureFromBytes(M().sig).value());
  if (!ok) st.SkipWithError("verification failed");
}
void Sm2_Verify_OpenSSL(benchmark::State& st) {
  bool ok = true;
  for (auto _ : st) {
    const std::string e = crypto::Sm3Hash(kMsg);
    ok &= EVP_PKEY_verify(M().verify_ctx, U8(M().sig), M().sig.size(), U8(e), e.size()) == 1;
  }
  if (!ok) st.SkipWithError("verification failed");
}
void Sm2_Verify_Botan(benchmark::State& st) {
  bool ok = true;
  for (auto _ : st) {
    const std::string e = crypto::Sm3Hash(kMsg);
    ok &= M().botan_verifier->verify_message(U8(e), e.size(), U8(M().sig), M().sig.size());
  }
  if (!ok) st.SkipWithError("verification failed");
}

// Each group of rivals runs side by side in rounds, so that a change of
// machine load hits them alike; a TARGET line takes each one's best round.
constexpr int kRounds = 5;

struct Entry {
  const char* name;
  void (*fn)(benchmark::State&);
};

const bool registered = [] {
  const std::vector<std::vector<Entry>> groups = {
      {{"Secp256k1_Sign_Driver", Secp256k1_Sign_Driver},
       {"Secp256k1_Sign_Raw", Secp256k1_Sign_Raw},
       {"Sm2_Sign_Driver", Sm2_Sign_Driver},
       {"Sm2_Sign_OpenSSL", Sm2_Sign_OpenSSL},
       {"Sm2_Sign_Botan", Sm2_Sign_Botan}},
      {{"Secp256k1_Verify_Driver", Secp256k1_Verify_Driver},
       {"Secp256k1_Verify_Raw", Secp256k1_Verify_Raw},
       {"Sm2_Verify_Driver", Sm2_Verify_Driver},
       {"Sm2_VerifyHeldKey_Driver", Sm2_VerifyHeldKey_Driver},
       {"Sm2_Verify_OpenSSL", Sm2_Verify_OpenSSL},
       {"Sm2_Verify_Botan", Sm2_Verify_Botan}},
      {{"Secp256k1_VerifyHeldKey_Driver", Secp256k1_VerifyHeldKey_Driver},
       {"Secp256k1_VerifyHeldKey_Raw", Secp256k1_VerifyHeldKey_Raw}},
  };
  for (const auto& group : groups) {
    for (int round = 0; round < kRounds; ++round) {
      for (const Entry& e : group) {
        benchmark::RegisterBenchmark(
            (std::string(e.name) + "/round:" + std::to_string(round)).c_str(), e.fn);
      }
    }
  }
  return true;
}();

// The best round of `name`, or null when it was filtered out.
const bench::Run* Best(const bench::Runs& runs, const std::string& name) {
  const bench::Run* best = nullptr;
  for (int round = 0; round < kRounds; ++round) {
    const bench::Run* r = bench::Find(runs, name + "/round:" + std::to_string(round));
    if (r != nullptr && (best == nullptr || r->real_ns < best->real_ns)) best = r;
  }
  return best;
}

// Speed of `ours` relative to the fastest of `peers` (above 1: ours is faster).
void Target(const bench::Runs& runs, const char* name, const std::string& ours,
            const std::vector<std::string>& peers, double goal) {
  const bench::Run* mine = Best(runs, ours);
  const bench::Run* best = nullptr;
  std::string best_name;
  for (const auto& p : peers) {
    const bench::Run* r = Best(runs, p);
    if (r != nullptr && (best == nullptr || r->real_ns < best->real_ns)) {
      best = r;
      best_name = p;
    }
  }
  if (mine == nullptr || best == nullptr) return;
  std::printf("TARGET %s: %.3f (goal >= %.2f) [%s %.1f us, fastest peer %s %.1f us]\n", name,
              best->real_ns / mine->real_ns, goal, ours.c_str(), mine->real_ns / 1000,
              best_name.c_str(), best->real_ns / 1000);
}

// Time of `ours` over the time of `baseline` (below 1: ours is faster).
void CostTarget(const bench::Runs& runs, const char* name, const std::string& ours,
                const std::string& baseline, double goal) {
  const bench::Run* mine = Best(runs, ours);
  const bench::Run* base = Best(runs, baseline);
  if (mine == nullptr || base == nullptr) return;
  std::printf("TARGET %s: %.3f (goal <= %.2f) [%s %.1f us, %s %.1f us]\n", name,
              mine->real_ns / base->real_ns, goal, ours.c_str(), mine->real_ns / 1000,
              baseline.c_str(), base->real_ns / 1000);
}

}  // namespace

namespace corvane::bench {

void PrintTargets(const Runs& runs) {
  Target(runs, "secp256k1_verify", "Secp256k1_Verify_Driver", {"Secp256k1_Verify_Raw"}, 0.95);
  Target(runs, "secp256k1_verify_held_key", "Secp256k1_VerifyHeldKey_Driver",
         {"Secp256k1_VerifyHeldKey_Raw"}, 0.95);
  Target(runs, "secp256k1_sign", "Secp256k1_Sign_Driver", {"Secp256k1_Sign_Raw"}, 0.95);
  Target(runs, "sm2_verify", "Sm2_Verify_Driver", {"Sm2_Verify_OpenSSL", "Sm2_Verify_Botan"}, 1.0);
  Target(runs, "sm2_sign", "Sm2_Sign_Driver", {"Sm2_Sign_OpenSSL", "Sm2_Sign_Botan"}, 1.0);
  // The same key parsing, DER and hashing on both sides.
  CostTarget(runs, "sm2_verify_vs_secp256k1", "Sm2_Verify_Driver", "Secp256k1_Verify_Raw", 1.5);
  CostTarget(runs, "sm2_sign_vs_secp256k1", "Sm2_Sign_Driver", "Secp256k1_Sign_Raw", 1.3);
}

}  // namespace corvane::bench
