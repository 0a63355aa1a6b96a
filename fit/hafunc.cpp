// hafunc, hathin, hapave: the HFUNCT summary of all HARMON quantities.
// hathin evaluates the 21 fit quantities in the order the analyses need
// (dispersion derivatives before the tune derivatives) into hafbad and
// prints the tune-derivative table; hapave lists the per-element means and
// derivatives of HARM-SHT.
#include "fit/ha.h"

#include <cstring>

#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/ln.h"
#include "platform/fio.h"

// Evaluates and prints the full set of HARMON quantities. hafunc turns the command's logical
// switch into level 1 or 2, lets hathin run the analyses, adds the element list of hapave at level
// 2 and writes the derivative columns back to the table. hathin also serves the fit, at level 0
// without the tune table. hapave prints what the analyses left in the HARM-SHT copy, so it must
// come after hathin, and at level 2, since hadbet fills its columns only then.
void hafunc() {
  bool detail = false;
  utglog(refer[kRfCmd], 1, 1, &detail);
  const int level = detail ? 2 : 1;
  int nline = 0;
  prhead("HFUNCT", "HARMON functions.", 0.0, 0, nline, 1);
  hathin(level);
  if (level > 1) hapave();
  hasync();
}

void hathin(int level) {
  double* v = &hafbad.w[kHfValue];
  // Has to precede ha_tune_sums, which reads the dispersion derivatives stored here.
  haddsp(level, v[9], v[10], v[15], v[16]);
  hadbet(level, v[11], v[12], v[17], v[18]);
  hareso(level, v[13], v[14], v[19], v[20]);
  hachcl(v[0], v[1]);
  double t2x[2], t2y[2], t3x[3], t3y[3];
  ha_tune_sums(t2x, t2y, t3x, t3y, v);
  if (level > 0) {
    const int u = zunit.w[kZuPrint];
    fio::write(u,
               "(' '/' Derivatives of tune w.r.t. momentum:'/t19,'h o r i z o n t a l',t69,"
               "'v e r t i c a l'/t13,'first',t28,'second',t45,'third',t61,'first',t76,"
               "'second',t93,'third')");
    if (level >= 2) {
      // The rows split each total by kind of sum: v[2] is t2x[0] + t2x[1], and v[4] adds a third
      // part from the triple sums.
      fio::write(u, "(' ',1p,6e16.6,' (simple integrals)')",
                 {v[0], t2x[0], t3x[0], v[1], t2y[0], t3y[0]});
      fio::write(u, "(' ',1p,16x,2e16.6,16x,2e16.6,' (double integrals)')",
                 {t2x[1], t3x[1], t2y[1], t3y[1]});
      fio::write(u, "(' ',1p,32x,e16.6,32x,e16.6,' (triple integrals)')", {t3x[2], t3y[2]});
      fio::write(u, "(' ',1p,6e16.6,' (total)'/' ')", {v[0], v[2], v[4], v[1], v[3], v[5]});
    } else {
      fio::write(u, "(' ',1p,6e16.6/' ')", {v[0], v[2], v[4], v[1], v[3], v[5]});
    }
  }
  haatun(level, v[6], v[7], v[8]);
}

void hapave() {
  const int u = zunit.w[kZuPrint];
  fio::write(u,
             "('1Element',t21,'betx',t36,'dbetx',t51,'bety',t66,'dbety',t81,'Dx',t96,'dDx',"
             "t111,'d2Dx')");
  const int32_t ls = refer[kRfLine];
  // Lists the elements of the range only, in line order.
  for (int i : hatabs.elems) {
    char name[16];
    diname(kDirBank, IQ(LQ(ls - kSqDir) + i), name);
    const double* s = hatabs.srow(i);
    fio::write(u, "(' ',a16,1p,7e15.6)",
               {std::string_view(name, 16), s[kSBx], s[kSBxp], s[kSBy], s[kSByp], s[kSDx], s[kSDxp],
                s[kSDxpp]});
  }
}
