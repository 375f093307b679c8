// Standard output of korvane-search: whether its reader went away, the exit
// status a flush gives, and the width of the terminal it may be.
#ifndef KORVANE_CLI_STANDARD_OUTPUT_H_
#define KORVANE_CLI_STANDARD_OUTPUT_H_

#include <atomic>

namespace korvane::cli {

// Set once a write to standard output failed because its reader went away.
extern std::atomic<bool> output_closed;

// Called right after a write to standard output failed, with its errno: the
// first such errno is kept for the message (later calls replace errno).
// Answers whether the reader went away (which also polls as an error on a
// pipe, whatever errno says).
bool note_output_closed(int error);

// Flushes standard output; a failed write (a full disk) is said and gives
// kExitFailure; a reader that went away ends the program quietly, as it ends
// a filter, with kExitOutputClosed; else `status`.
int output_status(int status);

// The columns of the terminal standard output is; 0 when it is none.
int terminal_columns();

}  // namespace korvane::cli

#endif  // KORVANE_CLI_STANDARD_OUTPUT_H_
