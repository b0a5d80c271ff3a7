// `--demo-motion` of the picture run: motor 1 of the demo controller powered and driven by a small
// ramp script, so the pictures show what the pages and the plot are for; put back afterwards.
// Only ever used against a virtual controller of our own: it moves a motor without asking.
#pragma once

#include <cstdint>
#include <optional>

namespace kestrova {
class CKOVA_Interface;
}

namespace kestrova::gui {

class CScriptEditorTab;

// The script the demo runs: motor 1's velocity ramps between -1000 and +1000 RPM.
extern const char* const kDemoScript;

class CDemoMotion {
public:
    CDemoMotion() = default;
    CDemoMotion(const CDemoMotion&) = delete;
    CDemoMotion& operator=(const CDemoMotion&) = delete;
    ~CDemoMotion() { Undo(); }

    // Remembers what it changes, powers motor 1 if it is off, downloads the script page's last
    // build and runs it.
    void Start(CKOVA_Interface& controller, CScriptEditorTab& scriptPage);
    // Stops the script, gives motor 1 its velocity command back and powers it off again if it
    // was off. Nothing when nothing was started.
    void Undo();
    bool IsRunning() const { return m_controller != nullptr; }

private:
    CKOVA_Interface* m_controller = nullptr;
    std::optional<float> m_velocityCommand;
    bool m_poweredOn = false;
};

} // namespace kestrova::gui
