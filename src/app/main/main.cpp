/*
 * Hands the arguments to KestraneMain and returns its result as exit status.
 */
#include "StateLoop.h"

int main(int argc, char** argv) { return KestraneMain(argc, argv); }
