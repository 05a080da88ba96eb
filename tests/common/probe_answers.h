#pragma once

#include <map>
#include <string>

// Runs a probe program through the shell (in a fresh process, so that what
// is kept once per process starts anew) and returns its "key=value" output
// lines as a map; expects the probe to exit with 0.
std::map<std::string, std::string> ProbeAnswers(const std::string& command);
