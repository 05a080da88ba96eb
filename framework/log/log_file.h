#pragma once

#include <string_view>

namespace framework {

// The one log file of the process, shared by every logger.
//
// Loggers are globals built by static initialisers, so everything here must
// work before (and after) the dynamic initialisation of this file's own
// globals: the state is constant-initialised and the lock is never destroyed,
// so threads that still log during exit find it intact (and the file closed).
namespace log_file {

// Remembers the process id shown in every file line; only the first call
// (the first logger's construction) counts.
void RecordProcessId();

// Creates the log file unless a creation attempt was already made. An attempt
// that could not even form the file's path does not count, so a later logger
// tries again; a file that could not be created (folder not creatable, name
// held by another process) does count.
void CreateOnce();

// Appends one line, numbered and stamped, holding `message_part` (UTF-8; the
// file holds it as UTF-16LE). Does nothing while no file is open.
void Append(std::string_view message_part);

// Closes the file for good; later appends do nothing. Runs as the last exit
// step of the program's own globals.
void Close();

}  // namespace log_file

}  // namespace framework
