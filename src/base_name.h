#pragma once

#include <string>

// Lower-cases the letters A to Z only, whatever the locale; every other byte stays.
std::string ToLower(std::string text);

// The file name of a path without its folder part (up to the last "\") and without its last
// extension (from the last "."). "/" separates nothing.
std::string FileStem(std::string path);
