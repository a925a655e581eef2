/*
 * Supplies the wording as inline constexpr string views, so that all sources including the header
 * share one definition and the text stays valid for the whole run. A message that ends in a blank
 * is the first half of a line, to which the caller appends a detail directly; one without it is
 * complete. Only the help text brings its own line breaks, so whoever prints another message has
 * to end the line. The help repeats option names, defaults and summary keys that are defined
 * elsewhere, and has to be changed together with them.
 */
#pragma once
// Every text the simulator shows a person: the help, the command-line errors, and the lines of
// --verbose. The summary's keys are a machine format and live with the summary
// (sim/SimSummary.cpp).

#include <string_view>

// The help text and kSimTryHelp spell this name out themselves instead of using the constant, so a
// new name has to be entered there too.
inline constexpr std::string_view kSimProgramName = "velnor-receiver-sim";

// A raw string: line breaks and quotes appear exactly as typed, and a closing parenthesis directly
// followed by a double quote would end it early. The figures are plain text, so they do not follow
// a changed constant or default. They hang together: 1024660 bytes fill 8005 blocks of 128 and
// leave 20 bytes for block 8006, and the 54 and 55 byte limits are kSimFinalPayloadMax and
// kSimContinuationPayload. The list of summary keys follows the order in which FormatSimSummary
// adds them.
inline constexpr std::string_view kSimHelp =
    R"(Usage: velnor-receiver-sim --board CODE [options]
   or: velnor-receiver-sim --board-text TEXT [options]

A simulated receiver boot loader on a pseudo-terminal: the partner of Velnor Update in tests,
benchmarks and demonstrations without a receiver. It opens a pseudo-terminal, prints the device
path of its far end (for example /dev/pts/5) as the first line of standard output, and plays the
receiver's boot loader there until Ctrl+C (SIGINT) or SIGTERM stops it. The program may close
the device and open it again (Break connection, then Link) as often as it likes. At exit the
simulator prints a summary of what it received, one "key: value" per line.

What it answers:
  probe (SS command)      an SS reply whose message is the board code
  block (SX command)      an SX reply without payload: the acknowledgement
  last "FPGA" block       an SC reply right after the acknowledgement (dual mode: the blocks
                          come with record id 21 for "PXA271", then 20 for "FPGA")
Replies carry record id byte 0 and a correct checksum. After an SS reply, the first block with
header values 0,0,0,0,0 starts a new transfer, whose blocks are counted from 1; an SS reply that
no block follows starts none. A block that comes before that first block is a leftover of the
abandoned transfer, and one before any SS reply has no transfer: both are counted as stray and
not answered. Other commands, frames with a wrong checksum, frames without CR LF at the end and
block commands without 5 + 128 payload bytes are counted and not answered.

The receiver:
  --board CODE            the board code the SS reply carries, for example 1903 or TM3A.
                          Either this or --board-text is required.
  --board-text TEXT       the whole SS reply message instead, for example "1903 V2.01"; a text
                          longer than 54 bytes goes out as several frames, as a receiver does.
  --ignore-probes N       leave the first N probes unanswered, like a receiver that is still
                          switched off (default 0).
  --banner                send the boot banner "BootVer: 1.2" and CR LF just before the first
                          answer.
  --answer-sv             answer the first probe with an SV reply instead of SS, and leave
                          every later probe unanswered.
  --fpga-size BYTES       size of the "FPGA" image: the SC reply follows the acknowledgement of
                          its last block (default 1024660, which is 8006 blocks).
  --pxa-size BYTES        size of the "PXA271" image, used by --save (default 433648).

Faults, for tests:
  --drop-ack K            leave block K (counting from 1) unacknowledged, which stalls the
                          transfer. Only the first transfer that reaches block K loses its
                          acknowledgement, so that a new update can then succeed.
  --no-completion         never send the completion reply of a dual-mode update, as a
                          receiver whose flash programming never ends.
  --ack-burst N           answer the first block of the first transfer with N acknowledgements
                          at once, as a receiver whose replies run ahead of what it has read:
                          velnor drops those that came before its frame was out; the window
                          takes them once the frame is out.
  --unsplit-replies       send every reply in one frame however long, as a receiver that
                          ignores the protocol's limit: a frame of 55 or more payload bytes
                          then reads as the first part of a longer reply that never ends
                          (try with a --board-text of 55 characters or more).
  --stop-reading          once the first block has come, read nothing more from the line, so
                          that the program's frames pile up until its writes stall.
  --read-gap-ms MS        take the line's bytes one at a time, MS milliseconds apart, as a
                          receiver that reads slowly (default 0: as fast as they come).
  --repeat-ss-every K     after every K-th block of every transfer, send a further SS reply,
                          so that the transfer starts afresh again and again, as a receiver
                          whose boot loader keeps restarting.
  --repeat-ss-after K     once, right after acknowledging block K, send a further SS reply,
                          which makes the program start the transfer afresh.
  --extra-ack-after K     once, a second after acknowledging block K, acknowledge it again, as
                          a receiver that repeats its last answer; after the last block of a
                          one-part image that completes the update a second time. What the
                          receiver sends meanwhile waits behind it.
  --noise N               send N random bytes before every reply. The bytes are never "$" or
                          "B": the program's decoder takes "$" as the start of a frame and "B"
                          as the start of the boot banner, so noise with them costs replies.
  --line-noise N          once, just before the first answer, send N random bytes of every
                          value, "$" and "B" included, like a line full of garbage; the program
                          must find its way back to the frames behind it (the first answer may
                          be lost in it; a later probe is answered again).
  --flood N               once, just before the first answer, send N SV replies in one burst.
                          Each stops the program's probing, so the update starts only if the SS
                          answer behind the burst arrives whole: a test of the receive path.
  --split N               write every reply in pieces of N bytes ...
  --split-gap-us U        ... with U microseconds between the pieces (default 0).
  --pace BAUD             behave like a serial line at BAUD bit/s, 10 bits per byte: a command
                          counts as received only one wire time after its first byte, and a
                          reply is written only once its own wire time has passed, so that an
                          update takes the wire time of all its frames both ways. To keep
                          that timing exact on an idle machine, the simulator polls without
                          sleeping in the last 3 ms before each deadline and for 3 ms after
                          each reply, so it keeps one core busy while an update runs.
  --reply-delay MS        hold everything the receiver sends (every reply, the banner) MS
                          milliseconds before writing it, after its wire time under --pace, as
                          a USB adapter's latency timer holds a short reply before the
                          computer gets it (16 for a common adapter's default, 1 in
                          low-latency mode; default 0).

Running it:
  --link PATH             also create the symbolic link PATH to the device; it is removed at
                          exit. An existing symbolic link at PATH is replaced; any other file
                          there is left alone and the simulator does not start.
  --save PREFIX           at exit, save the data of the last transfer that received blocks.
                          Normal mode: PREFIX.bin, for each block its record id byte and its 128
                          data bytes, which is the firmware image as the program holds it.
                          Dual mode: PREFIX-PXA271.bin and PREFIX-FPGA.bin, the data of each
                          part cut to --pxa-size and --fpga-size.
  --exit-after-ms N       stop by itself after N milliseconds.
  --verbose               print a line to standard error for every notable event: probes,
                          answers, every 500th block, completion, the line closed and opened.
  --help                  print this text.
  --version               print the version and, for a build from a git checkout, the
                          commit.

A bench of receivers, as a production line sees it:
  --receivers N           serve N receivers one after another. Each is switched off 500 ms
                          after the last block of its transfer (until then it still answers
                          probes), the line stays silent for the gap, and the next receiver
                          answers. After the last one the line stays silent until the stop.
  --boards CODE,CODE...   the board codes of the receivers in turn (instead of --board).
  --gap-ms MS             the silent gap between two receivers (default 2000). velnor station
                          takes a receiver as gone after a second of silence, so on a stable
                          line a gap much shorter than that looks like one receiver.
  --replug                each receiver brings its own pseudo-terminal at the --link path, as
                          a USB receiver's device vanishes when it is switched off and comes
                          back when the next is switched on; the path is absent in the gap.
  The summary then has receivers (how many were served) and, for each receiver R from 1:
  receiver.R.board, receiver.R.transfers (transfers that received blocks),
  receiver.R.blocks_acked and receiver.R.completion_sent (of its last transfer),
  receiver.R.probes_answered; then exit.

Summary keys: probes, probes_ignored, probes_answered, frames, frames_bad_checksum,
frames_bad_layout, frames_cut, frames_other, garbage_bytes, stray_blocks, line_speeds, hangups,
replies_lost, transfers, then for each transfer T from 1: transfer.T.mode (normal or dual),
transfer.T.blocks, transfer.T.blocks_acked, transfer.T.acks_dropped, transfer.T.record_ids,
transfer.T.blocks_id_R for each record id R, transfer.T.data_bytes, transfer.T.address_errors
(block header values other than the program's sequence gives), transfer.T.frames_bad_checksum,
transfer.T.frames_bad_layout, transfer.T.completion_sent (yes or no), transfer.T.line_speeds,
transfer.T.block_turnaround_us (the median time from writing an acknowledgement to reading the
first byte of the next block, in microseconds; none before a second block),
transfer.T.block_turnaround_mean_us and transfer.T.block_turnaround_p99_us (their mean and
99th percentile); then saved (the files written, or none) and exit (signal or time).

Pairing it with Velnor Update by hand:
  $ velnor-receiver-sim --board 1903 --banner --verbose
  /dev/pts/5
Map COM1 to the printed device in the program's settings file, $XDG_CONFIG_HOME/Dovrel.conf
(~/.config/Dovrel.conf when XDG_CONFIG_HOME is not set), and let the program connect to it at
start:
  [General]
  PortOfMonitor=COM1

  [Ports]
  COM1=/dev/pts/5
Start velnor-update, give Update, and watch the transfer. Stop the simulator with Ctrl+C to see
its summary.

Exit status: 0 after a stop, 1 when the pseudo-terminal, the link or a saved file failed, 2 for
a wrong command line.
)";

// A complete sentence with nothing to append.
inline constexpr std::string_view kSimTryHelp = "Try velnor-receiver-sim --help.";

// Command-line errors; the option or value follows.
inline constexpr std::string_view kSimErrorUnknownOption = "unknown option: ";
// Reads on into the option, as in "a value is missing after --split".
inline constexpr std::string_view kSimErrorMissingValue = "a value is missing after ";
// The opposite mistake: a value given to a plain switch such as --banner or --verbose.
inline constexpr std::string_view kSimErrorNoValueTaken = "this option takes no value: ";
// One wording covers both text that is no number and a number outside the accepted range, so it
// does not tell the user which of the two happened.
inline constexpr std::string_view kSimErrorBadNumber = "not a number in range: ";
// Complete as it stands. Without one of these the simulator would have no message to put into its
// SS reply; on a bench, --boards takes the place of --board.
inline constexpr std::string_view kSimErrorBoardMissing =
    "give the board code with --board CODE or the reply with --board-text TEXT";
// Each of the three settles what the SS reply says, so two together would contradict each other:
// --board 1903 with --boards TM3A,1903 names two codes for the first receiver.
inline constexpr std::string_view kSimErrorBoardTwice =
    "give one of --board, --board-text and --boards";
// The codes are separated by commas, so a doubled comma as in 1903,,TM3A leaves an entry without a
// code, and that receiver would have nothing to answer a probe with.
inline constexpr std::string_view kSimErrorEmptyBoard = "--boards holds an empty board code";
// Each receiver then brings a new pseudo-terminal, whose device path may differ from the last one.
// The link is the one fixed path the program can open again after every change.
inline constexpr std::string_view kSimErrorReplugLink =
    "--replug needs --link PATH: the path where each receiver's device appears";
// --receivers is what turns the run into a bench. The codes are handed out to the receivers in
// turn, and a device can only be replugged between one receiver and the next.
inline constexpr std::string_view kSimErrorBenchReceivers =
    "--boards and --replug serve a bench: give --receivers N too";

// Failures while running; the reason follows.
inline constexpr std::string_view kSimErrorPty = "cannot open a pseudo-terminal: ";
// Has no colon because the sentence reads on into the path. Besides system errors, the help names
// one more cause: a file at PATH that is not a symbolic link is left alone and prevents the start.
inline constexpr std::string_view kSimErrorLink = "cannot create the link ";
// Reads on into the file name. The std::system_error that SaveSimData throws already carries the
// path in its text, together with the reason.
inline constexpr std::string_view kSimErrorSave = "cannot save ";
// The peer closing the device is not such a failure: WriteDue answers EIO with HangUp() and throws
// only for errors it can neither retry nor wait out.
inline constexpr std::string_view kSimErrorLine = "the line failed: ";

// --verbose lines.
inline constexpr std::string_view kSimEventProbeIgnored = "probe ignored: ";
// Belongs to --answer-sv, where only the first probe gets a reply. It is worded apart from the
// ignored probes of --ignore-probes, which come before any answer, so that a log shows which
// option kept the line silent.
inline constexpr std::string_view kSimEventProbeSilent = "probe left unanswered after SV: ";
// This reply alone starts no transfer; that takes the first block with an all-zero header after
// it. Several of these lines in a row can therefore belong to a single transfer.
inline constexpr std::string_view kSimEventAnsweredSs = "probe answered with SS: ";
// An SV reply ends the program's probing but brings no SS answer, so no update follows from it.
inline constexpr std::string_view kSimEventAnsweredSv = "probe answered with SV: ";
// Complete, since the banner's text is fixed. It goes out just before the first answer, so this
// event comes at most once for a receiver.
inline constexpr std::string_view kSimEventBanner = "boot banner sent";
// Shown for every 500th block only. A dual update with the default sizes has 3388 + 8006 = 11394
// blocks and so gives 22 of these lines. The count belongs to one transfer and starts again with
// the next.
inline constexpr std::string_view kSimEventBlocks = "blocks acknowledged in this transfer: ";
// The block number counts from 1 within its transfer. Only the first transfer to reach the block
// loses its acknowledgement, so the event does not come back when the update is tried again.
inline constexpr std::string_view kSimEventAckDropped = "acknowledgement left out for block ";
// The number is the size of the burst, not a running total. Only the first block of the first
// transfer is answered this way.
inline constexpr std::string_view kSimEventAckBurst = "acknowledgements sent at once: ";
// Serves both --repeat-ss-every and --repeat-ss-after. With the former the same number can come up
// repeatedly: at K = 100 the program starts afresh after block 100, the count begins at 1 again,
// and the next event names block 100 once more.
inline constexpr std::string_view kSimEventRepeatSs = "SS sent again after block ";
// Names the two replies in the order they are sent: the acknowledgement, then SC. Only dual mode
// has this event, and --no-completion holds back the SC.
inline constexpr std::string_view kSimEventComplete = "last FPGA block acknowledged, SC sent: ";
// The record id shows which part a leftover block came from: 21 for "PXA271", 20 for "FPGA".
inline constexpr std::string_view kSimEventStray = "stray block not answered, record id ";
// The frame is counted but gets no reply, so to the sender it looks the same as a lost one.
inline constexpr std::string_view kSimEventBadChecksum = "frame with a bad checksum";
// Covers two cases that also share the frames_bad_layout count: a missing CR LF at the end, and a
// block command whose payload is not 5 + 128 = 133 bytes.
inline constexpr std::string_view kSimEventBadLayout = "frame without CR LF or of a wrong size";
// The rest of such a frame can no longer arrive. It has its own count, frames_cut, so that closing
// the device in the middle of a frame does not look like a layout error.
inline constexpr std::string_view kSimEventCut = "frame cut off by the line closing";
// Not the end of the run: the simulator goes on waiting, since the program may close and open the
// device as often as it likes. Replies that fall due while the line is closed count as lost.
inline constexpr std::string_view kSimEventClosed = "the peer closed the line";
// The counterpart of the closing event; "again" marks it as a return after a close.
inline constexpr std::string_view kSimEventOpened = "the peer opened the line again";
// The reason follows. A run ends by a signal or by the time limit of --exit-after-ms, the same two
// cases the summary's exit key tells apart.
inline constexpr std::string_view kSimEventStop = "stopping: ";
