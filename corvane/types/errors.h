// The chain error catalogue: process-wide error objects made once at
// start-up, in the order of the list below, and never changed or freed.
// Compare a returned error with an entry to tell failures apart; equality is
// identity, never the message (ErrFromHex and ErrPrivKeyFromBytes print the
// same text and are different errors).
//
//   if (r.error() == types::ErrNotFound()) ...
//
// Thread contract: immutable after start-up; read from any thread.
#ifndef CORVANE_TYPES_ERRORS_H_
#define CORVANE_TYPES_ERRORS_H_

#include <span>
#include <string_view>

#include "corvane/common/error.h"

namespace types {

// X(name, message) for every entry, in creation order. Most entries carry
// their own name as the message; a few carry an older text.
#define CORVANE_CHAIN_ERRORS(X) \
  /* Block-sequence callbacks, executor calls, versions and state keys. */ \
  X(ErrTooManySeqCB, "ErrTooManySeqCB") \
  X(ErrPushSeqPostData, "ErrPushSeqPostData") \
  X(ErrMethodReturnType, "ErrMethodReturnType") \
  X(ErrMethodNotFound, "ErrMethodNotFound") \
  X(ErrExecBlockNil, "ErrExecBlockNil") \
  X(ErrNotAllow, "ErrNotAllow") \
  X(ErrCanOnlyDelTopVersion, "ErrCanOnlyDelTopVersion") \
  X(ErrPrevVersion, "ErrPrevVersion") \
  X(ErrNoExecerInMavlKey, "ErrNoExecerInMavlKey") \
  X(ErrMavlKeyNotStartWithMavl, "ErrMavlKeyNotStartWithMavl") \
  /* Execution, mining and coinbase checks. */ \
  X(ErrNotFound, "ErrNotFound") \
  X(ErrBlockExec, "ErrBlockExec") \
  X(ErrCheckStateHash, "ErrCheckStateHash") \
  X(ErrCheckTxHash, "ErrCheckTxHash") \
  X(ErrReRunGenesis, "ErrReRunGenesis") \
  X(ErrActionNotSupport, "ErrActionNotSupport") \
  X(ErrQueryNotSupport, "ErrQueryNotSupport") \
  X(ErrAmount, "ErrAmount") \
  X(ErrMinerIsStared, "ErrMinerIsStared") \
  X(ErrMinerNotStared, "ErrMinerNotStared") \
  X(ErrMinerNotClosed, "ErrMinerNotClosed") \
  X(ErrNoPeer, "ErrNoPeer") \
  X(ErrExecNameNotMatch, "ErrExecNameNotMatch") \
  X(ErrChannelClosed, "ErrChannelClosed") \
  X(ErrNotMinered, "ErrNotMinered") \
  X(ErrFromAddr, "ErrFromAddr") \
  X(ErrBlockHeight, "ErrBlockHeight") \
  X(ErrBlockTime, "ErrBlockTime") \
  X(ErrCoinBaseExecer, "ErrCoinBaseExecer") \
  X(ErrCoinBaseTxType, "ErrCoinBaseTxType") \
  X(ErrCoinBaseExecErr, "ErrCoinBaseExecErr") \
  X(ErrCoinBaseTarget, "ErrCoinBaseTarget") \
  X(ErrCoinbaseReward, "ErrCoinbaseReward") \
  X(ErrNotAllowDeposit, "ErrNotAllowDeposit") \
  X(ErrCoinBaseIndex, "ErrCoinBaseIndex") \
  X(ErrCoinBaseTicketStatus, "ErrCoinBaseTicketStatus") \
  /* Parameters, addresses and executor names. */ \
  X(ErrBlockNotFound, "ErrBlockNotFound") \
  X(ErrLogType, "ErrLogType") \
  X(ErrInvalidParam, "ErrInvalidParam") \
  X(ErrInvalidAddress, "ErrInvalidAddress") \
  X(ErrNotInited, "ErrNotInited") \
  X(ErrStartBigThanEnd, "ErrStartBigThanEnd") \
  X(ErrToAddrNotSameToExecAddr, "ErrToAddrNotSameToExecAddr") \
  X(ErrTypeAsset, "ErrTypeAsset") \
  X(ErrEmpty, "ErrEmpty") \
  X(ErrIsClosed, "ErrIsClosed") \
  X(ErrSendSameToRecv, "ErrSendSameToRecv") \
  X(ErrExecNameNotAllow, "ErrExecNameNotAllow") \
  X(ErrExecNotFound, "ErrExecNotFound") \
  X(ErrLocalDBPerfix, "ErrLocalDBPerfix") \
  X(ErrBlockHeaderDifficulty, "ErrBlockHeaderDifficulty") \
  /* Transactions, mempool and chain queries. */ \
  X(ErrNoTx, "ErrNoTx") \
  X(ErrTxExist, "ErrTxExist") \
  X(ErrManyTx, "ErrManyTx") \
  X(ErrDupTx, "ErrDupTx") \
  X(ErrMemFull, "ErrMemFull") \
  X(ErrNoBalance, "ErrNoBalance") \
  X(ErrBalanceLessThanTenTimesFee, "ErrBalanceLessThanTenTimesFee") \
  X(ErrTxExpire, "ErrTxExpire") \
  X(ErrHeaderNotSet, "ErrHeaderNotSet") \
  X(ErrSign, "ErrSign") \
  X(ErrFeeTooLow, "ErrFeeTooLow") \
  X(ErrEmptyTx, "ErrEmptyTx") \
  X(ErrTxFeeTooLow, "ErrTxFeeTooLow") \
  X(ErrTxFeeTooHigh, "ErrTxFeeTooHigh") \
  X(ErrTxMsgSizeTooBig, "ErrTxMsgSizeTooBig") \
  X(ErrFutureBlock, "ErrFutureBlock") \
  X(ErrHashNotFound, "ErrHashNotFound") \
  X(ErrTxDup, "ErrTxDup") \
  X(ErrNotSync, "ErrNotSync") \
  X(ErrSize, "ErrSize") \
  X(ErrHashNotExist, "ErrHashNotExist") \
  X(ErrHeightNotExist, "ErrHeightNotExist") \
  X(ErrTxNotExist, "ErrTxNotExist") \
  X(ErrAddrNotExist, "ErrAddrNotExist") \
  X(ErrStartHeight, "ErrStartHeight") \
  X(ErrEndLessThanStartHeight, "ErrEndLessThanStartHeight") \
  X(ErrClientNotBindQueue, "ErrClientNotBindQueue") \
  X(ErrContinueBack, "ErrContinueBack") \
  X(ErrUnmarshal, "ErrUnmarshal") \
  X(ErrMarshal, "ErrMarshal") \
  X(ErrBlockExist, "ErrBlockExist") \
  X(ErrParentBlockNoExist, "ErrParentBlockNoExist") \
  X(ErrBlockHeightNoMatch, "ErrBlockHeightNoEqual") \
  X(ErrParentTdNoExist, "ErrParentTdNoExist") \
  X(ErrBlockHashNoMatch, "ErrBlockHashNoMatch") \
  X(ErrDecode, "ErrDecode") \
  X(ErrNotRollBack, "ErrNotRollBack") \
  X(ErrPeerInfoIsNil, "ErrPeerInfoIsNil") \
  /* Wallet, seeds and keys. */ \
  X(ErrWalletIsLocked, "ErrWalletIsLocked") \
  X(ErrSaveSeedFirst, "ErrSaveSeedFirst") \
  X(ErrUnLockFirst, "ErrUnLockFirst") \
  X(ErrLabelHasUsed, "ErrLabelHasUsed") \
  X(ErrPrivkeyExist, "ErrPrivkeyExist") \
  X(ErrPrivkey, "ErrPrivkey") \
  X(ErrInsufficientBalance, "ErrInsufficientBalance") \
  X(ErrInsufficientTokenBal, "ErrInsufficientTokenBalance") \
  X(ErrInsuffSellOrder, "ErrInsufficientSellOrder2buy") \
  X(ErrVerifyOldpasswdFail, "ErrVerifyOldpasswdFail") \
  X(ErrInputPassword, "ErrInputPassword") \
  X(ErrSeedlang, "ErrSeedlang") \
  X(ErrSeedNotExist, "ErrSeedNotExist") \
  X(ErrSubPubKeyVerifyFail, "ErrSubPubKeyVerifyFail") \
  X(ErrLabelNotExist, "ErrLabelNotExist") \
  X(ErrAccountNotExist, "ErrAccountNotExist") \
  X(ErrSeedExist, "ErrSeedExist") \
  X(ErrNotSupport, "ErrNotSupport") \
  X(ErrSeedWordNum, "ErrSeedWordNum") \
  X(ErrPubKeyLen, "ErrPublicKeyLen") \
  X(ErrPrivateKeyLen, "ErrPrivateKeyLen") \
  X(ErrSeedWord, "ErrSeedWord") \
  X(ErrNoPrivKeyOrAddr, "ErrNoPrivKeyOrAddr") \
  X(ErrNewWalletFromSeed, "ErrNewWalletFromSeed") \
  X(ErrNewKeyPair, "ErrNewKeyPair") \
  X(ErrPrivkeyToPub, "ErrPrivkeyToPub") \
  X(ErrOnlyTicketUnLocked, "ErrOnlyTicketUnLocked") \
  X(ErrNewCrypto, "ErrNewCrypto") \
  X(ErrFromHex, "ErrFromHex") \
  X(ErrPrivKeyFromBytes, "ErrFromHex") \
  X(ErrParentHash, "ErrParentHash") \
  X(ErrInvalidPassWord, "ErrInvalidPassWord") \
  /* Peer-to-peer. */ \
  X(ErrPing, "ErrPingSignature") \
  X(ErrVersion, "ErrVersionNoSupport") \
  X(ErrStreamPing, "ErrStreamPing") \
  X(ErrPeerStop, "ErrPeerStop") \
  X(ErrP2PChannel, "ErrIllegalP2PChannel") \
  X(ErrBlockSize, "ErrBlockSize") \
  /* Transaction groups and signature drivers. */ \
  X(ErrTxGroupIndex, "ErrTxGroupIndex") \
  X(ErrTxGroupFormat, "ErrTxGroupFormat") \
  X(ErrTxGroupCountLessThanTwo, "ErrTxGroupCountLessThanTwo") \
  X(ErrTxGroupHeader, "ErrTxGroupHeader") \
  X(ErrTxGroupNext, "ErrTxGroupNext") \
  X(ErrTxGroupCountBigThanMaxSize, "ErrTxGroupCountBigThanMaxSize") \
  X(ErrTxGroupEmpty, "ErrTxGroupEmpty") \
  X(ErrTxGroupCount, "ErrTxGroupCount") \
  X(ErrTxGroupFeeNotZero, "ErrTxGroupFeeNotZero") \
  X(ErrNomalTx, "ErrNomalTx") \
  X(ErrUnknowDriver, "ErrUnknowDriver") \
  X(ErrUnRegistedDriver, "ErrUnRegistedDriver") \
  X(ErrSymbolNameNotAllow, "ErrSymbolNameNotAllow") \
  X(ErrTxGroupNotSupport, "ErrTxGroupNotSupport") \
  /* State and local database, parallel-chain groups, forks and heights. */ \
  X(ErrNotAllowKey, "ErrNotAllowKey") \
  X(ErrNotAllowMemSetKey, "ErrNotAllowMemSetKey") \
  X(ErrNotAllowMemSetLocalKey, "ErrNotAllowMemSetLocalKey") \
  X(ErrDataBaseDamage, "ErrDataBaseDamage") \
  X(ErrIndex, "ErrIndex") \
  X(ErrTxGroupParaCount, "ErrTxGroupParaCount") \
  X(ErrTxGroupParaMainMixed, "ErrTxGroupParaMainMixed") \
  X(ErrInvalidMainnetRPCAddr, "ErrInvalidMainnetRPCAddr") \
  X(ErrDBFlag, "ErrDBFlag") \
  X(ErrLocalPrefix, "ErrLocalPrefix") \
  X(ErrLocalKeyLen, "ErrLocalKeyLen") \
  X(ErrNotSetInTransaction, "can not set kvs not in transaction") \
  X(ErrLocalDBTxDupOpen, "ErrLocalDBTxDupOpen") \
  X(ErrCloneForkFrom, "ErrCloneForkFrom") \
  X(ErrCloneForkToExist, "ErrCloneForkToExist") \
  X(ErrQueryThistIsNotSet, "ErrQueryThistIsNotSet") \
  X(ErrHeightLessZero, "ErrHeightLessZero") \
  X(ErrHeightOverflow, "ErrHeightOverflow") \
  X(ErrRecordBlockSequence, "ErrRecordBlockSequence") \
  X(ErrExecPanic, "ErrExecPanic") \
  X(ErrDisableWrite, "ErrDisableWrite") \
  X(ErrDisableRead, "ErrDisableRead") \
  X(ErrConsensusHashErr, "ErrConsensusHashErr")

// Creates every entry, in the catalogue's order. Start-up calls it once.
void InitErrors();

// One accessor per entry: types::ErrEmpty(), types::ErrNotFound(), ...
// Calling one before start-up is a programming fault.
#define CORVANE_DECLARE_CHAIN_ERROR(name, message) const corvane::Error& name();
CORVANE_CHAIN_ERRORS(CORVANE_DECLARE_CHAIN_ERROR)
#undef CORVANE_DECLARE_CHAIN_ERROR

// An entry with its public name.
struct NamedError {
  std::string_view name;
  corvane::Error error;
};

// Every entry, in creation order.
std::span<const NamedError> ChainErrors();

// The public name of `err` ("ErrTxFeeTooLow"), found by identity: a catalogue
// entry's name, or the name of one of the other named errors of the library
// (ErrBytesFormat of the JSON reader; ErrCheckVersion, ErrCheckChecksum and
// ErrAddressChecksum of addresses; ErrPointerNotFound and ErrNetWorkDealy of
// the pointer registry). Empty for any other error, such as a fresh one with
// a catalogue entry's text.
std::string_view ErrorName(const corvane::Error& err);

}  // namespace types

#endif  // CORVANE_TYPES_ERRORS_H_
