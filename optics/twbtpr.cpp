// twbtpr: the page listing "Linear lattice functions." of the uncoupled
// TWISS walk on the PRINT stream: page heads with column titles, one line
// per printed position, and the summary block of tunes, chromaticities,
// momentum compaction, maxima and r.m.s. values. Lengths in m, orbit in mm
// and mrad, pt in per cent, phases in units of 2 pi.
#include "optics/tw.h"

#include <cstring>
#include <numbers>

#include "lang/aa.h"
#include "model/en.h"
#include "model/ln.h"
#include "platform/fio.h"

namespace {

// Applied only when a line is printed; optic1 keeps its phases in radians, so 3.14159 there is
// listed as 0.500.
constexpr double kInvTwoPi = 0.15915494309189535;

// Listing state, kept between calls until the next reset.
int32_t nline = 55;
// Raised before each page head is printed, so the first head after a reset carries page 1.
int32_t npage = 0;
// Wide form with energy and longitudinal orbit: the range holds an
// accelerating cavity. Sampled when a listing starts (the range cannot
// change during a walk, and the test walks the whole line).
bool prtacc = false;

// The literals join into one format whose slashes split it into three title records. The column
// widths must stay in step with kLine.
constexpr const char* kTitles =
    "('      ELEMENT SEQUENCE       ',"
    "'I                H O R I Z O N T A L               ',"
    "'I                  V E R T I C A L'/"
    "' pos.  element occ.     dist ',"
    "'I   betax  alfax   mux    x(co)  px(co) Dx    Dpx  ',"
    "'I   betay   alfay    muy    y(co)  py(co)  Dy    Dpy'/"
    "' no.   name    no.      [m]  ',"
    "'I   [m]    [1]     [2pi]  [mm]   [.001] [m]   [1]  ',"
    "'I   [m]     [1]      [2pi]  [mm]   [.001]  [m]   [1]')";
constexpr const char* kTitlesCav =
    "('      ELEMENT SEQUENCE                              ',"
    "'I                H O R I Z O N T A L                 ',"
    "'I                  V E R T I C A L'/"
    "' pos.  element occ.    dist  energy   z(co)  dE(co) ',"
    "'I     betax    alfax   mux  x(co)  px(co) Dx    Dpx  ',"
    "'I     betay    alfay   muy  y(co)  py(co) Dy    Dpy'/"
    "' no.   name    no.      [m]  [GeV]     [mm]    [%]  ',"
    "'I     [m]      [1]    [2pi]  [mm]  [.001] [m]   [1]  ',"
    "'I     [m]      [1]    [2pi]  [mm]  [.001] [m]   [1]')";
// The repeat count 2 applies one group of seven fields to each plane: beta, alfa, phase, orbit,
// orbit slope, dispersion and its slope. With the four leading fields that makes 18 values.
constexpr const char* kLine = "(' ',a5,' ',a8,i4,f10.3,2(f9.3,f7.3,f8.3,f8.4,2f7.3,f6.3))";
// Energy, z(co) and dE(co) come between the distance and the two plane groups, which makes 21
// values.
constexpr const char* kLineCav =
    "(' ',a5,' ',a8,i4,f10.3,f9.3,2f7.3,2(f10.3,f10.3,f8.3,3f6.3,f6.3))";
constexpr const char* kSummaryInitial =
    "( 1x,'total length =',f18.6,10x,'mux          =',f18.6,"
    "10x,'muy          =',f18.6/"
    "1x,'delta(s)     =',f18.6,' mm',"
    "7x,'dmux         =',f18.6,10x,'dmuy         =',f18.6/"
    "43x,'betax(max)   =',f18.6,10x,'betay(max)   =',f18.6/"
    "43x,'Dx(max)      =',f18.6,10x,'Dy(max)      =',f18.6/"
    "43x,'Dx(r.m.s.)   =',f18.6,10x,'Dy(r.m.s.)   =',f18.6)";
// A doubled apostrophe inside a quoted format string prints as one, so Qx'' appears as Qx'.
constexpr const char* kSummaryPeriodic =
    "( 1x,'total length =',f18.6,10x,'Qx           =',f18.6,"
    "10x,'Qy           =',f18.6/"
    "1x,'delta(s)     =',f18.6,' mm',"
    "7x,'Qx''          =',f18.6,10x,'Qy''          =',f18.6/"
    "1x,'alfa         =',e22.6, 6x,'betax(max)   =',f18.6,"
    "10x,'betay(max)   =',f18.6/"
    "1x,'gamma(tr)    =',f18.6,10x,'Dx(max)      =',f18.6,"
    "10x,'Dy(max)      =',f18.6/"
    "43x,'Dx(r.m.s.)   =',f18.6,10x,'Dy(r.m.s.)   =',f18.6/"
    "43x,'xco(max)     =',f18.6,10x,'yco(max)     =',f18.6/"
    "43x,'xco(r.m.s.)  =',f18.6,10x,'yco(r.m.s.)  =',f18.6)";

void heading(int u) {
  npage += 1;
  prhead("TWISS", "Linear lattice functions.", beaaux.w[kBaDeltap], 0, nline, npage);
}

}  // namespace

// The mode selects the action: 1 resets the listing, 4 to 6 print one position, 7 prints the
// summary, and others do nothing. Values come from the shared optic1, so the caller must advance
// it before each call, and mode 1 must come first. The name needs at least eight readable
// characters.
void twbtpr(int mode, const char* name, int, int enumb, int occ) {
  const int u = zunit.w[kZuPrint];
  const double* o = optic1.w;
  const double* ba = beaaux.w;
  if (mode == 1) {
    npage = 0;
    // A full count makes the first printed line open a page: 55 becomes 56, which exceeds 54.
    nline = 55;
    prtacc = anylcav();
    return;
  }
  if (mode >= 4 && mode <= 6) {
    nline += 1;
    if (nline > 54) {
      heading(u);
      // Accounts for the three title records and the separator below them.
      nline += 4;
      fio::write(u, prtacc ? kTitlesCav : kTitles);
      prline(u);
    }
    // Exactly five characters without a terminator, hence the explicit length in the view below.
    // Element number 12 becomes three blanks and 12.
    char apos[5];
    if (mode == 4)
      fio::swrite(std::span<char>(apos, 5), "(I5)", {enumb});
    else
      std::memcpy(apos, mode == 5 ? "begin" : "end  ", 5);
    const std::string_view ap(apos, 5), nm(name, 8);
    const double xco = 1000.0 * o[kOwX], pxco = 1000.0 * o[kOwPx], yco = 1000.0 * o[kOwY],
                 pyco = 1000.0 * o[kOwPy];
    if (!prtacc) {
      // The values must follow the field order of kLine, horizontal plane before vertical.
      fio::write(u, kLine,
                 {ap, nm, occ, o[kOwS], o[kOwBetx], o[kOwAlfx], o[kOwMux] * kInvTwoPi, xco, pxco,
                  o[kOwDx], o[kOwDpx], o[kOwBety], o[kOwAlfy], o[kOwMuy] * kInvTwoPi, yco, pyco,
                  o[kOwDy], o[kOwDpy]});
    } else {
      // A kOwPt of 0.002 is listed as 0.200 per cent.
      const double zco = 1000.0 * o[kOwT], pzco = 100.0 * o[kOwPt];
      fio::write(u, kLineCav,
                 {ap,
                  nm,
                  occ,
                  o[kOwS],
                  o[kOwEnergy],
                  zco,
                  pzco,
                  o[kOwBetx],
                  o[kOwAlfx],
                  o[kOwMux] * kInvTwoPi,
                  xco,
                  pxco,
                  o[kOwDx],
                  o[kOwDpx],
                  o[kOwBety],
                  o[kOwAlfy],
                  o[kOwMuy] * kInvTwoPi,
                  yco,
                  pyco,
                  o[kOwDy],
                  o[kOwDpy]});
    }
    return;
  }
  if (mode != 7) return;
  prline(u);
  // Room for the block is counted before it is printed, so it is not split: a count of 47 gives 55
  // and stays on the page, while 48 gives 56 and starts a new one, without column titles.
  nline += 8;
  if (nline > 55) heading(u);
  // Without the kStStabL flag, the difference between the start and end values of kOwT is added.
  // With 0.003 at the start, 0.002 at the end and a term of 0.001, the result is 2 mm.
  const double ds = status.w[kStStabL] ? 1000.0 * ba[kBaDpEtaC]
                                       : 1000.0 * (optic0.w[kOwT] + ba[kBaDpEtaC] - o[kOwT]);
  if (status.w[kStInitial]) {
    fio::write(u, kSummaryInitial,
               {optic0.w[kOwS], ba[1], ba[11], ds, ba[2], ba[12], ba[5], ba[15], ba[6], ba[16],
                ba[9], ba[19]});
  } else {
    // Vertical values sit ten words after their horizontal partners. The orbit maxima and r.m.s.
    // values are scaled by 1000 here, like the orbit columns.
    fio::write(u, kSummaryPeriodic,
               {optic0.w[kOwS], ba[1], ba[11], ds, ba[2], ba[12], ba[kBaAlfa], ba[5], ba[15],
                ba[kBaGamtr], ba[6], ba[16], ba[9], ba[19], 1000.0 * ba[7], 1000.0 * ba[17],
                1000.0 * ba[8], 1000.0 * ba[18]});
  }
  prline(u);
}
