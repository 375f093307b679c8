#include "testing/local_http_server.h"
#include <QString>
#include <libtorrent/session.hpp>
