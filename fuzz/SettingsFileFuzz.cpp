// Settings files come from disk and may hold anything.
#include "settings/Ini.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kestrova::CIni ini("Property", "unused.ini");
    ini.LoadContent(std::string_view(reinterpret_cast<const char*>(data), size));
    ini.ReadInt("scanBegin", 1);
    ini.ReadText("_scriptFile", "example.scr", 259);
    ini.WriteInt("scanBegin", 2);
    ini.WriteText("_scriptFile", "x.scr");
    // Whatever content was loaded, a read after the write must give back the written 2.
    if (ini.ReadInt("scanBegin", 0) != 2) {
        __builtin_trap();
    }
    return 0;
}
