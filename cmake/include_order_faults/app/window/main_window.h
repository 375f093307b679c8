#include "app/base/theme.h"
