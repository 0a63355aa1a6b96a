// twcppr: the page listing "Coupled lattice functions." of the coupled
// TWISS walk on the PRINT stream: page heads with five title records, two
// lines per printed position (mode 1 and mode 2), and the summary block.
// Lengths in m, orbit in mm and mrad, phases in units of 2 pi.
#include "optics/tw.h"

#include <cstring>
#include <span>

#include "lang/aa.h"
#include "model/en.h"
#include "platform/fio.h"

namespace {

// Prints the coupled TWISS listing, one step per call, with the mode argument choosing the step.
// Mode 1 resets the page and line counters, modes 4 to 6 print one position from the current
// values in optic1, and mode 7 closes with the summary taken from optic0, optic1 and beaaux. The
// counters persist between calls, so a listing needs its reset first, then its positions in order,
// then the summary. Any other mode prints nothing.
constexpr double kInvTwoPi = 0.15915494309189535;

// Listing state, kept between calls until the next reset.
int32_t nline = 55;
int32_t npage = 0;

constexpr const char* kTitles =
    "('      ELEMENT SEQUENCE       I            M O D E S',"
    "'            I   C O U P L I N G   ',"
    "'I      O R B I T      I D I S P E R S I O N'/"
    "' pos.  element occ.     dist I      beta1     alfa1',"
    "'     mu1    I    R(1,1)    R(1,2) ',"
    "'I    x(co)     px(co) I    Dx        Dpx'/"
    "' no.   name    no.      [m]  I      [m]       [1]  ',"
    "'     [2pi]  I    [1]       [m]    ',"
    "'I    [mm]      [.001] I    [m]       [1]'/"
    "'                             I      beta2     alfa2',"
    "'     mu2    I    R(2,1)    R(2,2) ',"
    "'I    y(co)     py(co) I    Dy        Dpy'/"
    "'                             I      [m]       [1]  ',"
    "'     [2pi]  I    [1/m]     [1]    ',"
    "'I    [mm]      [.001] I    [m]       [1]')";
// Both records reach column 29 before the lattice values: 1+5+1+8+4+10 in the first, 1+28 in the
// second. Changing a width in one means changing the other, or mode 2 no longer sits under mode 1.
constexpr const char* kLines =
    "(' ',a5,' ',a8,i4,f10.4,f12.4,2f10.4,2x,2f10.4,2x,2f10.4,2x,2f10.4/"
    "' ',28x,f12.4,2f10.4,2x,2f10.4,2x,2f10.4,2x,2f10.4)";
// The summary of a run from given initial values: total length, the phase
// advances of both modes, the path-length change, maxima.
constexpr const char* kSummaryInitial =
    "( 1x,'total length =',f18.6,10x,'mu1          =',f18.6,"
    "10x,'mu2          =',f18.6/"
    "1x,'delta(s)     =',f18.6,' mm'/"
    "43x,'beta1(max)   =',f18.6,10x,'beta2(max)   =',f18.6/"
    "43x,'Dx(max)      =',f18.6,10x,'Dy(max)      =',f18.6)";
// Takes sixteen values in the order of the argument list in mode 7; a field added here needs its
// value at the same place there.
constexpr const char* kSummaryPeriodic =
    "( 1x,'total length =',f18.6,10x,'Q1           =',f18.6,"
    "10x,'Q2           =',f18.6/"
    "1x,'delta(s)     =',f18.6,' mm'/"
    "1x,'alfa         =',e22.6, 6x,'betax(max)   =',f18.6,"
    "10x,'betay(max)   =',f18.6/"
    "1x,'gamma(tr)    =',f18.6,10x,'Dx(max)      =',f18.6,"
    "10x,'Dy(max)      =',f18.6/"
    "43x,'Dx(r.m.s.)   =',f18.6,10x,'Dy(r.m.s.)   =',f18.6/"
    "43x,'xco(max)     =',f18.6,10x,'yco(max)     =',f18.6/"
    "43x,'xco(r.m.s.)  =',f18.6,10x,'yco(r.m.s.)  =',f18.6)";

// The page number rises before the head is printed, so the first page after a reset is 1.
void heading() {
  npage += 1;
  prhead("TWISS", "Coupled lattice functions.", beaaux.w[kBaDeltap], 0, nline, npage);
}

}  // namespace

void twcppr(const char* name, int mode, int, int enumb, int occ) {
  const int u = zunit.w[kZuPrint];
  const double* o = optic1.w;
  const double* ba = beaaux.w;
  if (mode == 1) {
    npage = 0;
    // A full page count makes the first position start a page: 55 + 2 = 57 exceeds 54.
    nline = 55;
    return;
  }
  if (mode >= 4 && mode <= 6) {
    // The two lines are counted before printing so that a position is not split: from 52 the count
    // becomes 54 and fits, from 53 it becomes 55 and a new page starts.
    nline += 2;
    if (nline > 54) {
      heading();
      nline += 8;
      fio::write(u, kTitles);
      prline(u);
    }
    // Exactly five characters with no terminating null, hence the explicit lengths wherever it is
    // used.
    char apos[5];
    if (mode == 4)
      fio::swrite(std::span<char>(apos, 5), "(I5)", {enumb});
    else
      std::memcpy(apos, mode == 5 ? "begin" : "end  ", 5);
    const double xco = 1000.0 * o[kOwX], pxco = 1000.0 * o[kOwPx], yco = 1000.0 * o[kOwY],
                 pyco = 1000.0 * o[kOwPy];
    fio::write(u, kLines,
               {std::string_view(apos, 5),
                std::string_view(name, 8),
                occ,
                o[kOwS],
                o[kOwBetx],
                o[kOwAlfx],
                o[kOwMux] * kInvTwoPi,
                o[kOwR11],
                o[kOwR12],
                xco,
                pxco,
                o[kOwDx],
                o[kOwDpx],
                o[kOwBety],
                o[kOwAlfy],
                o[kOwMuy] * kInvTwoPi,
                o[kOwR21],
                o[kOwR22],
                yco,
                pyco,
                o[kOwDy],
                o[kOwDpy]});
    return;
  }
  if (mode != 7) return;
  prline(u);
  nline += 8;
  // The summary page gets the head but not the column titles.
  if (nline > 55) heading();
  // Sign reversed and metres turned into mm: -0.002 prints as 2.000000.
  const double ds = -1000.0 * o[kOwT];
  if (status.w[kStInitial]) {
    fio::write(u, kSummaryInitial,
               {optic0.w[kOwS], ba[1], ba[11], ds, ba[5], ba[15], ba[6], ba[16]});
  } else {
    fio::write(u, kSummaryPeriodic,
               {optic0.w[kOwS], ba[1], ba[11], ds, ba[kBaAlfa], ba[5], ba[15], ba[kBaGamtr], ba[6],
                ba[16], ba[9], ba[19], 1000.0 * ba[7], 1000.0 * ba[17], 1000.0 * ba[8],
                1000.0 * ba[18]});
  }
  prline(u);
}
