/*
 * Runs DecodeMessage over two tables of inputs. The first writes one sample transaction as hex,
 * JSON and raw bytes and expects the same message and the matching form each time; the second
 * expects an error with a given start and an empty message. SCOPED_TRACE names the failing row.
 */
#include "tools/corvane-cli/input.h"

#include <string>

#include <gtest/gtest.h>

#include "corvane/common/hex.h"
#include "proto/transaction.pb.h"

namespace corvane::cli {
namespace {

types::Transaction Sample() {
  types::Transaction tx;
  tx.set_execer("coins");
  // The explicit length is needed because the payload starts with a zero byte, which would end a
  // plain C string at once.
  tx.set_payload(std::string("\x00\x01\xff", 3));
  tx.set_fee(100000);
  tx.set_nonce(42);
  return tx;
}

TEST(DecodeMessage, ReadsEveryFormOfTheSameMessage) {
  const types::Transaction tx = Sample();
  const std::string bin = tx.SerializeAsString();
  const std::string hex = ToHex(bin);
  struct Case {
    std::string name;
    std::string data;
    InputForm form;
  };
  const Case cases[] = {
      {"hex with 0x", hex, InputForm::kHex},
      {"hex without 0x", hex.substr(2), InputForm::kHex},
      {"hex upper case in white space",
       "\n  0X" +
           [&] {
             std::string u = hex.substr(2);
             for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             return u;
           }() +
           "\r\n",
       InputForm::kHex},
      {"json", R"({"execer":"0x636f696e73","payload":"0x0001ff","fee":"100000","nonce":"42"})",
       InputForm::kJson},
      {"json in white space",
       "\n {\"execer\":\"str://coins\",\"payload\":\"0x0001ff\",\"fee\":100000,\"nonce\":42}\n",
       InputForm::kJson},
      {"raw bytes", bin, InputForm::kBinary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    types::Transaction got;
    // The sample leaves this field unset, so a leftover value would break the byte comparison
    // below.
    got.set_to("left over from an earlier read");
    auto form = DecodeMessage(c.data, &got);
    ASSERT_TRUE(form) << form.error().message();
    EXPECT_EQ(*form, c.form);
    EXPECT_EQ(got.SerializeAsString(), bin);
  }
}

TEST(DecodeMessage, RejectsWhatIsNoneOfTheForms) {
  struct Case {
    std::string name;
    std::string data;
    std::string want;  // start of the error text
  };
  // "0xffff" is valid hex, so its bytes ff ff are parsed and fail there, without a second try as
  // raw bytes. In the truncated case 0a opens field 1 and 05 promises five bytes, but only "coi"
  // follows; its literal is split because \x would otherwise take the "c" as another hex digit.
  const Case cases[] = {
      {"empty", "", "empty input"},
      {"json of another type", R"({"txs":[]})", "input is not a types.Transaction in JSON"},
      {"broken json", "{\"execer\":", "input is not a types.Transaction in JSON"},
      // An odd digit count is no hex text, and as bytes it is a bad tag.
      {"odd hex", "0x0a0", "input is neither hex text"},
      {"hex of no message", "0xffff", "hex input is not an encoded types.Transaction"},
      {"truncated bytes",
       std::string("\x0a\x05"
                   "coi",
                   5),
       "input is neither hex text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    types::Transaction got;
    auto form = DecodeMessage(c.data, &got);
    ASSERT_FALSE(form);
    // Only the start is compared, since JSON errors go on with the parser's own text.
    EXPECT_EQ(form.error().message().substr(0, c.want.size()), c.want) << form.error().message();
    EXPECT_EQ(got.ByteSizeLong(), 0u) << "a failed read leaves the message empty";
  }
}

}  // namespace
}  // namespace corvane::cli
