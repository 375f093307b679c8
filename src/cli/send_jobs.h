// Sending magnet links to a torrent client from the command line: the
// client named by --send-to, the links given (or read from standard input),
// the rows of a search picked by --pick, and --list-clients.
#ifndef KORVANE_CLI_SEND_JOBS_H_
#define KORVANE_CLI_SEND_JOBS_H_

#include <cstddef>
#include <istream>
#include <string>
#include <utility>
#include <vector>

#include "cli/interrupt_watch.h"
#include "send/magnet_item.h"
#include "text/status.h"
#include "torrent/result_row.h"
#include "user/client_settings.h"
#include "user/user_settings.h"

namespace korvane::cli {

// The rows --pick names: "all", or row numbers (from 1, as the rows are
// written) and ranges "N-M" separated by commas.
struct RowPick {
  bool all = false;
  std::vector<std::pair<size_t, size_t>> ranges;  // first and last, from 1
  bool empty() const { return !all && ranges.empty(); }
};

// --send-to with --pick: the client and the rows of a search sent to it.
struct SendRows {
  ClientSettings client;
  RowPick pick;
};

// Reads the value of --pick; a fault says what is expected.
Status parse_row_pick(const std::string& text, RowPick& pick);

// The indexes (from 0) of the rows `pick` names among `count` rows, each
// once, in the order named; the numbers past the last row in `outside`.
std::vector<size_t> picked_rows(const RowPick& pick, size_t count, std::vector<size_t>* outside);

// The client `text` names: a client of the settings by its name, or an
// address (transmission://, qbittorrent://, aria2://). A client without a
// password takes the one of KORVANE_SEND_PASSWORD when it is set.
Status resolve_client(const std::string& text, const UserSettings& settings,
                      ClientSettings& client);

// A warning on standard error when the settings file at `path` holds a
// password and other users may read it (it was not written by korvane).
void warn_if_others_can_read(const std::string& path, const UserSettings& settings);

// --list-clients: the settings' clients, never with a password. Exit status.
int list_clients(const UserSettings& settings, const std::string& settings_file);

// Sends each item to `client` in one session (send_session.h), saying on
// standard error what became of each (the sent ones unless `quiet`). The
// first failure to reach the client ends the batch, the links left said as
// not sent; SIGINT or SIGTERM, taken by `interrupts`, ends it at once. The
// exit status: 0 when every one was accepted, the signal's after one, else
// kExitNotSent.
int send_items(const ClientSettings& client, const std::vector<MagnetItem>& items, bool quiet,
               InterruptWatch& interrupts);

// --send-to CLIENT MAGNET…: the exit status, as send_items (kExitUsage
// without a link or for a line of standard input too long to be one).
int send_links(const ClientSettings& client, const std::vector<std::string>& arguments, bool quiet,
               InterruptWatch& interrupts);

// --send-to with --pick after a search: sends the rows picked from `rows`
// (as they were written), each link named by its row when it has no name
// of its own; a number past the last row counts as a link not sent. The
// exit status, as send_items.
int send_picked_rows(const ClientSettings& client, const ResultTable& rows, const RowPick& pick,
                     bool quiet, InterruptWatch& interrupts);

// The exit status `status` of a search after its rows picked by `send` (when
// not null) were sent: that of send_picked_rows when the search itself
// succeeded.
int after_sending(int status, const SendRows* send, const ResultTable& rows, bool quiet,
                  InterruptWatch& interrupts);

}  // namespace korvane::cli

#endif  // KORVANE_CLI_SEND_JOBS_H_
