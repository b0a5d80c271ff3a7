// The rows of the configuration page's two trees, as data: what each item shows, which object it
// is bound to, and under which condition it exists. The model lays the trees out from these rows.
#pragma once

#include "config/OptionLists.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace kestrova {

enum class ConfigItemKind : uint8_t {
    Group,
    ReadOnlyText,    // "label: value", not editable
    Number,          // an editable value text
    Option,          // one choice of an option list
    CheckBox,        // one bit of a mask object
    CalibrationGroup // a group with a button that opens the calibration dialog
};

// Which part of its object an item shows.
enum class ItemField : uint8_t {
    Whole,
    MaskBit,     // bit (channel - 1) of a mask read on sub-index 0
    MappingHigh, // bits 8-15 of a mapping object: the target or source motor
    MappingLow   // bits 0-7: the action or status
};

enum class SubIndexFrom : uint8_t {
    Zero,
    One,
    Two,
    Repetition // the motor or channel number of the enclosing repeated row
};

enum class ShownWhen : uint8_t {
    Always,
    SeveralMotors,
    BrushlessMotor, // motor type 1: Hall sensors
    HasDigitalInputs,
    HasDigitalOutputs,
    HasAnalogInputs,
    HasPulseInputs
};

// A row that stands for several items, each with its own number in place of "%d".
enum class Repeat : uint8_t {
    Once,
    PerMotor,
    PerUserValue,
    PerDigitalInput,
    PerDigitalOutput,
    PerAnalogInput,
    PerPulseInput
};

inline constexpr int kNoIcon = -1;
inline constexpr int kIntegerFormat = -1; // "%d"; otherwise the number of decimals of "%.Nf"
// Bit 8 of a calibration group's channel code marks a pulse input.
inline constexpr int kPulseInputCalibrationFlag = 256;

struct ConfigItemRow {
    int depth; // 1 for the children of the top-level item
    std::string_view text;
    ConfigItemKind kind;
    int icon;
    int object = 0; // 0 for groups
    SubIndexFrom subIndex = SubIndexFrom::Zero;
    ItemField field = ItemField::Whole;
    int decimals = kIntegerFormat;
    const OptionList* list = nullptr;
    ShownWhen shownWhen = ShownWhen::Always;
    Repeat repeat = Repeat::Once;
    bool refreshAfterWrite = false;
    int calibrationFlag = 0; // calibration groups: added to the channel number
};

// Both trees, in display order. The top-level item of each tree is not a row: it names the
// controller.
std::span<const ConfigItemRow> LeftTreeRows();
std::span<const ConfigItemRow> RightTreeRows();

// The order in which one motor's objects are written (by object index).
std::span<const int> MotorWriteOrder();
// The eight masks, written last, on sub-index 0, even for channel kinds the controller lacks.
std::span<const int> MaskWriteOrder();
// Motor 1 -> motor 2 copies these objects, in this order.
std::span<const int> MotorCopyOrder();

// The room the page keeps for items; a controller that reports more shows only this many.
inline constexpr int kMaxMotors = 2;
inline constexpr int kMaxDigitalInputs = 12;
inline constexpr int kMaxDigitalOutputs = 12;
inline constexpr int kMaxAnalogInputs = 6;
inline constexpr int kMaxPulseInputs = 6;
inline constexpr int kUserValueCount = 32;

} // namespace kestrova
