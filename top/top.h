// The program's top, above every subsystem: the start-up aainit, the
// command loop aamain, the executor aaexec that hands each command to its
// subsystem's process routine, and the process routines that reach more
// than one subsystem: aaserv (process code 11, lang/ and io/), enmain
// (process code 13, model/ and MAKELUMP in lie/), twmain (process code
// 16, optics/ and beam/) and ermain (process code 20, model/ and io/).
#pragma once

// Start of the data structure and of the run's records.
void aainit();
// The command loop: statements from the current input until STOP, or the
// end of the standard input.
void aamain();
// Execute the command just booked: bring expressions, cached maps and the
// beam up to date and call the process routine of its process code.
void aaexec(const char* label, const char* keyword);
// Process code 11: garbage collection, OPTION, SET (lang/), VALUE, PUSH,
// ENDPUSH (io/); subprocesses above 10 reach usercm.
void aaserv(int ipr, int isp);
// Process code 13: BEAM, BETA0, PRINT, BETA0POINT, TITLE, USE, SELECT,
// SPLIT, SIGMA0POINT, SIGMA0 (model/) and MAKELUMP (lie/); < 1 or > 20
// reach usercm.
void enmain(int ipr, int isp);
// Process code 20: EALIGN, EFIELD, the error options, EPRINT, EFCOMP
// (model/) and ESAVE (io/); subprocesses above 10 reach usercm.
void ermain(int ipr, int isp);
// Process code 16: TWISS, OPTICS, SECTORMAP (optics/) and the beam
// commands NORMAL, EMIT, EIGEN, ENVELOPE, TWISS3, BMPM, IBS (beam/); <= 0
// or > 40 reach usercm. Publishes the tunes and start values after codes
// 1-10, then empties the work stack.
void twmain(int ipr, int isp);
