#pragma once

#include <json/value.h>

#include <string>
#include <vector>

// Readers for what a run leaves behind: its log files, the JSON stores and
// the demo launcher's record.
namespace whole_run {

// Every line of every log file in `logs_folder` (UTF-16LE with a byte-order
// mark, as the program writes them), files in name order, which is the
// order of their start times.
std::vector<std::string> ReadLogLines(const std::string& logs_folder);

// The lines holding `part`.
std::vector<std::string> LinesWith(const std::vector<std::string>& lines, const std::string& part);

// The first of `milestones` that does not appear, each on a later line than
// the one before; empty when all of them appear in that order.
std::string FirstMissingInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& milestones);

// A JSON file; null when it is missing or does not parse.
Json::Value ReadJsonFile(const std::string& path);

// One JSON value per line (the demo launcher's record); missing file: none.
std::vector<Json::Value> ReadJsonLines(const std::string& path);

// Any JSON text; null when it does not parse.
Json::Value ParseJson(const std::string& text);

}  // namespace whole_run
