// How the game ended, which the state loop sets and its test control
// (testing/) reads: the application's sources and kestrane_app_testing
// include this.
#pragma once

// 1 once EndGameOnFailure (or a lack of memory) has ended the game, else 0:
// the program's exit status says so.
extern int endedOnFailure;
