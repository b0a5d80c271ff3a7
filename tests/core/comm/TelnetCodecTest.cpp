/*
 * Tests the Telnet byte codec. AppendEscaped doubles each 0xFF data byte for the wire.
 * CTelnetDecoder splits received bytes into plain data, option requests and sub-negotiation
 * bodies. CTelnetOptions produces the opening offers and answers later requests. The decoder tests
 * feed the same wire bytes split at every position, and also one byte at a time, because a
 * half-received command must carry over between Feed calls and give the same TelnetInput whatever
 * the split. The command-building tests compare exact byte sequences, including 0xFF doubled
 * inside a sub-negotiation.
 */
#include "comm/transport/TelnetCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova::telnet {
namespace {

using Bytes = std::vector<uint8_t>;

// Only 0xFF is doubled, so in the look-alike case 0xF0 and 0xFA pass through untouched and three
// data bytes become four wire bytes, not five.
TEST(TelnetEscapeTest, OnlyTheCommandByteIsDoubled) {
    struct Case {
        const char* what;
        Bytes data;
        Bytes wire;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"plain bytes", {0x00, 0x0D, 0x0A, 0xFE}, {0x00, 0x0D, 0x0A, 0xFE}},
        {"one 0xFF", {0x01, 0xFF, 0x02}, {0x01, 0xFF, 0xFF, 0x02}},
        {"only 0xFF", {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"command look-alikes", {0xFF, 0xF0, 0xFA}, {0xFF, 0xFF, 0xF0, 0xFA}},
    };
    for (const Case& c : cases) {
        Bytes wire;
        // Starting from an empty vector makes the result equal the escaped data alone, so it can
        // be compared whole.
        AppendEscaped(c.data, wire);
        EXPECT_EQ(wire, c.wire) << c.what;
        // And back: the decoder gives the same data, cut anywhere.
        for (size_t cut = 0; cut <= wire.size(); ++cut) {
            // A fresh decoder for each cut keeps state from one split out of the next. Cut 0 and
            // cut wire.size() make one of the two reads empty, so an empty Feed is covered too.
            CTelnetDecoder decoder;
            TelnetInput input;
            // A cut between the two bytes of a doubled 0xFF ends the first read on a lone 0xFF,
            // which the decoder must hold until the next read shows it is data.
            decoder.Feed(std::span(wire).first(cut), input);
            decoder.Feed(std::span(wire).subspan(cut), input);
            EXPECT_EQ(input.data, c.data) << c.what << ", cut at " << cut;
            // Escaped data must never be taken for a command, so no request may appear.
            EXPECT_TRUE(input.requests.empty()) << c.what;
        }
    }
}

// Sub-negotiation bodies come out without the IAC SB and IAC SE framing, with doubled 0xFF undone.
TEST(TelnetDecoderTest, CommandsAreTakenOutOfTheDataWhereverTheReadsEnd) {
    struct Case {
        const char* what;
        Bytes wire;
        Bytes data;
        std::vector<OptionRequest> requests;
        std::vector<Bytes> subnegotiations;
    };
    // In the cut-short case, an IAC WONT inside a sub-negotiation ends it: the two body bytes so
    // far are kept as a body and the request is still reported. In the last case, IAC IAC after a
    // complete command is one data byte 0xFF.
    const Case cases[] = {
        {"option requests between data",
         {'a', kIac, kDo, 44, 'b', kIac, kWill, 0, 'c'},
         {'a', 'b', 'c'},
         {{kDo, 44}, {kWill, 0}},
         {}},
        {"a baud answer with an escaped 0xFF in it",
         {kIac, kSb, 44, 101, 0x00, 0x01, kIac, kIac, 0x00, kIac, kSe, 'x'},
         {'x'},
         {},
         {{44, 101, 0x00, 0x01, 0xFF, 0x00}}},
        {"NOP and go-ahead carry nothing",
         {'1', kIac, 241, '2', kIac, 249, '3'},
         {'1', '2', '3'},
         {},
         {}},
        {"a sub-negotiation cut short by another command",
         {kIac, kSb, 44, 107, kIac, kWont, 3, 'z'},
         {'z'},
         {{kWont, 3}},
         {{44, 107}}},
        {"data 0xFF right after a command", {kIac, kDont, 1, kIac, kIac}, {0xFF}, {{kDont, 1}}, {}},
    };
    for (const Case& c : cases) {
        // Every split into two reads, and one byte per read, give the same result.
        for (size_t cut = 0; cut <= c.wire.size(); ++cut) {
            CTelnetDecoder decoder;
            TelnetInput input;
            decoder.Feed(std::span(c.wire).first(cut), input);
            decoder.Feed(std::span(c.wire).subspan(cut), input);
            EXPECT_EQ(input.data, c.data) << c.what << ", cut at " << cut;
            EXPECT_EQ(input.requests, c.requests) << c.what << ", cut at " << cut;
            EXPECT_EQ(input.subnegotiations, c.subnegotiations) << c.what << ", cut at " << cut;
        }
        // Feeding one byte per call is the finest split, since every command byte arrives alone;
        // only the data is compared here.
        CTelnetDecoder decoder;
        TelnetInput input;
        for (const uint8_t byte : c.wire) {
            decoder.Feed(std::span(&byte, 1), input);
        }
        EXPECT_EQ(input.data, c.data) << c.what << ", byte by byte";
    }
}

// The first Feed leaves a sub-negotiation open. Reset must drop it so that 'o' 'k' comes out as
// data and no partial body is reported.
TEST(TelnetDecoderTest, ResetForgetsAHalfReceivedCommand) {
    CTelnetDecoder decoder;
    TelnetInput input;
    const Bytes half = {kIac, kSb, 44, 101};
    decoder.Feed(half, input);
    decoder.Reset();
    const Bytes next = {'o', 'k'};
    decoder.Feed(next, input);
    EXPECT_EQ(input.data, (Bytes{'o', 'k'}));
    EXPECT_TRUE(input.subnegotiations.empty());
}

// Each setting is its own sub-negotiation on option 44, with the command number right after the
// option. The rate goes as four big-endian bytes: 115200 = 0x0001C200 gives 00 01 C2 00.
TEST(ComPortCommandTest, LineSetUpIsBaudRateThen8N1WithoutFlowControl) {
    const Bytes expected = {
        kIac, kSb, 44, 1, 0x00, 0x01, 0xC2, 0x00, kIac, kSe, // 115200
        kIac, kSb, 44, 2, 8,    kIac, kSe,                   // 8 data bits
        kIac, kSb, 44, 3, 1,    kIac, kSe,                   // no parity
        kIac, kSb, 44, 4, 1,    kIac, kSe,                   // one stop bit
        kIac, kSb, 44, 5, 1,    kIac, kSe,                   // no flow control
    };
    EXPECT_EQ(LineSetUp(115200), expected);
}

// 0x0001FFFF gives the value bytes 00 01 FF FF. Each FF is doubled inside the body, so four IAC
// bytes come before the closing IAC SE.
TEST(ComPortCommandTest, ARateWithAn0xFFByteIsEscapedInsideTheSubNegotiation) {
    // 0x0001FFFF: an odd rate, but a server must still read four value bytes.
    EXPECT_EQ(SetBaudRateCommand(0x0001FFFF),
              (Bytes{kIac, kSb, 44, 1, 0x00, 0x01, kIac, kIac, kIac, kIac, kIac, kSe}));
    // The expected bytes show kPurgeData as command 12 and kPurgeBoth as the single value byte 3.
    const uint8_t both = comport::kPurgeBoth;
    EXPECT_EQ(ComPortCommand(comport::kPurgeData, std::span(&both, 1)),
              (Bytes{kIac, kSb, 44, 12, 3, kIac, kSe}));
}

// Offers: WILL 44, then DO and WILL for options 0 and 3.
TEST(TelnetOptionsTest, OffersThenAnswersOnlyWhatChangesTheState) {
    CTelnetOptions options;
    EXPECT_EQ(options.Offers(),
              (Bytes{kIac, kWill, 44, kIac, kDo, 0, kIac, kWill, 0, kIac, kDo, 3, kIac, kWill, 3}));
    struct Step {
        OptionRequest request;
        Bytes answer;
    };
    // Answer replies only when a request changes the recorded state, so a repeated request gets an
    // empty answer. Options 1 and 24 are refused in both directions with WONT or DONT.
    const Step steps[] = {
        {{kDo, 44}, {}},              // agreed already
        {{kWill, 0}, {}},             // agreed already
        {{kDo, 1}, {kIac, kWont, 1}}, // echo refused
        {{kWill, 1}, {kIac, kDont, 1}},
        {{kDo, 24}, {kIac, kWont, 24}}, // terminal type refused
        {{kWont, 3}, {kIac, kDont, 3}}, // the server takes back SGA: agree once
        {{kWont, 3}, {}},
        {{kWill, 3}, {kIac, kDo, 3}}, // and offers it again
        {{kDont, 0}, {kIac, kWont, 0}},
        {{kDont, 0}, {}},
        {{kDo, 0}, {kIac, kWill, 0}},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(options.Answer(step.request), step.answer)
            << int(step.request.verb) << " " << int(step.request.option);
    }
    // After the steps, local 44 is still on and the server's side of 3 is on again; Reset turns
    // the local state back off.
    EXPECT_TRUE(options.LocalOn(44));
    EXPECT_TRUE(options.RemoteOn(3));
    options.Reset();
    EXPECT_FALSE(options.LocalOn(44));
}

} // namespace
} // namespace kestrova::telnet
