// The udev rule cannot be triggered without the hardware, so its text is read here by a small
// parser of our own: every key and operator must be one udev knows, and every device the scan
// looks at must end up with the three effects (desktop user's access, ModemManager kept away,
// latency timer 1 ms).
#include "comm/can/SlcanAdapters.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kestrova {
namespace {

struct Term {
    std::string key; // "ATTRS{idVendor}"
    std::string op;  // "==", "!=", "=", "+=", "-=", ":="
    std::string value;
};

struct Rule {
    int line = 0;
    std::vector<Term> terms;
};

// Splits one rule line into terms; false with a reason when the text is not a rule.
bool ParseRule(const std::string& text, Rule& rule, std::string& error) {
    size_t at = 0;
    const auto skipBlanks = [&] {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
            ++at;
        }
    };
    while (true) {
        skipBlanks();
        Term term;
        while (at < text.size() &&
               (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_')) {
            term.key += text[at++];
        }
        if (at < text.size() && text[at] == '{') {
            const size_t close = text.find('}', at);
            if (close == std::string::npos) {
                error = "unclosed { after " + term.key;
                return false;
            }
            term.key += text.substr(at, close - at + 1);
            at = close + 1;
        }
        if (term.key.empty()) {
            error = "no key at column " + std::to_string(at + 1);
            return false;
        }
        skipBlanks();
        for (const char* op : {"==", "!=", "+=", "-=", ":=", "="}) {
            if (text.compare(at, std::string(op).size(), op) == 0) {
                term.op = op;
                break;
            }
        }
        if (term.op.empty()) {
            error = "no operator after " + term.key;
            return false;
        }
        at += term.op.size();
        skipBlanks();
        if (at >= text.size() || text[at] != '"') {
            error = "value of " + term.key + " not quoted";
            return false;
        }
        const size_t close = text.find('"', at + 1);
        if (close == std::string::npos) {
            error = "unclosed quote in " + term.key;
            return false;
        }
        term.value = text.substr(at + 1, close - at - 1);
        at = close + 1;
        rule.terms.push_back(term);
        skipBlanks();
        if (at >= text.size()) {
            return true;
        }
        if (text[at] != ',') {
            error = "no comma after " + term.key;
            return false;
        }
        ++at;
    }
}

std::string BaseKey(const std::string& key) {
    return key.substr(0, key.find('{'));
}

// Keys that only match, and keys that only assign (as udev(7) describes them).
const std::set<std::string> kMatchKeys = {"ACTION",    "DEVPATH",    "KERNEL", "KERNELS",
                                          "SUBSYSTEM", "SUBSYSTEMS", "DRIVER", "DRIVERS",
                                          "ATTRS",     "TAGS",       "TEST",   "PROGRAM"};
const std::set<std::string> kAssignKeys = {"OWNER", "GROUP",  "MODE",    "RUN",     "LABEL",
                                           "GOTO",  "IMPORT", "OPTIONS", "SYMLINK", "NAME"};
const std::set<std::string> kEitherKeys = {"ATTR", "ENV", "TAG", "SYSCTL", "CONST"};

std::string CheckTerm(const Term& term) {
    const std::string base = BaseKey(term.key);
    const bool match = term.op == "==" || term.op == "!=";
    const bool hasArgument = term.key.find('{') != std::string::npos;
    const bool wantsArgument = base == "ATTR" || base == "ATTRS" || base == "ENV" ||
                               base == "TEST" || base == "SYSCTL" || base == "CONST";
    if (hasArgument != wantsArgument) {
        return term.key + (wantsArgument ? " needs {name}" : " takes no {name}");
    }
    if (kMatchKeys.count(base) != 0) {
        return match ? "" : term.key + " only matches, not " + term.op;
    }
    if (kAssignKeys.count(base) != 0) {
        return match ? term.key + " only assigns" : "";
    }
    if (kEitherKeys.count(base) != 0) {
        if (base == "CONST" && !match) {
            return "CONST only matches";
        }
        return "";
    }
    return "unknown key " + term.key;
}

std::vector<Rule> ReadRules(const std::string& path, std::vector<std::string>& errors) {
    std::ifstream file(path);
    EXPECT_TRUE(file) << "cannot read " << path;
    std::vector<Rule> rules;
    std::string text;
    for (int number = 1; std::getline(file, text); ++number) {
        const size_t start = text.find_first_not_of(" \t");
        if (start == std::string::npos || text[start] == '#') {
            continue;
        }
        if (text.back() == '\\') {
            errors.push_back("line " + std::to_string(number) + ": continued lines not expected");
            continue;
        }
        Rule rule;
        rule.line = number;
        std::string error;
        if (!ParseRule(text, rule, error)) {
            errors.push_back("line " + std::to_string(number) + ": " + error);
            continue;
        }
        for (const Term& term : rule.terms) {
            if (const std::string problem = CheckTerm(term); !problem.empty()) {
                errors.push_back("line " + std::to_string(number) + ": " + problem);
            }
        }
        rules.push_back(rule);
    }
    return rules;
}

const std::string kRulesFile = std::string(KESTROVA_SOURCE_DIR) + "/data/60-kestrova.rules";

// What the libftdi listing the scan uses finds: FTDI's vendor id with these chips.
const std::vector<std::string> kScannedFtdiProducts = {"6001", "6010", "6011", "6014", "6015"};

// A device as udev sees it while it walks the rules.
struct Device {
    std::string subsystem;
    std::string devtype;
    std::string vendor;
    std::string product;
};

struct Effects {
    std::set<std::string> tags;
    std::map<std::string, std::string> env;
    std::map<std::string, std::string> attributes;
};

bool Matches(const Term& term, const Device& device, const Effects& effects) {
    std::string actual;
    const std::string base = BaseKey(term.key);
    if (base == "SUBSYSTEM") {
        actual = device.subsystem;
    } else if (term.key == "ENV{DEVTYPE}") {
        actual = device.devtype;
    } else if (term.key == "ATTRS{idVendor}" ||
               (term.key == "ATTR{idVendor}" && device.subsystem == "usb")) {
        actual = device.vendor;
    } else if (term.key == "ATTRS{idProduct}" ||
               (term.key == "ATTR{idProduct}" && device.subsystem == "usb")) {
        actual = device.product;
    } else if (base == "ACTION") {
        actual = "add";
    } else if (base == "ENV") {
        const auto found = effects.env.find(term.key.substr(4, term.key.size() - 5));
        actual = found == effects.env.end() ? "" : found->second;
    } else {
        return false; // a match this walk does not model never applies
    }
    return (term.op == "==") == (actual == term.value);
}

// Runs the rules for one "add" of the device, following GOTO to its LABEL.
Effects Apply(const std::vector<Rule>& rules, const Device& device) {
    Effects effects;
    std::string skipTo;
    for (const Rule& rule : rules) {
        if (!skipTo.empty()) {
            const bool label = rule.terms.size() == 1 && rule.terms[0].key == "LABEL" &&
                               rule.terms[0].value == skipTo;
            if (label) {
                skipTo.clear();
            }
            continue;
        }
        bool all = true;
        for (const Term& term : rule.terms) {
            if ((term.op == "==" || term.op == "!=") && !Matches(term, device, effects)) {
                all = false;
                break;
            }
        }
        if (!all) {
            continue;
        }
        for (const Term& term : rule.terms) {
            const std::string base = BaseKey(term.key);
            const std::string name =
                term.key.find('{') == std::string::npos
                    ? ""
                    : term.key.substr(base.size() + 1, term.key.size() - base.size() - 2);
            if (base == "TAG" && term.op == "+=") {
                effects.tags.insert(term.value);
            } else if (base == "ENV" && term.op == "=") {
                effects.env[name] = term.value;
            } else if (base == "ATTR" && term.op == "=") {
                effects.attributes[name] = term.value;
            } else if (base == "GOTO") {
                skipTo = term.value;
            }
        }
    }
    return effects;
}

TEST(UdevRule, EveryLineIsValidUdevSyntax) {
    std::vector<std::string> errors;
    const std::vector<Rule> rules = ReadRules(kRulesFile, errors);
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    EXPECT_GE(rules.size(), 2 * kScannedFtdiProducts.size());
    std::set<std::string> labels;
    for (const Rule& rule : rules) {
        for (const Term& term : rule.terms) {
            if (term.key == "LABEL") {
                labels.insert(term.value);
            }
        }
    }
    for (const Rule& rule : rules) {
        for (const Term& term : rule.terms) {
            if (term.key == "GOTO") {
                EXPECT_EQ(labels.count(term.value), 1u)
                    << "line " << rule.line << ": GOTO " << term.value << " has no LABEL";
            }
        }
    }
}

// The serial port the driver makes: all three effects; the timer is the driver's attribute on
// the port's parent, reached as device/latency_timer.
TEST(UdevRule, EveryScannedFtdiPortGetsAccessNoModemManagerAndOneMillisecond) {
    std::vector<std::string> errors;
    const std::vector<Rule> rules = ReadRules(kRulesFile, errors);
    for (const std::string& product : kScannedFtdiProducts) {
        SCOPED_TRACE("0403:" + product);
        Effects tty = Apply(rules, {"tty", "", "0403", product});
        EXPECT_EQ(tty.tags.count("uaccess"), 1u);
        EXPECT_EQ(tty.env["ID_MM_DEVICE_IGNORE"], "1");
        EXPECT_EQ(tty.attributes["device/latency_timer"], "1");

        // The USB device, opened directly while no driver holds it.
        Effects usb = Apply(rules, {"usb", "usb_device", "0403", product});
        EXPECT_EQ(usb.tags.count("uaccess"), 1u);
        EXPECT_EQ(usb.env["ID_MM_DEVICE_IGNORE"], "1");
    }
}

std::string UsbIdText(int id) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", id & 0xFFFF);
    return text;
}

// The serial-line CAN adapters the scan knows, taken from the scan's own table so the two stay
// in step; the latency timer only where an FTDI driver has one.
TEST(UdevRule, EveryKnownSerialLineCanAdapterGetsAccessAndNoModemManager) {
    std::vector<std::string> errors;
    const std::vector<Rule> rules = ReadRules(kRulesFile, errors);
    for (const KnownSlcanAdapter& adapter : KnownSlcanAdapters()) {
        const std::string vendor = UsbIdText(adapter.vendorId);
        const std::string product = UsbIdText(adapter.productId);
        SCOPED_TRACE(vendor + ":" + product);
        Effects tty = Apply(rules, {"tty", "", vendor, product});
        EXPECT_EQ(tty.tags.count("uaccess"), 1u);
        EXPECT_EQ(tty.env["ID_MM_DEVICE_IGNORE"], "1");
        EXPECT_EQ(tty.attributes.count("device/latency_timer"), vendor == "0403" ? 1u : 0u);
    }
}

// The rule hands over only those devices: not every serial port on the machine.
TEST(UdevRule, OtherDevicesAreLeftAlone) {
    std::vector<std::string> errors;
    const std::vector<Rule> rules = ReadRules(kRulesFile, errors);
    const Device others[] = {{"tty", "", "0403", "6002"},
                             {"tty", "", "1a86", "7523"},
                             {"tty", "", "", ""},
                             {"usb", "usb_interface", "0403", "6001"},
                             {"block", "", "0403", "6001"}};
    for (const Device& device : others) {
        const Effects effects = Apply(rules, device);
        EXPECT_TRUE(effects.tags.empty() && effects.env.empty() && effects.attributes.empty())
            << device.subsystem << " " << device.vendor << ":" << device.product;
    }
}

// The parser itself must refuse what udev refuses, or the checks above prove nothing.
TEST(UdevRule, ParserRefusesBrokenLines) {
    // Each line with the reason it is refused; an empty reason for a line that is fine.
    const std::pair<const char*, const char*> cases[] = {
        {R"(SUBSYSTEM="tty")", "only matches"},
        {R"(TAG=="uaccess", SUBSYSTEM=="tty")", ""},
        {R"(SUBSYSTEM=="tty" TAG+="uaccess")", "no comma"},
        {R"(SUBSYSTEM=="tty", ATTRS{idVendor=="0403")", "unclosed"},
        {R"(SUBSYSTEM=="tty", ENV{X}="1)", "unclosed quote"},
        {R"(SUBSYSTEM=="tty", MODEE="0660")", "unknown key"},
        {R"(SUBSYSTEM=="tty", ATTRS=="x")", "needs {name}"},
        {R"(SUBSYSTEM=="tty", RUN=="x")", "only assigns"},
    };
    for (const auto& [text, reason] : cases) {
        Rule rule;
        std::string error;
        std::string problems;
        if (ParseRule(text, rule, error)) {
            for (const Term& term : rule.terms) {
                problems += CheckTerm(term);
            }
        } else {
            problems = error;
        }
        if (std::string(reason).empty()) {
            EXPECT_TRUE(problems.empty()) << text << ": " << problems;
        } else {
            EXPECT_NE(problems.find(reason), std::string::npos) << text << ": " << problems;
        }
    }
}

} // namespace
} // namespace kestrova
