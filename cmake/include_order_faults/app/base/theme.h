#include "app/window/main_window.h"
#include "app/other.h"
