// Streams and file commands (the part the command language needs now):
// the stream table's start, text streams on fixed units, default names,
// RETURN, the file-command process and the table store's start.
#pragma once

#include <string_view>

void flinit();
// Copy the default name into the name variable (blank-padded to len).
void flnset(std::string_view def, char* name, int len);
// Open a fixed stream as a sequential text file: direction "R" (the file
// must exist) or "W"; ierr 0 or 1. No message.
void fltext(std::string_view name, std::string_view dir, int reserved, int stream, int& ierr);
void flclos(int stream, int& ierr);
// code 1 CALL, any other RETURN.
void flcall(int code);
// Process code 12.
void flmain(int ipr, int isp);
// Table store start with its spill unit.
void tbinit(int unit);
