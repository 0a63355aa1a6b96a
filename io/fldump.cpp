// fldump and flload: the store dump and load commands. The whole structure
// below the root goes to one exchange file (default "pooldump") and comes
// back in a later run; the load checks the file completely before it
// replaces anything, so a failed load leaves the definitions usable.
#include "io/fl.h"

#include <cstring>
#include <string>

#include "exchange/fz.h"
#include "io/iolang.h"
#include "io/tb.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "optics/tm.h"

namespace {

// The file name of the current command (attribute 1, default "pooldump").
void file_name(char* file) {
  flnset("pooldump", file, kFlName);
  utgstr(refer[kRfCmd], 1, 1, file, kFlName);
}

std::string stored_name(int stream) {
  char name[kFlName];
  flname(stream, name, kFlName);
  return std::string(name, kFlName);
}

void two_lines(char (*lines)[120], const std::string& a, const std::string& b) {
  std::memset(lines, ' ', 2 * 120);
  std::memcpy(lines[0], a.data(), a.size() < 120 ? a.size() : 120);
  std::memcpy(lines[1], b.data(), b.size() < 120 ? b.size() : 120);
}

std::string_view version() { return std::string_view(&header.c[96], 8); }

}  // namespace

void fldump() {
  char file[kFlName];
  file_name(file);
  int32_t stream = 0;
  flopen(std::string_view(file, kFlName), "SWUD", 0, 0, stream, status.w[kStErr]);
  if (status.w[kStErr] != 0) return;
  const std::string given(file, kFlName), stored = stored_name(stream);
  char lines[2][120];
  if (fzdump(stream, version(), coesti.orbit) != 0) {
    two_lines(lines, "Unable to write stream: " + given, "File name: " + stored);
    aafail("FLDUMP", 2, &lines[0][0], 120);
    return;
  }
  int32_t bad = 0;
  flclos(stream, bad);
  if (bad != 0) return;
  two_lines(lines, "Memory dump written on stream: " + given, "File name: " + stored);
  aainfo("FLDUMP", 2, &lines[0][0], 120);
}

void flload() {
  char file[kFlName];
  file_name(file);
  int32_t stream = 0;
  flopen(std::string_view(file, kFlName), "SRUD", 0, 0, stream, status.w[kStErr]);
  if (status.w[kStErr] != 0) return;
  const std::string given(file, kFlName), stored = stored_name(stream);
  char lines[2][120];
  double coest[7];
  int check = 0;
  char filever[8];
  if (fzload(stream, version(), coest, check, filever) != 0) {
    // The structure in the store is the one that was there before.
    two_lines(lines, "Unable to read stream: " + given, "File name: " + stored);
    aafail("FLLOAD", 2, &lines[0][0], 120);
    int32_t bad = 0;
    flclos(stream, bad);
    return;
  }
  int32_t bad = 0;
  flclos(stream, bad);
  status.w[kStErr] = 0;
  const std::string fv(filever, 8), pv(version());
  auto pad34 = [](std::string s) {
    s.resize(34, ' ');
    return s;
  };
  if (check == 1) {
    aafail("FLLOAD", "pooldump file has wrong floating point format");
  } else if (check == 2) {
    two_lines(lines, pad34("pooldump from version") + fv, "incompatible with current version " + pv);
    aafail("FLLOAD", 2, &lines[0][0], 120);
  } else if (check == 3) {
    two_lines(lines, pad34("pooldump from version") + fv, pad34("being read with current version") + pv);
    aawarn("FLLOAD", 2, &lines[0][0], 120);
  }
  for (int k = 0; k < 6; ++k) coesti.orbit[k] = coest[k];
  coesti.tol = coest[6];
  tbinit(0);
  const int32_t root = LQ(1);
  for (int k = 0; k < 4; ++k) refer[kDirKey + k] = LQ(root - 1 - k);
  for (int k = 0; k < 4; ++k) refer[kDirBank + k] = LQ(root - 5 - k);
  const int32_t acts = LQ(root - kRootActs);
  refer[11] = acts != 0 ? LQ(acts - 1) : 0;
  if (status.w[kStErr] == 0) {
    two_lines(lines, "Memory dump read on stream: " + given, "File name: " + stored);
    aainfo("FLLOAD", 2, &lines[0][0], 120);
  }
}
