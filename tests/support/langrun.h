// Test support: the command language started in-process, and statements run
// through its command loop as if read from a command file.
#pragma once

#include <string>

namespace zoqtest {

// Start the store, the character tables, the stream table and the language,
// then read the dictionary file without its version record (none when
// dict is null: the test defines its own keywords).
void start_language(const char* dict);
// Run the statements of text through the command loop up to its STOP (or
// the end of the text). split: put every statement on a line of its own,
// since the reader keeps 80 columns of a line.
void run(const std::string& text, bool split = false);

}  // namespace zoqtest
