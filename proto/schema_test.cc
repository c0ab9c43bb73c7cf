// The schema as the runtime sees it: every file and message registered by
// name, the JSON names, the oneofs and the services.
#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using google::protobuf::DescriptorPool;
using google::protobuf::FileDescriptor;

// The list is built on first use and never freed, so the reference stays valid until the process
// exits. The two tests that walk the whole schema loop over it. A new .proto file has to be added
// here, or its messages are left out of the count, the oneof set and the JSON-name check.
const std::vector<std::string>& SchemaFiles() {
  static const auto* files = new std::vector<std::string>{
      "account.proto",   "common.proto", "transaction.proto", "blockchain.proto",
      "executor.proto",  "db.proto",     "p2p.proto",         "pbft.proto",
      "statistic.proto", "wallet.proto", "rpc.proto"};
  return *files;
}

// Finds a file in the pool of generated code by the name it was compiled under. The result is null
// when no such file is registered in this binary, so each test asserts on it before going on.
const FileDescriptor* File(const std::string& name) {
  return DescriptorPool::generated_pool()->FindFileByName(name);
}

TEST(Schema, EveryFileRegisteredWithItsMessagesAndNoEnumsOrMaps) {
  int messages = 0;
  std::set<std::string> oneofs;
  for (const auto& name : SchemaFiles()) {
    SCOPED_TRACE(name);
    const FileDescriptor* f = File(name);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->package(), "types");
    EXPECT_EQ(f->syntax(), FileDescriptor::SYNTAX_PROTO3);
    EXPECT_EQ(f->enum_type_count(), 0);
    for (int i = 0; i < f->message_type_count(); ++i) {
      const auto* m = f->message_type(i);
      ++messages;
      EXPECT_EQ(m->full_name(), "types." + m->name());
      // Descriptors are unique within a pool, so comparing pointers proves that the lookup by full
      // name reaches this very message and not an equal copy.
      EXPECT_EQ(DescriptorPool::generated_pool()->FindMessageTypeByName(m->full_name()), m);
      EXPECT_EQ(m->nested_type_count(), 0) << m->name();  // a map would be a nested entry
      EXPECT_EQ(m->enum_type_count(), 0) << m->name();
      // The "real" count leaves out the one-member oneofs that protobuf makes up for proto3
      // optional fields. Those come after the real ones, so j is still a valid index for
      // oneof_decl.
      for (int j = 0; j < m->real_oneof_decl_count(); ++j) {
        EXPECT_EQ(m->oneof_decl(j)->name(), "value");
        oneofs.insert(m->name());
      }
    }
  }
  // The sum over all listed files. Only top-level messages are counted, which is enough because
  // the loop also requires that none are nested. Adding or removing a message means changing this
  // number.
  EXPECT_EQ(messages, 216);
  EXPECT_EQ(oneofs, (std::set<std::string>{"ConfigItem", "P2PQueryData", "BroadCastData", "InvData",
                                           "Request"}));
}

TEST(Schema, Imports) {
  const std::map<std::string, std::vector<std::string>> want = {
      {"account.proto", {}},
      {"statistic.proto", {}},
      {"common.proto", {}},
      {"transaction.proto", {"common.proto"}},
      {"blockchain.proto", {"transaction.proto", "common.proto"}},
      {"executor.proto", {"transaction.proto"}},
      {"db.proto", {"common.proto"}},
      {"p2p.proto", {"transaction.proto", "common.proto", "blockchain.proto"}},
      {"pbft.proto", {"blockchain.proto"}},
      {"wallet.proto",
       {"transaction.proto", "blockchain.proto", "account.proto", "executor.proto"}},
      {"rpc.proto",
       {"common.proto", "transaction.proto", "blockchain.proto", "wallet.proto", "p2p.proto",
        "account.proto", "executor.proto"}},
  };
  for (const auto& [name, deps] : want) {
    const FileDescriptor* f = File(name);
    ASSERT_NE(f, nullptr) << name;
    std::vector<std::string> got;
    for (int i = 0; i < f->dependency_count(); ++i) got.push_back(f->dependency(i)->name());
    EXPECT_EQ(got, deps) << name;
  }
}

TEST(Schema, JsonNamesAreLowerCamelOnlyWhereTheNameHasAnUnderscore) {
  std::map<std::string, std::string> underscored;  // "Message.field" -> JSON name
  for (const auto& name : SchemaFiles()) {
    const FileDescriptor* f = File(name);
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < f->message_type_count(); ++i) {
      const auto* m = f->message_type(i);
      for (int j = 0; j < m->field_count(); ++j) {
        const auto* fd = m->field(j);
        if (fd->name().find('_') == std::string::npos) {
          EXPECT_EQ(fd->json_name(), fd->name()) << m->name();  // "KV" stays "KV"
        } else {
          // The message name is part of the key because field names repeat: owner_addr occurs in
          // three messages and would otherwise keep one entry.
          underscored[m->name() + "." + fd->name()] = fd->json_name();
        }
      }
    }
  }
  const std::map<std::string, std::string> want = {
      {"ReqBalance.asset_exec", "assetExec"},
      {"ReqBalance.asset_symbol", "assetSymbol"},
      {"ReqAllExecBalance.asset_exec", "assetExec"},
      {"ReqAllExecBalance.asset_symbol", "assetSymbol"},
      {"ReqTokenPreCreate.creator_addr", "creatorAddr"},
      {"ReqTokenPreCreate.owner_addr", "ownerAddr"},
      {"ReqTokenFinishCreate.finisher_addr", "finisherAddr"},
      {"ReqTokenFinishCreate.owner_addr", "ownerAddr"},
      {"ReqTokenRevokeCreate.revoker_addr", "revokerAddr"},
      {"ReqTokenRevokeCreate.owner_addr", "ownerAddr"},
  };
  // Comparing whole maps catches both directions: an expected field that is gone or renamed, and a
  // new field with an underscore that nobody listed.
  EXPECT_EQ(underscored, want);
}

// field(i) follows the declaration, not the number: signature has number 8 but is declared last,
// after difficulty with 11. Code that walks fields by index therefore sees another order than the
// binary form, which goes by number.
TEST(Schema, DeclarationOrderDiffersFromNumberOrder) {
  const auto* header = DescriptorPool::generated_pool()->FindMessageTypeByName("types.Header");
  ASSERT_NE(header, nullptr);
  std::vector<std::string> names;
  std::vector<int> numbers;
  for (int i = 0; i < header->field_count(); ++i) {
    names.push_back(header->field(i)->name());
    numbers.push_back(header->field(i)->number());
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"version", "parentHash", "txHash", "stateHash", "height",
                                      "blockTime", "txCount", "hash", "difficulty", "signature"}));
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 9, 10, 11, 8}));
}

TEST(Schema, Services) {
  struct Case {
    const char* file;
    const char* service;
    int methods;
  } cases[] = {{"rpc.proto", "types.corvane", 54}, {"p2p.proto", "types.p2pgservice", 17}};
  for (const auto& c : cases) {
    const FileDescriptor* f = File(c.file);
    ASSERT_NE(f, nullptr);
    // An assertion that ends the test, since service(0) is valid only when the file has a service.
    ASSERT_EQ(f->service_count(), 1);
    EXPECT_EQ(f->service(0)->full_name(), c.service);
    EXPECT_EQ(f->service(0)->method_count(), c.methods);
  }
  // No null check is needed: the loop above has already ended the test if this file is missing or
  // does not have exactly one service.
  const auto* p2p = File("p2p.proto")->service(0);
  struct Stream {
    const char* method;
    bool client, server;
    const char* in;
    const char* out;
  } streams[] = {
      {"GetData", false, true, "P2PGetData", "InvDatas"},
      {"ServerStreamRead", true, false, "BroadCastData", "ReqNil"},
      {"ServerStreamSend", false, true, "P2PPing", "BroadCastData"},
      {"Ping", false, false, "P2PPing", "P2PPong"},
  };
  int streaming = 0;
  for (int i = 0; i < p2p->method_count(); ++i) {
    // The bool adds 0 or 1, so a method that streams both ways would count once. The total of 3
    // matches the three streaming rows of the table, which means that the methods not listed there
    // are all unary.
    streaming += p2p->method(i)->client_streaming() || p2p->method(i)->server_streaming();
  }
  EXPECT_EQ(streaming, 3);
  for (const auto& s : streams) {
    const auto* m = p2p->FindMethodByName(s.method);
    ASSERT_NE(m, nullptr) << s.method;
    EXPECT_EQ(m->client_streaming(), s.client) << s.method;
    EXPECT_EQ(m->server_streaming(), s.server) << s.method;
    EXPECT_EQ(m->input_type()->name(), s.in);
    EXPECT_EQ(m->output_type()->name(), s.out);
  }
  const auto* rpc = File("rpc.proto")->service(0);
  EXPECT_EQ(rpc->method(0)->name(), "GetBlocks");
  // Methods are indexed from 0 in declaration order, so 53 is the last of the 54 counted above.
  // Checking the first and last names pins both ends of the service.
  EXPECT_EQ(rpc->method(53)->name(), "GetParaTxByTitle");
  EXPECT_EQ(rpc->FindMethodByName("GetFork")->input_type()->name(), "ReqKey");
  EXPECT_EQ(rpc->FindMethodByName("GetFork")->output_type()->name(), "Int64");
}

}  // namespace
