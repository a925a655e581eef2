/*
 * Holds the help as raw string constants, so line breaks, indentation and quotes are kept exactly
 * as typed. Each text starts directly after the opening parenthesis, which makes the usage line
 * the first output, and ends with a line break because the closing parenthesis stands on its own
 * line. A closing parenthesis followed by a double quote inside a text would end the string early.
 * Defaults, option names and exit statuses are typed by hand here, so a change to a value in
 * ExitStatus.h or to an option needs the same change in these texts.
 */
#pragma once
// The help of `velnor` and its subcommands.

inline constexpr char kGeneralHelp[] = R"(Usage: velnor COMMAND [OPTIONS]

Updates the firmware of GPS receivers over serial lines, from a terminal or a script.

Commands:
  update PORT...   update every receiver named, all at once
  station PORT...  a bench: update receiver after receiver on every port until Ctrl+C
  identify PORT... probe and show what an update would do with each receiver; send nothing
  ports            list the ports: device, adapter, driver, and whether velnor can open it
  boards           list the board catalogue: codes, images, line speeds, labels

Run `velnor COMMAND --help` for a command's options.

Options:
  -h, --help      show this help
  -V, --version   print the version and, for a build from a git checkout, the commit

Exit status: 0 every port updated; 1 at least one port failed; 2 bad command line, unknown
port or bad firmware file (nothing was sent); 130 interrupted.
)";

// The defaults of 60, 10 and 300 seconds are plain text and have to follow the real ones. The 300
// seconds are what the progress line shows as "up to 5:00", since durations from a minute on are
// written as minutes:seconds. For --firmware, DIR has to hold the whole set, even when a single
// board is to be updated: CFirmwareFolder::Load reads every record image and both resource files,
// and one that cannot be read makes it fail. That ends in status 2 before any port starts, whereas
// a port failing later gives 1 while the others run on.
inline constexpr char kUpdateHelp[] = R"(Usage: velnor update [OPTIONS] PORT...

Updates every receiver named, each on its own port and session, at once. A port is a COM name
(COM1 .. COM255, through the Ports group of ~/.config/Dovrel.conf or the fixed table, as in the
window), a device path (/dev/ttyUSB0, /dev/serial/by-id/...), or a port on a serial device
server: rfc2217://HOST:PORT (RFC 2217: velnor sets the far port's speed) or socket://HOST:PORT
(raw TCP: the speed is fixed on the server, so a board that needs 115200 baud stops before any
block). HOST is a name, an IPv4 address or [IPv6].

Each port is opened at 9600 baud; then switch the receiver(s) off and on. velnor probes until
the boot loader answers with its board code, picks the image, switches the line speed where the
board needs it and sends every block. A port that fails never stops the others.

Options:
  --wait SECONDS                 wait this long for the boot loader to answer the probes
                                 (default 60)
  --reply-timeout SECONDS        wait this long for each block's acknowledgement (default 10;
                                 a receiver may erase before it acknowledges the first block)
  --completion-timeout SECONDS   wait this long for the completion reply of a dual-mode update
                                 (default 300; the receiver may program its flash first)
  --firmware DIR                 take the images from the files in DIR (image_A.bin ..
                                 image_N.bin, PXA271.bin, FPGA.bin, optional lengths.txt),
                                 checked before anything is sent
  --trusted-key FILE             DIR must be signed by this minisign public key (SHA256SUMS
                                 and SHA256SUMS.minisig); default: the TrustedKey setting of
                                 the Firmware group in ~/.config/Dovrel.conf
  --expect-board CODES           update only these boards (board codes separated by commas,
                                 normalised as the catalogue does; repeatable): a receiver that
                                 reports another board fails as unexpected-board before
                                 anything is sent to it
  --json                         JSON Lines on standard output, one object per event, then a
                                 summary (schema in docs/cli.md)
  -q, --quiet                    print only the summary (and, on standard error, failures
                                 and the call to switch the receiver off and on)
  -h, --help                     show this help

Progress: on a terminal one line per port, redrawn in place; otherwise a line per milestone.
Messages go to standard error, data (progress, summary, JSON) to standard output.
Ctrl+C stops every port cleanly (the frame on its way goes out whole) and exits with 130.

Exit status: 0 every port updated; 1 at least one port failed; 2 bad command line, unknown
port or bad firmware file (nothing was sent); 130 interrupted.
)";

// The catalogue order is part of what the text promises: it shows which entry is tried before
// which, and a sorted list would lose that. The hashes have to come from the same images an update
// would send, so a folder given to the update has to be given here too, or the listing describes
// other bytes. An image can have several parts, each with its own digest; the helpers in
// ImageHashes.cpp write a missing digest as "-" in text and as null in JSON.
inline constexpr char kBoardsHelp[] =
    R"(Usage: velnor boards [--json] [--firmware DIR] [--trusted-key FILE]

Lists the board catalogue in the order it is tried: the board codes of each entry (with the old
spellings normalised to them), the image it gets, the line speed rule and the model label; then
the SHA-256 of the image bytes each update sends, so that what went into a receiver can be
traced to a file.

Options:
  --json                one JSON object per entry (schema in docs/cli.md)
  --firmware DIR        the hashes of the images in DIR (as velnor update --firmware takes
                        them)
  --trusted-key FILE    DIR must be signed by this minisign public key (as for velnor update)
  -h, --help            show this help
)";

// Exit statuses differ from the other commands here: Ctrl+C is the normal way to end a station, so
// it gives 0 or 1 and not 130. Stopping while every port waits, after 40 completed updates and no
// failure, gives 0; stopping during a 41st update gives 1, as that one is recorded as interrupted.
// Status 3 means that no port was left to run without anyone asking for a stop. The one second of
// silence spans about three probes at 300 ms, so a single lost reply does not pass for a receiver
// that has gone away.
inline constexpr char kStationHelp[] = R"(Usage: velnor station [OPTIONS] PORT...
       velnor station [OPTIONS] --watch PATTERN [PORT...]
       velnor station --config FILE [OPTIONS] [PORT...]

A bench for a production line or a repair depot: every port updates receiver after receiver
until Ctrl+C or SIGTERM. Each port probes every 300 ms (for as long as it takes) and updates the
receiver that answers; when the update has ended, completed or failed, it is recorded, and the
port waits for that receiver to go away (its device vanishes, or the probes go unanswered for a
second) before it takes the next one. A receiver whose boot loader still answers after its
update is never updated twice. A USB device that vanishes while a port probes (the receiver is
switched off and on) is waited for and opened again at the same address.

Options:
  --watch PATTERN                devices that appear and match (such as
                                 '/dev/serial/by-id/usb-*') become ports; a port whose device
                                 has gone for good stops, without counting as a failure
  --log FILE                     append one JSON Lines record per update to FILE, synced before
                                 the port takes its next receiver (schema in docs/cli.md); the
                                 counts and receiver numbers go on from what FILE holds
  --tag KEY=VALUE                write KEY=VALUE into every record (such as operator=li or
                                 lot=L-42); may be given more than once
  --on-result CMD                run CMD (split into words, no shell) after each record is
                                 written, with the record as JSON on its standard input
  --on-result-timeout SECONDS    kill a run of CMD still going after this long (default 30)
  --reply-timeout SECONDS        wait this long for each block's acknowledgement (default 10)
  --completion-timeout SECONDS   wait this long for the completion reply of a dual-mode update
                                 (default 300)
  --firmware DIR                 take the images from the files in DIR, checked first
  --trusted-key FILE             DIR must be signed by this minisign public key (as for
                                 velnor update)
  --expect-board CODES           update only these boards (codes separated by commas): a
                                 receiver that reports another is recorded as
                                 unexpected-board, and nothing is sent to it
  --json                         the events as JSON Lines (as velnor update, with a receiver
                                 number per port), then a summary
  --metrics ADDRESS              serve the metrics for Prometheus at http://ADDRESS/metrics: a
                                 port (9464: this computer alone), or an address and a port
                                 (0.0.0.0:9464, [::1]:9464)
  --config FILE                  take the station's options from FILE ([Station] group: Port,
                                 Watch, Firmware, TrustedKey, ExpectBoard, Log, Tag, Metrics,
                                 ReplyTimeout, CompletionTimeout, OnResult, OnResultTimeout);
                                 an option given on the command line too takes its value there
  -h, --help                     show this help

On a terminal one line per port, redrawn: waiting for a receiver, updating (percent, time
left) or done: switch it off, with the counts and the last result; PASS and FAIL in colour
(not with NO_COLOR) and the bell on a failure. Plain lines otherwise. Every other line begins
with the time; in the systemd journal, with its priority instead (failures are errors).
Ctrl+C: updates in progress end as interrupted and are recorded; a summary of the counts per
port and per board ends the output.

Exit status: 0 nothing failed or was interrupted; 1 an update failed or was interrupted, a port
could not be opened or a record could not be written; 2 bad command line, unknown port, bad
firmware folder or a log that cannot be opened; 3 the station ended by itself, without Ctrl+C or
SIGTERM: no port was left to run.
)";

// The statuses follow RunIdentifyCommand. It starts no port until the images are prepared, so a
// bad folder or port name gives 2. Afterwards it waits for every port and combines the results:
// with two ports, one reporting an unknown board code and one silent, the first counts as
// answered, the second does not, and the status is 1. A stop gives 130 only if at least one port
// ended as interrupted; when all had answered before the signal took effect, the status is still
// 0. Without --json, a port that did not answer also gets a failure message on standard error.
inline constexpr char kIdentifyHelp[] = R"(Usage: velnor identify [OPTIONS] PORT...

Probes every port named (as velnor update names them) at once and waits for each boot loader's
board code; then prints, for each port, what velnor update would do: the board code as reported
and normalised, the model label, the image, the line speed, the blocks and bytes, the image's
SHA-256, the rest of the receiver's reply and its boot banner (bytes outside printable ASCII
escaped). Nothing but the probe is sent: no speed change, no block. Switch the receivers off and
on while velnor waits.

Options:
  --wait SECONDS       wait this long for the boot loader to answer the probes (default 60)
  --firmware DIR       the images an update would take from DIR (checked as velnor update does)
  --trusted-key FILE   DIR must be signed by this minisign public key (as for velnor update)
  --json               one JSON object per port on standard output (schema in docs/cli.md)
  -h, --help           show this help

Exit status: 0 every port answered (a board code not in the catalogue is an answer); 1 at least
one port did not; 2 bad command line, unknown port or bad firmware folder; 130 interrupted.
)";

// There are two separate modes, as the two usage lines show: the list, and the udev rule, which
// needs both --udev-rule and --slot. The rule is only printed; putting it in place is left to the
// operator. Matching by place keeps the name with the socket, so a replaced adapter in the same
// socket gets the same /dev/velnor/NAME. With --by-serial the name follows the adapter to another
// socket instead. An absent or busy port does not change the exit status, so a script has to read
// the status in each row, not the exit status, to find a free port.
inline constexpr char kPortsHelp[] = R"(Usage: velnor ports [--json] [--all]
       velnor ports --udev-rule PORT --slot NAME [--by-serial]

Lists every port of the map (the Ports group of ~/.config/Dovrel.conf, else the fixed table):
its COM name and device, where a /dev/serial/by-id link leads, the USB adapter (vendor and
product ids, maker, product, serial number) and driver from sysfs, the latency timer, and a
status with its reason: free, absent, no permission (with the group and the command that
fixes it), in use (by which program, when it can be seen) or unusable. A latency timer above
1 ms that could not be lowered gets a note.

Only the mapped devices that exist are opened, and only to be closed again: no line setting
changes. With the fixed table, ports whose device is absent are counted, not listed.

With --udev-rule, prints instead a udev rule that names the place PORT's device is plugged in
(its /dev/serial/by-path name; a built-in port's kernel name) /dev/velnor/NAME at every boot,
opens it to the dialout group and the user at the seat, and keeps ModemManager away from it.

Options:
  --json              one JSON object per port, then a summary (schema in docs/cli.md)
  --all               with the fixed table, list the absent ports too
  --udev-rule PORT    print the udev rule for PORT's slot (with --slot)
  --slot NAME         the slot's name: the device becomes /dev/velnor/NAME
  --by-serial         match the USB adapter's serial number instead of its place
  -h, --help          show this help

Exit status: 0 (the state of each port is in its row); 2 bad command line.
)";
