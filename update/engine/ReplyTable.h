#pragma once
// What the boot loader's replies mean to the engine, by class and id letter:
//   S S  BoardCode:     the probe timer stops; the transfer starts for the code in the message
//   S X  BlockAck:      the probe timer stops; the next block goes out
//   S V  ProbeAnswered: the probe timer stops
//   S C  Completion while the engine waits for completion (the wait ends, the completion is
//        reported with its box); otherwise Nothing
//   S T  and every other pair: Nothing
//
// The reply decoder only finds and joins replies; this table is where they get their meaning,
// and the engine (CUpdateEngine::OnReply) acts on it.

#include "protocol/ReplyDecoder.h"

enum class ReplyMeaning { Nothing, BoardCode, BlockAck, ProbeAnswered, Completion };

// `waitingForCompletion`: the engine waits for the completion reply (the completion gate).
ReplyMeaning MeaningOf(const ReplyMessage& reply, bool waitingForCompletion);
