#include "tools/corvane-cli/keyfile.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "corvane/common/hex.h"

namespace corvane::cli {
namespace {

namespace fs = std::filesystem;

class KeyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "corvane-key-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

TEST_F(KeyFileTest, EachSchemeWritesAPrivateFileThatReadsBack) {
  for (const char* scheme : {"secp256k1", "ed25519", "sm2"}) {
    SCOPED_TRACE(scheme);
    auto key = NewKey(scheme);
    ASSERT_TRUE(key) << key.error().message();
    const std::string path = Path(std::string(scheme) + ".key");
    ASSERT_TRUE(WriteKeyFile(path, *key));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto back = ReadKeyFile(path);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(back->scheme, scheme);
    EXPECT_EQ(back->type, key->type);
    EXPECT_TRUE(back->priv->Equals(*key->priv));
    EXPECT_EQ(back->Address(), key->Address());
    EXPECT_EQ(back->Address().front(), '1');
  }
}

TEST_F(KeyFileTest, NeverOverwritesAFile) {
  auto key = NewKey("secp256k1");
  ASSERT_TRUE(key);
  const std::string path = Path("taken");
  std::ofstream(path) << "precious";
  auto st = WriteKeyFile(path, *key);
  ASSERT_FALSE(st);
  std::ifstream in(path);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "precious");
}

TEST_F(KeyFileTest, RejectsBadFiles) {
  auto key = NewKey("secp256k1");
  ASSERT_TRUE(key);
  auto other = NewKey("secp256k1");
  ASSERT_TRUE(other);
  const std::string priv = ToHex(key->priv->Bytes());
  struct Case {
    std::string name;
    std::string text;
  };
  const Case cases[] = {
      {"not json", "secp256k1 " + priv},
      {"no privkey", R"({"scheme":"secp256k1"})"},
      {"unknown scheme", R"({"scheme":"rsa","privkey":")" + priv + "\"}"},
      {"short privkey", R"({"scheme":"ed25519","privkey":")" + priv + "\"}"},
      {"bad hex", R"({"scheme":"secp256k1","privkey":"0xzz"})"},
      {"pubkey of another key", R"({"scheme":"secp256k1","privkey":")" + priv + R"(","pubkey":")" +
                                    ToHex(other->PubKeyBytes()) + "\"}"},
      {"address of another key", R"({"scheme":"secp256k1","privkey":")" + priv +
                                     R"(","address":")" + other->Address() + "\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ParseKeyFile(c.text));
  }
  EXPECT_TRUE(ParseKeyFile(R"({"scheme":"secp256k1","privkey":")" + priv + "\"}"));
  EXPECT_FALSE(NewKey("rsa"));
  EXPECT_FALSE(ReadKeyFile(Path("missing")));
}

}  // namespace
}  // namespace corvane::cli
