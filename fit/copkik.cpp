// copkik and copdis: the corrector-strength and the monitor-reading
// listings of the correction table on the PRINT stream: page heading,
// optional column heading and rows (49 a page), and a summary of counts,
// extremes and r.m.s. values. copdis returns the r.m.s. readings.
#include "fit/co.h"

#include <cmath>
#include <cstring>
#include <string>

#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "model/ln.h"
#include "platform/fio.h"

namespace {

// Phase advances are held in radians and listed in units of 2 pi: 3.14159 is shown as 0.5.
constexpr double kInvTwoPi = 0.15915494309189535;

int32_t line() { return refer[kRfLine]; }
int print() { return zunit.w[kZuPrint]; }

constexpr const char* kKikHead = "(' Corrector strengths ',a,' for beam line ',a,t122,'page',i6)";
constexpr const char* kKikCols =
    "(' Number  name   occur.      position      xcorr',9x,"
    "'ycorr',9x,'betx',10x,'bety',10x,'mux',11x,'muy',10x,"
    "'effect'/"
    "28x,'[m]',11x,2('[mrad]',8x),2('[m]',11x),2('[2*pi]',8x))";
// Only the first 8 of the 16 name characters are printed in a row, while the summary gives all 16.
constexpr const char* kKikRow = "(' ',i6,2x,a8,i5,7f14.6,5x,a4)";
constexpr const char* kKikSum =
    "(t34,'horizontal',t84,'vertical'/"
    "' Correctors used:',"
    "t25,i8,' (of ',i8,')',t75,i8,' (of ',i8,')'/"
    "' Maximum strengths:',"
    "t25,f15.6,' mrad at ',a,' [',i5,']',"
    "t75,f15.6,' mrad at ',a,' [',i5,']'/"
    "' R.m.s. strengths:',t25,f15.6,' mrad',t75,f15.6,' mrad')";

constexpr const char* kDisHead =
    "(' Orbit and dispersion at monitors ',a,' for beam line ',"
    "a,t122,'page',i6)";
constexpr const char* kDisCols =
    "(' Number  name   occur.      position',"
    "6x,'xread',9x,'Dx',12x,'betx',10x,'mux',11x,'effect'/"
    "42x,'yread',9x,'Dy',12x,'bety',10x,'muy'/"
    "28x,'[m]',11x,'[mm]',10x,2('[m]',11x),'[2*pi]')";
// Each monitor takes two printed lines, x above y. The effect on the first line refers to the
// orbit reading in both planes, and that on the second to the dispersion.
constexpr const char* kDisRow =
    "(' ',i6,2x,a8,i5,5f14.6,6x,'orbit:      ',a4/"
    "36x,4f14.6,6x,'dispersion: ',a4)";
constexpr const char* kDisSum =
    "(t34,'horizontal',t84,'vertical'/"
    "' Orbit monitors used:',t25,i8,t75,i8/"
    "' Dispersion monitors used:',t25,i8,t75,i8/"
    "' Total monitors:',t25,i8,t75,i8/"
    "' Minimum dispersion:',"
    "t25,f15.6,' m  at ',a,' [',i5,']',"
    "t75,f15.6,' m  at ',a,' [',i5,']'/"
    "' Maximum dispersion:',"
    "t25,f15.6,' m  at ',a,' [',i5,']',"
    "t75,f15.6,' m  at ',a,' [',i5,']'/"
    "' R.m.s. dispersion:',t25,f15.6,' m',t75,f15.6,' m'/"
    "' Minimum readings:',"
    "t25,f15.6,' mm at ',a,' [',i5,']',"
    "t75,f15.6,' mm at ',a,' [',i5,']'/"
    "' Maximum readings:',"
    "t25,f15.6,' mm at ',a,' [',i5,']',"
    "t75,f15.6,' mm at ',a,' [',i5,']'/"
    "' R.m.s. readings:',t25,f15.6,' mm',t75,f15.6,' mm')";

// Each word is exactly four characters, to fill the a4 field of the row formats.
const char* effect(bool x, bool y) { return x ? (y ? "x/y " : "x   ") : (y ? "y   " : "off "); }

// Position p of a table bank: element number, occurrence and name.
void position(int32_t l, int& enumb, int& occ, char* name) {
  // The bank holds only its position number. The element number, occurrence and name all come from
  // tables of the used line indexed by that position, so the bank must belong to this line.
  const int p = IQ(l + kBkIdn);
  const int32_t ls = line();
  enumb = IQ(LQ(ls - kSqNum) + p);
  occ = posocc(IQ(LQ(ls - kSqFlg) + p));
  diname(kDirBank, IQ(LQ(ls - kSqDir) + p), name);
}

// An extreme value with where it was found.
struct Extreme {
  double v;
  char name[16];
  int occ = 0;
  // Until take is called the name is blank and the occurrence 0, which is what the summary shows
  // when no bank qualified.
  explicit Extreme(double start) : v(start) { std::memset(name, ' ', 16); }
  void take(double x, const char* n, int o) {
    v = x;
    std::memcpy(name, n, 16);
    occ = o;
  }
};

// Page heading and, for listings with rows, the column heading.
struct Pager {
  const char* head;
  const char* cols;
  std::string title;
  int page = 1;
  int nline = 0;
  // The page number is advanced by row(), not here, so the first heading prints page 1.
  void heading() {
    prpage(print());
    fio::write(print(), head,
               {std::string_view(title), std::string_view(textp(line(), kSqName), 16), page});
    nline = 2;
  }
  void columns() {
    prline(print());
    fio::write(print(), cols);
    prline(print());
    nline = 6;
  }
  void row() {
    // The column heading leaves nline at 6 and a row is allowed while it is at most 54, which
    // gives 54 - 6 + 1 = 49 rows before the next page. Call this before printing the row, so that
    // a new heading comes above it.
    if (nline > 54) {
      ++page;
      heading();
      columns();
    }
    ++nline;
  }
};

}  // namespace

void copkik(int mode, std::string_view title) {
  // Without a line or its correction table nothing is printed, not even a heading.
  if (line() == 0 || LQ(line() - kSqCotb) == 0) return;
  Pager pg{kKikHead, kKikCols, std::string(title)};
  pg.heading();
  if (mode > 1) pg.columns();
  int count[2] = {0, 0};
  double sum[2] = {0.0, 0.0};
  Extreme big[2] = {Extreme(0.0), Extreme(0.0)};
  for (int32_t l = LQ(line() - kSqCor); l != 0; l = LQ(l - kCbNext)) {
    // This overwrites codata words 1-9 with those of the bank. The rest of the loop reads from
    // there, and on return they hold the last corrector's values.
    coget(l);
    int enumb = 0, occ = 0;
    char name[16];
    position(l, enumb, occ, name);
    const bool ax = cobit(l, kCoActive), ay = cobit(l, kCoActive + 1);
    bool counts = false;
    for (int k = 0; k < 2; ++k) {
      const double kick = codata.w[k];
      // A corrector is counted in a plane only if it is active there and its kick is not 0. The
      // total it is compared with in the summary covers all correctors acting in that plane.
      if (!(k == 0 ? ax : ay) || kick == 0.0) continue;
      counts = true;
      ++count[k];
      sum[k] += kick * kick;
      // Magnitudes are compared, so the sign is not shown, and of two equal kicks the first along
      // the line is kept.
      if (std::fabs(kick) > big[k].v) big[k].take(std::fabs(kick), name, occ);
    }
    // Mode 2 lists a corrector that counts in at least one plane, and mode 3 lists them all.
    if (mode == 3 || (mode == 2 && counts)) {
      pg.row();
      fio::write(print(), kKikRow,
                 {enumb, std::string_view(name, 8), occ, codata.w[kCdS], 1000.0 * codata.w[kCdX],
                  1000.0 * codata.w[kCdY], codata.w[kCdBetx], codata.w[kCdBety],
                  codata.w[kCdMux] * kInvTwoPi, codata.w[kCdMuy] * kInvTwoPi, effect(ax, ay)});
    }
  }
  prline(print());
  // The r.m.s. is taken over the correctors used, not over all: kicks of 3 and 4 mrad give sqrt(25
  // / 2) = 3.54 mrad. The lower limit of 1 on the count makes the result 0, rather than 0 / 0,
  // when none is used.
  fio::write(print(), kKikSum,
             {count[0], codata.n[kCnCorX], count[1], codata.n[kCnCorY], 1000.0 * big[0].v,
              std::string_view(big[0].name, 16), big[0].occ, 1000.0 * big[1].v,
              std::string_view(big[1].name, 16), big[1].occ,
              1000.0 * std::sqrt(sum[0] / std::max(count[0], 1)),
              1000.0 * std::sqrt(sum[1] / std::max(count[1], 1))});
  prline(print());
}

void copdis(int mode, std::string_view title, double* rrms, double* drms) {
  // Cleared before the early return, so callers may pass arrays they have not set, as comica does.
  rrms[0] = rrms[1] = drms[0] = drms[1] = 0.0;
  if (line() == 0 || LQ(line() - kSqCotb) == 0 || LQ(line() - kSqMon) == 0) return;
  Pager pg{kDisHead, kDisCols, std::string(title)};
  pg.heading();
  if (mode > 1) pg.columns();
  // Quantities 0 x orbit, 1 y orbit, 2 x dispersion, 3 y dispersion.
  int count[4] = {0, 0, 0, 0};
  double sum[4] = {0.0, 0.0, 0.0, 0.0};
  // The starting values lie far outside any usual reading in metres, so the first valid one
  // replaces both the minimum and the maximum.
  Extreme lo[4] = {Extreme(1.0e10), Extreme(1.0e10), Extreme(1.0e10), Extreme(1.0e10)};
  Extreme hi[4] = {Extreme(-1.0e10), Extreme(-1.0e10), Extreme(-1.0e10), Extreme(-1.0e10)};
  for (int32_t l = LQ(line() - kSqMon); l != 0; l = LQ(l - kCbNext)) {
    coget(l);
    int enumb = 0, occ = 0;
    char name[16];
    position(l, enumb, occ, name);
    const bool valid[4] = {cobit(l, kCoSet), cobit(l, kCoSet + 1), cobit(l, kCoActive),
                           cobit(l, kCoActive + 1)};
    bool counts = false;
    for (int k = 0; k < 4; ++k) {
      // Validity comes from the status bits alone. A valid reading of 0 is counted here, unlike a
      // kick of 0 in copkik.
      if (!valid[k]) continue;
      counts = true;
      const double v = codata.w[k];
      ++count[k];
      sum[k] += v * v;
      // Signed values are compared, so the minimum may be a large negative reading. Both tests are
      // needed for each value, since the first one sets both extremes.
      if (v < lo[k].v) lo[k].take(v, name, occ);
      if (v > hi[k].v) hi[k].take(v, name, occ);
    }
    if (mode == 3 || (mode == 2 && counts)) {
      pg.row();
      fio::write(print(), kDisRow,
                 {enumb, std::string_view(name, 8), occ, codata.w[kCdS], 1000.0 * codata.w[kCdX],
                  codata.w[kCdDx], codata.w[kCdBetx], codata.w[kCdMux] * kInvTwoPi,
                  effect(valid[0], valid[1]), 1000.0 * codata.w[kCdY], codata.w[kCdDy],
                  codata.w[kCdBety], codata.w[kCdMuy] * kInvTwoPi, effect(valid[2], valid[3])});
    }
  }
  // Sums 0-1 belong to the orbit and 2-3 to the dispersion. The orbit result is converted from m
  // to mm and the dispersion stays in m. The values are taken about 0, not about the mean:
  // readings of 1 and 1 mm give 1 mm.
  for (int k = 0; k < 2; ++k) {
    drms[k] = std::sqrt(sum[2 + k] / std::max(count[2 + k], 1));
    rrms[k] = 1000.0 * std::sqrt(sum[k] / std::max(count[k], 1));
  }
  prline(print());
  auto nm = [](const Extreme& e) { return std::string_view(e.name, 16); };
  // The arguments must follow the format field by field: counts and totals, then minimum, maximum
  // and r.m.s. of the dispersion, then the same for the readings, with x before y each time.
  fio::write(print(), kDisSum,
             {count[0],          count[1],         count[2],  count[3],         codata.n[kCnMonX],
              codata.n[kCnMonY], lo[2].v,          nm(lo[2]), lo[2].occ,        lo[3].v,
              nm(lo[3]),         lo[3].occ,        hi[2].v,   nm(hi[2]),        hi[2].occ,
              hi[3].v,           nm(hi[3]),        hi[3].occ, drms[0],          drms[1],
              1000.0 * lo[0].v,  nm(lo[0]),        lo[0].occ, 1000.0 * lo[1].v, nm(lo[1]),
              lo[1].occ,         1000.0 * hi[0].v, nm(hi[0]), hi[0].occ,        1000.0 * hi[1].v,
              nm(hi[1]),         hi[1].occ,        rrms[0],   rrms[1]});
  prline(print());
}
