// A locale whose decimal point is a comma, for tests that numbers never follow the desktop's.
#pragma once

#include <string>

namespace kestrova::test {

// Makes de_DE.UTF-8 the numeric locale for as long as it lives: the installed one, or the one the
// build makes for the tests (its directory in KESTROVA_TEST_LOCALES).
class ScopedCommaLocale {
public:
    ScopedCommaLocale();
    ~ScopedCommaLocale();
    ScopedCommaLocale(const ScopedCommaLocale&) = delete;
    ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

    // False when neither locale is there; nothing has changed then.
    bool Active() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};

} // namespace kestrova::test
