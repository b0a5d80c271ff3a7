// The fixed choice lists of the configuration page's drop-down items.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kestrova {

// One drop-down list: its choices in order and how a choice maps to the object value. Most lists
// send the position itself; the bit-rate lists send a value from their table and show a default
// choice for any value they do not know.
struct OptionList {
    std::string_view className;
    int dropDownWidth; // pixels
    std::span<const std::string_view> choices;
    std::span<const int32_t> values; // empty: the value is the position
    int defaultPosition;             // used only with a value table

    int Count() const { return static_cast<int>(choices.size()); }
    // Exact, case-sensitive comparison; -1 when the text is none of the choices.
    int PositionOfText(std::string_view text) const;
    // The choice at the position, or nothing outside 0 .. Count() - 1.
    std::optional<std::string_view> TextOfPosition(int position) const;
    // The position that shows a value read from the controller; may be negative or beyond the
    // list for lists without a value table.
    int PositionOfValue(int32_t value) const;
    // The value a position stands for. With a value table, a position outside it gives the value
    // of the default choice.
    int32_t ValueOfPosition(int position) const;
    bool HasValueTable() const { return !values.empty(); }
};

extern const OptionList CbCanBitrate;
extern const OptionList CbSerialBaudrate;
extern const OptionList CbPwmSwitching;
extern const OptionList CbPwmFrequency;
extern const OptionList CbControlMixing;
extern const OptionList CbEnableDisable;
extern const OptionList CDiFunctions;
extern const OptionList CDoFunctions;
extern const OptionList CAiFunctions;
extern const OptionList CLinearity;
extern const OptionList CCaptureType;
extern const OptionList CTargetMotor;
extern const OptionList CFeedbackSensor;
extern const OptionList CMotorPowerOn;
extern const OptionList CStallDetection;
extern const OptionList CVelErrorDetection;
extern const OptionList CPosErrorDetection;

// Every list, for views that build one editor per list.
std::span<const OptionList* const> AllOptionLists();

} // namespace kestrova
