// The user of a test's own process when the test plays none: nobody is at
// the screen, so every loop that waits for the user finds none and the
// windows close as when the actions of a run have ended. Without it a
// program's first look at its message queue picks the user backend as a
// program run by a person does: Qt, on a machine with a display, whose
// threads then run in the test program until it exits.
#pragma once

#include "platform/user/model.h"

namespace tz::test {

class NobodyAtTheScreen : public tz::user::Backend {
public:
    bool Idle(DWORD) override { return false; }
};

}  // namespace tz::test
