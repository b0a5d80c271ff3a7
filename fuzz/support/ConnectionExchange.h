// One exchange of a controller connection for link-level fuzz targets, with the rule every
// connection keeps: a caller learns why an exchange failed, and never hears of a failure after
// a success.
#pragma once

#include "KOVA/KOVA_Interface.h"

namespace kestrova::fuzz {

// A read of an integer object, or a write of a float one.
inline void ExchangeAndCheck(CKOVA_Interface& connection, bool write) {
    bool ok = false;
    if (write) {
        float value = 1.5f;
        ok = connection.SetVal(value, 112, 2);
    } else {
        int32_t value = 0;
        ok = connection.GetVal(value, 124, 1);
    }
    if (ok != (connection.LastFailure() == ExchangeFailure::None)) {
        __builtin_trap();
    }
}

} // namespace kestrova::fuzz
