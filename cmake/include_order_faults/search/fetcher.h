#include "search/run.h"
