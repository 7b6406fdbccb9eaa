#pragma once

// A test double in place of a program-wide seam (Clock, Random, Dialogs, Sound, Power,
// ...) for as long as this lives: a test that stops at a failed check leaves no seam
// pointing at a double that is gone, and the next test starts with the program's own.
//   RecordingDialogs dialogs;
//   const Installed<Dialogs> installDialogs(dialogs);
template<typename Seam> class Installed
{
public:
    template<typename Double> explicit Installed(Double &testDouble) { Seam::setInstance(&testDouble); }
    ~Installed() { Seam::setInstance(nullptr); }
    Installed(const Installed &) = delete;
    Installed &operator=(const Installed &) = delete;
};
