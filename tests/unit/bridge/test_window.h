// The fake window moved to the shared test support; this name stays for tests not yet switched.
#pragma once
#include "support/test_window.h"
