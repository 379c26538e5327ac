// The program's entry and its fixed running order, from the intros to the
// closing screen.
#pragma once

// Initialises the modules, runs the issue and ends the program with exit
// code 0 (by platform::DosExit); does not return.
[[noreturn]] void RunIssue();
