#pragma once

#include <string>

// Writes one line to standard output and flushes it, so the console sees each line whole.
void PrintLine(std::string text);

// Writes text to standard output without ending the line; the next output continues it.
void WriteText(std::string text);
