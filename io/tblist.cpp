// The table-listing command tblist: reads the table name and the lists of
// listed and summed quantities from the current command bank by position
// (their lengths are the first dimensions of attributes 2 and 3 of the
// command's keyword) and prints the listing (tblprt).
#include "io/tb.h"

#include <cstring>
#include <vector>

#include "io/iolang.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/ut.h"

void tblist() {
  const int32_t lcmd = refer[kRfCmd];
  int iln = 0, ipr = 0, isp = 0, m = 0;
  kwget(refer[kRfKey], iln, ipr, isp, m);
  const int nlist = m >= 2 ? std::max(keywdi.dim1[1], 0) : 0;
  const int nsum = m >= 3 ? std::max(keywdi.dim1[2], 0) : 0;
  char name[16];
  std::memset(name, ' ', 16);
  utgnam(lcmd, 1, 1, name);
  std::vector<char> lnames(size_t(16) * size_t(nlist + 1), ' ');
  std::vector<char> snames(size_t(16) * size_t(nsum + 1), ' ');
  if (nlist > 0) utgnam(lcmd, 2, 1 + nlist, lnames.data());
  if (nsum > 0) utgnam(lcmd, 2 + nlist, 1 + nlist + nsum, snames.data());
  tblprt(name, nlist, lnames.data(), nsum, snames.data());
}
