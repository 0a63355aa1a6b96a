// The plot process: plmain with SETPLOT, RESPLOT and the plot of table
// columns, the graphics set-up once per run, and the picture drawing.
//
// This version plots one picture per command: the vertical columns of
// VAXIS against HAXIS from the first segment of the table, one curve set
// per column (colour by curve), with the package's frame and axes, the
// title above the frame and the table name below it.
#include "plot/pl.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/gx.h"
#include "io/tb.h"
#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "platform/fio.h"
#include "store/kernel.h"

Plotpar plotpar = {1, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0, 1000, 670};

namespace {

std::string remembered = "zoq";
bool have_name = false;
int32_t last_kind = -1;  // the file kind the package was initialised with

std::string trim(const char* s, int n) {
  while (n > 0 && s[n - 1] == ' ') --n;
  int a = 0;
  while (a < n && s[a] == ' ') ++a;
  return std::string(s + a, n - a);
}

void quit_run() {
  zend();
  zoqstop(0);
}

// Values of column name (16 characters) over the rows of segment 1.
bool column(int32_t ltab, const std::string& name, std::vector<float>& v) {
  int32_t form, pos;
  tbcol(ltab, name, form, pos);
  if (form == 0 || form == kTbText) return false;
  int rows = IQ(ltab + kTabNrow);
  v.clear();
  v.reserve(rows);
  int32_t ierr = 0;
  tbseg(ltab, 1, ierr);
  for (int r = 1; r <= rows; ++r) {
    int32_t lb;
    tbset(ltab, r, 1, lb);
    if (lb == 0) break;
    int32_t k = lb + pos + 1;
    double d = form == kTbDouble ? double(QD(k)) : form == kTbReal ? double(float(Q(k))) : double(IQ(k));
    v.push_back(float(d));
  }
  return true;
}

void graphics_setup(bool interactive) {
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
  if (plotpar.winw > 0) gxsvar("NXPIX", plotpar.winw, 0, " ");
  gxsvar("NYPIX", plotpar.winh > 0 ? plotpar.winh : 670, 0, " ");
  gxsvar("ITSEOP", 1, 0, " ");
  gxinit();
  gxclos();
  int32_t i = 0;
  float r;
  gxqvar("IPSEPS", i, r, nullptr, 0);
  last_kind = i;
}

void draw(const std::vector<std::string>& names, const std::vector<std::vector<float>>& ys,
          const std::vector<float>& xs, const std::string& hname, const std::string& title,
          const std::string& table) {
  gxsdef("AXIS", 0);
  gxsdef("CURVE", 0);
  gxsvar("SDEFNL", 0, 0, "%");
  int n = int(ys.size()), m = int(xs.size());
  std::vector<float> x, y;
  std::vector<int> npts(n), xf(n), yf(n), sets(n);
  for (int c = 0; c < n; ++c) {
    npts[c] = m;
    xf[c] = int(x.size()) + 1;
    yf[c] = int(y.size()) + 1;
    sets[c] = c + 1;
    x.insert(x.end(), xs.begin(), xs.end());
    y.insert(y.end(), ys[c].begin(), ys[c].end());
    int32_t w[10] = {1, 1, 1, 1, 0, c + 1, 0, 0, 0, 10};
    w[2] = std::max(1, int(plotpar.lwidth + 0.5f));
    gxscrv(c + 1, 10, w, "*");
  }
  std::string vt;
  for (int c = 0; c < n; ++c) vt += (c ? ", " : "") + names[c];
  int32_t aw[23];
  float range[2];
  int cnt;
  char tt[1], ff[1];
  gxqaxs("X", 1, cnt, aw, range, tt, 0, ff, 0);
  gxsaxs("X", 1, 23, aw, range, hname, " ");
  gxqaxs("Y", 1, cnt, aw, range, tt, 0, ff, 0);
  gxsaxs("Y", 1, 23, aw, range, vt, " ");
  std::vector<float> window(80), clip(80);
  int err;
  gxfrm1(n, npts.data(), xf.data(), yf.data(), sets.data(), x.data(), y.data(), window.data(),
         clip.data(), err);
  if (err != 0) return;
  gxcurv(n, npts.data(), xf.data(), yf.data(), sets.data(), x.data(), y.data(), window.data(), err);
  // Titles in viewport fractions.
  int32_t iv[13];
  float rv[15];
  gxsave(iv, rv, err);
  gxspmt();
  jswn(gxcomi.iopt[kGxInormt], 0, 1, 0, 1);
  float h, w;
  gxschf(1, 1, 0.02f * plotpar.tscale, h, w);
  jstxal(2, 5);
  gxtx(0.5f, std::min(0.99f, gxcomr.fbox[3] + 0.02f), title);
  gxschf(1, 1, 0.012f * plotpar.tscale, h, w);
  jstxal(1, 1);
  gxtx(0.0f, 0.03f, "Table name = " + table);
  gxrest(iv, rv);
}

void plot() {
  int32_t lc = refer[kRfCmd];
  int32_t types[170] = {};
  utgtyp(lc, types);
  char vn[25][16];
  std::memset(vn, ' ', sizeof vn);
  utgnam(lc, 1, 25, vn[0]);
  std::vector<std::string> names;
  bool first_form = false;
  for (int j = 0; j < 5; ++j) first_form = first_form || types[j] != 0;
  for (int j = 0; j < 25; ++j) {
    if (types[j] == 0 || (first_form && j >= 5) || (!first_form && j < 5)) continue;
    names.push_back(trim(vn[j], 16));
  }
  if (names.empty()) {
    aawarn("PLGCMD", "No vertical variable.");
    return;
  }
  char hn[16];
  std::memset(hn, ' ', 16);
  utgnam(lc, 26, 26, hn);
  if (types[25] == 0) {
    aawarn("PLGCMD", "No horizontal variable.");
    return;
  }
  std::string hname = trim(hn, 16);
  char tname[16];
  std::memset(tname, ' ', 16);
  if (types[48] != 0) utgnam(lc, 49, 49, tname);
  char title[128];
  std::memset(title, ' ', sizeof title);
  if (types[49] != 0)
    utgstr(lc, 50, 50, title, 128);
  else
    std::memcpy(title, header.c, 80);
  char fname[512];
  std::memset(fname, ' ', sizeof fname);
  std::string file = remembered;
  if (types[169] != 0) {
    utgstr(lc, 170, 170, fname, 512);
    file = trim(fname, 512);
    if (file.empty()) file = remembered;
  }
  if (tbcomm[kTbTabs] == 0) {
    aawarn("PLMAIN", "No table exists.");
    return;
  }
  int32_t ltab;
  tbopen(tname, 1, ltab);
  if (ltab == 0) {
    aawarn("PLMAIN", "Table not found.");
    return;
  }
  tbcomm[kTbCur] = ltab;
  std::vector<float> xs;
  if (!column(tbcomm[kTbCur], hname, xs)) {
    aawarn("PLGTBS", "Horizontal variable not in table: " + hname);
    return;
  }
  std::vector<std::vector<float>> ys;
  std::vector<std::string> used;
  for (const std::string& nm : names) {
    std::vector<float> v;
    if (!column(tbcomm[kTbCur], nm, v)) {
      aawarn("PLGTBS", "Vertical variable not in table: " + nm);
      continue;
    }
    ys.push_back(std::move(v));
    used.push_back(nm);
  }
  if (ys.empty()) return;
  // Graphics options.
  if (plotpar.xsize != 0 && plotpar.ysize != 0) {
    gxsvar("XMETAF", 0, plotpar.xsize, " ");
    gxsvar("YMETAF", 0, plotpar.ysize, " ");
  }
  if (plotpar.post > 0) gxsvar("IPSEPS", plotpar.post, 0, " ");
  gxsvar("SMETNM", 0, 0, file);
  if (!have_name) {
    remembered = file;
    have_name = true;
  } else if (file != remembered || (status.w[kStGraph] && plotpar.post > 0 && plotpar.post != last_kind)) {
    // Another file, or another kind of file: finish the current one.
    gxterm();
    remembered = file;
    gxinit();
    last_kind = gxcomi.iopt[kGxIpseps];
  }
  if (!status.w[kStGraph]) graphics_setup(optlog.w[kOptInter]);
  int32_t interm = 0, inmeta = 0;
  float r;
  gxqvar("INTERM", interm, r, nullptr, 0);
  gxqvar("INMETA", inmeta, r, nullptr, 0);
  if (interm == 0 && inmeta == 0) {
    aawarn("PLMAIN", "Neither terminal nor metafile open.");
    return;
  }
  gxopen();
  char tn[16];
  tbgnam(tbcomm[kTbCur], tn);
  draw(used, ys, xs, hname, trim(title, 128), trim(tn, 16));
  gxwait();
  gxclos();
}

}  // namespace

void plreset() {
  int32_t post = plotpar.post;
  plotpar = {1, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, post, 1000, 670};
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
  if (isp == 1) {
    plot();
  } else if (isp == 2) {
    int32_t lc = refer[kRfCmd];
    int32_t types[11] = {};
    int32_t t[170] = {};
    utgtyp(lc, t);
    std::copy(t, t + 11, types);
    int32_t iv[11] = {plotpar.font, 0, 0, 0, 0, 0, 0, 0, plotpar.post, plotpar.winw, plotpar.winh};
    double dv[11] = {0,
                     plotpar.lwidth, plotpar.xsize, plotpar.ysize, plotpar.ascale,
                     plotpar.lscale, plotpar.sscale, plotpar.tscale, 0, 0, 0};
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
    if (types[8] != 0) plotpar.post = std::clamp(iv[8], 0, 2);
    plotpar.winw = iv[9];
    plotpar.winh = iv[10];
  } else if (isp == 3) {
    plreset();
  }
}
