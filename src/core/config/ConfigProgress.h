// Progress of the configuration operations that make many exchanges.
#pragma once

#include <functional>

namespace kestrova {

// Called after each exchange with how many are done of how many, so a window can move a progress
// bar and repaint between exchanges. May be empty.
using ProgressCallback = std::function<void(int done, int total)>;

} // namespace kestrova
