// Test support: the command language started in-process, and statements run
// through its command loop as if read from a command file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zoqtest {

// Start the store, the character tables, the stream table and the language,
// then read the dictionary file without its version record (none when
// dict is null: the test defines its own keywords).
void start_language(const char* dict);
// Start the store, the character tables and the language only: no stream
// table and no keywords but KEYWORD and KEYEDIT, for the tests that make
// their own keywords and open their own units. Echo and store output go to
// standard output.
void start_bare();
// Start the table store and send the listings (with echo, the statement
// echo too) to /dev/null on unit 78.
void start_tables_quiet(bool echo);
// Run the statements of text through the command loop up to its STOP (or
// the end of the text). split: put every statement on a line of its own,
// since the reader keeps 80 columns of a line.
void run(const std::string& text, bool split = false);
// The bank defined under name (0 when there is none).
int32_t bank(std::string_view name);
// The lines of the text file without their trailing blanks; the file is
// removed.
std::vector<std::string> take_lines(const std::string& file);

}  // namespace zoqtest
