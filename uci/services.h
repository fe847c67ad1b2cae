// The log, output, clock and executable-directory services live beneath the
// engine host, in services/services.h; this name is kept for older includes.
#pragma once

#include "services/services.h"
