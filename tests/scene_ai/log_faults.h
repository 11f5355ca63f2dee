// Error-level log lines of a game that are faults (the normal-progress lines
// written at error level, and the placeholders of services not present, are not).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "log/log.h"

namespace mill::test {

inline std::vector<std::string> logFaults(const log::Capture& capture) {
    static constexpr std::string_view kExpected[] = {"Executing kill phase =>", "OnlineConn is not available"};
    std::vector<std::string> faults;
    for (const auto& line : capture.lines()) {
        if (line.level != log::Level::Error) continue;
        bool expected = false;
        for (std::string_view e : kExpected) expected = expected || line.text.find(e) != std::string::npos;
        if (!expected) faults.push_back(line.text);
    }
    return faults;
}

}  // namespace mill::test
