/*
 * Pins down the error catalogue by comparing a hand-written table of names and accessors with what
 * ChainErrors() and ErrorName() give at run time. The first test walks both lists in step, so
 * name, position, object and message are checked together, with WantMessage supplying the text
 * wherever it differs from the name. The other two tests show that an error is recognised by which
 * object it is and not by its text: equality and ErrorName both tell apart errors that read the
 * same. An error added to or moved in the catalogue needs the same change in kCatalogue, and the
 * literal counts follow it.
 */
#include "corvane/types/errors.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "corvane/common/address/address.h"
#include "corvane/common/pointer.h"
#include "corvane/types/jsonpb/jsonpb.h"

namespace types {
namespace {

using Accessor = const corvane::Error& (*)();

// The catalogue as published, in creation order.
const struct {
  // The accessor's own identifier, which is also the expected catalogue name. It is the expected
  // message too, unless kOtherTexts has a row for it.
  const char* name;
  // A pointer to the accessor and not the error itself, so building this table calls nothing; the
  // errors are first fetched inside the tests.
  Accessor get;
} kCatalogue[] = {
    {"ErrTooManySeqCB", &ErrTooManySeqCB},
    {"ErrPushSeqPostData", &ErrPushSeqPostData},
    {"ErrMethodReturnType", &ErrMethodReturnType},
    {"ErrMethodNotFound", &ErrMethodNotFound},
    {"ErrExecBlockNil", &ErrExecBlockNil},
    {"ErrNotAllow", &ErrNotAllow},
    {"ErrCanOnlyDelTopVersion", &ErrCanOnlyDelTopVersion},
    {"ErrPrevVersion", &ErrPrevVersion},
    {"ErrNoExecerInMavlKey", &ErrNoExecerInMavlKey},
    {"ErrMavlKeyNotStartWithMavl", &ErrMavlKeyNotStartWithMavl},
    {"ErrNotFound", &ErrNotFound},
    {"ErrBlockExec", &ErrBlockExec},
    {"ErrCheckStateHash", &ErrCheckStateHash},
    {"ErrCheckTxHash", &ErrCheckTxHash},
    {"ErrReRunGenesis", &ErrReRunGenesis},
    {"ErrActionNotSupport", &ErrActionNotSupport},
    {"ErrQueryNotSupport", &ErrQueryNotSupport},
    {"ErrAmount", &ErrAmount},
    {"ErrMinerIsStared", &ErrMinerIsStared},
    {"ErrMinerNotStared", &ErrMinerNotStared},
    {"ErrMinerNotClosed", &ErrMinerNotClosed},
    {"ErrNoPeer", &ErrNoPeer},
    {"ErrExecNameNotMatch", &ErrExecNameNotMatch},
    {"ErrChannelClosed", &ErrChannelClosed},
    {"ErrNotMinered", &ErrNotMinered},
    {"ErrFromAddr", &ErrFromAddr},
    {"ErrBlockHeight", &ErrBlockHeight},
    {"ErrBlockTime", &ErrBlockTime},
    {"ErrCoinBaseExecer", &ErrCoinBaseExecer},
    {"ErrCoinBaseTxType", &ErrCoinBaseTxType},
    {"ErrCoinBaseExecErr", &ErrCoinBaseExecErr},
    {"ErrCoinBaseTarget", &ErrCoinBaseTarget},
    {"ErrCoinbaseReward", &ErrCoinbaseReward},
    {"ErrNotAllowDeposit", &ErrNotAllowDeposit},
    {"ErrCoinBaseIndex", &ErrCoinBaseIndex},
    {"ErrCoinBaseTicketStatus", &ErrCoinBaseTicketStatus},
    {"ErrBlockNotFound", &ErrBlockNotFound},
    {"ErrLogType", &ErrLogType},
    {"ErrInvalidParam", &ErrInvalidParam},
    {"ErrInvalidAddress", &ErrInvalidAddress},
    {"ErrNotInited", &ErrNotInited},
    {"ErrStartBigThanEnd", &ErrStartBigThanEnd},
    {"ErrToAddrNotSameToExecAddr", &ErrToAddrNotSameToExecAddr},
    {"ErrTypeAsset", &ErrTypeAsset},
    {"ErrEmpty", &ErrEmpty},
    {"ErrIsClosed", &ErrIsClosed},
    {"ErrSendSameToRecv", &ErrSendSameToRecv},
    {"ErrExecNameNotAllow", &ErrExecNameNotAllow},
    {"ErrExecNotFound", &ErrExecNotFound},
    {"ErrLocalDBPerfix", &ErrLocalDBPerfix},
    {"ErrBlockHeaderDifficulty", &ErrBlockHeaderDifficulty},
    {"ErrNoTx", &ErrNoTx},
    {"ErrTxExist", &ErrTxExist},
    {"ErrManyTx", &ErrManyTx},
    {"ErrDupTx", &ErrDupTx},
    {"ErrMemFull", &ErrMemFull},
    {"ErrNoBalance", &ErrNoBalance},
    {"ErrBalanceLessThanTenTimesFee", &ErrBalanceLessThanTenTimesFee},
    {"ErrTxExpire", &ErrTxExpire},
    {"ErrHeaderNotSet", &ErrHeaderNotSet},
    {"ErrSign", &ErrSign},
    {"ErrFeeTooLow", &ErrFeeTooLow},
    {"ErrEmptyTx", &ErrEmptyTx},
    {"ErrTxFeeTooLow", &ErrTxFeeTooLow},
    {"ErrTxFeeTooHigh", &ErrTxFeeTooHigh},
    {"ErrTxMsgSizeTooBig", &ErrTxMsgSizeTooBig},
    {"ErrFutureBlock", &ErrFutureBlock},
    {"ErrHashNotFound", &ErrHashNotFound},
    {"ErrTxDup", &ErrTxDup},
    {"ErrNotSync", &ErrNotSync},
    {"ErrSize", &ErrSize},
    {"ErrHashNotExist", &ErrHashNotExist},
    {"ErrHeightNotExist", &ErrHeightNotExist},
    {"ErrTxNotExist", &ErrTxNotExist},
    {"ErrAddrNotExist", &ErrAddrNotExist},
    {"ErrStartHeight", &ErrStartHeight},
    {"ErrEndLessThanStartHeight", &ErrEndLessThanStartHeight},
    {"ErrClientNotBindQueue", &ErrClientNotBindQueue},
    {"ErrContinueBack", &ErrContinueBack},
    {"ErrUnmarshal", &ErrUnmarshal},
    {"ErrMarshal", &ErrMarshal},
    {"ErrBlockExist", &ErrBlockExist},
    {"ErrParentBlockNoExist", &ErrParentBlockNoExist},
    {"ErrBlockHeightNoMatch", &ErrBlockHeightNoMatch},
    {"ErrParentTdNoExist", &ErrParentTdNoExist},
    {"ErrBlockHashNoMatch", &ErrBlockHashNoMatch},
    {"ErrDecode", &ErrDecode},
    {"ErrNotRollBack", &ErrNotRollBack},
    {"ErrPeerInfoIsNil", &ErrPeerInfoIsNil},
    {"ErrWalletIsLocked", &ErrWalletIsLocked},
    {"ErrSaveSeedFirst", &ErrSaveSeedFirst},
    {"ErrUnLockFirst", &ErrUnLockFirst},
    {"ErrLabelHasUsed", &ErrLabelHasUsed},
    {"ErrPrivkeyExist", &ErrPrivkeyExist},
    {"ErrPrivkey", &ErrPrivkey},
    {"ErrInsufficientBalance", &ErrInsufficientBalance},
    {"ErrInsufficientTokenBal", &ErrInsufficientTokenBal},
    {"ErrInsuffSellOrder", &ErrInsuffSellOrder},
    {"ErrVerifyOldpasswdFail", &ErrVerifyOldpasswdFail},
    {"ErrInputPassword", &ErrInputPassword},
    {"ErrSeedlang", &ErrSeedlang},
    {"ErrSeedNotExist", &ErrSeedNotExist},
    {"ErrSubPubKeyVerifyFail", &ErrSubPubKeyVerifyFail},
    {"ErrLabelNotExist", &ErrLabelNotExist},
    {"ErrAccountNotExist", &ErrAccountNotExist},
    {"ErrSeedExist", &ErrSeedExist},
    {"ErrNotSupport", &ErrNotSupport},
    {"ErrSeedWordNum", &ErrSeedWordNum},
    {"ErrPubKeyLen", &ErrPubKeyLen},
    {"ErrPrivateKeyLen", &ErrPrivateKeyLen},
    {"ErrSeedWord", &ErrSeedWord},
    {"ErrNoPrivKeyOrAddr", &ErrNoPrivKeyOrAddr},
    {"ErrNewWalletFromSeed", &ErrNewWalletFromSeed},
    {"ErrNewKeyPair", &ErrNewKeyPair},
    {"ErrPrivkeyToPub", &ErrPrivkeyToPub},
    {"ErrOnlyTicketUnLocked", &ErrOnlyTicketUnLocked},
    {"ErrNewCrypto", &ErrNewCrypto},
    {"ErrFromHex", &ErrFromHex},
    {"ErrPrivKeyFromBytes", &ErrPrivKeyFromBytes},
    {"ErrParentHash", &ErrParentHash},
    {"ErrInvalidPassWord", &ErrInvalidPassWord},
    {"ErrPing", &ErrPing},
    {"ErrVersion", &ErrVersion},
    {"ErrStreamPing", &ErrStreamPing},
    {"ErrPeerStop", &ErrPeerStop},
    {"ErrP2PChannel", &ErrP2PChannel},
    {"ErrBlockSize", &ErrBlockSize},
    {"ErrTxGroupIndex", &ErrTxGroupIndex},
    {"ErrTxGroupFormat", &ErrTxGroupFormat},
    {"ErrTxGroupCountLessThanTwo", &ErrTxGroupCountLessThanTwo},
    {"ErrTxGroupHeader", &ErrTxGroupHeader},
    {"ErrTxGroupNext", &ErrTxGroupNext},
    {"ErrTxGroupCountBigThanMaxSize", &ErrTxGroupCountBigThanMaxSize},
    {"ErrTxGroupEmpty", &ErrTxGroupEmpty},
    {"ErrTxGroupCount", &ErrTxGroupCount},
    {"ErrTxGroupFeeNotZero", &ErrTxGroupFeeNotZero},
    {"ErrNomalTx", &ErrNomalTx},
    {"ErrUnknowDriver", &ErrUnknowDriver},
    {"ErrUnRegistedDriver", &ErrUnRegistedDriver},
    {"ErrSymbolNameNotAllow", &ErrSymbolNameNotAllow},
    {"ErrTxGroupNotSupport", &ErrTxGroupNotSupport},
    {"ErrNotAllowKey", &ErrNotAllowKey},
    {"ErrNotAllowMemSetKey", &ErrNotAllowMemSetKey},
    {"ErrNotAllowMemSetLocalKey", &ErrNotAllowMemSetLocalKey},
    {"ErrDataBaseDamage", &ErrDataBaseDamage},
    {"ErrIndex", &ErrIndex},
    {"ErrTxGroupParaCount", &ErrTxGroupParaCount},
    {"ErrTxGroupParaMainMixed", &ErrTxGroupParaMainMixed},
    {"ErrInvalidMainnetRPCAddr", &ErrInvalidMainnetRPCAddr},
    {"ErrDBFlag", &ErrDBFlag},
    {"ErrLocalPrefix", &ErrLocalPrefix},
    {"ErrLocalKeyLen", &ErrLocalKeyLen},
    {"ErrNotSetInTransaction", &ErrNotSetInTransaction},
    {"ErrLocalDBTxDupOpen", &ErrLocalDBTxDupOpen},
    {"ErrCloneForkFrom", &ErrCloneForkFrom},
    {"ErrCloneForkToExist", &ErrCloneForkToExist},
    {"ErrQueryThistIsNotSet", &ErrQueryThistIsNotSet},
    {"ErrHeightLessZero", &ErrHeightLessZero},
    {"ErrHeightOverflow", &ErrHeightOverflow},
    {"ErrRecordBlockSequence", &ErrRecordBlockSequence},
    {"ErrExecPanic", &ErrExecPanic},
    {"ErrDisableWrite", &ErrDisableWrite},
    {"ErrDisableRead", &ErrDisableRead},
    {"ErrConsensusHashErr", &ErrConsensusHashErr},
};

// Entries whose message is not their own name.
const std::pair<const char*, const char*> kOtherTexts[] = {
    {"ErrBlockHeightNoMatch", "ErrBlockHeightNoEqual"},
    {"ErrInsufficientTokenBal", "ErrInsufficientTokenBalance"},
    {"ErrInsuffSellOrder", "ErrInsufficientSellOrder2buy"},
    {"ErrPubKeyLen", "ErrPublicKeyLen"},
    {"ErrPrivKeyFromBytes", "ErrFromHex"},
    {"ErrPing", "ErrPingSignature"},
    {"ErrVersion", "ErrVersionNoSupport"},
    {"ErrP2PChannel", "ErrIllegalP2PChannel"},
    {"ErrNotSetInTransaction", "can not set kvs not in transaction"},
};

// Gives the message expected for a catalogue name. "ErrPing" has a row in kOtherTexts and gives
// "ErrPingSignature"; "ErrNoPeer" has none and gives "ErrNoPeer" back. A row whose first text
// matches no catalogue name is never used, so a misspelling there shows up as a message mismatch
// for the entry it was meant for.
std::string WantMessage(const std::string& name) {
  // A linear scan is enough for a table this short. The first matching row wins, so a second row
  // for the same name would have no effect.
  for (const auto& [n, text] : kOtherTexts)
    if (name == n) return text;
  // No row means the message is the name itself, the rule for 155 of the 164 entries.
  return name;
}

// Compares the two lists index by index, so an entry inserted in the middle makes the size check
// fail first, while two swapped entries keep the size and fail at both of their positions.
TEST(ChainErrors, EveryEntryInOrderWithItsMessage) {
  auto entries = ChainErrors();
  // Must be an ASSERT and come before the loop: the loop runs to entries.size() and indexes
  // kCatalogue with the same i, so a longer run-time list would read past the end of the table.
  ASSERT_EQ(entries.size(), std::size(kCatalogue));
  // The literal catches what the line above cannot, an entry added to or dropped from both lists
  // at once.
  ASSERT_EQ(entries.size(), 164u);
  // Counts the entries whose message equals their name, as a cross-check on kOtherTexts that does
  // not go through WantMessage.
  int own_name = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    // Adds the entry's name to each failure in this pass, since the checks on object and message
    // would otherwise not say which entry they concern.
    SCOPED_TRACE(kCatalogue[i].name);
    // Position matters here: the same set of names in another order fails.
    EXPECT_EQ(entries[i].name, kCatalogue[i].name) << "creation order at " << i;
    // Error equality is identity, so this proves that the accessor and the list hand out the same
    // error, not two with equal text.
    EXPECT_EQ(kCatalogue[i].get(), entries[i].error);
    // Read through the accessor, which the line above has tied to the list entry, so the text
    // holds for both.
    EXPECT_EQ(kCatalogue[i].get().message(), WantMessage(kCatalogue[i].name));
    // Compares the text directly with the name. For "ErrVersion" the message is
    // "ErrVersionNoSupport", so it is not counted.
    if (kCatalogue[i].get().message() == kCatalogue[i].name) ++own_name;
  }
  // 164 entries less the 9 rows of kOtherTexts. A row added there whose text merely repeats the
  // name would pass the loop, but the sum would no longer agree with the table.
  EXPECT_EQ(own_name, 155);
}

// Two errors are equal only when they are the same catalogue object. Callers can therefore compare
// against an accessor's result without confusing errors that share a text.
TEST(ChainErrors, EqualityIsIdentity) {
  // Holds addresses and not texts. A set of the strings would merge ErrFromHex with
  // ErrPrivKeyFromBytes, which both read "ErrFromHex", and end with 163 members.
  std::set<const std::string*> objects;
  // The address of the message stands for the error that holds it, so two catalogue entries backed
  // by one error would collapse into a single member.
  for (const auto& e : ChainErrors()) objects.insert(&e.error.message());
  // As many addresses as entries, so no two names share an error.
  EXPECT_EQ(objects.size(), 164u);

  // The first half of the pair: the texts must be equal, or the inequality on the next line would
  // prove nothing about identity.
  EXPECT_EQ(ErrFromHex().message(), ErrPrivKeyFromBytes().message());
  EXPECT_FALSE(ErrFromHex() == ErrPrivKeyFromBytes());
  // Two separate calls must yield equal errors. An accessor that made a new error on each call
  // would fail here.
  EXPECT_TRUE(ErrFromHex() == ErrFromHex());
  // A text from elsewhere that equals a message is still not the entry.
  EXPECT_FALSE(corvane::Error::New("ErrNotFound") == ErrNotFound());
  // The one message in kOtherTexts that is a sentence and not an identifier, spelled out here so
  // that it is checked without going through that table.
  EXPECT_EQ(ErrNotSetInTransaction().message(), "can not set kvs not in transaction");
}

// ErrorName goes from an error back to its name. It must cover the whole catalogue and also the
// named errors of other namespaces, and give an empty text for anything else.
TEST(ErrorName, NamesEveryNamedErrorByIdentity) {
  // Includes the nine entries whose message differs from their name, so an ErrorName that simply
  // returned the message would fail on those.
  for (const auto& entry : kCatalogue) EXPECT_EQ(ErrorName(entry.get()), entry.name);
  EXPECT_EQ(ErrorName(ErrPrivKeyFromBytes()), "ErrPrivKeyFromBytes");  // message "ErrFromHex"
  // Named errors that are not in kCatalogue. ErrorName must know them as well, so a lookup through
  // the chain catalogue alone would not be enough.
  const struct {
    // A reference, so that ErrorName receives the very object the accessor gave; the lookup
    // depends on identity.
    const corvane::Error& err;
    // The bare accessor name, without its namespace, which is the form ErrorName returns.
    const char* name;
  } others[] = {
      {corvane::jsonpb::ErrBytesFormat(), "ErrBytesFormat"},
      {corvane::address::ErrCheckVersion(), "ErrCheckVersion"},
      {corvane::address::ErrCheckChecksum(), "ErrCheckChecksum"},
      {corvane::address::ErrAddressChecksum(), "ErrAddressChecksum"},
      {corvane::ErrPointerNotFound(), "ErrPointerNotFound"},
      {corvane::ErrNetWorkDealy(), "ErrNetWorkDealy"},
  };
  // The namespace leaves no trace in the result: the error from corvane::address comes back as
  // plain "ErrCheckVersion".
  for (const auto& o : others) EXPECT_EQ(ErrorName(o.err), o.name);
  // Not by message: a fresh error with an entry's text has no name.
  EXPECT_EQ(ErrorName(corvane::Error::New("ErrTxFeeTooLow")), "");
  // An error without text is treated like any other unknown one: the result is empty and the call
  // does not fail.
  EXPECT_EQ(ErrorName(corvane::Error::New("")), "");
}

}  // namespace
}  // namespace types
