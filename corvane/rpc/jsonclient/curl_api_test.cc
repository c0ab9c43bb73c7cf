/*
 * Tests the table of libcurl functions that is filled at run time from a shared library named by
 * its soname. LoadCurl must give a usable table or an error that tells which library failed,
 * CheckCurlVersion holds a table against a least version, and Curl gives the process's shared
 * table.
 */
#include "corvane/rpc/jsonclient/internal/curl_api.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane::jsonclient::internal {
namespace {

TEST(CurlApi, LoadsTheSystemLibraryWhole) {
  auto api = LoadCurl(CORVANE_CURL_SONAME);
  ASSERT_TRUE(api) << api.error().message();
  const curl_version_info_data* info = (*api)->version_info(CURLVERSION_NOW);
  EXPECT_GE(info->version_num, static_cast<unsigned>(CORVANE_CURL_MIN_VERSION)) << info->version;
  EXPECT_TRUE(CheckCurlVersion(**api, CORVANE_CURL_MIN_VERSION));

  // The process's own table is the same library, initialised.
  auto curl = Curl();
  ASSERT_TRUE(curl) << curl.error().message();
  EXPECT_EQ((*curl)->version_info(CURLVERSION_NOW)->version_num, info->version_num);
  EXPECT_EQ(*Curl(), *curl) << "loaded once";
}

TEST(CurlApi, RefusesWhatCannotServe) {
  struct Case {
    const char* soname;
    std::string error;  // a part of the message
  };
  // The second library does load, so that case gets as far as looking up functions, and its
  // message must name the missing one.
  const Case cases[] = {
      {"libcorvane-absent.so.0", "libcorvane-absent.so.0"},
      // A library that loads but is not libcurl.
      {"libc.so.6", "libc.so.6: no function curl_version_info"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.soname);
    auto api = LoadCurl(c.soname);
    ASSERT_FALSE(api);
    EXPECT_NE(api.error().message().find(c.error), std::string::npos) << api.error().message();
  }
}

TEST(CurlApi, VersionCheckNamesBothVersions) {
  auto api = LoadCurl(CORVANE_CURL_SONAME);
  ASSERT_TRUE(api) << api.error().message();
  const unsigned have = (*api)->version_info(CURLVERSION_NOW)->version_num;
  EXPECT_TRUE(CheckCurlVersion(**api, have));
  auto st = CheckCurlVersion(**api, have + 1);
  ASSERT_FALSE(st);
  // libcurl packs major, minor and patch into one byte each: 0x080500 is 8.5.0, and have + 1 then
  // asks for 8.5.1. The text built here matches as long as the patch is below 255.
  const std::string want = std::to_string(have >> 16) + "." + std::to_string((have >> 8) & 0xff) +
                           "." + std::to_string((have & 0xff) + 1) + " or later is needed";
  EXPECT_NE(st.error().message().find(want), std::string::npos) << st.error().message();
  EXPECT_NE(st.error().message().find((*api)->version_info(CURLVERSION_NOW)->version),
            std::string::npos)
      << st.error().message();
}

}  // namespace
}  // namespace corvane::jsonclient::internal
