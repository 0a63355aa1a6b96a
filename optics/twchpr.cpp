// twchpr: the page listing "Chromatic functions." of the chromatic pass on
// the PRINT stream: page heads with three title records, one line per
// printed position (W, phase, dmu, second-order dispersion of both planes),
// a closing separator. Phases in units of 2 pi.
#include "optics/tw.h"

#include <cstring>
#include <span>

#include "lang/aa.h"
#include "model/en.h"
#include "platform/fio.h"

namespace {

constexpr double kInvTwoPi = 0.15915494309189535;

// Listing state, kept between calls until the next reset.
int32_t nline = 55;
int32_t npage = 0;

constexpr const char* kTitles =
    "('      ELEMENT SEQUENCE       ',"
    "'I               H O R I Z O N T A L                ',"
    "'I                 V E R T I C A L'/"
    "' pos.  element occ.     dist',"
    "'   I   Wx        Phix      Dmux      DDx       DDpx',"
    "'   I   Wy        Phiy      Dmuy      DDy       DDpy'/"
    "' no.   name    no.      [m] ',"
    "'   I   [1]       [2pi]     [2pi]     [m]       [1] ',"
    "'   I   [1]       [2pi]     [2pi]     [m]       [1]')";
constexpr const char* kLine = "(' ',a5,' ',a8,i4,f10.3,2(1x,5f10.3))";

}  // namespace

void twchpr(const char* name, int mode, int, int enumb, int occ) {
  const int u = zunit.w[kZuPrint];
  const double* o = optic1.w;
  if (mode == 1) {
    npage = 0;
    nline = 55;
    return;
  }
  if (mode == 7) {
    prline(u);
    return;
  }
  if (mode < 4 || mode > 6) return;
  nline += 1;
  // This listing allows 55 counted lines per page.
  if (nline > 55) {
    npage += 1;
    prhead("TWISS", "Chromatic functions.", beaaux.w[kBaDeltap], 0, nline, npage);
    nline += 4;
    fio::write(u, kTitles);
    prline(u);
  }
  char apos[5];
  if (mode == 4)
    fio::swrite(std::span<char>(apos, 5), "(I5)", {enumb});
  else
    std::memcpy(apos, mode == 5 ? "begin" : "end  ", 5);
  fio::write(u, kLine,
             {std::string_view(apos, 5), std::string_view(name, 8), occ, o[kOwS], o[kOwWx],
              o[kOwPhix] * kInvTwoPi, o[kOwDmux] * kInvTwoPi, o[kOwDdx], o[kOwDdpx], o[kOwWy],
              o[kOwPhiy] * kInvTwoPi, o[kOwDmuy] * kInvTwoPi, o[kOwDdy], o[kOwDdpy]});
}
