/*
 * Writes the tool's output to standard output; only PrintLine flushes.
 */
#include "console.h"

#include <iostream>

void PrintLine(std::string text) {
  std::cout << text << std::endl;
}

void WriteText(std::string text) {
  std::cout << text;
}
