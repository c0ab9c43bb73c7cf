// corvane-cli end to end: the built tool run as a child process on real
// files and standard input, and against chain-node, a real gRPC server on
// a free port of 127.0.0.1 that each test starts itself.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <thread>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane/common/address/base58.h"
#include "corvane/common/crypto/crypto.h"
#include "corvane/common/hex.h"
#include "corvane/types/block.h"
#include "corvane/types/jsonpb/jsonpb.h"
#include "corvane/types/receipt.h"
#include "corvane/types/transaction.h"
#include "proto/account.pb.h"
#include "tools/chain-node/chain.h"
#include "tools/e2e/e2e.h"

namespace corvane::e2e {
namespace {

// CORVANE_CLI and CHAIN_NODE are macros that the build must define as string literals, the paths
// of the two programs. Without them this does not compile.
const std::string kCli = CORVANE_CLI;
const std::string kChainNode = CHAIN_NODE;

// One line per call: hex hashes and the check lines.
const std::regex kHashLine("0x[0-9a-f]{64}\n");

// Fixture for all the tests here. Googletest builds a new one for each test, so keys, inputs and
// the counter are never shared. Calls to the tool go through Run; Ok and FailsWith add the checks
// on its outcome. Those use EXPECT, so after a failure the test goes on with whatever output came
// back.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef CORVANE_TSAN_SUPPRESSIONS
    // The children inherit the suppressions of the uninstrumented system
    // libraries they load (tsan-system-libs.supp).
    const char* now = std::getenv("TSAN_OPTIONS");
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    std::string options = now ? now : "";
    // A suppressions file already named in the environment wins. Otherwise the option is appended
    // after a space, which keeps the options already there. A later SetUp in the same process
    // finds the option and changes nothing.
    if (options.find("suppressions=") == std::string::npos) {
      options += " suppressions=" CORVANE_TSAN_SUPPRESSIONS;
      // The last argument, 1, lets setenv replace an existing value; with 0 the extended options
      // would be dropped whenever TSAN_OPTIONS was set.
      setenv("TSAN_OPTIONS", options.c_str(), 1);
    }
#endif
  }

  // Runs corvane-cli with `args`; standard input from `input` (a text
  // written to a file) when given.
  Outcome Run(std::vector<std::string> args, const std::string& input = "") {
    // The program's path goes first in the list. `args` is a copy, so the caller's vector stays as
    // it was.
    args.insert(args.begin(), kCli);
    // An empty `input` means no input file at all, so this helper cannot feed the tool zero bytes.
    // A test for blank input passes "\n" instead.
    if (input.empty()) return RunProgram(args);
    // The counter gives each input of a test its own file, stdin-1, stdin-2 and so on, so a later
    // call does not overwrite an earlier one's input.
    return RunProgramWithInput(args, dir_.Write("stdin-" + std::to_string(++inputs_), input));
  }

  // Runs and expects success; its standard output.
  std::string Ok(const std::vector<std::string>& args, const std::string& input = "") {
    // The check below is an EXPECT because googletest's ASSERT macros return without a value and
    // cannot be used in a function that returns a string.
    Outcome o = Run(args, input);
    EXPECT_EQ(o.status, 0) << "stderr: " << o.err;
    return o.out;
  }

  // Runs and expects exit status 1 with one line on standard error,
  // starting with `name`, and nothing on standard output.
  void FailsWith(const std::vector<std::string>& args, const std::string& name,
                 const std::string& input = "") {
    Outcome o = Run(args, input);
    EXPECT_EQ(o.status, 1) << "stdout: " << o.out << "stderr: " << o.err;
    EXPECT_EQ(o.out, "");
    // rfind with position 0 can match only at the start, so this is a prefix test: 0 on a match,
    // npos otherwise.
    EXPECT_EQ(o.err.rfind(name, 0), 0u) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  }

  // The file is named after the scheme and `key new` refuses a path that exists, so a test can
  // call this once per scheme. Tests that need several keys take a different scheme for each.
  std::string Key(const std::string& scheme) {
    std::string path = dir_.path() + "/" + scheme + ".key";
    Ok({"key", "new", "--scheme", scheme, "--out", path});
    return path;
  }

  // An unsigned transfer with a fixed nonce.
  std::string Create(int64_t nonce, const std::string& fee = "auto") {
    // The nonce is what sets apart transactions that are otherwise equal, so different nonces give
    // different hashes. The result is JSON, since --hex is not passed.
    return Ok({"tx", "create", "--execer", "coins", "--payload", "0x0102", "--nonce",
               std::to_string(nonce), "--fee", fee});
  }

  std::string File(const std::string& name, const std::string& text) {
    return dir_.Write(name, text);
  }

  TempDir dir_;
  int inputs_ = 0;
};

// ---- levels, help and usage ----------------------------------------------------

TEST_F(Cli, HelpAtEveryLevelAndUsageErrors) {
  // The last entry puts a global flag before the group, to show that help is still reached after
  // one.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"},
                                             {"tx", "--help"},
                                             {"tx", "create", "--help"},
                                             {"--json", "block", "check", "--help"}}) {
    Outcome o = Run(args);
    EXPECT_EQ(o.status, 0) << args.back();
    EXPECT_NE(o.out.find("corvane-cli"), std::string::npos);
    EXPECT_NE(o.out.find("-json"), std::string::npos) << "global flags shown at every level";
  }
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Each `err` is a piece of text looked for anywhere in standard error. Status 2 also shows the
  // order of the checks: `tx hash a b` complains about b before it tries to open a, and `group
  // sign` rejects index -1 before it opens the key file k. Either open failing would have given
  // status 1.
  const Case cases[] = {
      {{}, "Commands:"},
      {{"wallet"}, "unknown command group \"wallet\""},
      {{"tx", "mint"}, "unknown command \"tx mint\""},
      {{"tx", "create"}, "--execer NAME is required"},
      {{"tx", "create", "--execer", "coins", "--fee", "cheap"}, "--fee"},
      {{"tx", "create", "--execer", "coins", "--expire", "soon"}, "--expire"},
      {{"tx", "hash", "--bogus"}, "flag provided but not defined: -bogus"},
      {{"tx", "hash", "a", "b"}, "unexpected argument b"},
      {{"tx", "check", "--height", "x"}, "--height"},
      {{"group", "create", "one"}, "missing arguments"},
      {{"group", "sign", "--key", "k", "--index", "-1"}, "--index"},
      {{"block", "check", "--workers", "-3"}, "--workers"},
      {{"block", "get"}, "--height"},
      {{"tx", "get", "0x12"}, "HASH"},
      {{"key", "new"}, "--out FILE is required"},
  };
  for (const Case& c : cases) {
    Outcome o = Run(c.args);
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
  }
}

// ---- keys and addresses ----------------------------------------------------------

TEST_F(Cli, KeyFilesArePrivateAndShownWithoutTheirSecret) {
  for (const char* scheme : {"secp256k1", "ed25519", "sm2"}) {
    SCOPED_TRACE(scheme);
    const std::string path = dir_.path() + "/" + scheme + ".key";
    std::string made = Ok({"key", "new", "--scheme", scheme, "--out", path});
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode. What is left must be read and write for the
    // owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(made.find("privkey"), std::string::npos);
    // `key new` and `key show` print the same text, so checking `made` for the secret covers both.
    EXPECT_EQ(Ok({"key", "show", path}), made);

    std::ifstream in(path);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file is JSON, and the marker "privkey":" with its quotes is 11 characters long. The ten
    // characters after it are enough to recognise the secret in other output.
    const std::string priv = file.substr(file.find("\"privkey\":\"") + 11, 10);
    EXPECT_EQ(made.find(priv), std::string::npos);
    EXPECT_NE(Ok({"key", "show", "--show-private", path}).find(priv), std::string::npos);

    std::string json = Ok({"--json", "key", "show", path});
    EXPECT_EQ(json.rfind("{\"scheme\":\"" + std::string(scheme) + "\"", 0), 0u) << json;
  }
  // The loop has already made ed25519.key, so this shows that an existing key file is refused and
  // not overwritten.
  FailsWith({"key", "new", "--out", dir_.path() + "/ed25519.key"}, "create ");
  FailsWith({"key", "new", "--scheme", "rsa", "--out", dir_.path() + "/rsa.key"}, "unknown scheme");
  FailsWith({"key", "show", dir_.path() + "/none.key"}, "open ");
  // A directory can be opened for reading on Linux, and the failure comes with the first read.
  // That is why the message starts with "read" and not with "open".
  FailsWith({"block", "hash", dir_.path()}, "read " + dir_.path() + ": Is a directory");
}

TEST_F(Cli, AddrCheckNamesTheAddressErrors) {
  std::string shown = Ok({"key", "show", Key("secp256k1")});
  // "address: " is 9 characters. The substring runs to the end of the output, so the address must
  // be the last line, and pop_back removes its newline.
  std::string addr = shown.substr(shown.find("address: ") + 9);
  addr.pop_back();
  EXPECT_EQ(Ok({"addr", "check", addr}), "ok\n");
  EXPECT_EQ(Ok({"--json", "addr", "check", addr}),
            "{\"address\":\"" + addr + "\",\"valid\":true}\n");
  std::string flipped = addr;
  // The choice between y and z makes sure the character really changes. Both are Base58 digits, so
  // the text still decodes and fails on its checksum.
  flipped.back() = flipped.back() == 'z' ? 'y' : 'z';
  FailsWith({"addr", "check", flipped}, "ErrCheckChecksum");
  // These four characters are the ones Base58 leaves out. The next case uses valid digits, but
  // each leading 1 stands for one zero byte, so 1111 gives 4 bytes where an address has 25.
  FailsWith({"addr", "check", "0OIl"}, "ErrInvalidAddress");
  FailsWith({"addr", "check", "1111"}, "ErrInvalidAddress");
  // 25 bytes with version 5 and their own checksum.
  std::string raw = std::string(1, '\x05') + std::string(20, '\x33');
  // The first 4 bytes of the double SHA-256 over the 21 bytes make a correct checksum, so the
  // version is the one thing wrong.
  raw += crypto::Sha256(crypto::Sha256(raw)).substr(0, 4);
  FailsWith({"addr", "check", address::Base58Encode(raw)}, "ErrCheckVersion");
}

// ---- transactions ------------------------------------------------------------------

TEST_F(Cli, CreateSignCheckInEveryInputForm) {
  const std::string key = Key("ed25519");
  const std::string unsigned_json = Create(7);
  types::Transaction tx;
  ASSERT_TRUE(jsonpb::JSONToPB(unsigned_json, &tx)) << unsigned_json;
  EXPECT_EQ(tx.execer(), "coins");
  // --payload takes hex, and the transaction holds the two raw bytes.
  EXPECT_EQ(tx.payload(), "\x01\x02");
  EXPECT_EQ(tx.nonce(), 7);
  EXPECT_GT(tx.fee(), 0) << "--fee auto takes the size rule's fee";

  const std::string signed_json = Ok({"tx", "sign", "--key", key}, unsigned_json);
  const std::string signed_hex = Ok({"--hex", "tx", "sign", "--key", key}, unsigned_json);
  ASSERT_TRUE(jsonpb::JSONToPB(signed_json, &tx));
  // The signature type comes from the key file; no flag of `tx sign` names it here.
  EXPECT_EQ(tx.signature().ty(), 2);
  EXPECT_EQ(signed_hex, ToHex(tx.SerializeAsString()) + "\n") << "Ed25519 signs deterministically";

  const std::string want = ToHex(types::Hash(tx)) + "\n";
  EXPECT_TRUE(std::regex_match(want, kHashLine));
  // The four calls cover JSON on standard input, a hex file with 0x and a trailing newline, a file
  // of raw protobuf bytes, and "-" with hex whose 0x has been cut off. The tool has to tell the
  // forms apart by content, as no flag says which it is.
  EXPECT_EQ(Ok({"tx", "hash"}, signed_json), want);
  EXPECT_EQ(Ok({"tx", "hash", File("tx.hex", signed_hex)}), want);
  EXPECT_EQ(Ok({"tx", "hash", File("tx.bin", tx.SerializeAsString())}), want);
  EXPECT_EQ(Ok({"tx", "hash", "-"}, signed_hex.substr(2)), want);

  EXPECT_EQ(Ok({"tx", "check"}, signed_json), "ok\n");
  EXPECT_EQ(Ok({"tx", "check", "--height", "100"}, signed_hex), "ok\n");
  // 66 characters are 0x and 64 hex digits, which leaves out the newline of `want`.
  EXPECT_EQ(Ok({"--json", "tx", "check"}, signed_json),
            "{\"ok\":true,\"hash\":\"" + want.substr(0, 66) + "\"}\n");
  EXPECT_EQ(Ok({"tx", "show"}, signed_json), types::JSON(tx) + "\n");
}

TEST_F(Cli, TxCheckFailuresNameTheCatalogueError) {
  const std::string key = Key("secp256k1");
  const std::string low = Ok({"tx", "sign", "--key", key}, Create(1, "1"));
  const std::string expiring =
      Ok({"tx", "sign", "--key", key},
         Ok({"tx", "create", "--execer", "coins", "--expire", "50", "--nonce", "2"}));
  std::string tampered = Ok({"tx", "sign", "--key", key}, Create(3));
  // The text replaced is 11 characters long, with the nonce quoted because protobuf JSON writes
  // 64-bit integers as strings. The signature was made over nonce 3, so it no longer fits.
  tampered.replace(tampered.find("\"nonce\":\"3\""), 11, "\"nonce\":\"4\"");
  FailsWith({"tx", "check"}, "ErrSign", Create(9));
  FailsWith({"tx", "check"}, "ErrSign", tampered);
  // This one is properly signed, so the fee of 1 is what fails.
  FailsWith({"tx", "check"}, "ErrTxFeeTooLow", low);

  // The expiry height is exclusive: with 50, the transaction is still good at height 49 and
  // expired at 50.
  EXPECT_EQ(Ok({"tx", "check", "--height", "49"}, expiring), "ok\n");
  FailsWith({"tx", "check", "--height", "50"}, "ErrTxExpire", expiring);
  FailsWith({"tx", "check"}, "input is not a types.Transaction in JSON", "{\"execer\": 5}");
  // A lone newline counts as empty input.
  FailsWith({"tx", "hash"}, "empty input", "\n");
  FailsWith({"tx", "sign", "--key", dir_.path() + "/none"}, "open ", Create(1));
}

TEST_F(Cli, ExpiryAsHeightTimeOrSpan) {
  auto expire = [&](const std::string& value) {
    types::Transaction tx;
    EXPECT_TRUE(
        jsonpb::JSONToPB(Ok({"tx", "create", "--execer", "coins", "--expire", value}), &tx));
    return tx.expire();
  };
  // A plain number is stored unchanged, whether small enough to be a height or large enough to be
  // a time. The date below becomes Unix seconds and gives the same value as the number after it.
  EXPECT_EQ(expire("12345"), 12345);
  EXPECT_EQ(expire("2030-01-01T00:00:00Z"), 1893456000);
  EXPECT_EQ(expire("1893456000"), 1893456000);
  // The clock is read before the tool runs, so the tool's own "now" may be slightly later. The
  // tolerance of 60 seconds leaves room for that.
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  EXPECT_NEAR(static_cast<double>(expire("1h")), static_cast<double>(now + 3600), 60);
  // The tolerance does not hide a missing minimum: a plain ten seconds would be now + 10, which is
  // 110 away from now + 120 and outside the 60 allowed.
  EXPECT_NEAR(static_cast<double>(expire("10s")), static_cast<double>(now + 120), 60)
      << "a span is at least two minutes";
}

// ---- groups -------------------------------------------------------------------------

TEST_F(Cli, GroupCreateSignCheck) {
  const std::string k0 = Key("secp256k1");
  const std::string k1 = Key("sm2");
  const std::string k2 = Key("ed25519");
  // The second member is created with fee 0 and the third with an automatic, positive fee. Both
  // come out as 0 below, because the group's fee is carried by its first member.
  std::string group =
      Ok({"group", "create", File("a.json", Create(1)), File("b.json", Create(2, "0")), "-"},
         Create(3));
  types::Transactions parsed;
  ASSERT_TRUE(jsonpb::JSONToPB(group, &parsed)) << group;
  ASSERT_EQ(parsed.txs_size(), 3);
  EXPECT_EQ(parsed.txs(1).fee(), 0);
  EXPECT_EQ(parsed.txs(2).fee(), 0);

  FailsWith({"group", "check"}, "ErrSign", group);
  // Each call signs one member and prints the whole group, which is the input of the next call. In
  // this way holders of different keys can sign in turn.
  group = Ok({"group", "sign", "--key", k0, "--index", "0"}, group);
  group = Ok({"group", "sign", "--key", k1, "--index", "1"}, group);
  // Members are counted from 0, so "member 2" is the third, still without a signature.
  FailsWith({"group", "check"}, "ErrSign (member 2)", group);
  group = Ok({"--hex", "group", "sign", "--key", k2, "--index", "2"}, group);
  EXPECT_EQ(Ok({"group", "check"}, group), "ok\n");
  EXPECT_EQ(Ok({"group", "check", "--height", "10"}, group), "ok\n");
  // Past the end is status 1, while -1 is a usage error with status 2: how many members there are
  // is known only once the input has been read.
  FailsWith({"group", "sign", "--key", k0, "--index", "3"}, "ErrIndex", group);

  // The first fee no longer pays for the members once it is lowered (the
  // group relinked and signed again).
  types::Transactions back;
  // The last character is the newline the tool prints, which is not part of the hex.
  ASSERT_TRUE(back.ParseFromString(*FromHex(group.substr(0, group.size() - 1))));
  back.mutable_txs(0)->set_fee(1);
  types::RebuiltGroup(&back);
  std::string cheap = ToHex(back.SerializeAsString());
  // The changed fee and links make the old signatures useless. With all three members signed
  // again, the check gets to the fee and does not stop at ErrSign.
  cheap = Ok({"group", "sign", "--key", k0, "--index", "0"}, cheap);
  cheap = Ok({"group", "sign", "--key", k1, "--index", "1"}, cheap);
  cheap = Ok({"group", "sign", "--key", k2, "--index", "2"}, cheap);
  FailsWith({"group", "check"}, "ErrTxFeeTooLow", cheap);
  FailsWith({"group", "create", File("c.json", Create(4)), File("d.json", "not a tx")},
            "input is neither");
}

// ---- blocks and receipts ----------------------------------------------------------------

TEST_F(Cli, BlockHashAndConcurrentCheck) {
  const types::Block parent = chainnode::GenerateBlock(nullptr, 0, 0);
  types::Block block = chainnode::GenerateBlock(&parent, 1, 40);
  const std::string file = File("block.bin", block.SerializeAsString());
  const std::string want = ToHex(types::Hash(block)) + "\n";
  EXPECT_EQ(Ok({"block", "hash", file}), want);
  EXPECT_EQ(Ok({"block", "hash"}, *jsonpb::PBToJSON(block)), want);
  // The verdict must not depend on the number of workers. 0 is an accepted value, unlike the -3
  // among the usage errors.
  for (const char* workers : {"0", "1", "7"}) {
    EXPECT_EQ(Ok({"block", "check", "--workers", workers, file}), "ok\n");
  }
  types::Block bad = block;
  // A changed nonce breaks the signature of this one transaction among 40, and the check must find
  // it with several workers running.
  bad.mutable_txs(33)->set_nonce(1);
  FailsWith({"block", "check", "--workers", "4", File("bad.bin", bad.SerializeAsString())},
            "ErrSign");
  types::Block resigned = block;
  // The transactions stay intact and the block's time moves by one second, so the signature that
  // fails is the block's own.
  resigned.set_blocktime(block.blocktime() + 1);
  FailsWith({"block", "check", File("moved.bin", resigned.SerializeAsString())},
            "ErrSign (block signature)");
}

TEST_F(Cli, BlockHashFollowsTheChosenChain) {
  // Under "corvane" the new hash rule is in force from 209,186 on; with no
  // chain chosen, never.
  types::Block block;
  // The height lies above the 209,186 of the fork, so the choice of chain alone decides between
  // the old hash and the new one.
  block.set_height(300000);
  block.set_blocktime(1);
  block.set_txhash(std::string(32, '\x01'));
  block.set_statehash(std::string(32, '\x02'));
  const std::string file = File("high.bin", block.SerializeAsString());
  // Run is used in place of Ok because standard error is checked here too.
  Outcome plain = Run({"block", "hash", file});
  EXPECT_EQ(plain.out, ToHex(types::HashOld(block)) + "\n");
  EXPECT_EQ(plain.err, "");
  // The library's log line for a fork asked under no chain: on standard
  // error, and only when asked for.
  Outcome verbose = Run({"--verbose", "block", "hash", file});
  EXPECT_EQ(verbose.out, plain.out);
  EXPECT_NE(verbose.err.find("lvl=eror"), std::string::npos) << verbose.err;
  EXPECT_EQ(Ok({"--chain", "corvane", "block", "hash", file}), ToHex(types::HashNew(block)) + "\n");
}

TEST_F(Cli, ReceiptDecode) {
  types::ReceiptAccountTransfer transfer;
  // A balance going from 500 to 400, a fee of 100, stored as the serialized body of the log.
  transfer.mutable_prev()->set_balance(500);
  transfer.mutable_current()->set_balance(400);
  types::ReceiptData receipt;
  receipt.set_ty(2);
  types::ReceiptLog* log = receipt.add_logs();
  log->set_ty(static_cast<int32_t>(types::TyLogFee));
  log->set_log(transfer.SerializeAsString());
  // nullopt stands for a call without --execer, so the library's result can be compared with the
  // tool's output for the same receipt.
  auto result = types::DecodeReceiptLog(receipt, std::nullopt);
  ASSERT_TRUE(result);
  EXPECT_EQ(Ok({"receipt", "decode"}, ToHex(receipt.SerializeAsString())),
            *types::JSON(*result) + "\n");
  EXPECT_NE(
      Ok({"receipt", "decode", "--execer", "coins"}, *jsonpb::PBToJSON(receipt)).find("\"LogFee\""),
      std::string::npos);
  // The log itself is unchanged; an unknown type on the receipt is enough to make decoding fail.
  receipt.set_ty(9);
  FailsWith({"receipt", "decode"}, "ErrLogType", ToHex(receipt.SerializeAsString()));
}

// ---- against a node --------------------------------------------------------------------

// chain-node on a free port of 127.0.0.1, stopped by its pid.
class ChainNode {
 public:
  // Starts the node and takes its address from the first line it prints. A constructor cannot use
  // ASSERT macros, so a failed start leaves target_ empty and each test checks ok() before going
  // on.
  explicit ChainNode(std::vector<std::string> args) {
    // Port 0 lets the system pick a free port, so tests running side by side do not collide. The
    // caller's flags follow these.
    args.insert(args.begin(), {kChainNode, "--listen", "127.0.0.1:0", "--interval", "50"});
    child_ = std::make_unique<Child>(args);
    std::string line = child_->ReadLine();
    if (line.starts_with("listening on ")) target_ = line.substr(13);
  }
  ~ChainNode() {
    // With no running child there is nothing to stop. Otherwise the exit status is checked, so
    // each test that starts a node also tests its shutdown.
    if (child_->pid() > 0) {
      EXPECT_EQ(child_->Stop(), 0) << "chain-node did not stop cleanly";
    }
  }
  bool ok() const { return !target_.empty(); }
  const std::string& target() const { return target_; }

 private:
  std::unique_ptr<Child> child_;
  std::string target_;
};

TEST_F(Cli, NodeStatusAndBlocks) {
  ChainNode node({"--blocks", "4", "--txs", "3", "--title", "corvane"});
  ASSERT_TRUE(node.ok());
  // --node is a global flag, so it stands before the group in every call.
  const std::string at = "--node=" + node.target();
  const std::string status = Ok({at, "node", "status"});
  EXPECT_NE(status.find("height:    4\n"), std::string::npos) << status;
  EXPECT_NE(status.find("sync:      true\n"), std::string::npos);
  EXPECT_NE(status.find("title:     corvane\n"), std::string::npos);
  const std::string json = Ok({"--json", at, "node", "status"});
  EXPECT_EQ(json.rfind("{\"header\":{", 0), 0u) << json;
  EXPECT_NE(json.find("\"isSync\":true"), std::string::npos);

  const std::string lines = Ok({at, "block", "get", "--height", "2", "--to", "4"});
  std::vector<std::string> blocks;
  // Splits the output at newlines, one JSON block per line. Text after the last newline would be
  // left out.
  for (size_t p = 0, e; (e = lines.find('\n', p)) != std::string::npos; p = e + 1) {
    blocks.push_back(lines.substr(p, e - p));
  }
  // Both ends of the range count: heights 2, 3 and 4.
  ASSERT_EQ(blocks.size(), 3u);
  types::Block last;
  ASSERT_TRUE(jsonpb::JSONToPB(blocks[2], &last));
  EXPECT_EQ(last.height(), 4);
  // The hash of the block read back from JSON equals the one the node reports for its head, so the
  // JSON form loses nothing that goes into the hash.
  EXPECT_NE(status.find("hash:      " + ToHex(types::Hash(last)) + "\n"), std::string::npos);
  // The node's blocks pass the offline check, read back from --hex output.
  const std::string hex = Ok({"--hex", at, "block", "get", "--height", "3"});
  EXPECT_EQ(Ok({"block", "check"}, hex), "ok\n");
  const std::string detail = Ok({at, "block", "get", "--height", "1", "--detail"});
  types::BlockDetail d;
  ASSERT_TRUE(jsonpb::JSONToPB(detail, &d));
  // One receipt for each of the 3 transactions in the block.
  EXPECT_EQ(d.receipts_size(), 3);

  // The range starts at a height that exists but runs past the head at 4. The command fails as a
  // whole and prints no block, since FailsWith wants standard output empty.
  FailsWith({at, "block", "get", "--height", "3", "--to", "9"}, "ErrHeightNotExist");
}

TEST_F(Cli, SendThenGetOnceTheNextBlockTakesIt) {
  ChainNode node({"--blocks", "2", "--txs", "2"});
  ASSERT_TRUE(node.ok());
  const std::string at = "--node=" + node.target();
  const std::string key = Key("sm2");
  const std::string tx = Ok({"tx", "sign", "--key", key}, Create(77));
  const std::string hash = Ok({"tx", "hash"}, tx);
  EXPECT_EQ(Ok({at, "tx", "send"}, tx), hash);
  FailsWith({at, "tx", "send"}, "ErrTxExist", tx);

  Outcome got;
  // At most 200 waits of 50 ms, about 10 seconds plus the time of the runs. Until the transaction
  // is in a block, ErrTxNotExist is the one error accepted. If time runs out, `got` still holds
  // the last attempt for the message below.
  for (int i = 0; i < 200; ++i) {
    got = Run({at, "tx", "get", hash.substr(0, 66)});
    if (got.status == 0) break;
    EXPECT_NE(got.err.find("ErrTxNotExist"), std::string::npos) << got.err;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(got.status, 0) << got.err;
  types::TransactionDetail detail;
  ASSERT_TRUE(jsonpb::JSONToPB(got.out, &detail)) << got.out;
  // The chain began with 2 blocks, so the next one has height 3.
  EXPECT_EQ(detail.height(), 3);
  EXPECT_EQ(ToHex(types::Hash(detail.tx())) + "\n", hash);
  EXPECT_EQ(detail.receipt().logs(0).ty(), types::TyLogFee);

  // A group travels as its carrier.
  const std::string k2 = Key("secp256k1");
  std::string group = Ok({"group", "create", File("g0", Create(81)), File("g1", Create(82))});
  group = Ok({"group", "sign", "--key", key, "--index", "0"}, group);
  group = Ok({"group", "sign", "--key", k2, "--index", "1"}, group);
  const std::string carrier_hash = Ok({at, "tx", "send", "--group"}, group);
  // Just the form of the printed hash is checked, not its value.
  EXPECT_TRUE(std::regex_match(carrier_hash, kHashLine));

  FailsWith({at, "tx", "send"}, "ErrSign", Create(78));
  // The hash is well formed, so it passes the check that turns 0x12 into a usage error, and the
  // answer comes from the node.
  FailsWith({at, "tx", "get", "0x" + std::string(64, 'a')}, "ErrTxNotExist");
}

TEST_F(Cli, NodeUnreachableIsOneLineAndStatusOne) {
  // A port that was free a moment ago and has no listener now.
  std::string target;
  {
    // The inner scope matters: its end destroys the node, which frees the port before the tool
    // tries to connect.
    ChainNode node({"--blocks", "0"});
    ASSERT_TRUE(node.ok());
    target = node.target();
  }
  // The flag and its value are two arguments here; the other tests use the --node= form.
  Outcome o = Run({"--node", target, "node", "status"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("connect to " + target), std::string::npos) << o.err;
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
}

TEST_F(Cli, TlsChecksTheNodeCertificate) {
  const std::string cert = dir_.path() + "/node.pem";
  const std::string key = dir_.path() + "/node.key";
  // The certificate is self-signed, so the same file can serve as the CA below. The subjectAltName
  // entry is needed because the node is reached by IP address, and that is what a TLS client
  // compares. The openssl program must be on the PATH.
  Outcome made =
      RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                  "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert, "-days",
                  "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
  ASSERT_EQ(made.status, 0) << made.err;
  ChainNode node({"--blocks", "1", "--cert", cert, "--key", key});
  ASSERT_TRUE(node.ok());
  const std::string at = "--node=" + node.target();
  // --ca is enough to turn TLS on, with no --tls beside it.
  EXPECT_NE(Ok({at, "--ca", cert, "node", "status"}).find("height:    1"), std::string::npos);
  // TLS without --ca has no reason to accept a self-signed certificate, so the connection fails.
  // The next call speaks plain text to a TLS port and fails as well.
  FailsWith({at, "--tls", "node", "status"}, "connect to");
  FailsWith({at, "node", "status"}, "connect to");
}

}  // namespace
}  // namespace corvane::e2e
