// The table listing tblprt: chosen columns or table expressions of a table,
// segment by segment and row by row on the print stream, and the sums of
// chosen quantities over all rows. Books the work banks TEXP (tbcomm word
// 1) and TSUM (word 2), one structural link per quantity for its compiled
// expression; the table stays in tbcomm word 6 while it is listed.
#include "io/tb.h"

#include <cstring>
#include <string>
#include <vector>

#include "io/iolang.h"
#include "platform/fio.h"

namespace {

struct Quantity {
  char name[16];
  int format = 0;    // column format, 0 for an expression or a constant
  int pos = 0;       // column position CPOS
  int link = 0;      // link of the work bank holding its expression, 0 none
  double value = 0;  // the constant of a constant quantity
  double sum = 0;    // running sum of a summed quantity
};

bool blank(const char* s) {
  return std::string_view(s, 16).find_first_not_of(' ') == std::string_view::npos;
}

// Take the non-blank names; for listed ones columns come first; every other
// quantity is compiled into link -k of the work bank at tbcomm word wk.
std::vector<Quantity> compile(const char* names, int n, int wk, bool columns) {
  std::vector<Quantity> q;
  for (int j = 0; j < n; ++j)
    if (!blank(names + 16 * j)) {
      Quantity x;
      std::memcpy(x.name, names + 16 * j, 16);
      q.push_back(x);
    }
  mzdrop(0, tbcomm[wk], "");
  tbcomm[wk] = 0;
  const int nl = int(std::max<size_t>(q.size(), 1));
  mzbook(2, tbcomm[wk], tbcomm.lnk.at(wk), 1, wk == kTbTexp ? "TEXP" : "TSUM", nl, nl, 0, 2, 0);
  std::vector<Quantity> kept;
  for (size_t k = 0; k < q.size(); ++k) {
    Quantity& x = q[k];
    if (columns) {
      int32_t f = 0, p = 0;
      tbcol(tbcomm[kTbWrite], std::string_view(x.name, 16), f, p);
      if (f != 0) {
        x.format = f;
        x.pos = p;
        kept.push_back(x);
        continue;
      }
    }
    int err = 1;
    exstrg(x.name, tbcomm[kTbWrite], tbcomm[wk], int(k) + 1, x.value, err);
    if (err != 0) continue;  // not understood: warned and skipped
    if (LQ(tbcomm[wk] - int(k) - 1) != 0) x.link = int(k) + 1;
    kept.push_back(x);
  }
  return kept;
}

// The value of a compiled quantity on a row.
double evaluate(const Quantity& x, int wk, int32_t row) {
  if (x.link == 0) return x.value;
  double v = 0;
  exevl1(LQ(tbcomm[wk] - x.link), tbcomm[kTbWrite], row, v);
  return v;
}

void cell_text(char* cell, const char* fmt, fio::Out item) {
  std::memset(cell, ' ', 20);
  fio::swrite(std::span<char>(cell, 20), fmt, {item});
}

}  // namespace

void tblprt(const char* name, int nlist, const char* lnames, int nsum, const char* snames) {
  char tname[16];
  std::memcpy(tname, name, 16);
  tbopen(tname, 1, tbcomm[kTbWrite]);
  if (tbcomm[kTbWrite] == 0) return;
  std::vector<Quantity> list = compile(lnames, nlist, kTbTexp, true);
  std::vector<Quantity> sums = compile(snames, nsum, kTbTsum, false);
  const int print = zunit.w[kZuPrint];
  auto finish = [] {
    tbclos(tbcomm[kTbWrite]);
    mzdrop(0, tbcomm[kTbTexp], "");
    mzdrop(0, tbcomm[kTbTsum], "");
    tbcomm[kTbTexp] = tbcomm[kTbTsum] = 0;
  };
  if (status.w[kStErr] != 0 || (list.empty() && sums.empty())) {
    finish();
    return;
  }
  const int32_t l = tbcomm[kTbWrite];
  const int nseg = IQ(l + kTabNseg), nrow = IQ(l + kTabNrow);
  std::vector<char> names(16 * list.size());
  for (size_t k = 0; k < list.size(); ++k) std::memcpy(&names[16 * k], list[k].name, 16);
  std::vector<char> cells(20 * list.size());
  for (int s = 1; s <= nseg; ++s) {
    int32_t bad = 0;
    tbseg(tbcomm[kTbWrite], s, bad);
    if (bad) continue;
    if (!list.empty()) {
      prpage(print);
      fio::write(print, "(' Listing of table \"',a,'\", segment no. ',i8)",
                 {std::string_view(tname, 16), s});
      prline(print);
      fio::write(print, "((t10,6(4x,a16):))", {fio::arr_text(names.data(), 16, int(list.size()))});
      prline(print);
    }
    for (int r = 1; r <= nrow; ++r) {
      int32_t b = 0;
      tbset(tbcomm[kTbWrite], r, 1, b);
      if (b == 0) continue;
      tbcomm[kTbRowBuf] = b;
      for (size_t k = 0; k < list.size(); ++k) {
        const Quantity& x = list[k];
        char* c = &cells[20 * k];
        const int32_t* w = &IQ(b + x.pos + 1);
        switch (x.format) {
          case 0: cell_text(c, "(G20.12)", evaluate(x, kTbTexp, b)); break;
          case 1:
          case 2: cell_text(c, "(I8)", *w); break;
          case 3: cell_text(c, "(G14.6)", std::bit_cast<float>(*w)); break;
          case 4: {
            double d;
            std::memcpy(&d, w, 8);
            cell_text(c, "(G20.12)", d);
            break;
          }
          default: {
            std::memset(c, ' ', 20);
            std::string_view t(reinterpret_cast<const char*>(w), 16);
            t = t.substr(0, t.find_last_not_of(' ') + 1);
            c[2] = '"';
            std::memcpy(c + 3, t.data(), t.size());
            c[3 + t.size()] = '"';
            break;
          }
        }
      }
      fio::write(print, "(' ',i8,' ',6a20:/(t11,6a20:))",
                 {r, fio::arr_text(cells.data(), 20, int(list.size()))});
      for (Quantity& x : sums) x.sum += evaluate(x, kTbTsum, b);
    }
  }
  if (!sums.empty()) {
    prline(print);
    const bool dbl = optlog.w[kOptDouble];
    for (const Quantity& x : sums)
      fio::write(print, dbl ? "(' ',a,' = ',g20.12)" : "(' ',a,' = ',g12.6)",
                 {std::string_view(x.name, 16), x.sum});
    prline(print);
  }
  finish();
}
