// The application's test controls, compiled into kestrane_app_testing only,
// so that the game carries none of them.
#include "AppTesting.h"

#include "GameEnd.h"

int GameEndedOnFailure() { return endedOnFailure; }
