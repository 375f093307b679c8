// In the order FloorOrderFindsFaults expects the faults; clang-format would
// sort them.
// clang-format off
#include "testing/local_http_server.h"
#include <QString>
#include <libtorrent/session.hpp>
#include "../text/words.h"
#include <CLI/CLI.hpp>
// clang-format on
