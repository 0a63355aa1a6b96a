// flwtfs and flrtfs: the table write and read commands. Attribute 1 is the
// table (default "TWISS"), attribute 2 the file (default the table name).
// The stream is closed with a flag of its own, so that an error of the
// table store or the reader stays the statement's error.
#include "io/fl.h"

#include <cstring>
#include <string>

#include "io/iolang.h"
#include "lang/lk.h"
#include "lang/ut.h"

namespace {

// The table and file names of the current command.
void names(char* table, char* file) {
  flnset("TWISS", table, 16);
  utgnam(refer[kRfCmd], 1, 1, table);
  flnset(aatrim(table, 16), file, kFlName);
  utgstr(refer[kRfCmd], 2, 2, file, kFlName);
}

std::string stream_name(int stream) {
  char name[kFlName];
  flname(stream, name, kFlName);
  return std::string(aatrim(name, kFlName));
}

}  // namespace

void flwtfs() {
  char table[16], file[kFlName];
  names(table, file);
  // A missing table is reported before the file is opened, so an older
  // file of that name is not truncated for nothing.
  int32_t ltab = 0;
  tbopen(table, 1, ltab);
  if (ltab == 0) return;
  tbclos(ltab);
  // The open reloads the key bank from the paging file; a table that does
  // not read back is not written.
  if (status.w[kStErr] != 0) return;
  int32_t stream = 0;
  flopen(std::string_view(file, kFlName), "SWFD", 2048, 0, stream, status.w[kStErr]);
  if (status.w[kStErr] != 0) return;
  tbwtfs(std::string_view(table, 16), stream);
  const bool written = status.w[kStErr] == 0;
  const std::string name = stream_name(stream);
  int32_t bad = 0;
  flclos(stream, bad);
  if (written && bad == 0)
    aainfo("FLWTFS", "Table \"" + std::string(aatrim(table, 16)) + "\" written on file: " + name);
}

void flrtfs() {
  char table[16], file[kFlName];
  names(table, file);
  int32_t stream = 0;
  flopen(std::string_view(file, kFlName), "SRFD", 0, 0, stream, status.w[kStErr]);
  if (status.w[kStErr] != 0) return;
  tbrtfs(std::string_view(table, 16), stream);
  if (status.w[kStErr] == 0)
    aainfo("FLWTFS",
           "Table \"" + std::string(aatrim(table, 16)) + "\" read on file: " + stream_name(stream));
  int32_t bad = 0;
  flclos(stream, bad);
}
