// libcurl, loaded when the first request that goes through it (https, a
// proxy) is made rather than when the process starts: a run that makes
// none (plain http, the usage listing) never maps libcurl and the two
// dozen libraries it needs.
//
// Thread contract: Curl() may be called from any thread; the table it gives
// is immutable and lives until exit.
#ifndef CORVANE_RPC_JSONCLIENT_INTERNAL_CURL_API_H_
#define CORVANE_RPC_JSONCLIENT_INTERNAL_CURL_API_H_

#include <curl/curl.h>

#include <memory>

#include "corvane/common/error.h"

namespace corvane::jsonclient::internal {

// The libcurl functions that the transport calls.
struct CurlApi {
  decltype(&::curl_version_info) version_info;
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_cleanup) multi_cleanup;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_wakeup) multi_wakeup;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_share_init) share_init;
  decltype(&::curl_share_setopt) share_setopt;
};

// The process's libcurl: loaded, checked and initialised (curl_global_init)
// by the first call, which every later call shares, failure included. The
// error names the library and what was wrong with it.
Result<const CurlApi*> Curl();

// Loads the library `soname` and looks up every function; no version check
// and no global initialisation. A fresh load each time (the library itself
// stays loaded until exit).
Result<std::unique_ptr<const CurlApi>> LoadCurl(const char* soname);

// Whether the loaded libcurl is `min_version` (0xXXYYZZ) or later; the error
// names both versions.
Status CheckCurlVersion(const CurlApi& api, unsigned min_version);

}  // namespace corvane::jsonclient::internal

#endif  // CORVANE_RPC_JSONCLIENT_INTERNAL_CURL_API_H_
