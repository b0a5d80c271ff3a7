// The wall-clock date and time in the local time zone, for time stamps that people read.
#pragma once

#include <functional>

namespace kestrova {

struct LocalDateTime {
    int year = 0;
    int month = 0; // 1 .. 12
    int day = 0;
    int hour = 0; // 0 .. 23
    int minute = 0;
    int second = 0;
};

LocalDateTime CurrentLocalTime();

// Lets a caller fix the time, so a file with a time stamp can be compared byte for byte.
using LocalTimeSource = std::function<LocalDateTime()>;

} // namespace kestrova
