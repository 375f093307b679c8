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

#include "send/magnet_sender.h"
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

// Sends each item to `client`, saying on standard error what became of each
// (the sent ones unless `quiet`). True when every one was accepted.
bool send_items(const ClientSettings& client, const std::vector<MagnetItem>& items, bool quiet);

// --send-to CLIENT MAGNET…: the exit status, 0 only when every link was
// accepted (kExitNotSent otherwise, kExitUsage without a link).
int send_links(const ClientSettings& client, const std::vector<std::string>& arguments, bool quiet);

// --send-to with --pick after a search: sends the rows picked from `rows`
// (as they were written); a number past the last row counts as a link not
// sent. True when every one was accepted.
bool send_picked_rows(const ClientSettings& client, const ResultTable& rows, const RowPick& pick,
                      bool quiet);

// The exit status `status` of a search after its rows picked by `send` (when
// not null) were sent: kExitNotSent when one was not accepted and the
// search itself succeeded.
int after_sending(int status, const SendRows* send, const ResultTable& rows, bool quiet);

}  // namespace korvane::cli

#endif  // KORVANE_CLI_SEND_JOBS_H_
