/*
 * Opens libcurl at run time, fills a table with the addresses of its functions and shares one
 * table across the process. Curl drives the steps in order: load, version check, global
 * initialisation. The outcome, table or error, stays in a static.
 */
#include "corvane/rpc/jsonclient/internal/curl_api.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <string>

#include "corvane/common/fault.h"
#include "corvane/common/no_destructor.h"

namespace corvane::jsonclient::internal {
namespace {

// One byte per part, major highest: 0x074f01 gives 7.79.1.
std::string VersionText(unsigned v) {
  return fmt::format("{}.{}.{}", v >> 16, (v >> 8) & 0xff, v & 0xff);
}

}  // namespace

Result<std::unique_ptr<const CurlApi>> LoadCurl(const char* soname) {
  // Never closed: connections, the share and OpenSSL's state live in it
  // until exit. Its symbols stay local, for this table alone.
  void* lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    // dlerror clears its message when read, so it is called once and the pointer kept; it may be
    // null, which std::string must not be given.
    const char* why = dlerror();
    return Fail(why != nullptr ? std::string(why) : std::string(soname) + ": cannot be loaded");
  }
  auto api = std::make_unique<CurlApi>();
  std::string missing;
  // Keeps the first missing name for the error. Dropping one pointer level from `fn` gives the
  // entry's own function type for the cast.
  auto find = [&](const char* name, auto* fn) {
    void* sym = dlsym(lib, name);
    if (sym == nullptr && missing.empty()) missing = name;
    *fn = reinterpret_cast<std::remove_pointer_t<decltype(fn)>>(sym);
  };
  find("curl_version_info", &api->version_info);
  find("curl_global_init", &api->global_init);
  find("curl_easy_init", &api->easy_init);
  find("curl_easy_cleanup", &api->easy_cleanup);
  find("curl_easy_setopt", &api->easy_setopt);
  find("curl_easy_getinfo", &api->easy_getinfo);
  find("curl_easy_strerror", &api->easy_strerror);
  find("curl_multi_init", &api->multi_init);
  find("curl_multi_cleanup", &api->multi_cleanup);
  find("curl_multi_add_handle", &api->multi_add_handle);
  find("curl_multi_remove_handle", &api->multi_remove_handle);
  find("curl_multi_perform", &api->multi_perform);
  find("curl_multi_poll", &api->multi_poll);
  find("curl_multi_wakeup", &api->multi_wakeup);
  find("curl_multi_info_read", &api->multi_info_read);
  find("curl_slist_append", &api->slist_append);
  find("curl_slist_free_all", &api->slist_free_all);
  find("curl_share_init", &api->share_init);
  find("curl_share_setopt", &api->share_setopt);
  // Checked once after all lookups, so no table with a null entry is returned.
  if (!missing.empty()) return Fail(fmt::format("{}: no function {}", soname, missing));
  return std::unique_ptr<const CurlApi>(std::move(api));
}

Status CheckCurlVersion(const CurlApi& api, unsigned min_version) {
  const curl_version_info_data* info = api.version_info(CURLVERSION_NOW);
  // With the major part in the highest bits, comparing the plain integers orders the versions.
  if (info->version_num < min_version) {
    return Fail(fmt::format("libcurl {} is too old; {} or later is needed",
                            VersionText(info->version_num), VersionText(min_version)));
  }
  return {};
}

Result<const CurlApi*> Curl() {
  // Initialising a function static is thread-safe: concurrent first callers wait for the one
  // running the lambda.
  static const NoDestructor<Result<const CurlApi*>> curl([]() -> Result<const CurlApi*> {
    CORVANE_ASSIGN_OR_RETURN(std::unique_ptr<const CurlApi> api, LoadCurl(CORVANE_CURL_SONAME));
    CORVANE_RETURN_IF_ERROR(CheckCurlVersion(*api, CORVANE_CURL_MIN_VERSION));
    if (api->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) Fault("curl_global_init failed");
    // Gives up ownership so that the table outlives the lambda.
    return api.release();
  }());
  return *curl;
}

}  // namespace corvane::jsonclient::internal
