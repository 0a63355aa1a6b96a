// The plot process: plmain (PLOT, SETPLOT, RESPLOT), the command decoder
// plgcmd, the table set-up plgtbs and the picture preparation plprep, with
// the graphics set-up once per run.
//
// The plot parameters live in the PLOT bank (root link -16) for the run.
// The table set-up's work banks (WORK and below it, EXPV) and each
// picture's MAIN bank with its frame, axes and curves live in division 1,
// reached through "/PLCOMM/", and are wiped when the command ends; the
// decoded command stays in this file's record. A picture is computed into
// a PlPicture, booked into its banks, and drawn or listed from them.
#include "plot/pl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/gx.h"
#include "io/tb.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/extab.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/en.h"
#include "model/ln.h"
#include "optics/tw.h"
#include "platform/fio.h"
#include "store/kernel.h"

namespace {

constexpr float kNotGiven = 1.0e20f;
// The plot holds its points in single precision and scales its axes from
// their ends: values and limits stay within this size.
constexpr float kPlotBound = 1.0e30f;

// "/PLCOMM/": 1 the picture's MAIN bank, 2 WORK (unused), 3 EXPV (the
// compiled expressions), 4 the open table, 22 the PLOT bank; registered at
// the first plot.
LinkArea plcomm;
constexpr int kPlMain = 0, kPlWork = 1, kPlExpv = 2, kPlTab = 3, kPlVsg = 4, kPlVrw = 5, kPlOcc = 6,
              kPlCnt = 7, kPlProc = 8, kPlForm = 9, kPlBias = 10, kPlPint = 11, kPlPtyp = 12,
              kPlPlen = 13, kPlFram = 15, kPlCurv = 17, kPlHval = 18, kPlIndx = 20, kPlPlot = 21,
              kPlVvar = 22, kPlArwe = 37, kPlVcor = 38;

// The PLOT bank at root link -16: 11 words, 1, 9, 10, 11 integers.
constexpr int kRootPlot = 16;
bool plot_booked = false;
const Plotpar kReset = {1, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0, 1000, 670};

void plput(int32_t l, const Plotpar& p) {
  IQ(l + kPpFont) = p.font;
  const float r[7] = {p.lwidth, p.xsize, p.ysize, p.ascale, p.lscale, p.sscale, p.tscale};
  for (int k = 0; k < 7; ++k) Q(l + kPpReal + k) = r[k];
  IQ(l + kPpPost) = p.post;
  IQ(l + kPpWinw) = p.winw;
  IQ(l + kPpWinh) = p.winh;
}

// The selections of the WORK bank: counts, split mode, row j and segment i
// (0-based) from VRW and VSG.
int work_word(int w) { return IQ(plcomm[kPlWork] + w); }
int sel_row(int j) { return IQ(plcomm[kPlVrw] + 1 + j); }
int sel_seg(int i) { return IQ(plcomm[kPlVsg] + 1 + i); }

std::string remembered = "zoq";
bool have_name = false;
int32_t last_kind = -1;  // file kind the package was initialised with

// The decoded command.
struct Cmd {
  std::string vname[20];  // slot 5(a-1)+v
  int nv[4];
  std::string hname, table, param, title, file;
  int iopt[8];
  bool sort, smooth, nosplit, nomachine;
  float hlim[2], vlim[4][2];
  std::vector<double> list[3];
  int rfirst, rlast;  // the command's range (0 when not given)
  int order;
  bool web;  // a web attribute was given
  std::vector<std::string> constr;
  std::vector<std::array<int32_t, 3>> climit;
  float qs;
};
Cmd cmd;

// The table set-up.
struct Var {
  int expr;              // > 0: compiled expression at EXPV link -expr
  double constant;       // an expression that is a constant
  int code;              // computation code
  int interp;            // interpolation code
  int form[2], bias[2];  // source columns
  int nsrc;
  int k = -1;  // entry in OCC, CNT and PROC (-1 none)
};
struct Setup {
  int kind;
  int32_t ltab;
  int req_form[3], req_pos[3];
  int first, last;
  int split;
  Var hvar;
  std::vector<Var> vvar[4];
  std::vector<std::string> vnames[4];
  int naxes;
  float vlim[4][2];
  double E[6][6];  // eigenvectors of a TRACK table (descriptors E11 ... E66)
  double ex, ey;
};
Setup su;

std::string rtrim(std::string_view s) {
  size_t b = s.find_last_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(s.substr(0, b + 1));
}
std::string trim(std::string_view s) {
  std::string t = rtrim(s);
  size_t a = t.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : t.substr(a);
}
std::string fixed(std::string_view s, size_t n) {
  std::string t(s.substr(0, std::min(s.size(), n)));
  t.resize(n, ' ');
  return t;
}

void quit_run() {
  zend();
  zoqstop(0);
}

// ------------------------------------------------------------ decoding

int plgcmd() {
  int32_t lc = refer[kRfCmd];
  cmd = Cmd{};
  for (int& o : cmd.iopt) o = -1;
  cmd.hlim[0] = cmd.hlim[1] = kNotGiven;
  for (auto& v : cmd.vlim) v[0] = v[1] = kNotGiven;
  std::vector<int32_t> t(std::max<int>(IQ(lc + kCmNval), 170) + 1, 0);
  utgtyp(lc, t.data());
  auto given = [&](int j) { return t[j - 1] != 0; };
  char names[26][16];
  std::memset(names, ' ', sizeof names);
  utgnam(lc, 1, 26, names[0]);
  bool any = false;
  if (given(1)) {
    for (int v = 1; v <= 5; ++v)
      if (given(v))
        cmd.vname[v - 1] = rtrim(std::string_view(names[v - 1], 16)), ++cmd.nv[0], any = true;
  } else {
    for (int a = 1; a <= 4; ++a)
      for (int v = 1; v <= 5; ++v) {
        int j = 5 + 5 * (a - 1) + v;
        if (given(j))
          cmd.vname[5 * (a - 1) + v - 1] = rtrim(std::string_view(names[j - 1], 16)),
                                      ++cmd.nv[a - 1], any = true;
      }
  }
  bool hgiven = given(26);
  if (hgiven) cmd.hname = rtrim(std::string_view(names[25], 16));
  int32_t io[8];
  std::copy(cmd.iopt, cmd.iopt + 8, io);
  utgint(lc, 27, 34, io);
  for (int k = 0; k < 8; ++k)
    if (given(27 + k)) cmd.iopt[k] = io[k];
  bool lg[4] = {};
  utglog(lc, 35, 38, lg);
  cmd.sort = given(35) && lg[0];
  cmd.smooth = given(36) && lg[1];
  cmd.nosplit = given(37) && lg[2];
  cmd.nomachine = given(38) && lg[3];
  if (!any) {
    aawarn("PLGCMD", "No vertical variable.");
    return 1;
  }
  if (!hgiven) {
    aawarn("PLGCMD", "No horizontal variable.");
    return 2;
  }
  double lim[10];
  for (double& d : lim) d = kNotGiven;
  utgflt(lc, 39, 48, lim);
  // A limit beyond what the plot can draw is left out.
  auto limit = [&](int pos, double v, float& to, const char* name) {
    if (!given(pos)) return;
    if (std::fabs(v) <= kPlotBound)
      to = float(v);
    else
      aawarn("PLGCMD", std::string(name) + " beyond +-1E+30 --- ignored.");
  };
  for (int k = 0; k < 2; ++k) limit(39 + k, lim[k], cmd.hlim[k], k == 0 ? "HMIN" : "HMAX");
  for (int a = 0; a < 4; ++a) {
    limit(41 + a, lim[2 + a], cmd.vlim[a][0], "VMIN");
    limit(45 + a, lim[6 + a], cmd.vlim[a][1], "VMAX");
  }
  char nm[16];
  std::memset(nm, ' ', 16);
  if (given(49)) utgnam(lc, 49, 49, nm), cmd.table = rtrim(std::string_view(nm, 16));
  char title[128];
  std::memset(title, ' ', 128);
  if (given(50)) {
    utgstr(lc, 50, 50, title, 128);
    cmd.title = rtrim(std::string_view(title, 128));
  } else {
    std::string run = rtrim(std::string_view(header.c, 80));
    cmd.title = !run.empty() ? run : rtrim(std::string_view(seqinfc.name[kScCur], 16));
  }
  std::memset(nm, ' ', 16);
  if (given(51)) utgnam(lc, 51, 51, nm), cmd.param = rtrim(std::string_view(nm, 16));
  if (given(52)) {
    int32_t lr = LQ(lc - 52);
    if (lr == 0 || refer[kRfLine] == 0) {
      aawarn("PLGCMD", "Currently no line exists.");
      return 4;
    }
    int first = 0, last = 0, ierr = 0;
    utgrng(lr, refer[kRfLine], first, last, ierr);
    if (ierr != 0) return 3;
    cmd.rfirst = first;
    cmd.rlast = last;
  }
  double vl[75];
  utgflt(lc, 53, 127, vl);
  for (int l = 0; l < 3; ++l)
    for (int k = 0; k < 25; ++k)
      if (given(53 + 25 * l + k)) cmd.list[l].push_back(vl[25 * l + k]);
  int32_t ord = 0;
  utgint(lc, 128, 128, &ord);
  cmd.order = given(128) ? std::min(ord, 20) : 0;
  cmd.web = false;
  for (int j = 128; j <= 168; ++j) cmd.web = cmd.web || given(j);
  cmd.constr.assign(10, "");
  cmd.climit.assign(10, {0, 0, 1});
  for (int i = 0; i < 10; ++i) {
    int j = 129 + 4 * i;
    if (given(j)) {
      std::string str(512, ' ');
      utgstr(lc, j, j, str.data(), 512);
      cmd.constr[i] = rtrim(str);
    }
    int32_t v[3] = {0, 0, 1};
    utgint(lc, j + 1, j + 3, v);
    for (int k = 0; k < 3; ++k)
      if (given(j + 1 + k)) cmd.climit[i][k] = v[k];
  }
  double qsv = 0;
  utgflt(lc, 169, 169, &qsv);
  cmd.qs = given(169) ? float(qsv) : 0.0f;
  cmd.file = remembered;
  if (given(170)) {
    char f[512];
    std::memset(f, ' ', 512);
    utgstr(lc, 170, 170, f, 512);
    std::string s = trim(std::string_view(f, 512));
    if (!s.empty()) cmd.file = s;
  }
  return 0;
}

// ------------------------------------------------------------ table set-up

struct Kind {
  const char* name;
  const char* req[3];
  int sel[3];  // -1 positions of the line, 1-3 a value list, 0 none
  const char* param;
  bool whole;
  int iopt[8];
};
const Kind kKinds[6] = {
    {"TWISS", {"S", "DELTAP", ""}, {-1, 1, 0}, "DELTAP", false, {0, 1, 0, 10, 1, -1, -1, -1}},
    {"TUNES", {"DELTAP", "", ""}, {1, 0, 0}, "DELTAP", false, {0, 1, 0, 10, 1, -1, -1, -1}},
    {"TRACK", {"PARTICLE", "TURNS", ""}, {2, 3, 0}, "PARTICLE", true, {0, 0, 1, 10, 1, -1, -1, -1}},
    {"SITF", {"", "", ""}, {0, 0, 0}, "", false, {0, 1, 2, 10, 1, -1, -1, -1}},
    {"EIGEN", {"S", "", ""}, {-1, 0, 0}, "S", false, {0, 1, 0, 10, 1, -1, -1, -1}},
    {"any", {"", "", ""}, {0, 0, 0}, "", false, {0, 1, 0, 10, 1, -1, -1, -1}},
};
const double kTol[3] = {double(1.0e-6f), double(0.1f), double(0.1f)};

int nreq(int kind) {
  int n = 0;
  while (n < 3 && kKinds[kind - 1].req[n][0] != '\0') ++n;
  return n;
}

double row_value(int32_t lb, int form, int bias) {
  int32_t k = lb + bias + 1;
  if (form == kTbDouble) return QD(k);
  if (form == kTbReal) return double(float(Q(k)));
  return double(IQ(k));
}

// The value of the open table's numeric descriptor name, integer or real.
double descriptor(std::string_view name) {
  int32_t t = 2, iv = 0;
  double dv = 0;
  char tx[1];
  tbgdsc(su.ltab, name, t, iv, dv, tx, 0);
  return t == 1 ? double(iv) : dv;
}

bool in_list(int l, double v) {
  for (double x : cmd.list[l - 1])
    if (std::fabs(v - x) <= kTol[l - 1]) return true;
  return false;
}

int nvars = 0, nsrcs = 0;  // plot variables and source columns entered

// Resolve a plot variable into its source columns; false when it cannot be.
bool plcoli(std::string& name, Var& v, int kind) {
  int codes[2];
  std::string src[2], text;
  plgetn(0, name, kind, codes, src, text);
  if (src[0].empty()) return false;
  if (codes[0] == 0) name = src[0];
  v = Var{};
  v.code = codes[0];
  v.interp = codes[1];
  for (int s = 0; s < 2; ++s) {
    if (src[s].empty()) continue;
    int32_t form, pos;
    tbcol(su.ltab, src[s], form, pos);
    if (form == 0 || form == kTbText) return false;
    v.form[v.nsrc] = form;
    v.bias[v.nsrc] = pos;
    ++v.nsrc;
  }
  // The variable's entries in OCC, CNT and PROC, its columns in FORM and BIAS.
  if (plcomm[kPlOcc] != 0 && nvars < 74 && nsrcs + v.nsrc <= 148) {
    IQ(plcomm[kPlOcc] + 1 + nvars) = nsrcs;
    IQ(plcomm[kPlCnt] + 1 + nvars) = v.nsrc;
    IQ(plcomm[kPlProc] + 1 + nvars) = v.code;
    for (int s = 0; s < v.nsrc; ++s) {
      IQ(plcomm[kPlForm] + 1 + nsrcs + s) = v.form[s];
      IQ(plcomm[kPlBias] + 1 + nsrcs + s) = v.bias[s];
    }
    v.k = nvars++;
    nsrcs += v.nsrc;
  }
  return true;
}

// True when name is a string definition (an expression of table columns),
// or an attribute of the definition "T_" + the table's type, which holds
// the derived quantities of tables of that type.
bool plstrg(const std::string& name, int32_t ltab) {
  int num = 0;
  int32_t lb = 0;
  difind(kDirBank, name, num, lb);
  if (lb != 0 && IQ(lb + kCmProc) == 3 && IQ(lb + kCmSub) == 1) return true;
  int32_t t = 0;
  tbqdsc(ltab, "TYPE", t);
  if (t != 5) return false;
  int32_t iv = 0;
  double dv = 0;
  char type[512];
  std::memset(type, ' ', sizeof type);
  tbgdsc(ltab, "TYPE", t, iv, dv, type, 512);
  std::string tname = rtrim("T_" + std::string(type, 16));
  lb = 0;
  difind(kDirBank, tname, num, lb);
  if (lb == 0 || IQ(lb + kCmProc) != 3 || IQ(lb + kCmSub) == 1 || LQ(lb + kBkUp) == 0) return false;
  int iln, ipr, isp, m;
  kwget(LQ(lb + kBkUp), iln, ipr, isp, m);
  int a = 0;
  utlook(name, &keywdc.name[0][0], m, a);
  return a != 0;
}

int nexpr = 0;

// Compile name as an expression into the next EXPV link; false on failure.
bool plexpr(std::string& name, Var& v) {
  if (nexpr >= 21) return false;
  char nm[16];
  std::memset(nm, ' ', 16);
  std::memcpy(nm, name.data(), std::min<size_t>(name.size(), 16));
  double value = 0;
  int ierr = 1;
  exstrg(nm, plcomm[kPlTab], plcomm[kPlExpv], nexpr + 1, value, ierr);
  if (ierr != 0) return false;
  v = Var{};
  v.expr = ++nexpr;
  v.constant = value;
  name = "_" + name.substr(0, 15);
  return true;
}

// The table's kind from its type (6, "any", when unknown); 1 when a TWISS
// table of an unstable optics is refused, else 0.
int pick_kind(const std::string& t16) {
  su.kind = 6;
  for (int k = 1; k <= 5; ++k)
    if (rtrim(t16) == kKinds[k - 1].name) {
      su.kind = k;
      break;
    }
  if (su.kind == 6) aawarn("PLGTBS", "Default plot for unknown table = " + t16);
  if (su.kind == 1 && !(status.w[kStStabX] && status.w[kStStabY])) {
    aawarn("PLGTBS", "TWISS table not plotted: motion unstable in the last optics analysis.");
    return 1;
  }
  return 0;
}

// The formats and positions of the kind's required columns; false when the
// table lacks one.
bool find_required(const Kind& K, int nr) {
  for (int i = 0; i < nr; ++i) {
    int32_t form, pos;
    tbcol(su.ltab, K.req[i], form, pos);
    if (form == 0) {
      aawarn("PLGTBS", "Table does not contain " + fixed(K.req[i], 16));
      return false;
    }
    su.req_form[i] = form;
    su.req_pos[i] = pos;
  }
  return true;
}

// The kind's defaults for the options not given, and for a SITF table the
// vertical limits 0 to 100.
void take_defaults(const Kind& K) {
  for (int k = 0; k < 8; ++k)
    if (cmd.iopt[k] < 0) cmd.iopt[k] = K.iopt[k];
  if (su.kind == 4)
    for (auto& v : cmd.vlim) {
      if (v[0] == kNotGiven) v[0] = 0;
      if (v[1] == kNotGiven) v[1] = 100;
    }
}

// The rows to look at: the table's range cut by the command's when the
// rows are positions of the line, else all rows; 3 (no range) or 4
// (conflicting ranges) on failure, else 0.
int pick_rows_range(const Kind& K, int nr, const std::string& t16) {
  bool bypos = false;
  for (int i = 0; i < nr; ++i) bypos = bypos || K.sel[i] < 0;
  if (!bypos) {
    su.first = 1;
    su.last = IQ(su.ltab + kTabNrow);
    return 0;
  }
  int32_t lr = LQ(su.ltab - kTabRange);
  int first = 0, last = 0, super = 0;
  bool symm = false;
  char nm[16], rg[40];
  if (lr != 0) utbeam(lr, first, last, symm, super, nm, rg);
  if (first == 0 || last == 0) {
    aawarn("PLGTBS", "Table \"" + t16 + "\" contains no range.");
    return 3;
  }
  su.first = first;
  su.last = last;
  if (cmd.rfirst > 0 && cmd.rlast >= cmd.rfirst) {
    if (cmd.rfirst > last || cmd.rlast < first) {
      aawarn("PLGTBS", "Conflicting user and table range: " +
                           fio::sformat("(4I8)", {cmd.rfirst, cmd.rlast, first, last}));
      return 4;
    }
    su.first = std::max(cmd.rfirst, first);
    su.last = std::min(cmd.rlast, last);
  }
  return 0;
}

// The plot parameter (the command's or the kind's) and the split mode: the
// slot of the required column that makes one picture per value, moved to
// another slot when it is the horizontal variable; false when unknown.
bool pick_split(const Kind& K, int nr) {
  std::string param = cmd.param.empty() ? K.param : cmd.param;
  su.split = 0;
  if (!param.empty()) {
    int slot = 0;
    for (int i = 0; i < nr && slot == 0; ++i)
      if (std::string_view(K.req[i]).substr(0, param.size()) == param) slot = i + 1;
    if (slot == 0) {
      aawarn("PLGTBS", "Unknown plot parameter = " + fixed(param, 16));
      return false;
    }
    param = K.req[slot - 1];
    su.split = slot;
    if (param.substr(0, std::min(param.size(), cmd.hname.size())) == cmd.hname &&
        !cmd.hname.empty()) {
      int other = 0;
      for (int i = 1; i <= 3 && other == 0; ++i)
        if (i != slot) other = i;
      param = K.req[other - 1];
      su.split = other;
    }
  }
  cmd.param = param;
  if (param.empty() || (cmd.nosplit && K.whole) || nr <= 1) su.split = 0;
  return true;
}

// Book the work banks of the command in division 1: WORK with the row and
// segment selections and the variables' words, and EXPV; returns the room
// for rows.
int book_work() {
  mzbook(1, plcomm[kPlWork], plcomm.at(kPlWork), 1, "WORK", 10, 10, 3, 2, 0);
  const int capacity = std::max(1, su.last - su.first + 1);
  mzbook(1, plcomm[kPlVrw], plcomm[kPlWork], -1, "VRW", 0, 0, capacity, 2, -1);
  mzbook(1, plcomm[kPlVsg], plcomm[kPlWork], -2, "VSG", 0, 0, 1000, 2, -1);
  static const char* const kIds[5] = {"OCC", "CNT", "PROC", "FORM", "BIAS"};
  for (int b = 0; b < 5; ++b)
    mzbook(1, plcomm[kPlOcc + b], plcomm[kPlWork], -(3 + b), kIds[b], 0, 0, b < 3 ? 74 : 148, 2,
           -1);
  mzbook(1, plcomm[kPlPint], plcomm[kPlWork], -8, "PINT", 11, 11, 74, 2, -1);
  mzbook(1, plcomm[kPlExpv], plcomm.at(kPlExpv), 1, "EXPV", 21, 21, 0, 2, 0);
  su.ltab = plcomm[kPlTab];
  return capacity;
}

// Select into VRW the rows of the first segment that holds any (an
// observation table's first segment, before the first turn, is empty):
// elements only for TWISS, the first required value in the command's list
// when it gives one; returns the number of rows.
int select_rows(const Kind& K, int nr, int nseg, int capacity) {
  int nrow = 0;
  // Rows are positions of the used line; positions past its end are not tested.
  int32_t lseq = refer[kRfLine];
  int npos = lnnpos(lseq);
  for (int sg = 1; sg <= nseg; ++sg) {
    int32_t ierr = 0;
    tbseg(su.ltab, sg, ierr);
    if (ierr != 0) continue;
    double remembered_value = -1.0e20;
    bool held = false;
    for (int r = su.first; r <= su.last; ++r) {
      int32_t lb;
      tbset(su.ltab, r, 1, lb);
      if (lb == 0) continue;
      held = true;
      bool test = true;
      if (su.kind == 1 && r != 1 && r <= npos) {
        int32_t flag;
        char nm[16];
        int occ, en;
        utelem(lseq, r, flag, nm, occ, en);
        test = poscode(flag) == kPosElem;
      }
      bool take = true;
      if (test && nr > 0) {
        double v = row_value(lb, su.req_form[0], su.req_pos[0]);
        if (v != remembered_value) {
          remembered_value = v;
          int l = K.sel[0];
          if (l > 0 && !cmd.list[l - 1].empty()) take = in_list(l, v);
        }
      }
      if (take && nrow < capacity) IQ(plcomm[kPlVrw] + 1 + nrow++) = r;
    }
    if (held) break;
  }
  return nrow;
}

// Select into VSG the segments that hold rows, the second required value of
// their first row in the command's list when it gives one (VSG grows by
// 1000 as needed); returns the number of segments.
int select_segments(const Kind& K, int nr, int nseg) {
  int nsg = 0;
  for (int sg = 1; sg <= nseg; ++sg) {
    int32_t ierr = 0;
    tbseg(su.ltab, sg, ierr);
    if (ierr != 0) continue;
    int32_t lb = 0;
    for (int r = su.first; r <= su.last && lb == 0; ++r) tbset(su.ltab, r, 1, lb);
    if (lb == 0) continue;
    bool take = true;
    if (nr >= 2 && K.sel[1] > 0 && !cmd.list[K.sel[1] - 1].empty())
      take = in_list(K.sel[1], row_value(lb, su.req_form[1], su.req_pos[1]));
    if (take) {
      if (nsg == IQ(plcomm[kPlVsg] + kBkNd)) {
        mzpush(0, plcomm[kPlVsg], 0, 1000, "");
        su.ltab = plcomm[kPlTab];
      }
      IQ(plcomm[kPlVsg] + 1 + nsg++) = sg;
    }
  }
  return nsg;
}

// Resolve the horizontal variable and the vertical ones axis by axis (an
// axis with none is dropped), as expressions or table columns; false when
// the horizontal one is not found.
bool find_variables() {
  nexpr = 0;
  if (plstrg(cmd.hname, su.ltab) ? !plexpr(cmd.hname, su.hvar)
                                 : !plcoli(cmd.hname, su.hvar, su.kind)) {
    aawarn("PLGTBS", "Horizontal variable not found.");
    return false;
  }
  su.naxes = 0;
  for (int a = 0; a < 4; ++a) {
    int m = su.naxes;
    su.vvar[m].clear();
    su.vnames[m].clear();
    for (int v = 0; v < cmd.nv[a]; ++v) {
      std::string nm = cmd.vname[5 * a + v];
      Var var;
      if (plstrg(nm, plcomm[kPlTab])) {
        if (!plexpr(nm, var)) continue;
      } else if (!plcoli(nm, var, su.kind)) {
        aawarn("PLGTBS", "Ignoring non-existing variable = " + nm);
        continue;
      }
      su.vvar[m].push_back(var);
      su.vnames[m].push_back(nm);
    }
    if (!su.vvar[m].empty()) {
      su.vlim[m][0] = cmd.vlim[a][0];
      su.vlim[m][1] = cmd.vlim[a][1];
      ++su.naxes;
    }
  }
  su.ltab = plcomm[kPlTab];  // the compilations may have moved it
  return true;
}

// The eigenvectors and emittances the special values of a TRACK table need.
void read_track_descriptors() {
  bool special = false, emit = false;
  auto note = [&](const Var& v) {
    special = special || (v.code >= 2 && v.code <= 19);
    emit = emit || (v.code >= 14 && v.code <= 19);
  };
  note(su.hvar);
  for (int a = 0; a < su.naxes; ++a)
    for (const Var& v : su.vvar[a]) note(v);
  if (su.kind != 3 || !special) return;
  for (int r = 1; r <= 6; ++r)
    for (int c = 1; c <= 6; ++c)
      su.E[c - 1][r - 1] = descriptor("E" + std::to_string(r) + std::to_string(c));
  if (emit) {
    su.ex = descriptor("EX");
    su.ey = descriptor("EY");
  }
}

// Set up the open table of the given type for plotting: its kind, rows,
// segments, split mode and variables, in the work banks; 0 when it can be
// plotted, else the code of the refusal (a warning says which).
int plgtbs(const std::string& type) {
  std::string t16 = fixed(type, 16);
  if (pick_kind(t16) != 0) return 1;
  const Kind& K = kKinds[su.kind - 1];
  const int nr = nreq(su.kind);
  if (!find_required(K, nr)) return 2;
  take_defaults(K);
  if (int ierr = pick_rows_range(K, nr, t16); ierr != 0) return ierr;
  if (!pick_split(K, nr)) return 5;
  const int capacity = book_work();
  nvars = nsrcs = 0;
  const int nseg = IQ(su.ltab + kTabNseg);
  const int nrow = select_rows(K, nr, nseg, capacity);
  if (nrow == 0) {
    aawarn("PLGTBS", "No rows in table " + t16);
    return 6;
  }
  const int nsg = select_segments(K, nr, nseg);
  if (nsg == 0) {
    aawarn("PLGTBS", "No segments in table " + t16);
    return 7;
  }
  IQ(plcomm[kPlWork] + kWkRows) = nrow;
  IQ(plcomm[kPlWork] + kWkSegs) = nsg;
  IQ(plcomm[kPlWork] + kWkSplit) = su.split;
  if (!find_variables()) return 8;
  int kept = 0;
  for (int a = 0; a < su.naxes; ++a)
    for (const Var& v : su.vvar[a])
      if (kept < 74) IQ(plcomm[kPlPint] + 1 + kept++) = v.interp;
  read_track_descriptors();
  return su.naxes == 0 ? 6 : 0;
}

// ------------------------------------------------------------ picture preparation

// Special values of TRACK tables: normalised coordinates, amplitudes and
// phases of the particle of the row.
double plpval(const Var& v, int32_t lb) {
  if (su.kind != 3 || v.code < 2 || v.code > 19) return 0.0;
  double z[6];
  for (int i = 0; i < 6; ++i)
    z[i] = v.form[0] == kTbReal ? double(float(Q(lb + 3 + i))) : double(QD(lb + 3 + 2 * i));
  auto N = [&](int m) {
    const double* e = su.E[m - 1];  // column m: e[r - 1] = E(r, m)
    return e[1] * z[0] - e[0] * z[1] + e[3] * z[2] - e[2] * z[3] + e[5] * z[4] - e[4] * z[5];
  };
  auto mN = [&](int m) {
    const double* e = su.E[m - 1];
    return e[0] * z[1] - e[1] * z[0] + e[2] * z[3] - e[3] * z[2] + e[4] * z[5] - e[5] * z[4];
  };
  auto phase = [](double q, double p) {
    if (q == 0 && p == 0) return 0.0;
    double f = std::atan2(p, q) / 6.283185307179586;
    return f < 0 ? f + 1 : f;
  };
  switch (v.code) {
    case 2: return N(2);
    case 3: return N(4);
    case 4: return mN(1);
    case 5: return mN(3);
    case 6: return N(6);
    case 7: return mN(5);
    case 8: return mN(5) * mN(5) + N(6) * N(6);
    case 9: return phase(N(6), mN(5));
    case 10: return mN(1) * mN(1) + N(2) * N(2);
    case 11: return phase(N(2), mN(1));
    case 12: return mN(3) * mN(3) + N(4) * N(4);
    case 13: return phase(N(4), mN(3));
    case 14: return su.ex != 0 ? N(2) / std::sqrt(su.ex) : N(2);
    case 15: return su.ex != 0 ? mN(1) / std::sqrt(su.ex) : mN(1);
    case 16: return su.ex != 0 ? (N(2) * N(2) + mN(1) * mN(1)) / su.ex : 0.0;
    case 17: return su.ey != 0 ? N(4) / std::sqrt(su.ey) : N(4);
    case 18: return su.ey != 0 ? mN(3) / std::sqrt(su.ey) : mN(3);
    default: return su.ey != 0 ? (N(4) * N(4) + mN(3) * mN(3)) / su.ey : 0.0;
  }
}

double value_of(const Var& v, int32_t lb) {
  if (v.expr > 0) {
    int32_t le = LQ(plcomm[kPlExpv] - v.expr);
    if (le == 0) return v.constant;
    double d = 0;
    exevl1(le, plcomm[kPlTab], lb, d);
    return d;
  }
  if (v.k < 0) return 0.0;
  const int code = IQ(plcomm[kPlProc] + 1 + v.k);
  if (code > 1) return plpval(v, lb);
  const int j = IQ(plcomm[kPlOcc] + 1 + v.k) + 1;
  double d = row_value(lb, IQ(plcomm[kPlForm] + j), IQ(plcomm[kPlBias] + j));
  return code == 1 ? std::sqrt(std::fabs(d)) : d;
}

void plgaxn(const std::vector<std::string>& names, std::vector<std::string>& out) {
  out.clear();
  if (names.empty()) {
    out.push_back(" ");
    return;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    std::string n = names[i];
    char last = n.empty() ? ' ' : n.back();
    if (n.size() > 1 && (last == 'X' || last == 'Y')) {
      std::string stem = n.substr(0, n.size() - 1);
      if (std::find(out.begin(), out.end(), stem) != out.end()) continue;
      for (size_t j = i + 1; j < names.size(); ++j) {
        const std::string& m = names[j];
        if (m.size() == n.size() && (m.back() == 'X' || m.back() == 'Y') &&
            m.substr(0, m.size() - 1) == stem) {
          n = stem;
          break;
        }
      }
    }
    out.push_back(n);
  }
}

int schematic_type(int32_t le) {
  int isp = IQ(le + kCmSub);
  auto attr = [&](int k) {
    return k <= IQ(le + kCmNval) ? double(QD(le + kCmCell * k + kCmVal)) : 0.0;
  };
  auto sgn = [&](int a, int p, int n) {
    double v = attr(a) * enelfac(beaaux, isp);
    return v > 0 ? p : v < 0 ? n : 0;
  };
  switch (isp) {
    case kEcRbend:
    case kEcSbend: return attr(kBnTilt) != 0 ? 7 : 1;
    case kEcQuadrupole: return sgn(kPlK, 2, 3);
    case kEcSextupole: return sgn(kPlK, 10, 11);
    case kEcOctupole: return sgn(kPlK, 12, 13);
    case kEcMultipole: return 8;
    case kEcRfcavity: return 9;
    case kEcElseparator: return 6;
    case kEcHkicker: return 1;
    case kEcKicker:
    case kEcVkicker: return 7;
    case kEcHmonitor:
    case kEcMonitor:
    case kEcVmonitor: return 4;
    case kEcEcollimator:
    case kEcRcollimator: return 5;
    case kEcLcavity: return 14;
    default: return 0;
  }
}

// Bottom title: the tunes and beam sizes of a SITF table (mode 2), else blank.
std::string plptit(int mode) {
  if (mode != 2 || su.kind != 4) return std::string();
  auto d = [](const char* name) { return float(descriptor(name)); };
  float xr = d("XRMS"), yr = d("YRMS"), qx = d("QX"), qy = d("QY"), qs = d("QS");
  std::string t(87, ' ');
  auto put = [&](int pos, const std::string& text) { t.replace(pos - 1, text.size(), text); };
  put(1, "Q<?>x<?> =");
  put(11, fio::sformat("(F7.4)", {qx}));
  put(19, "Q<?>y<?> =");
  put(29, fio::sformat("(F7.4)", {qy}));
  put(37, "Q<?>s<?> =");
  put(47, fio::sformat("(F7.4)", {qs}));
  put(55, "<x> =");
  put(60, fio::sformat("(F7.4)", {xr}));
  put(67, "[mm] ");
  put(72, "<y> =");
  put(77, fio::sformat("(F7.4)", {yr}));
  put(84, "[mm]");
  return t;
}

// The picture banks below MAIN: text of n characters at data word w.
void put_text(int32_t l, int w, std::string_view t, size_t n) {
  std::string f(t.substr(0, std::min(t.size(), n)));
  f.resize(n, ' ');
  std::memcpy(textp(l, w), f.data(), n);
}
std::string get_text(int32_t l, int w, size_t n) { return rtrim(std::string_view(textp(l, w), n)); }

// Book the prepared picture into its banks under the MAIN bank: FRAM with
// HVAL and INDX, the VVAR chain with its CURV chains and their VCOR, the
// schematic's PTYP and PLEN and the web's ARWE. Each address is read again
// from /PLCOMM/ after a booking.
void plstore(const PlPicture& p) {
  const int n = int(p.hval.size());
  mzbook(1, plcomm[kPlFram], plcomm[kPlMain], -kMnFram, "FRAM", 3, 3, kFrWords, 0, 0);
  int32_t lf = plcomm[kPlFram];
  Q(lf + kFrLo) = p.hlo, Q(lf + kFrHi) = p.hhi, IQ(lf + kFrMode) = p.hmode;
  put_text(lf, kFrName, p.hname, 16);
  put_text(lf, kFrTitle, p.title, 128);
  put_text(lf, kFrBottom, p.bottom, 128);
  mzbook(1, plcomm[kPlHval], plcomm[kPlFram], -kFrHval, "HVAL", 0, 0, n, 3, -1);
  for (int k = 0; k < n; ++k) Q(plcomm[kPlHval] + 1 + k) = p.hval[k];
  mzbook(1, plcomm[kPlIndx], plcomm[kPlFram], -kFrIndx, "INDX", 0, 0, n, 2, -1);
  std::memcpy(&IQ(plcomm[kPlIndx] + 1), p.indx.data(), sizeof(int32_t) * n);
  int c = 0;
  for (size_t a = 0; a < p.axes.size() && a < 4; ++a) {
    const PlAxis& ax = p.axes[a];
    // The first axis hangs at FRAM link 1, the others follow it.
    if (a == 0)
      mzbook(1, plcomm[kPlVvar], plcomm[kPlFram], -kFrVvar, "VVAR", 1, 1, kVvWords, 0, 0);
    else
      mzbook(1, plcomm[kPlVvar + a], plcomm[kPlVvar + a - 1], 0, "VVAR", 1, 1, kVvWords, 0, 0);
    int32_t lv = plcomm[kPlVvar + a];
    Q(lv + kVvLo) = ax.lo, Q(lv + kVvHi) = ax.hi, IQ(lv + kVvMode) = ax.mode,
           IQ(lv + kVvPlace) = ax.place;
    put_text(lv, kVvLabel, ax.label, 128);
    for (size_t k = 0; k < ax.curves.size() && c < 20; ++k, ++c) {
      const PlCurve& cv = ax.curves[k];
      if (k == 0)
        mzbook(1, plcomm[kPlCurv], plcomm[kPlVvar + a], -kVvCurv, "CURV", 4, 2, kCuWords, 0, 0);
      else
        mzbook(1, plcomm[kPlCurv], plcomm[kPlCurv], 0, "CURV", 4, 2, kCuWords, 0, 0);
      int32_t lc = plcomm[kPlCurv];
      for (int w = 0; w < 5; ++w) IQ(lc + kCuStyle + w) = cv.words[w];
      put_text(lc, kCuSymbol, std::string(1, cv.symbol), 4);
      put_text(lc, kCuName, cv.name, 16);
      LQ(lc - kCuHval) = plcomm[kPlHval];
      LQ(lc - kCuIndx) = plcomm[kPlIndx];
      const int nv = int(cv.v.size());
      mzbook(1, plcomm[kPlVcor + c], plcomm[kPlCurv], -kCuVcor, "VCOR", 0, 0, nv, 3, -1);
      for (int j = 0; j < nv; ++j) Q(plcomm[kPlVcor + c] + 1 + j) = cv.v[j];
    }
  }
  if (p.schematic) {
    const int ne = int(p.ptyp.size());
    mzbook(1, plcomm[kPlPtyp], plcomm[kPlMain], -kMnPtyp, "PTYP", 0, 0, ne, 2, -1);
    std::memcpy(&IQ(plcomm[kPlPtyp] + 1), p.ptyp.data(), sizeof(int32_t) * ne);
    mzbook(1, plcomm[kPlPlen], plcomm[kPlMain], -kMnPlen, "PLEN", 0, 0, ne, 3, -1);
    for (int k = 0; k < ne; ++k) Q(plcomm[kPlPlen] + 1 + k) = p.plen[k];
  }
  if (p.webaxis != 0) {
    const int na = int(p.arwe.size());
    mzbook(1, plcomm[kPlArwe], plcomm[kPlMain], -kMnArwe, "ARWE", 0, 0, na, 2, -1);
    std::memcpy(&IQ(plcomm[kPlArwe] + 1), p.arwe.data(), sizeof(int32_t) * na);
  }
}

// The picture as its banks hold it (the values passed outside the banks,
// kind, split and web settings, are kept).
void plload(PlPicture& p) {
  int32_t lm = plcomm[kPlMain];
  p.par = plpars(lm, kPpMain);
  int32_t lf = LQ(lm - kMnFram);
  p.hlo = Q(lf + kFrLo), p.hhi = Q(lf + kFrHi), p.hmode = IQ(lf + kFrMode);
  p.hname = get_text(lf, kFrName, 16);
  p.title = get_text(lf, kFrTitle, 128);
  p.bottom = get_text(lf, kFrBottom, 128);
  int32_t lh = LQ(lf - kFrHval), li = LQ(lf - kFrIndx);
  p.hval.resize(IQ(lh + kBkNd));
  for (size_t k = 0; k < p.hval.size(); ++k) p.hval[k] = Q(lh + 1 + int32_t(k));
  p.indx.assign(&IQ(li + 1), &IQ(li + 1) + IQ(li + kBkNd));
  p.axes.clear();
  for (int32_t lv = LQ(lf - kFrVvar); lv != 0; lv = LQ(lv)) {
    PlAxis ax{};
    ax.lo = Q(lv + kVvLo), ax.hi = Q(lv + kVvHi), ax.mode = IQ(lv + kVvMode),
    ax.place = IQ(lv + kVvPlace);
    ax.label = get_text(lv, kVvLabel, 128);
    for (int32_t lc = LQ(lv - kVvCurv); lc != 0; lc = LQ(lc)) {
      PlCurve cv{};
      for (int w = 0; w < 5; ++w) cv.words[w] = IQ(lc + kCuStyle + w);
      cv.symbol = *textp(lc, kCuSymbol);
      cv.name = get_text(lc, kCuName, 16);
      int32_t lo = LQ(lc - kCuVcor);
      cv.v.resize(IQ(lo + kBkNd));
      for (size_t k = 0; k < cv.v.size(); ++k) cv.v[k] = Q(lo + 1 + int32_t(k));
      ax.curves.push_back(std::move(cv));
    }
    p.axes.push_back(std::move(ax));
  }
  int32_t lt = LQ(lm - kMnPtyp), ll = LQ(lm - kMnPlen), la = LQ(lm - kMnArwe);
  p.schematic = lt != 0;
  p.s0 = p.schematic ? Q(lm + kMnS0) : 0.0f;
  p.ptyp.clear(), p.plen.clear(), p.arwe.clear();
  if (lt != 0) p.ptyp.assign(&IQ(lt + 1), &IQ(lt + 1) + IQ(lt + kBkNd));
  if (ll != 0)
    for (int32_t k = 1; k <= IQ(ll + kBkNd); ++k) p.plen.push_back(Q(ll + k));
  if (la != 0) p.arwe.assign(&IQ(la + 1), &IQ(la + 1) + IQ(la + kBkNd));
}

int plprep_values(int picture, PlPicture& p);

// Prepare picture number picture into the banks below the MAIN bank.
int plprep(int picture, PlPicture& p) {
  int ierr = plprep_values(picture, p);
  if (ierr == 0) plstore(p);
  return ierr;
}

// The part of the selections one picture shows: segments s0..s1 and rows
// r0..r1 (0-based), the stem of a split picture's bottom title, the
// interpolation steps of a smooth plot against S and whether it draws the
// machine.
struct Cut {
  int s0, s1, r0, r1;
  std::string suffix;
  int steps;
  bool schem;
};

// The cut of picture number picture (one row or one segment of a split).
Cut picture_cut(int picture) {
  Cut cut{};
  bool schem = (cmd.hname == "S") && su.kind == 1;
  cut.steps = 0;
  if (schem && cmd.smooth) {
    int32_t i;
    float width = 0;
    gxqvar("XMETAF", i, width, nullptr, 0);
    cut.steps = gxbint(2 + std::max(width, 29.0f) / 0.2f, 0, 5000);
  }
  cut.schem = schem && !cmd.nomachine;
  cut.s0 = 0, cut.s1 = work_word(kWkSegs) - 1, cut.r0 = 0, cut.r1 = work_word(kWkRows) - 1;
  if (su.split == 1) cut.r0 = cut.r1 = picture - 1;
  if (su.split == 2) cut.s0 = cut.s1 = picture - 1;
  if (su.split != 0) {
    int codes[2];
    std::string src[2], lab;
    plgetn(1, cmd.param, su.kind, codes, src, lab);
    cut.suffix = rtrim(lab) + " = ";
  }
  return cut;
}

// The curve of variable nm, the c-th of the picture: its style words from
// the options, its marker (a symbol code, or a letter or digit) and room
// for npts values.
PlCurve new_curve(const std::string& nm, int c, int steps, long npts) {
  PlCurve cv{};
  cv.words[kCwStyle] = cmd.iopt[1];
  cv.words[kCwBar] = cmd.iopt[0];
  cv.words[kCwColour] = cmd.iopt[4];
  cv.words[kCwSpline] = (cmd.smooth && steps == 0) ? 1 : 0;
  int s = cmd.iopt[2], code = 0;
  char ch = ' ';
  if ((s >= 1 && s <= 5) || s == 100)
    code = s;
  else if (s == 200)
    code = 200, ch = char('A' + (c - 1) % 26);
  else if (s == 300)
    code = 200, ch = char('a' + (c - 1) % 26);
  else if (s >= 201 && s <= 226)
    code = 200, ch = char('A' + s - 201);
  else if (s >= 301 && s <= 326)
    code = 200, ch = char('a' + s - 301);
  else if (s >= 400 && s <= 409)
    code = 200, ch = char('0' + s - 400);
  cv.words[kCwSymbol] = code;
  cv.symbol = ch;
  cv.name = nm;
  cv.v.assign(npts, 0.0f);
  return cv;
}

// The vertical axes of the picture: place, label from the variables'
// names, and a curve per variable.
void set_up_axes(PlPicture& p, int steps, long npts) {
  p.axes.resize(su.naxes);
  static const int kPlace[4] = {1, 4, 2, 3};
  int c = 0;
  for (int a = 0; a < su.naxes; ++a) {
    PlAxis& ax = p.axes[a];
    ax.place = kPlace[a];
    std::vector<std::string> an;
    plgaxn(su.vnames[a], an);
    int codes[2];
    std::string src[2], lab;
    plgetn(1, an[0], su.kind, codes, src, lab);
    std::string text = "<#>" + rtrim(lab);
    for (size_t k = 1; k < an.size(); ++k) {
      plgetn(1, an[k], su.kind, codes, src, lab);
      std::string l = rtrim(lab);
      if (text.find(l) == std::string::npos) text += ", " + l;
    }
    ax.label = text.substr(0, 128);
    for (const std::string& nm : su.vnames[a]) ax.curves.push_back(new_curve(nm, ++c, steps, npts));
  }
}

// The extremes of the values: horizontal, and of each vertical axis.
struct Extremes {
  float hmin = 0, hmax = 0;
  std::vector<float> amin, amax;
};

// Fill the points of the cut, at most npts, with their rows in prow: the
// horizontal and vertical values and their extremes, and for a split the
// bottom title from the first row; returns the number filled.
long fill_points(PlPicture& p, std::vector<int32_t>& prow, const Cut& cut, long npts,
                 Extremes& ex) {
  long n = 0;
  ex.amin.assign(su.naxes, 0);
  ex.amax.assign(su.naxes, 0);
  bool first_point = true;
  int nsel = work_word(kWkSegs);
  for (int i = cut.s0; i <= cut.s1 && n < npts; ++i) {
    int32_t ierr = 0;
    tbseg(su.ltab, sel_seg(i), ierr);
    for (int j = cut.r0; j <= cut.r1; ++j) {
      int32_t lb;
      tbset(su.ltab, sel_row(j), 1, lb);
      if (lb == 0) continue;
      if (n == 0 && su.split != 0) {
        int slot = su.split;
        double v = row_value(lb, su.req_form[slot - 1], su.req_pos[slot - 1]);
        std::string num;
        if (su.req_form[slot - 1] == kTbInt)
          num = fio::sformat("(I8)", {int32_t(v)});
        else if (v == 0)
          num = "0.";
        else
          num = fio::sformat("(G12.6)", {v});
        p.bottom = cut.suffix + num;
      }
      // Without split a point's place follows its row and segment; only
      // the places within the cut are filled, and every one of them is.
      long place = su.split != 0 ? n : long(j) * nsel + i;
      if (place >= npts) {
        if (su.split != 0) break;
        continue;
      }
      ++n;
      float h = float(value_of(su.hvar, lb));
      p.hval[place] = h;
      prow[place] = sel_row(j);
      if (first_point) ex.hmin = ex.hmax = h;
      ex.hmin = std::min(ex.hmin, h);
      ex.hmax = std::max(ex.hmax, h);
      int cc = 0;
      for (int a = 0; a < su.naxes; ++a)
        for (size_t k = 0; k < su.vvar[a].size(); ++k, ++cc) {
          float v = float(value_of(su.vvar[a][k], lb));
          p.axes[a].curves[k].v[place] = v;
          if (first_point && k == 0) ex.amin[a] = ex.amax[a] = v;
          ex.amin[a] = std::min(ex.amin[a], v);
          ex.amax[a] = std::max(ex.amax[a], v);
        }
      first_point = false;
    }
  }
  return n;
}

// The machine drawn under the picture: type and length of every element of
// the range after its first position.
void add_schematic(PlPicture& p) {
  int32_t lseq = refer[kRfLine];
  int npos = lnnpos(lseq);
  if (npos <= 0 || p.hval.empty()) return;
  p.schematic = true;
  p.s0 = p.hval[0];
  Q(plcomm[kPlMain] + kMnS0) = p.s0;
  for (int pos = su.first; pos <= std::min(su.last, npos); ++pos) {
    int32_t flag;
    char nm[16];
    int occ, en;
    utelem(lseq, pos, flag, nm, occ, en);
    if (poscode(flag) != kPosElem || pos == su.first) continue;
    int32_t le = refer[kRfElem];
    int t = le != 0 ? schematic_type(le) : 0;
    float len = (le != 0 && t != 8 && IQ(le + kCmNval) >= kAtL)
                    ? float(QD(le + kCmCell * kAtL + kCmVal))
                    : 0.0f;
    p.ptyp.push_back(t);
    p.plen.push_back(len);
  }
}

// Sort the points by their horizontal values, rows and curves alike.
void sort_points(PlPicture& p, std::vector<int32_t>& prow, long npts) {
  std::vector<int32_t> idx(npts);
  sortzv(p.hval.data(), idx.data(), int(npts), 1, 0, 0);
  std::vector<float> tmp(npts);
  for (long k = 0; k < npts; ++k) tmp[k] = p.hval[idx[k] - 1];
  p.hval = tmp;
  std::vector<int32_t> rtmp(npts);
  for (long k = 0; k < npts; ++k) rtmp[k] = prow[idx[k] - 1];
  prow = rtmp;
  for (auto& ax : p.axes)
    for (auto& cv : ax.curves) {
      for (long k = 0; k < npts; ++k) tmp[k] = cv.v[idx[k] - 1];
      cv.v = tmp;
    }
}

// Interpolate inside the elements, in cut.steps steps over the horizontal
// range (a failure leaves the points as they are); returns the number of
// points.
long interpolate(PlPicture& p, const std::vector<int32_t>& prow, const Cut& cut, long npts,
                 Extremes& ex) {
  float step = (ex.hmax - ex.hmin) / float(cut.steps);
  std::vector<std::vector<int>> interp(su.naxes);
  for (int a = 0; a < su.naxes; ++a)
    for (const Var& v : su.vvar[a]) interp[a].push_back(v.interp);
  if (su.split == 2) {
    int32_t ierr = 0;
    tbseg(su.ltab, sel_seg(cut.s0), ierr);
  }
  if (plintp(p, su.ltab, prow, int(npts) + cut.steps, step, interp, ex.amin.data(),
             ex.amax.data()) != 0)
    aawarn("PLPREP", "Error in interpolation --- SPLINE flag ignored.");
  return long(p.hval.size());
}

// Arnold web on the last axis with a tune, in a tune diagram: the axis and
// the web's resonance code words, with the line's superperiod.
void set_up_web(PlPicture& p) {
  p.webaxis = 0;
  if (cmd.web) {
    for (int a = 0; a < su.naxes; ++a)
      for (const std::string& nm : su.vnames[a])
        if (!nm.empty() && nm[0] == 'Q') p.webaxis = a + 1;
    if (!(su.kind == 2 && !cmd.hname.empty() && cmd.hname[0] == 'Q')) p.webaxis = 0;
  }
  if (p.webaxis == 0) return;
  int first = 0, last = 0, super = 1;
  bool symm = false;
  char nm[16], rg[40];
  if (refer[kRfLine] != 0) utbeam(refer[kRfLine], first, last, symm, super, nm, rg);
  std::vector<int32_t> code;
  if (plgarw(cmd.constr, cmd.climit, code) != 0) {
    aawarn("PLPREP", "Error in Arnold web constraint --- no web.");
    p.webaxis = 0;
  } else {
    code[kAwSuper] = std::max(1, super) * (symm ? 2 : 1);
    p.arwe = code;
    p.order = cmd.order;
    p.qs = cmd.qs;
  }
}

// The axis ranges: the command's limits when both are given and ordered,
// else the values' extremes, with the mode of a one-sided zero limit.
void set_ranges(PlPicture& p, const Extremes& ex) {
  auto range = [](const float* lim, float dmin, float dmax, float& lo, float& hi, int& mode) {
    if (lim[0] != kNotGiven && lim[1] != kNotGiven && lim[1] > lim[0]) {
      lo = lim[0], hi = lim[1], mode = 3;
      return;
    }
    lo = dmin, hi = dmax;
    mode = (lim[0] == 0 && lim[1] == kNotGiven) ? 1 : (lim[0] == kNotGiven && lim[1] == 0) ? 2 : 0;
  };
  range(cmd.hlim, ex.hmin, ex.hmax, p.hlo, p.hhi, p.hmode);
  for (int a = 0; a < su.naxes; ++a)
    range(su.vlim[a], ex.amin[a], ex.amax[a], p.axes[a].lo, p.axes[a].hi, p.axes[a].mode);
}

// A variable with a value beyond kPlotBound in size (or one that is not a
// number) cannot be drawn. Returns its name, or null.
const std::string* out_of_range(const PlPicture& p) {
  auto bad = [](const std::vector<float>& v) {
    return std::any_of(v.begin(), v.end(), [](float x) { return !(std::fabs(x) <= kPlotBound); });
  };
  if (bad(p.hval)) return &cmd.hname;
  for (int a = 0; a < su.naxes; ++a)
    for (size_t k = 0; k < su.vvar[a].size(); ++k)
      if (bad(p.axes[a].curves[k].v)) return &su.vnames[a][k];
  return nullptr;
}

// Compute picture number picture of the set-up table into p: its frame,
// axes and curves, machine, web and ranges (or its spectrum); 0 when done,
// 1 without a PLOT bank, 2 with too few points.
int plprep_values(int picture, PlPicture& p) {
  p = PlPicture{};
  p.kind = su.kind;
  p.split = su.split;
  p.nrows = work_word(kWkRows);
  p.nsegs = work_word(kWkSegs);
  char tn[16];
  tbgnam(su.ltab, tn);
  p.table = std::string(tn, 16);
  const Cut cut = picture_cut(picture);
  plcomm[kPlPlot] = plbank();
  if (plcomm[kPlPlot] == 0) {
    aafail("PLPREP", "PLOT parameter bank not found.");
    return 1;
  }
  long npts = long(cut.s1 - cut.s0 + 1) * long(cut.r1 - cut.r0 + 1);
  if (npts <= 1 && su.kind == 1) {
    aawarn("PLPREP", "Zero or one point only.");
    return 2;
  }
  if (npts == 0) {
    aawarn("PLPREP", "No points to plot.");
    return 2;
  }
  if (npts > 64000) {
    aawarn("PLPREP", fio::sformat("(I8,' points cut at maximum ',I8)", {int32_t(npts), 64000}));
    npts = 64000;
  }
  int32_t lm = plcomm[kPlMain];
  for (int k = 1; k <= 8; ++k) IQ(lm + k) = IQ(plcomm[kPlPlot] + k);
  p.par = plpars(lm, kPpMain);
  p.hname = cmd.hname;
  p.title = cmd.title;
  p.bottom = plptit(2);
  p.hval.assign(npts, 0.0f);
  std::vector<int32_t> prow(npts, 0);
  set_up_axes(p, cut.steps, npts);
  Extremes ex;
  const long n = fill_points(p, prow, cut, npts, ex);
  npts = std::min(npts, n);
  p.hval.resize(npts);
  prow.resize(npts);
  for (auto& ax : p.axes)
    for (auto& cv : ax.curves) cv.v.resize(npts);
  if (const std::string* bad = out_of_range(p)) {
    aawarn("PLPREP", "Values of " + *bad + " beyond +-1E+30 --- picture not plotted.");
    return 2;
  }
  if (cut.schem) add_schematic(p);
  if (cmd.sort && !p.schematic && npts > 1) sort_points(p, prow, npts);
  if (cut.steps > 0 && npts > 2) npts = interpolate(p, prow, cut, npts, ex);
  p.indx.resize(npts);
  for (long k = 0; k < npts; ++k) p.indx[k] = int32_t(k + 1);
  set_up_web(p);
  if (cmd.iopt[5] >= 0) {
    plfft(p, cmd.iopt[5], cmd.iopt[6]);
    return 0;
  }
  set_ranges(p, ex);
  return 0;
}

// ------------------------------------------------------------ graphics set-up

void graphics_setup(bool interactive, const Plotpar& par) {
  status.w[kStGraph] = 1;
  gxquit = quit_run;
  gxsvar("IMETUN", 16, 0, " ");
  gxeopn("ERRORFILE", zunit.w[kZuEcho]);
  if (interactive) {
    gxsvar("INUNIT", zunit.w[kZuStdin], 0, " ");
    gxsvar("IOUNIT", zunit.w[kZuStdout], 0, " ");
    gxsvar("WTTIME", 0, 1.0f, " ");
    gxasku();
  }
  gxsvar("ICTARV", 0, 0, " ");
  if (par.winw > 0) gxsvar("NXPIX", par.winw, 0, " ");
  gxsvar("NYPIX", par.winh > 0 ? par.winh : 670, 0, " ");
  gxsvar("ITSEOP", 1, 0, " ");
  gxinit();
  gxclos();
  last_kind = gxcomi.iopt[kGxIpseps];
}

void plot_command();

// One plot command; its work banks in division 1 are wiped at the end.
void plot() {
  plot_command();
  mzwipe(1);
}

void plot_command() {
  if (plgcmd() != 0) return;
  if (tbcomm[kTbTabs] == 0) {
    aawarn("PLMAIN", "No table exists.");
    return;
  }
  char tname[16];
  std::memset(tname, ' ', 16);
  std::memcpy(tname, cmd.table.data(), std::min<size_t>(cmd.table.size(), 16));
  int32_t ltab;
  tbopen(tname, 1, ltab);
  if (ltab == 0) {
    aawarn("PLMAIN", "Table not found.");
    return;
  }
  if (plcomm.base == 0) plcomm = mzlink(0, "/PLCOMM/", 3, 59);
  plcomm[kPlTab] = ltab;
  su = Setup{};
  su.ltab = ltab;
  int32_t itype = 5, ival;
  double dval;
  char type[512];
  std::memset(type, ' ', sizeof type);
  int32_t has;
  tbqdsc(ltab, "TYPE", has);
  if (has == 5) tbgdsc(ltab, "TYPE", itype, ival, dval, type, 512);
  if (plgtbs(rtrim(std::string_view(type, 512))) != 0) return;
  if (plbank() == 0) {
    aafail("PLMAIN", "Plot parameter bank not found.");
    return;
  }
  const Plotpar par = plpars(plbank(), kPpWords);
  // Graphics options. Another file name, or another file kind under an
  // initialised package, first finishes the current file with the options
  // it was written with.
  bool debug = cmd.iopt[7] >= 0;
  bool restart = !debug && have_name &&
                 (cmd.file != remembered ||
                  (status.w[kStGraph] && par.post > 0 && par.post != last_kind));
  if (restart) gxterm();
  if (par.xsize != 0 && par.ysize != 0) {
    gxsvar("XMETAF", 0, par.xsize, " ");
    gxsvar("YMETAF", 0, par.ysize, " ");
  }
  if (par.post > 0) gxsvar("IPSEPS", par.post, 0, " ");
  gxsvar("SMETNM", 0, 0, cmd.file);
  if (!have_name) {
    if (!debug) {
      remembered = cmd.file;
      have_name = true;
    }
  } else if (restart) {
    remembered = cmd.file;
    gxinit();
    last_kind = gxcomi.iopt[kGxIpseps];
  }
  if (!debug && !status.w[kStGraph]) graphics_setup(optlog.w[kOptInter], par);
  if (!debug) {
    int32_t interm = 0, inmeta = 0;
    float r;
    gxqvar("INTERM", interm, r, nullptr, 0);
    gxqvar("INMETA", inmeta, r, nullptr, 0);
    if (interm == 0 && inmeta == 0) {
      aawarn("PLMAIN", "Neither terminal nor metafile open.");
      return;
    }
    gxopen();
  }
  int npic = su.split == 0 ? 1 : su.split == 1 ? work_word(kWkRows) : work_word(kWkSegs);
  npic = std::min(npic, cmd.iopt[3]);
  for (int k = 1; k <= npic; ++k) {
    PlPicture p;
    mzbook(1, plcomm[kPlMain], plcomm.at(kPlMain), 1, "MAIN", 5, 5, kMnWords, 3, 0);
    su.ltab = plcomm[kPlTab];
    int ierr = plprep(k, p);
    if (ierr == 0) plload(p);
    if (ierr == 0 && debug) {
      pldump(p, cmd.iopt[7]);
    } else if (ierr == 0) {
      if (k > 1) gxopen();
      plplot(p);
      gxwait();
      gxclos();
    }
    mzdrop(0, plcomm[kPlMain], "");
    plcomm[kPlMain] = 0;
    if (ierr != 0) break;
  }
}

}  // namespace

int32_t plbank() { return LQ(1) != 0 ? LQ(LQ(1) - kRootPlot) : 0; }

Plotpar plpars(int32_t l, int nwords) {
  Plotpar p = {IQ(l + kPpFont),
               Q(l + kPpReal),
               Q(l + kPpReal + 1),
               Q(l + kPpReal + 2),
               Q(l + kPpReal + 3),
               Q(l + kPpReal + 4),
               Q(l + kPpReal + 5),
               Q(l + kPpReal + 6),
               0,
               0,
               0};
  if (nwords >= kPpWords)
    p.post = IQ(l + kPpPost), p.winw = IQ(l + kPpWinw), p.winh = IQ(l + kPpWinh);
  return p;
}

void plmain(int ipr, int isp) {
  if (ipr != 14) {
    aawarn("PLMAIN", "No plot command.");
    return;
  }
  if (isp < 1 || isp > 10) {
    usercm(ipr, isp);
    return;
  }
  optlog.w[kOptInter] = intrac();
  if (LQ(1) == 0) {
    aafail("PLMAIN", "LROOT bank not present.");
    return;
  }
  if (!plot_booked) {
    plot_booked = true;
    if (plbank() == 0) {
      int32_t l;
      mzbook(2, l, LQ(1), -kRootPlot, "PLOT", 0, 0, kPpWords, 3, 0);
      plput(l, kReset);
    }
  }
  if (isp == 1) {
    plot();
  } else if ((isp == 2 || isp == 3 || isp == 4) && plbank() == 0) {
    aafail("PLMAIN", "Plot parameter bank not found.");
  } else if (isp == 2) {
    Plotpar plotpar = plpars(plbank(), kPpWords);
    int32_t lc = refer[kRfCmd];
    std::vector<int32_t> t(std::max<int>(IQ(lc + kCmNval), 11) + 1, 0);
    utgtyp(lc, t.data());
    int32_t iv[11] = {plotpar.font, 0, 0, 0, 0, 0, 0, 0, plotpar.post, plotpar.winw, plotpar.winh};
    double dv[11] = {0,
                     plotpar.lwidth,
                     plotpar.xsize,
                     plotpar.ysize,
                     plotpar.ascale,
                     plotpar.lscale,
                     plotpar.sscale,
                     plotpar.tscale,
                     0,
                     0,
                     0};
    utgint(lc, 1, 1, iv);
    utgflt(lc, 2, 8, dv + 1);
    utgint(lc, 9, 11, iv + 8);
    plotpar.font = iv[0];
    plotpar.lwidth = float(dv[1]);
    plotpar.xsize = float(dv[2]);
    plotpar.ysize = float(dv[3]);
    plotpar.ascale = float(dv[4]);
    plotpar.lscale = float(dv[5]);
    plotpar.sscale = float(dv[6]);
    plotpar.tscale = float(dv[7]);
    if (t[8] != 0) plotpar.post = std::clamp(iv[8], 0, 2);
    plotpar.winw = iv[9];
    plotpar.winh = iv[10];
    plput(plbank(), plotpar);
  } else if (isp == 3) {
    Plotpar p = kReset;
    p.post = IQ(plbank() + 9);
    plput(plbank(), p);
  } else if (isp == 4) {
    plsprint();
    mzwipe(1);
  }
}
