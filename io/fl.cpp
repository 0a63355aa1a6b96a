// Stream table and file commands, as far as start-up and RETURN need them.
// CALL levels come with the file commands: every input is the main input.
#include "io/fl.h"

#include <cstring>

#include "lang/aa.h"
#include "platform/fio.h"

void flinit() {
  zunit.w[kZuStdin] = 5;
  zunit.w[kZuStdout] = 6;
}

void flnset(std::string_view def, char* name, int len) { aafill(name, len, def); }

void fltext(std::string_view name, std::string_view dir, int, int stream, int& ierr) {
  std::string_view file = aatrim(name.data(), int(name.size()));
  int rc = fio::open(stream, file, dir == "R" ? fio::Status::Old : fio::Status::Unknown,
                     fio::Form::Formatted, fio::Access::Sequential, 0,
                     dir == "R" ? fio::Action::Read : fio::Action::Write);
  ierr = rc != 0;
  if (ierr) fio::close(stream);
}

void flclos(int stream, int& ierr) {
  ierr = fio::close(stream, true) != 0;
}

void flcall(int code) {
  if (code == 1) return;
  aawarn("FLCALL", "RETURN on main input file --- Replaced by STOP.");
  zend();
  zoqstop(0);
}

void flmain(int, int) {}
void tbinit(int) {}
