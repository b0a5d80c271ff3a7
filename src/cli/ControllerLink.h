// Opening the controller that the link options name.
#pragma once

#include "Cli.h"
#include "KOVA/CommInterface.h"
#include "KOVA/KOVA_Interface.h"

#include <memory>
#include <string>
#include <string_view>

namespace kestrova::cli {

// The connection and what it runs over; the connection is destroyed first.
struct ControllerLink {
    std::unique_ptr<CCommInterface> transport;
    std::unique_ptr<CKOVA_Interface> controller;
};

// Opens the port and creates the connection. On failure writes one line to context.err and
// returns the exit status (2 when no port was given, 1 when it could not be opened).
int OpenController(CliContext& context, ControllerLink& link);

// "device 1 on /dev/ttyUSB0", for messages.
std::string DescribeTarget(const LinkOptions& link);
// What went wrong in the connection's last exchange, in words.
std::string_view DescribeFailure(ExchangeFailure failure);

} // namespace kestrova::cli
