#include "swarm/swarm_checker.h"
