#include "CommaLocale.h"

#include <clocale>
#include <cstdlib>

namespace kestrova::test {
namespace {

constexpr const char* kName = "de_DE.UTF-8";

bool SelectBuiltLocale() {
    // The C library looks in LOCPATH when asked for a locale; what it loads stays after.
    setenv("LOCPATH", KESTROVA_TEST_LOCALES, 1);
    const bool found = std::setlocale(LC_NUMERIC, kName) != nullptr;
    unsetenv("LOCPATH");
    return found;
}

} // namespace

ScopedCommaLocale::ScopedCommaLocale() {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    m_previous = previous != nullptr ? previous : "C";
    m_active = std::setlocale(LC_NUMERIC, kName) != nullptr || SelectBuiltLocale();
}

ScopedCommaLocale::~ScopedCommaLocale() {
    if (m_active) {
        std::setlocale(LC_NUMERIC, m_previous.c_str());
    }
}

} // namespace kestrova::test
