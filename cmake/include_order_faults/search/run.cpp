#include "search/run.h"

#include "search/fetcher.h"
