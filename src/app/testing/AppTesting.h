// Test controls of the application. The game never calls these; tests reach
// them through kestrane_app_testing.
#pragma once

// 1 once EndGameOnFailure has ended the game after a fault it could not run
// on from, else 0.
int GameEndedOnFailure();
