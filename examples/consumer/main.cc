// A program of its own on the installed corvane library: the start-up for
// the chain "corvane" with the library's own text kept off standard output,
// keys and an address under each signature scheme (Ed25519 from its seed),
// signing and verification, a transaction signed with a checked result and
// written and read in the chain JSON form, address checks, and one JSON-RPC
// call.
//
//   corvane-consumer URL [ADDRESS...]
//
// URL is a node's JSON-RPC service as for miner-report -h (for example
// http://127.0.0.1:20012); the accounts of the ADDRESSes are asked for.
// Exit status 0 when every step worked, 1 otherwise.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "corvane/common/address/address.h"
#include "corvane/common/crypto/crypto.h"
#include "corvane/common/hex.h"
#include "corvane/init/startup.h"
#include "corvane/rpc/jsonclient/jsonclient.h"
#include "corvane/system/crypto/ed25519/ed25519.h"
#include "corvane/types/address_check.h"
#include "corvane/types/config.h"
#include "corvane/types/errors.h"
#include "corvane/types/fork.h"
#include "corvane/types/jsonpb/jsonpb.h"
#include "corvane/types/transaction.h"
#include "corvane/version.h"
#include "proto/transaction.pb.h"

namespace {

// The parameter and result records of "MinerAccount.ShowAccounts"; members
// of the answer without a field here are skipped.
struct Req {
  std::vector<std::string> Addresses;
};
struct Account {
  std::string Address;
  std::string Exec;
  int64_t Balance = 0;
  int64_t Frozen = 0;
};

}  // namespace

template <>
struct corvane::jsonclient::JsonRecord<Req> {
  static constexpr std::string_view name = "Req";
  static constexpr auto fields = std::make_tuple(Field("addresses", &Req::Addresses));
};
template <>
struct corvane::jsonclient::JsonRecord<Account> {
  static constexpr std::string_view name = "Account";
  static constexpr auto fields =
      std::make_tuple(Field("address", &Account::Address), Field("exec", &Account::Exec),
                      Field("balance", &Account::Balance), Field("frozen", &Account::Frozen));
};

namespace {

int Failed(const std::string& what) {
  std::fprintf(stderr, "corvane-consumer: %s\n", what.c_str());
  return 1;
}

// The secret of each scheme, derived from a fixed text: 32 bytes, the
// private key of secp256k1 and SM2 and the seed of an Ed25519 key.
std::string SecretFor(const std::string& scheme) {
  return corvane::crypto::Sha256("corvane consumer example key " + scheme);
}

// The key of `scheme` from its secret; Ed25519 keys come from their seed.
corvane::Result<corvane::crypto::PrivKeyPtr> KeyFor(const corvane::crypto::Crypto& driver,
                                                    const std::string& scheme) {
  if (scheme == corvane::ed25519::kName)
    return corvane::ed25519::PrivKeyFromSeed(SecretFor(scheme));
  return driver.PrivKeyFromBytes(SecretFor(scheme));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s URL [ADDRESS...]\n", argv[0]);
    return 2;
  }
  // The chain "corvane", so its fork table holds; what the library writes on
  // its own (diagnostics, log lines) goes to standard error, keeping
  // standard output to this program.
  corvane::Startup({.title = "corvane", .output = &corvane::StderrOutputSink()});
  std::printf("corvane %s\n", std::string(corvane::Version).c_str());
  std::printf("chain %s: ForkBlockHash %s at 209186\n", types::GetTitle().c_str(),
              types::IsFork(209186, "ForkBlockHash") ? "in force" : "NOT in force");

  // A transaction; each scheme signs its binary form (without a signature).
  types::Transaction tx;
  tx.set_execer("coins");
  tx.set_payload(std::string("\x18\x01\x2a\x02\x08\x64", 6));
  tx.set_fee(100000);
  tx.set_nonce(7);
  tx.set_to("1ALaZkwcRfT52KknLyw7AGnmReEeh5ooSE");
  const std::string msg = tx.SerializeAsString();

  // Keys, an address, a signature and its check under each scheme, by the
  // type number a signed record stores.
  for (int32_t ty : {1, 2, 3}) {
    const std::string scheme = corvane::crypto::GetName(ty);
    auto driver = corvane::crypto::New(scheme);
    if (!driver) return Failed(driver.error().message());
    auto priv = KeyFor(**driver, scheme);
    if (!priv) return Failed(scheme + ": " + priv.error().message());
    const std::string pub = (*priv)->PubKey()->Bytes();
    const std::string addr = corvane::address::PubKeyToAddr(pub);
    if (auto st = corvane::address::CheckAddress(addr); !st)
      return Failed(addr + ": " + st.error().message());
    std::printf("address %s: valid\n", addr.c_str());

    corvane::crypto::SignaturePtr sig = (*priv)->Sign(msg);
    if (sig == nullptr) return Failed(scheme + ": no signature");
    // The check goes through the bytes, as a verifier that got them would.
    auto pub_again = (*driver)->PubKeyFromBytes(pub);
    auto sig_again = (*driver)->SignatureFromBytes(sig->Bytes());
    if (!pub_again || !sig_again) return Failed(scheme + ": key or signature bytes not read back");
    const bool good = (*pub_again)->VerifyBytes(msg, **sig_again);
    const bool forged = (*pub_again)->VerifyBytes(msg + "!", **sig_again);
    std::printf("%-9s type %d address %s public key %s: signature %s, altered message %s\n",
                scheme.c_str(), ty, addr.c_str(), corvane::ToHex(pub).c_str(),
                good ? "verifies" : "FAILS", forged ? "VERIFIES" : "rejected");
    if (!good || forged) return Failed(scheme + ": verification gave the wrong answer");

    // A malformed signature only answers false; SM2's diagnostic about it
    // goes to the sink (standard error here).
    auto junk = (*driver)->SignatureFromBytes("not a signature");
    if (!junk || (*pub_again)->VerifyBytes(msg, **junk))
      return Failed(scheme + ": a malformed signature verified");

    if (ty == 2) {
      // The signature type is taken from the key; a type of another scheme
      // is refused and leaves the transaction as it was.
      if (auto st = types::SignChecked(&tx, 1, **priv);
          st || types::ErrorName(st.error()) != "ErrSign") {
        return Failed("type 1 with an ed25519 key was not refused");
      }
      if (auto st = types::SignChecked(&tx, **priv); !st) return Failed(st.error().message());
      const bool verifies = types::CheckSign(tx);
      std::printf("transaction signed as type %d: %s\n", tx.signature().ty(),
                  verifies ? "signature verifies" : "SIGNATURE FAILS");
      if (!verifies) return Failed("the signed transaction does not verify");
    }
  }

  // The protocol message in the chain JSON form (bytes as "0x" hex) and back.
  auto json = corvane::jsonpb::PBToJSON(tx);
  if (!json) return Failed(json.error().message());
  std::printf("transaction %s\n", json->c_str());
  types::Transaction back;
  if (auto st = corvane::jsonpb::JSONToPB(*json, &back); !st) return Failed(st.error().message());
  if (back.SerializeAsString() != tx.SerializeAsString())
    return Failed("the transaction did not read back equal");
  std::printf("transaction read back equal\n");

  // The addresses asked for, checked; a bad one is named by its error (the
  // node is asked all the same: it answers by the text).
  for (int i = 2; i < argc; ++i) {
    auto st = corvane::address::CheckAddress(argv[i]);
    std::printf("asked address %s: %s\n", argv[i],
                st ? "valid" : std::string(types::ErrorName(st.error())).c_str());
  }

  // One JSON-RPC call to the node.
  auto client = corvane::jsonclient::JSONClient::NewJSONClient(std::string(argv[1]) + "/pelmora");
  if (!client) return Failed(client.error().message());
  Req req{std::vector<std::string>(argv + 2, argv + argc)};
  std::vector<Account> accounts;
  if (auto st = client->Call("MinerAccount.ShowAccounts", req, &accounts); !st) {
    return Failed("MinerAccount.ShowAccounts: " + st.error().message());
  }
  for (const Account& a : accounts) {
    std::printf("account %s exec \"%s\" balance %lld frozen %lld\n", a.Address.c_str(),
                a.Exec.c_str(), static_cast<long long>(a.Balance),
                static_cast<long long>(a.Frozen));
  }
  std::printf("%zu accounts\n", accounts.size());
  return 0;
}
