// Configuration file loading: any bytes must load without a crash and without a write to an object
// the dictionary does not mark writable.
#include "KOVA/KOVA_Interface.h"
#include "config/ConfigFile.h"
#include "objects/ObjectDictionary.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

// A controller that accepts every write but checks it against the object dictionary, and aborts on
// any read or raw transaction, since loading a configuration may only write.
class WriteGuard : public kestrova::CKOVA_Interface {
public:
    WriteGuard() : CKOVA_Interface("fuzz", 1, 30) {}

    // The value is left as it is and true is returned, so loading goes on past every accepted
    // write.
    bool SetVal(int32_t& value, int index, int subIndex) override {
        Check(index, subIndex);
        (void)value;
        return true;
    }
    bool SetVal(float& value, int index, int subIndex) override {
        Check(index, subIndex);
        (void)value;
        return true;
    }
    bool GetVal(int32_t&, int, int) override { std::abort(); }
    bool GetVal(float&, int, int) override { std::abort(); }

protected:
    bool Transact(const kestrova::ObjectMessage&, bool, kestrova::WireValue&) override {
        std::abort();
    }

private:
    // Aborts unless the index names a writable dictionary entry and the subindex lies in 0..255.
    static void Check(int index, int subIndex) {
        const kestrova::ObjectEntry* entry = kestrova::FindObjectByIndex(index);
        if (entry == nullptr || !entry->IsWritable() || subIndex < 0 || subIndex > 255) {
            std::abort();
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The whole input is first parsed as one line: if it comes out as a write, its object must be
    // writable.
    const kestrova::ParsedConfigLine line = kestrova::ParseConfigLine(text);
    if (line.kind == kestrova::ConfigLineKind::Write) {
        const kestrova::ObjectEntry* entry = kestrova::FindObjectByIndex(line.line.object);
        if (entry == nullptr || !entry->IsWritable()) {
            std::abort();
        }
    }
    // An empty input ends here, so fmemopen never gets a zero-length buffer.
    if (size == 0) {
        return 0;
    }
    // The cast only meets fmemopen's signature; read mode leaves the fuzzer's bytes unwritten.
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (file == nullptr) {
        return 0;
    }
    WriteGuard controller;
    // The load's result is ignored: only a crash or an abort in the guard counts.
    kestrova::LoadConfigurationStream(file, controller);
    std::fclose(file);
    return 0;
}
