// How the library finds an OpenSSL digest: the default providers first, then
// the "legacy" provider for the digests (RIPEMD-160) that moved there.
//
// Thread contract: safe from any thread; OpenSSL serialises provider loads.
#ifndef CORVANE_COMMON_INTERNAL_FETCH_DIGEST_H_
#define CORVANE_COMMON_INTERNAL_FETCH_DIGEST_H_

typedef struct evp_md_st EVP_MD;
typedef struct ossl_lib_ctx_st OSSL_LIB_CTX;

namespace corvane::internal {

// Fetches digest `name` from `ctx` (null: the default context). When the
// loaded providers lack it, loads the "legacy" provider beside them and
// tries once more. Null when neither serves it.
const EVP_MD* FetchDigest(OSSL_LIB_CTX* ctx, const char* name);

// FetchDigest, or the process stops with "digest <name> is not available".
const EVP_MD* RequireDigest(OSSL_LIB_CTX* ctx, const char* name);

}  // namespace corvane::internal

#endif  // CORVANE_COMMON_INTERNAL_FETCH_DIGEST_H_
