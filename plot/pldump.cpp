// Plot debug listing: the words of a prepared picture on the ECHO stream,
// with the first p values of every value list (p = integer option 8).
#include <algorithm>
#include <string>
#include <vector>

#include "lang/aa.h"
#include "platform/fio.h"
#include "plot/pl.h"

namespace {

// The unit is read again at each write, so the listing follows the ECHO setting in force at that
// moment.
int u() { return zunit.w[kZuEcho]; }

// The heading prints the requested p, while the list stops at the end of the vector: p = 10 with 4
// stored values announces 10 and prints 4. p must not be negative, or min would hand a negative
// count to the write; plot_command only calls the listing when the option is 0 or more.
void values(const std::vector<float>& v, int p) {
  int n = std::min<int>(p, int(v.size()));
  fio::write(u(), "( ' first up to ',i3,' values       ='/(1x,5g14.6))",
             {p, fio::arr(v.data(), n)});
  fio::write(u(), "(a)", {" "});
}

// Works as values does, but prints integers, ten to a line.
void indices(const std::vector<int32_t>& v, int p) {
  int n = std::min<int>(p, int(v.size()));
  fio::write(u(), "( ' first up to ',i3,' values       ='/(1x,10i8))", {p, fio::arr(v.data(), n)});
  fio::write(u(), "(a)", {" "});
}

// Cuts or pads to exactly n characters. plload strips trailing blanks from the texts, so the
// padding gives the printed fields their fixed width back.
std::string fixed(const std::string& s, size_t n) {
  std::string t = s.substr(0, std::min(s.size(), n));
  t.resize(n, ' ');
  return t;
}

}  // namespace

// Reads the picture without changing it. plot_command runs plload first, so the lines show what
// the banks hold after booking, including texts cut to their bank width.
void pldump(const PlPicture& pic, int p) {
  fio::write(u(), "(//' ',15('++++') // t20,'dump LPMAIN plot bank' //' ',15(  '++++')//)");
  // The 9 is a literal and is not counted from the picture.
  fio::write(u(), "( ' LPmain number of data words   =',i8/)", {9});
  fio::write(u(),
             "(' font                          =',i8/' start of machine plot s value =',g14.6/)",
             {pic.par.font, pic.schematic ? pic.s0 : 0.0f});
  fio::write(u(),
             "(' x size (default = 0.)         =',g14.6/' y size (ditto)                =',g14.6/"
             "' annotation size               =',g14.6/' line width scale factor       =',g14.6/"
             "' label scale factor            =',g14.6/' symbol scale factor           =',g14.6/"
             "' text scale factor             =',g14.6/)",
             {pic.par.xsize, pic.par.ysize, pic.par.ascale, pic.par.lwidth, pic.par.lscale,
              pic.par.sscale, pic.par.tscale});
  // add_schematic appends to both lists in the same step, so the two lengths printed here should
  // agree.
  if (!pic.schematic)
    fio::write(u(), "(' No machine plot banks given.'/)");
  else
    fio::write(u(), "( ' lengths of machine plot banks =',2i8/)",
               {int32_t(pic.ptyp.size()), int32_t(pic.plen.size())});
  fio::write(u(), "(' ',15('****') // t20,'start frame no. ',i1 //)", {1});
  fio::write(u(), "( ' length of hor. bank           =',i8/)", {int32_t(pic.hval.size())});
  values(pic.hval, p);
  fio::write(u(), "( ' length of sequence bank       =',i8/)", {int32_t(pic.indx.size())});
  // The mode can also be 3: set_ranges gives it when both limits were given in rising order, and
  // the minimum and maximum are then those limits instead of the extremes of the data.
  fio::write(u(),
             "(' hor. minimum                  =',g14.6/' hor. maximum                  =',g14.6/"
             "' scaling request (0,1,2)       =',i8/)",
             {pic.hlo, pic.hhi, pic.hmode});
  fio::write(u(), "( ' hor. var. name                =',a/)", {fixed(pic.hname, 16)});
  fio::write(u(), "( ' top title                     =',a/)", {fixed(pic.title, 128)});
  fio::write(u(), "( ' bottom title                  =',a/)", {fixed(pic.bottom, 128)});
  // The frame's own data is already listed at this point; without axes there are no curves to
  // follow.
  if (pic.axes.empty()) {
    fio::write(u(), "(' WARNING: no vert. axis banks, quit.'/)");
    return;
  }
  int v = 0;
  for (const PlAxis& ax : pic.axes) {
    fio::write(u(), "(' ',15('+-+-') // t20,'start variable no. ',i2 //)", {++v});
    fio::write(u(),
               "(' vert. minimum                 =',g14.6/' vert. maximum                 =',g14.6/"
               "' scaling request (0,1,2)       =',i8/)",
               {ax.lo, ax.hi, ax.mode});
    fio::write(u(), "( ' vert. var. name               =',a/)", {fixed(ax.label, 40)});
    // Curve numbers restart at 1 on each axis, unlike the running count that new_curve uses to
    // pick letters.
    int c = 0;
    for (const PlCurve& cv : ax.curves) {
      fio::write(u(), "(' ',15('----') // t20,'start curve no. ',i2 //)", {++c});
      fio::write(u(),
                 "(' line style                    =',i8/' colour                        =',i8/"
                 "' spline flag                   =',i8/' bars flag                     =',i8/"
                 "' symbol value                  =',i8/)",
                 {cv.words[kCwStyle], cv.words[kCwColour], cv.words[kCwSpline], cv.words[kCwBar],
                  cv.words[kCwSymbol]});
      // Code 200 means that the marker is the character in cv.symbol. Option 203, for example,
      // becomes code 200 with the letter C in new_curve. With other codes the character is a
      // blank, so it is not printed.
      if (cv.words[kCwSymbol] == 200)
        fio::write(u(), "( ' plot symbol                   =',a/)", {std::string(1, cv.symbol)});
      fio::write(u(), "( ' curve annotation              =',a/)", {fixed(cv.name, 16)});
      fio::write(u(), "(' no. of vertical values =',i8/)", {int32_t(cv.v.size())});
      values(cv.v, p);
      // The horizontal values and indices belong to the frame and are shared by its curves, so the
      // same lists appear again under each curve.
      fio::write(u(), "(' no. of hor. values     =',i8/)", {int32_t(pic.hval.size())});
      values(pic.hval, p);
      fio::write(u(), "( ' no. of index values           =',i8/)", {int32_t(pic.indx.size())});
      indices(pic.indx, p);
    }
  }
}
