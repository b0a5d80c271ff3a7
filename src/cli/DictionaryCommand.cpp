/*
 * Prints every object dictionary entry as one tab-separated line: index, long name, short name,
 * type name and access. TypeName knows four type codes and shows "?" for any other. AccessName
 * gives RW, R or W, or "-" when the entry is neither readable nor writable. Any argument is a
 * usage error.
 */
#include "DictionaryCommand.h"

#include "objects/ObjectDictionary.h"

#include <string_view>

namespace kestrova::cli {
namespace {

std::string_view TypeName(uint8_t type) {
    switch (type) {
    case kTypeInt8:
        return "int8";
    case kTypeInt16:
        return "int16";
    case kTypeInt32:
        return "int32";
    case kTypeFloat:
        return "float";
    default:
        return "?";
    }
}

std::string_view AccessName(const ObjectEntry& entry) {
    if (entry.IsReadable() && entry.IsWritable()) {
        return "RW";
    }
    return entry.IsReadable() ? "R" : (entry.IsWritable() ? "W" : "-");
}

} // namespace

int RunObjects(CliContext& context) {
    if (!context.args.empty()) {
        context.err << "kestrova-cli: usage: objects\n";
        return kExitUsage;
    }
    for (const ObjectEntry& entry : ObjectDictionary()) {
        context.out << entry.index << '\t' << entry.longName << '\t' << entry.shortName << '\t'
                    << TypeName(entry.Type()) << '\t' << AccessName(entry) << '\n';
    }
    return kExitOk;
}

} // namespace kestrova::cli
