/*
 * Holds the fixed table of controller objects and answers lookups against it by name and by index.
 * The rows form a compile-time array. From it, a second array of (name, index) pairs, two per row,
 * is built and sorted at compile time, so that a name lookup is a binary search. An index lookup
 * instead walks the rows in order. FindObjectByName yields only an index, and FindObjectByIndex
 * turns that index into a pointer to the row. Both draw on the same static storage, which lives
 * for the whole program.
 */
#include "objects/ObjectDictionary.h"

#include <algorithm>
#include <array>

namespace kestrova {
namespace {

// Ascending index. Flags: access << 8 | type.
constexpr ObjectEntry kObjects[] = {
    {1, "_vid", "_vendor_id", 0x103, SubIndexKind::Controller},
    {2, "_pid", "_product_id", 0x103, SubIndexKind::Controller},
    {3, "_swv", "_software_version", 0x104, SubIndexKind::Controller},
    {4, "_hwv", "_hardware_version", 0x104, SubIndexKind::Controller},
    {5, "_sst", "_system_status", 0x103, SubIndexKind::Controller},
    {7, "_sco", "_system_command", 0x202, SubIndexKind::Controller},
    {8, "_bv", "_battery_voltage", 0x104, SubIndexKind::Controller},
    {9, "_bc", "_battery_current", 0x104, SubIndexKind::Controller},
    {11, "_id", "_device_id", 0x303, SubIndexKind::Controller},
    {12, "_cb", "_can_br", 0x303, SubIndexKind::Controller},
    {13, "_sb", "_serial_bps", 0x303, SubIndexKind::SerialPort},
    {14, "_sw", "_serial_watchdog", 0x303, SubIndexKind::Controller},
    {16, "_ssr", "_startup_script_run", 0x301, SubIndexKind::Controller},
    {21, "_cm", "_control_mixing", 0x301, SubIndexKind::Controller},
    {22, "_cs", "_center_safety", 0x301, SubIndexKind::Controller},
    {23, "_ms", "_min_max_safety", 0x301, SubIndexKind::Controller},
    {31, "_ps", "_pwm_switching", 0x301, SubIndexKind::Controller},
    {32, "_pf", "_pwm_frequency", 0x301, SubIndexKind::Controller},
    {56, "_uv", "_user_value", 0x303, SubIndexKind::Numbered32},
    {57, "_tv", "_temp_value", 0x303, SubIndexKind::Numbered32},
    {60, "_ndi", "_num_dis", 0x101, SubIndexKind::Controller},
    {61, "_die", "_di_enable", 0x303, SubIndexKind::Controller},
    {62, "_dii", "_di_invert", 0x303, SubIndexKind::Controller},
    {63, "_di", "_di_all_values", 0x103, SubIndexKind::Controller},
    {65, "_ndo", "_num_dos", 0x101, SubIndexKind::Controller},
    {66, "_doe", "_do_enable", 0x303, SubIndexKind::Controller},
    {67, "_doi", "_do_invert", 0x303, SubIndexKind::Controller},
    {68, "_do", "_do_all_values", 0x303, SubIndexKind::Controller},
    {70, "_nai", "_num_ais", 0x101, SubIndexKind::Controller},
    {71, "_aie", "_ai_enable", 0x303, SubIndexKind::Controller},
    {72, "_aii", "_ai_invert", 0x303, SubIndexKind::Controller},
    {75, "_npi", "_num_pis", 0x101, SubIndexKind::Controller},
    {76, "_pie", "_pi_enable", 0x303, SubIndexKind::Controller},
    {77, "_pii", "_pi_invert", 0x303, SubIndexKind::Controller},
    {80, "_nm", "_num_motors", 0x101, SubIndexKind::Controller},
    {86, "_wr", "_wheel_radius", 0x304, SubIndexKind::Controller},
    {87, "_al", "_axle_length", 0x304, SubIndexKind::Controller},
    {88, "_gr", "_gear_ratio", 0x304, SubIndexKind::Controller},
    {101, "_co", "_command", 0x202, SubIndexKind::Motor},
    {102, "_s", "_status", 0x103, SubIndexKind::Motor},
    {103, "_f", "_fault", 0x103, SubIndexKind::Motor},
    {111, "_pc", "_position_command", 0x303, SubIndexKind::Motor},
    {112, "_vc", "_velocity_command", 0x304, SubIndexKind::Motor},
    {113, "_cc", "_current_command", 0x304, SubIndexKind::Motor},
    {114, "_vtc", "_voltage_command", 0x304, SubIndexKind::Motor},
    {121, "_tp", "_temperature", 0x104, SubIndexKind::Motor},
    {122, "_vt", "_voltage", 0x104, SubIndexKind::Motor},
    {123, "_c", "_current", 0x104, SubIndexKind::Motor},
    {124, "_v", "_velocity", 0x104, SubIndexKind::Motor},
    {125, "_p", "_position", 0x303, SubIndexKind::Motor},
    {126, "_h", "_hall_count", 0x303, SubIndexKind::Motor},
    {131, "_pt", "_ai_potentiometer", 0x104, SubIndexKind::Motor},
    {132, "_ta", "_ai_tachometer", 0x104, SubIndexKind::Motor},
    {141, "_np", "_min_position", 0x303, SubIndexKind::Motor},
    {142, "_xp", "_max_position", 0x303, SubIndexKind::Motor},
    {143, "_hp", "_home_position", 0x303, SubIndexKind::Motor},
    {144, "_ep", "_encoder_ppr", 0x302, SubIndexKind::Motor},
    {145, "_npp", "_num_pole_pairs", 0x302, SubIndexKind::Motor},
    {146, "_usl", "_use_soft_limit", 0x301, SubIndexKind::Motor},
    {151, "_xc", "_max_current", 0x304, SubIndexKind::Motor},
    {152, "_xvt", "_max_voltage", 0x304, SubIndexKind::Motor},
    {153, "_xv", "_max_velocity", 0x304, SubIndexKind::Motor},
    {154, "_ac", "_acceleration", 0x304, SubIndexKind::Motor},
    {155, "_dc", "_deceleration", 0x304, SubIndexKind::Motor},
    {161, "_ohl", "_overheat_limit", 0x304, SubIndexKind::Motor},
    {162, "_ocl", "_overcurrent_limit", 0x304, SubIndexKind::Motor},
    {163, "_ocd", "_overcurrent_delay", 0x302, SubIndexKind::Motor},
    {164, "_pcr", "_peakcurrent_ratio", 0x304, SubIndexKind::Motor},
    {165, "_ovl", "_overvoltage_limit", 0x304, SubIndexKind::Motor},
    {166, "_uvl", "_undervoltage_limit", 0x304, SubIndexKind::Motor},
    {167, "_sd", "_stall_detection", 0x301, SubIndexKind::Motor},
    {168, "_ved", "_vel_error_detection", 0x301, SubIndexKind::Motor},
    {169, "_ped", "_pos_error_detection", 0x301, SubIndexKind::Motor},
    {171, "_fs", "_feedback_sensor", 0x301, SubIndexKind::Motor},
    {172, "_pm", "_profile_mode", 0x301, SubIndexKind::Motor},
    {173, "_spo", "_startup_power_on", 0x301, SubIndexKind::Motor},
    {174, "_dir", "_direction", 0x301, SubIndexKind::Motor},
    {175, "_bod", "_brake_on_delay", 0x302, SubIndexKind::Motor},
    {176, "_hv", "_high_voltage", 0x302, SubIndexKind::Motor},
    {177, "_ht", "_high_temperature", 0x302, SubIndexKind::Motor},
    {181, "_cp", "_cc_kp", 0x304, SubIndexKind::Motor},
    {182, "_ci", "_cc_ki", 0x304, SubIndexKind::Motor},
    {185, "_cff", "_cc_kff", 0x304, SubIndexKind::Motor},
    {186, "_vp", "_vc_kp", 0x304, SubIndexKind::Motor},
    {187, "_vi", "_vc_ki", 0x304, SubIndexKind::Motor},
    {190, "_vs", "_vc_ks", 0x304, SubIndexKind::Motor},
    {191, "_pp", "_pc_kp", 0x304, SubIndexKind::Motor},
    {192, "_pi", "_pc_ki", 0x304, SubIndexKind::Motor},
    {193, "_pd", "_pc_kd", 0x304, SubIndexKind::Motor},
    {201, "_div", "_di_value", 0x101, SubIndexKind::DigitalInput},
    {202, "_dif", "_di_function", 0x302, SubIndexKind::DigitalInput},
    {211, "_dov", "_do_value", 0x301, SubIndexKind::DigitalOutput},
    {212, "_dof", "_do_function", 0x302, SubIndexKind::DigitalOutput},
    {221, "_aiv", "_ai_value", 0x103, SubIndexKind::AnalogInput},
    {222, "_aicv", "_ai_converted_value", 0x104, SubIndexKind::AnalogInput},
    {223, "_ail", "_ai_linearity", 0x301, SubIndexKind::AnalogInput},
    {224, "_aif", "_ai_function", 0x302, SubIndexKind::AnalogInput},
    {225, "_ain", "_ai_input_min", 0x303, SubIndexKind::AnalogInput},
    {226, "_aic", "_ai_input_center", 0x303, SubIndexKind::AnalogInput},
    {227, "_aix", "_ai_input_max", 0x303, SubIndexKind::AnalogInput},
    {228, "_aidb", "_ai_input_deadband", 0x303, SubIndexKind::AnalogInput},
    {231, "_piv", "_pi_value", 0x103, SubIndexKind::PulseInput},
    {232, "_picv", "_pi_converted_value", 0x104, SubIndexKind::PulseInput},
    {233, "_pit", "_pi_capture_type", 0x301, SubIndexKind::PulseInput},
    {234, "_pil", "_pi_linearity", 0x301, SubIndexKind::PulseInput},
    {235, "_pif", "_pi_function", 0x302, SubIndexKind::PulseInput},
    {236, "_pin", "_pi_input_min", 0x303, SubIndexKind::PulseInput},
    {237, "_pic", "_pi_input_center", 0x303, SubIndexKind::PulseInput},
    {238, "_pix", "_pi_input_max", 0x303, SubIndexKind::PulseInput},
    {239, "_pidb", "_pi_input_deadband", 0x303, SubIndexKind::PulseInput},
    {250, "_ss", "_script_size", 0x203, SubIndexKind::Controller},
    {251, "_sc", "_script_code", 0x203, SubIndexKind::Controller},
    {252, "_sv", "_script_variable", 0x104, SubIndexKind::ScriptVariable},
};

// One name paired with the index of its row. The view refers to the table's string literal, so it
// stays valid for as long as the program runs.
struct NamedIndex {
    std::string_view name;
    int32_t index;
};

// Every short and long name, sorted, so the script compiler's lookup of each name it reads is a
// binary search. Names are unique, so this finds the same row as a walk in table order.
constexpr auto kSortedNames = [] {
    // Two slots per row, filled from the front by the loop below. Every slot is written, so no
    // value-initialised pair is left over to be sorted.
    std::array<NamedIndex, 2 * std::size(kObjects)> names{};
    size_t next = 0;
    for (const ObjectEntry& entry : kObjects) {
        // The short name and the long name of a row carry the same index, so either one finds that
        // row's object.
        names[next++] = {entry.shortName, entry.index};
        names[next++] = {entry.longName, entry.index};
    }
    // std::sort runs at compile time here. Its order is the plain byte comparison of the views,
    // the same comparison lower_bound uses below, so the search always sees a sorted range: "_c"
    // sorts before "_cb", which sorts before "_cc".
    std::sort(names.begin(), names.end(),
              [](const NamedIndex& a, const NamedIndex& b) { return a.name < b.name; });
    return names;
}();

// Checked at compile time, so that the early return in FindObjectByName can never refuse a name
// the table holds. A row added without the leading "_" stops the build instead.
static_assert(std::all_of(kSortedNames.begin(), kSortedNames.end(),
                          [](const NamedIndex& entry) { return entry.name.starts_with('_'); }));

} // namespace

// The span covers the static table, so the entries it gives out stay valid for the whole program.
std::span<const ObjectEntry> ObjectDictionary() {
    return kObjects;
}

ObjectLookup FindObjectByName(std::string_view name) {
    // Every name starts with "_": most of the names a script uses are answered at once.
    if (name.empty() || name.front() != '_') {
        // The empty check must come first, because calling front() on an empty view is undefined.
        // Any other name without the leading "_" matches no pair, as the static_assert above
        // guarantees.
        return {false, 0};
    }
    // lower_bound finds the first pair whose name is not less than the wanted one. An exact match
    // lands on that pair. Any other name lands on the next name up, which differs, or on the end.
    const auto found = std::lower_bound(
        kSortedNames.begin(), kSortedNames.end(), name,
        [](const NamedIndex& entry, std::string_view wanted) { return entry.name < wanted; });
    // The end check covers a name that sorts after every pair, such as "_z". The equality check
    // rejects a name that is only a prefix of a real one, such as "_vel", which lands on
    // "_vel_error_detection".
    if (found != kSortedNames.end() && found->name == name) {
        return {true, found->index};
    }
    // Index 0 belongs to no row, since the table starts at 1, so the returned index cannot be
    // mistaken for a real object.
    return {false, 0};
}

// A linear walk in table order. The rows are in ascending index, but the walk does not rely on
// that order. What it returns points into the static table, so the row is never copied and the
// pointer never dangles.
const ObjectEntry* FindObjectByIndex(int32_t index) {
    for (const ObjectEntry& entry : kObjects) {
        if (entry.index == index) {
            return &entry;
        }
    }
    // An index that is not in the table, such as 0 or 6, gives nullptr, and callers must check for
    // it before using the result.
    return nullptr;
}

} // namespace kestrova
