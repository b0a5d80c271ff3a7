// A controller connection for GUI tests that answers from a map and records every exchange.
#pragma once

#include "KOVA/KOVA_Interface.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::test {

class RecordingController : public CKOVA_Interface {
public:
    struct Exchange {
        bool isWrite;
        int index;
        int subIndex;
        double value;
        bool operator==(const Exchange&) const = default;
    };

    explicit RecordingController(int motors = 2, std::string port = "/dev/ttyTEST0", int id = 1);

    bool SetVal(int32_t& value, int index, int subIndex) override;
    bool SetVal(float& value, int index, int subIndex) override;
    bool GetVal(int32_t& value, int index, int subIndex) override;
    bool GetVal(float& value, int index, int subIndex) override;

    // Values answered to reads; a missing entry reads as 0. Listed objects fail.
    std::map<std::pair<int, int>, double> values;
    std::vector<std::pair<int, int>> failing;
    std::vector<Exchange> exchanges;

    std::vector<Exchange> Writes() const;

protected:
    bool Transact(const ObjectMessage&, bool, WireValue&) override { return false; }

private:
    bool Fails(int index, int subIndex) const;
};

} // namespace kestrova::test
