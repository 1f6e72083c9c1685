// The run of the vornask command: argument handling, reading, pairing and printing.
#pragma once

// Runs the command with the given arguments; returns the exit status.
int runRmsdTool(int argc, char** argv);
