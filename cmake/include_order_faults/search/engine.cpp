#include <CLI/CLI.hpp>
#include <QString>
#include <libtorrent/session.hpp>
#include "../text/words.h"
#include "testing/local_http_server.h"
