// Ed25519 signing and verification, side by side with OpenSSL's EVP Ed25519
// and libsodium on the same keys and message, in one run. After the table it
// prints one TARGET line per operation, against the fastest peer (speed
// ratio: the peer's time per operation over ours).
#include "bench/bench_main.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "corvane/common/ed25519/ed25519.h"
#include "corvane/system/crypto/ed25519/ed25519.h"

namespace {

namespace ed = corvane::ed25519;

struct Fixture {
  std::array<uint8_t, 64> priv{};  // seed, then public key
  ed::PublicKeyBytes pub{};
  std::string msg = std::string(64, 'm');  // a transaction hash's size, and some
  ed::SignatureBytes sig{};
  uint8_t sodium_sk[64];
  EVP_PKEY* pkey = nullptr;
  EVP_PKEY* pubkey = nullptr;

  Fixture() {
    if (sodium_init() < 0) std::abort();
    for (int i = 0; i < 32; ++i) priv[i] = static_cast<uint8_t>(i * 7 + 1);
    pub = ed::MakePublicKey(priv);
    sig = ed::Sign(priv, msg);
    uint8_t pk[32];
    crypto_sign_seed_keypair(pk, sodium_sk, priv.data());
    pkey = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, priv.data(), 32);
    pubkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, pub.data(), 32);
  }
  const uint8_t* m() const { return reinterpret_cast<const uint8_t*>(msg.data()); }
};

const Fixture& F() {
  static const Fixture* f = new Fixture;
  return *f;
}

void BM_Sign_Corvane(benchmark::State& state) {
  const Fixture& f = F();
  for (auto _ : state) benchmark::DoNotOptimize(ed::Sign(f.priv, f.msg));
}

void BM_Sign_Libsodium(benchmark::State& state) {
  const Fixture& f = F();
  uint8_t sig[64];
  for (auto _ : state) {
    crypto_sign_detached(sig, nullptr, f.m(), f.msg.size(), f.sodium_sk);
    benchmark::DoNotOptimize(sig);
  }
}

void BM_Sign_OpenSSL(benchmark::State& state) {
  const Fixture& f = F();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  uint8_t sig[64];
  for (auto _ : state) {
    size_t len = sizeof sig;
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, f.pkey);
    EVP_DigestSign(ctx, sig, &len, f.m(), f.msg.size());
    benchmark::DoNotOptimize(sig);
  }
  EVP_MD_CTX_free(ctx);
}

void BM_Verify_Corvane(benchmark::State& state) {
  const Fixture& f = F();
  for (auto _ : state) {
    bool ok = ed::Verify(f.pub, f.msg, f.sig);
    if (!ok) state.SkipWithError("verification failed");
    benchmark::DoNotOptimize(ok);
  }
}

void BM_Verify_Libsodium(benchmark::State& state) {
  const Fixture& f = F();
  for (auto _ : state) {
    int r = crypto_sign_verify_detached(f.sig.data(), f.m(), f.msg.size(), f.pub.data());
    if (r != 0) state.SkipWithError("verification failed");
    benchmark::DoNotOptimize(r);
  }
}

void BM_Verify_OpenSSL(benchmark::State& state) {
  const Fixture& f = F();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  for (auto _ : state) {
    EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, f.pubkey);
    int r = EVP_DigestVerify(ctx, f.sig.data(), 64, f.m(), f.msg.size());
    if (r != 1) state.SkipWithError("verification failed");
    benchmark::DoNotOptimize(r);
  }
  EVP_MD_CTX_free(ctx);
}

// The whole road of a checker: bytes to driver key and signature, then verify.
void BM_VerifyDriver_Corvane(benchmark::State& state) {
  const Fixture& f = F();
  ed::Driver d;
  const std::string pub(reinterpret_cast<const char*>(f.pub.data()), 32);
  const std::string sig(reinterpret_cast<const char*>(f.sig.data()), 64);
  for (auto _ : state) {
    auto key = d.PubKeyFromBytes(pub);
    auto s = d.SignatureFromBytes(sig);
    bool ok = (*key)->VerifyBytes(f.msg, **s);
    benchmark::DoNotOptimize(ok);
  }
}

BENCHMARK(BM_Sign_Corvane);
BENCHMARK(BM_Sign_Libsodium);
BENCHMARK(BM_Sign_OpenSSL);
BENCHMARK(BM_Verify_Corvane);
BENCHMARK(BM_Verify_Libsodium);
BENCHMARK(BM_Verify_OpenSSL);
BENCHMARK(BM_VerifyDriver_Corvane);

// The TARGET figures come from an interleaved run: batches of each
// implementation take turns, and each keeps its fastest batch. Other load
// on the machine then slows all three alike instead of whichever benchmark
// happened to run at the time.
void SignOurs() { benchmark::DoNotOptimize(ed::Sign(F().priv, F().msg)); }
void SignSodium() {
  uint8_t sig[64];
  crypto_sign_detached(sig, nullptr, F().m(), F().msg.size(), F().sodium_sk);
  benchmark::DoNotOptimize(sig);
}
void SignOpenSSL() {
  static EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  uint8_t sig[64];
  size_t len = sizeof sig;
  EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, F().pkey);
  EVP_DigestSign(ctx, sig, &len, F().m(), F().msg.size());
  benchmark::DoNotOptimize(sig);
}
void VerifyOurs() { benchmark::DoNotOptimize(ed::Verify(F().pub, F().msg, F().sig)); }
void VerifySodium() {
  benchmark::DoNotOptimize(
      crypto_sign_verify_detached(F().sig.data(), F().m(), F().msg.size(), F().pub.data()));
}
void VerifyOpenSSL() {
  static EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, F().pubkey);
  benchmark::DoNotOptimize(EVP_DigestVerify(ctx, F().sig.data(), 64, F().m(), F().msg.size()));
}

double BatchNs(void (*op)(), int batch) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < batch; ++i) op();
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / batch;
}

void Target(const char* op, void (*ours)(), void (*sodium)(), void (*openssl)()) {
  double best[3] = {1e30, 1e30, 1e30};
  void (*ops[3])() = {ours, sodium, openssl};
  for (int round = 0; round < 80; ++round) {
    for (int k = 0; k < 3; ++k) best[k] = std::min(best[k], BatchNs(ops[k], 16));
  }
  const bool sodium_fastest = best[1] <= best[2];
  const double peer = std::min(best[1], best[2]);
  std::printf(
      "TARGET ed25519 %s speed vs %s: %.2fx (goal >= 1.00x)  [ours %.1f us, libsodium "
      "%.1f us, OpenSSL %.1f us per operation]\n",
      op, sodium_fastest ? "libsodium" : "OpenSSL", peer / best[0], best[0] / 1e3, best[1] / 1e3,
      best[2] / 1e3);
}

}  // namespace

namespace corvane::bench {

// The table's runs are printed above; the TARGET figures are measured again,
// interleaved (see Target).
void PrintTargets(const Runs&) {
  Target("sign", SignOurs, SignSodium, SignOpenSSL);
  Target("verify", VerifyOurs, VerifySodium, VerifyOpenSSL);
}

}  // namespace corvane::bench
