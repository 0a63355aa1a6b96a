// SURVEY: sumain (process 15), survey (global geometry of the working
// line with its listing, the closing lines of a symmetric line and of the
// superperiods, and the optional file), suhead (listing pages) and sutfsf
// (head of the TFS form of the file).
//
// The running position V and orientation W are those of optics/su.h. The S
// word of optic1 carries the sum of the element lengths; with a file and a
// linac cavity in the range, its ENERGY word the reference energy.
#include "optics/su.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "io/fl.h"
#include "io/tp.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/tm.h"
#include "platform/fio.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Command attributes (1-based): X0, Y0, Z0, THETA0, PHI0, PSI0, then TFS and TAPE.
constexpr int kSvInit = 1, kSvTfs = 7, kSvTape = 8;
constexpr int kWordS = kOwS;            // optic1 word 31: sum of lengths
constexpr int kWordEnergy = kOwEnergy;  // optic1 word 36: reference energy

inline double W(const double* w, int i, int j) { return w[(j - 1) * 3 + (i - 1)]; }
inline double& W(double* w, int i, int j) { return w[(j - 1) * 3 + (i - 1)]; }

// a - the value congruent to ref modulo 2 pi that lies nearest to a.
double closure(double a, double ref) { return a - (ref + kTwoPi * std::round((a - ref) / kTwoPi)); }

// One listing line: element (code 1), begin (2) or end (3) of a line.
void list_line(int u, int code, int enumb, const char* name, int occ, const double* vals) {
  const std::string_view nm(name, 16);
  const fio::Out v = fio::arr(vals, 8);
  switch (code) {
    case kPosElem:
      fio::write(u, "(' ',i5,' ',a8,i4,2f13.6,f15.6,2f14.6,f15.6,2f14.6)", {enumb, nm, occ, v});
      break;
    case kPosBegin:
      fio::write(u, "(' begin ',a8,i4,2f13.6,f15.6,2f14.6,f15.6,2f14.6)", {nm, occ, v});
      break;
    default:
      fio::write(u, "(' end   ',a8,i4,2f13.6,f15.6,2f14.6,f15.6,2f14.6)", {nm, occ, v});
      break;
  }
}

// State of one SURVEY run.
struct Run {
  double v0[3], w0[9], v[3], w[9];
  double ang0[3], ang[3];  // theta, phi, psi
  double arcsum = 0.0;
  int nline = 55, npage = 0;
  int32_t stream = 0;  // 0: no file
  bool tfs = false;
  bool energy = false;  // reference energy tracked through linac cavities

  double suml() const { return optic1.w[kWordS]; }
  void advance(const double* ve, const double* we) {
    sutrak(v, w, ve, we);
    suangl(w, ang[0], ang[1], ang[2]);
  }
  // The eight listed values: sum(L), arc, x, y, z, theta, phi, psi.
  void values(double s, double arc, double* out) const {
    out[0] = s;
    out[1] = arc;
    for (int k = 0; k < 3; ++k) out[2 + k] = v[k];
    for (int k = 0; k < 3; ++k) out[5 + k] = ang[k];
  }
};

// The file row of the current element.
void file_row(const Run& r, const char* name, int occ) {
  if (r.tfs) {
    fio::write(r.stream, "('  \"',a,'\"',t21,i5,1p,8e18.10)",
               {aatrim(name, 16), occ, r.suml(), r.arcsum, fio::arr(r.v, 3), fio::arr(r.ang, 3)});
  } else {
    tpelem(name, r.stream);
    fio::write(r.stream, "(1p,4e16.9/3e16.9)", {fio::arr(r.v, 3), r.suml(), fio::arr(r.ang, 3)});
  }
}

// Opens the file and writes its head; stream stays 0 when it cannot open.
void open_file(Run& r, const char* fname) {
  int32_t ierr = 0;
  flopen(std::string_view(fname, kFlName), "SWFD", 0, 0, r.stream, ierr);
  if (ierr) {
    r.stream = 0;
    return;
  }
  refer[kRfElem] = 0;
  if (r.tfs) {
    sutfsf(r.stream);
  } else {
    tphead(r.stream, "SURVEY");
    tpelem("INITIAL         ", r.stream);
    const double s0 = 0.0;
    fio::write(r.stream, "(1p,4e16.9/3e16.9)", {fio::arr(r.v0, 3), s0, fio::arr(r.ang0, 3)});
  }
}

// Walks the range once: geometry, rows and listing.
void walk_range(Run& r, int first, int last) {
  const int u = zunit.w[kZuPrint];
  double ve[3], we[9];
  for (int i = first; i <= last; ++i) {
    int32_t flag;
    char name[16];
    int occ, enumb;
    utelem(refer[kRfLine], i, flag, name, occ, enumb);
    if (refer[kRfElem] == 0) continue;
    const int code = poscode(flag);
    if (code == kPosElem) {
      double el, arc;
      suelem(el, arc, ve, we);
      optic1.w[kWordS] += el;
      r.arcsum += arc;
      r.advance(ve, we);
      if (r.stream) {
        if (r.energy && IQ(refer[kRfElem] + kCmSub) == kEcLcavity) {
          double orbit[6] = {};
          bool fmap;
          double len;
          tmlcav(false, false, 1.0, orbit, fmap, len, mapelm.ek, mapelm.re, mapelm.te);
        }
        file_row(r, name, occ);
      }
    }
    if ((flag & posbit(kBitTwiss)) || i == first || i == last) {
      suhead(1, r.nline, r.npage);
      double vals[8];
      r.values(r.suml(), r.arcsum, vals);
      list_line(u, code, enumb, name, occ, vals);
    }
  }
}

// The smallest and largest distance of the orbit from cm over one more
// walk of the range from the start.
void radius(Run& r, int first, int last, const double* cm, double& rmin, double& rmax) {
  auto dist = [&](const double* p) {
    const double dx = p[0] - cm[0], dy = p[1] - cm[1], dz = p[2] - cm[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  };
  sucopy(r.v0, r.w0, r.v, r.w);
  rmin = rmax = dist(r.v0);
  double ve[3], we[9];
  for (int i = first; i <= last; ++i) {
    int32_t flag;
    char name[16];
    int occ, enumb;
    utelem(refer[kRfLine], i, flag, name, occ, enumb);
    if (refer[kRfElem] == 0 || poscode(flag) != kPosElem) continue;
    double el, arc;
    suelem(el, arc, ve, we);
    sutrak(r.v, r.w, ve, we);
    const double d = dist(r.v);
    if (d < rmin) rmin = d;
    if (d > rmax) rmax = d;
  }
}

// Reads the initial position and angles and the file options of the
// command, and opens the file; false after an error.
bool start_run(Run& r) {
  double init[6] = {};
  utgflt(refer[kRfCmd], kSvInit, kSvInit + 5, init);
  for (double v : init) {
    if (!std::isfinite(v)) {
      aafail("SURVEY", "Initial values must be finite numbers.");
      return false;
    }
  }
  optic1.w[kWordS] = 0.0;
  for (int k = 0; k < 3; ++k) {
    r.v0[k] = init[k];
    r.ang0[k] = r.ang[k] = init[3 + k];
  }
  sumtrx(r.ang0[0], r.ang0[1], r.ang0[2], r.w0);
  sucopy(r.v0, r.w0, r.v, r.w);
  utglog(refer[kRfCmd], kSvTfs, kSvTfs, &r.tfs);
  char fname[kFlName];
  std::memset(fname, ' ', sizeof fname);
  utgstr(refer[kRfCmd], kSvTape, kSvTape, fname, kFlName);

  if (std::string_view(fname, kFlName).find_first_not_of(' ') != std::string_view::npos)
    open_file(r, fname);
  // The reference energy needs a beam energy to start from; without one the
  // cavities are tracked for their geometry only.
  if (r.stream && anylcav() && beaflt.w[kBfEnergy] > 0.0) {
    r.energy = true;
    optic1.w[kWordEnergy] = beaflt.w[kBfEnergy];
  }
  return true;
}

// One period (or half-period) in the initial frame (v1, w1), and its
// mirror image (v2, w2), from the walk's end point.
void period_maps(const Run& r, double* v1, double* w1, double* v2, double* w2) {
  for (int i = 1; i <= 3; ++i) {
    v1[i - 1] = 0.0;
    for (int k = 1; k <= 3; ++k) v1[i - 1] += W(r.w0, k, i) * (r.v[k - 1] - r.v0[k - 1]);
    for (int j = 1; j <= 3; ++j) {
      double s = 0.0;
      for (int k = 1; k <= 3; ++k) s += W(r.w0, k, i) * W(r.w, k, j);
      W(w1, i, j) = s;
    }
  }
  const double sgn[3] = {1.0, 1.0, -1.0};
  for (int i = 1; i <= 3; ++i) {
    double s = 0.0;
    for (int k = 1; k <= 3; ++k) s += W(w1, k, i) * v1[k - 1];
    v2[i - 1] = -sgn[i - 1] * s;
    for (int j = 1; j <= 3; ++j) W(w2, i, j) = sgn[i - 1] * W(w1, j, i) * sgn[j - 1];
  }
}

// Sums over the closing lines of the periods after the walk.
struct Closing {
  double suml;  // sum of the lengths of one walk
  double circ, arc;
  int ilnum = 1;  // periods so far
  char lastname[16];
};

// Appends one more period (ve, we) and lists its end line.
void close_period(Run& r, Closing& c, const double* ve, const double* we) {
  r.advance(ve, we);
  c.circ += c.suml;
  c.arc += r.arcsum;
  ++c.ilnum;
  suhead(1, r.nline, r.npage);
  double vals[8];
  r.values(c.circ, c.arc, vals);
  list_line(zunit.w[kZuPrint], kPosEnd, 0, c.lastname, c.ilnum, vals);
}

// Closure errors of the end point: position and angles against the start.
void closure_errors(const Run& r, double* err) {
  for (int k = 0; k < 3; ++k) {
    err[k] = r.v[k] - r.v0[k];
    err[3 + k] = closure(r.ang[k], r.ang0[k]);
  }
}

void error_lines(int u, const double* err) {
  fio::write(u,
             "(1x,'error(x)     =',e22.6,6x,'error(y)     =',e22.6,"
             "6x,'error(z)     =',e22.6/"
             "1x,'error(theta) =',e22.6,6x,'error(phi)   =',e22.6,"
             "6x,'error(psi)   =',e22.6)",
             {fio::arr(err, 6)});
}

constexpr const char* kLengthFmt = "(1x,'total length =',f18.6,10x,'arc length   =',f18.6)";

// Summary of a machine of superperiods with centre cm: lengths, centre and
// radii, closure errors, in the listing and the file.
void ring_summary(Run& r, const Closing& c, int first, int last, const double* cm) {
  const int u = zunit.w[kZuPrint];
  double err[6];
  closure_errors(r, err);
  double rmin, rmax;
  radius(r, first, last, cm, rmin, rmax);
  prline(u);
  suhead(6, r.nline, r.npage);
  fio::write(u, kLengthFmt, {c.circ, c.arc});
  fio::write(u,
             "(1x,'x(centre)    =',f18.6,10x,'y(centre)    =',f18.6,"
             "10x,'z(centre)    =',f18.6/"
             "1x,'r(min)       =',f18.6,10x,'r(max)       =',f18.6)",
             {fio::arr(cm, 3), rmin, rmax});
  error_lines(u, err);
  prline(u);
  if (r.stream) {
    if (r.tfs) {
      fio::write(r.stream, "('@ CENTRE',t21,1p,3('%e  ',e18.10))", {fio::arr(cm, 3)});
      fio::write(r.stream, "('@ RMIN,RMAX,CIRC',t21,1p,3('%e  ',e18.10))", {rmin, rmax, c.circ});
    } else {
      fio::write(r.stream, "(1p,3e16.9/3e16.9)", {fio::arr(cm, 3), rmin, rmax, c.circ});
    }
  }
}

// Summary of one period: lengths and closure errors, in the listing and
// the file.
void period_summary(Run& r, const Closing& c) {
  const int u = zunit.w[kZuPrint];
  double err[6];
  closure_errors(r, err);
  prline(u);
  suhead(5, r.nline, r.npage);
  fio::write(u, kLengthFmt, {c.circ, c.arc});
  error_lines(u, err);
  prline(u);
  if (r.stream) {
    if (r.tfs)
      fio::write(r.stream, "('@ CIRCUM',t21,'%e  ',1p,e18.10)", {c.circ});
    else
      fio::write(r.stream, "(48x/32x,1p,e16.9)", {c.circ});
  }
}

// Closes the file, if any.
void close_file(const Run& r) {
  if (!r.stream) return;
  char name[kFlName];
  flname(r.stream, name, kFlName);
  int32_t cerr = 0;
  flclos(r.stream, cerr);
  if (cerr) return;
  aainfo("SURVEY", "Output written on file: " + std::string(name, kFlName));
}

}  // namespace

void sumain(int ipr, int isp) {
  if (isp == 1) {
    survey();
  } else if (isp < 2 || isp > 10) {
    usercm(ipr, isp);
  }
  wstack.top = wstack.reserve = 0;
  mzwork(0, 0, 0, -1);
}

void suhead(int n, int& nline, int& npage) {
  nline += n;
  if (nline < 56) return;
  ++npage;
  prhead("SURVEY", "Survey.", 0.0, -1, nline, npage);
  nline += 4 + n;
  const int u = zunit.w[kZuPrint];
  fio::write(u,
             "('       E L E M E N T   S E Q U E N C E       ',"
             "' I            P O S I T I O N S            ',"
             "' I               A N G L E S'/"
             "' pos.  element occ.     sum(L)       arc     ',"
             "' I     x             y             z       ',"
             "' I     theta         phi           psi'/"
             "' no.   name    no.      [m]          [m]     ',"
             "' I     [m]           [m]           [m]     ',"
             "' I     [rad]         [rad]         [rad]')");
  prline(u);
}

void sutfsf(int unit) {
  fio::write(unit,
             "('* NAME',t21,'OCC',t26,'S',t44,'S_ARC',t62,'X',t80,"
             "'Y',t98,'Z',t116,'THETA',t134,'PHI',t152,'PSI')");
  fio::write(unit,
             "('$ %16s',t21,'%hd',t26,'%e',t44,'%e',t62,'%e',t80,"
             "'%e',t98,'%e',t116,'%e',t134,'%e',t152,'%e')");
  fio::write(unit, "('@ TYPE',t21,'%08s \"SURVEY\"')");
  fio::write(unit, "('@ ORIGIN',t21,'%07s \"ZOQ-x\"')");
  fio::write(unit, "('@ DATE',t21,'%10s  \"',a,'\"')", {std::string_view(header.c + kHdDate, 8)});
  fio::write(unit, "('@ TIME',t21,'%10s  \"',a,'\"')", {std::string_view(header.c + kHdTime, 8)});
  int k = lastnb(std::string_view(header.c, 80)) + 2;
  if (k > 80) k = 80;
  char len[2];
  fio::swrite(len, "(i2.2)", {k});
  const std::string code = "%" + std::string(len, 2) + "s";
  // Quotes and backslashes doubled, as the table writer does, so that the
  // title reads back whole.
  std::string title;
  for (int i = 0; i < k; ++i) {
    title += header.c[i];
    if (header.c[i] == '"' || header.c[i] == '\\') title += header.c[i];
  }
  fio::write(unit, "('@ COMMENT',t21,a4,' \"',a,'\"')",
             {std::string_view(code), std::string_view(title)});
}

void survey() {
  int ierr = 0;
  lnchck("SURVEY", ierr);
  if (ierr) return;
  utbeam(refer[kRfLine], rngint.w[kRiFirst], rngint.w[kRiLast], rnglog.w[kRlSymm],
         rngint.w[kRiSuper], rngchr.c, rngchr.c + kRcRange);
  const int first = rngint.w[kRiFirst], last = rngint.w[kRiLast], nsup = rngint.w[kRiSuper];
  const bool symm = rnglog.w[kRlSymm];

  Run r;
  if (!start_run(r)) return;
  walk_range(r, first, last);

  double v1[3], w1[9], v2[3], w2[9];
  period_maps(r, v1, w1, v2, w2);
  double cm[3] = {r.v0[0], r.v0[1], r.v0[2]};
  Closing c;
  c.suml = r.suml();
  c.circ = c.suml;
  c.arc = r.arcsum;
  diname(kDirBank, IQ(LQ(refer[kRfLine] - kSqDir) + last), c.lastname);
  // The mirror half of a symmetric line, then the further superperiods.
  if (symm) close_period(r, c, v2, w2);
  if (nsup > 1) {
    for (int k = 2; k <= nsup; ++k) {
      for (int i = 0; i < 3; ++i) cm[i] += r.v[i];
      close_period(r, c, v1, w1);
      if (symm) close_period(r, c, v2, w2);
    }
    for (int i = 0; i < 3; ++i) cm[i] /= nsup;
    ring_summary(r, c, first, last, cm);
  } else {
    period_summary(r, c);
  }
  close_file(r);
}
