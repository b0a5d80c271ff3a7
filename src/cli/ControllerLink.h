// Opening the controller that the link options name.
#pragma once

#include "Cli.h"
#include "KOVA/CommInterface.h"
#include "KOVA/KOVA_Interface.h"
#include "comm/can/CanChannel.h"

#include <memory>
#include <string>
#include <string_view>

namespace kestrova::cli {

// The connection and what it runs over (a serial transport, or a CAN channel); the connection
// is destroyed first.
struct ControllerLink {
    std::unique_ptr<CCommInterface> transport;
    std::unique_ptr<CCanChannel> adapter;
    std::unique_ptr<CKOVA_Interface> controller;
};

// With --can, PATH names this FTDI adapter by its serial number instead of a serial port.
inline constexpr std::string_view kFtdiPortPrefix = "ftdi:";

// Opens the port and creates the connection. On failure writes one line to context.err and
// returns the exit status (2 for a missing port or a bad bit rate, 1 when the port could not
// be opened or the adapter did not take its set-up).
int OpenController(CliContext& context, ControllerLink& link);

// "device 1 on /dev/ttyUSB0", for messages.
std::string DescribeTarget(const LinkOptions& link);
// What went wrong in the connection's last exchange, in words.
std::string_view DescribeFailure(ExchangeFailure failure);

} // namespace kestrova::cli
