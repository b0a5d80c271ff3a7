// The emergency-stop sequence: stop the script, quick-stop both motors, then power both off.
#pragma once

namespace kestrova {

class CKOVA_Interface;

// Every write is sent even when an earlier one failed: a stop must not give up half way.
// Returns the number of writes the controller acknowledged (0 to 5); a one-motor controller
// refuses the two writes to motor 2.
int EmergencyStop(CKOVA_Interface& controller);

} // namespace kestrova
