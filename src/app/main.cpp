/*
 * Hands the command line to run_application and returns its exit code.
 */
#include "app/window/application.h"

int main(int argc, char** argv) { return korvane::run_application(argc, argv); }
