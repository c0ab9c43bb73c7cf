#include "corvane/types/tally.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "corvane/common/output.h"
#include "corvane/types/decode.h"
#include "corvane/types/dynamic_value.h"
#include "corvane/types/tlog.h"
#include "proto/account.pb.h"

namespace types {
namespace {

// a + b modulo 2^64: the sum without undefined behaviour on overflow.
int64_t wrappingAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// One line for standard output, through the process's output sink (the
// standard sink flushes it, so it follows whatever the process wrote there
// through stdio before it and comes before any log line that follows).
void printLine(std::string_view line) {
  corvane::Output().Write(corvane::OutputStream::kStdout, line);
}

}  // namespace

bool IterateRangeByStateHash(ReplyGetTotalCoins* total, corvane::ByteView key,
                             corvane::ByteView value) {
  std::string line = "ReplyGetTotalCoins.IterateRangeByStateHash key ";
  line.append(key).push_back('\n');
  printLine(line);
  Account acc;
  if (auto st = Decode(value, &acc); !st) {
    tlog().Error("ReplyGetTotalCoins.IterateRangeByStateHash", "err", st.error());
    return true;
  }
  if (total->num() < total->count()) {
    total->set_num(total->num() + 1);
    total->set_amount(wrappingAdd(total->amount(), acc.balance()));
    return false;
  }
  total->set_nextkey(key.data(), key.size());
  return true;
}

void AddItem(ReplyGetExecBalance* tally, corvane::ByteView execAddr, corvane::ByteView value) {
  auto acc = std::make_shared<Account>();
  if (auto st = Decode(value, acc.get()); !st) {
    tlog().Error("ReplyGetExecBalance.AddItem", "err", st.error());
    return;
  }
  tlog().Info("acc:", "value", DynamicValue::Message(acc).LogValue());
  tally->set_amount(wrappingAdd(tally->amount(), wrappingAdd(acc->balance(), acc->frozen())));
  tally->set_amountactive(wrappingAdd(tally->amountactive(), acc->balance()));
  tally->set_amountfrozen(wrappingAdd(tally->amountfrozen(), acc->frozen()));
  ExecBalanceItem* item = tally->add_items();
  item->set_execaddr(execAddr.data(), execAddr.size());
  item->set_frozen(acc->frozen());
  item->set_active(acc->balance());
}

}  // namespace types
