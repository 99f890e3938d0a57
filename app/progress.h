// The progress line of the command-line tools: on standard error, overwritten in place, shown
// only when the work has run longer than a second and standard error is a terminal.
#pragma once

#include <string>

namespace orn {

// Starts timing a piece of work whose lines begin with prefix (such as "ornalis2 --render").
void progressBegin(const std::string& prefix);
// What the work does now, as "painting 40%" (fraction 0..1) or, with a negative fraction, the
// text alone. Written at most ten times a second; nothing before the first second.
void progressShow(const char* what, double fraction = -1.0);
// A new prefix for the lines to come, the clock running on (a batch names its current item).
void progressRename(const std::string& prefix);
// Takes a line shown off the terminal again, so that a result printed next stands alone.
void progressClear();
// Ends the line with a newline when one was shown, so later messages start on their own line.
void progressEnd();

}  // namespace orn
