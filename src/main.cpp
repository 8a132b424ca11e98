/*
 * Hands the whole process to run with default options; it never returns.
 */
#include "lib/run.h"

int main() { velmoran::run(); }
