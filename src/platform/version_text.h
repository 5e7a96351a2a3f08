#pragma once
// What every program of the package prints for --version, as GNU tools print it: the program,
// the package and the version ("nvbatch (nvconv) 1.3"), then the copyright and the licence.
#include <string>

std::string version_text(const std::string& program);
