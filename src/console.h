#pragma once

#include <string>

// Writes one line to standard output and flushes it, so the console sees each line whole.
void PrintLine(std::string text);
