#pragma once

#include <optional>
#include <string>
#include <string_view>

// The repository answer carries its file lists as JSON texts inside its own
// text ("cos_repo_files" of "version_info" and of "launcher_version_info").
// Read as one tree, each list would be held three times at once (the answer's
// text, the reader's decoding and the tree's copy: 7.5 MB for 10,000 files).
// Instead the two lists are decoded where they stand in the answer's text,
// and the rest of the answer, each list replaced by "", is read as a small
// text of its own.
namespace engine {

struct AnswerLists {
  enum class Outcome {
    kSplit,     // the lists were found and decoded; read `rest` instead of the text
    kNotFound,  // not of the usual form: the text is untouched, to be read as it stands
    kInvalid,   // a list's literal is not a JSON string: the answer is not JSON
  };
  Outcome outcome = Outcome::kNotFound;
  std::string rest;                      // the answer with each list's literal replaced by ""
  std::optional<std::string_view> game;  // the decoded texts, inside the answer's text
  std::optional<std::string_view> launcher;
};

// Finds the lists in `text` (an answer read in strict JSON) and decodes them
// in place, as the strict reader would decode their literals. The views
// point into `text`, which must outlive them and is changed only for kSplit.
// A member whose name is written with escapes is not found: it is then
// read from the tree.
AnswerLists SplitAnswerLists(std::string& text);

}  // namespace engine
