#include "KOVA/CommInterface.h"

#include "platform/Clock.h"

#include <algorithm>

namespace kestrova {

void CCommInterface::WaitForInput(int maxMs) {
    SleepMs(std::clamp(maxMs, 0, 1));
}

} // namespace kestrova
