#include "settings/SettingsLocation.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kestrova {
namespace {

struct LocationCase {
    const char* what;
    SettingsEnvironment environment;
    const char* expected;
};

TEST(SettingsLocationTest, FollowsTheOrderOfPreference) {
    const LocationCase cases[] = {
        {"KESTROVA_HOME wins",
         {"/srv/demo", "/opt/k/bin", true, "/x", "/home/u"},
         "/srv/demo/Kestrova.ini"},
        {"beside a writable program",
         {"", "/opt/k/bin", true, "/x", "/home/u"},
         "/opt/k/bin/Kestrova.ini"},
        {"XDG when the program's directory is read-only",
         {"", "/usr/bin", false, "/x", "/home/u"},
         "/x/kestrova/Kestrova.ini"},
        {"a relative XDG_CONFIG_HOME is ignored",
         {"", "/usr/bin", false, "rel", "/home/u"},
         "/home/u/.config/kestrova/Kestrova.ini"},
        {"home without XDG",
         {"", "/usr/bin", false, "", "/home/u"},
         "/home/u/.config/kestrova/Kestrova.ini"},
        {"nothing known", {"", "", false, "", ""}, "Kestrova.ini"},
    };
    for (const LocationCase& c : cases) {
        EXPECT_EQ(SettingsFilePath(c.environment).string(), c.expected) << c.what;
    }
}

TEST(SettingsLocationTest, TheCurrentEnvironmentSeesKestrovaHomeAndTheProgram) {
    const char* saved = std::getenv("KESTROVA_HOME");
    const std::string previous = saved ? saved : "";
    ::setenv("KESTROVA_HOME", "/somewhere/else", 1);
    const SettingsEnvironment environment = CurrentSettingsEnvironment();
    if (saved) {
        ::setenv("KESTROVA_HOME", previous.c_str(), 1);
    } else {
        ::unsetenv("KESTROVA_HOME");
    }
    EXPECT_EQ(environment.kestrovaHome, "/somewhere/else");
    EXPECT_TRUE(std::filesystem::exists(environment.programDirectory / "core_settings_tests"));
    EXPECT_EQ(SettingsFilePath(environment).string(), "/somewhere/else/Kestrova.ini");
}

} // namespace
} // namespace kestrova
