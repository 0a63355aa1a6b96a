// The ring-parameter report: bmzwrt prints the synchrotron integrals, the
// global machine parameters and, with an RF harmonic number, the beam,
// luminosity and RF parameters (also on the echo stream when that is not
// the print stream), then the listing of the selected elements; bmzfmt
// picks G11.5 or 1P,E11.4 for each value of a line.
#include "beam/bm.h"

#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "beam/bmrec.h"
#include "lang/aa.h"
#include "model/en.h"
#include "optics/tm.h"
#include "platform/fio.h"

using namespace bmr;

namespace {

// Each '$' is a slot that bmzfmt replaces with the descriptor suited to that value.
constexpr const char* kThree =
    "(1X, A12, ' = ', $, ' ', A13, A12, ' = ', $,  ' ', A13, A12, ' = ', $, ' ', A13)";
// I7,4X takes 11 columns, the width of a real value, so the columns line up with those of kThree.
constexpr const char* kIntTwo =
    "(1X, A12, ' = ', I7,4X, ' ', A13, A12, ' = ', $, ' ', A13, A12, ' = ', $, ' ', A13)";
constexpr double kDeg = 57.29577951308232;

// Exactly 12 characters for an A12 field, with no terminating zero; pass the length along when
// making a view of it.
struct Label {
  char text[12];
};

// Right-justifies name, leaving the blanks in front where mark puts its flag. The name may have at
// most 12 characters, since 12 - n is unsigned and would wrap.
Label label(const char* name) {
  Label l;
  std::memset(l.text, ' ', 12);
  const size_t n = std::strlen(name);
  std::memcpy(l.text + 12 - n, name, n);
  return l;
}

// Marker "(C)" (flag 0) or "(D)" (flag 1) over characters j..j+2.
void mark(Label& l, int j, int flag) { std::memcpy(l.text + j - 1, flag ? "(D)" : "(C)", 3); }

// Pads the unit to 13 columns to fill the A13 field, so that the next label starts at a fixed
// place.
std::string unit(const char* u) {
  std::string s(u);
  s.resize(13, ' ');
  return s;
}

int print() { return zunit.w[kZuPrint]; }
int echo() { return zunit.w[kZuEcho]; }

// Writes to both streams, but just once when they are the same unit, which would otherwise show
// each line twice.
void both(const char* format, std::initializer_list<fio::Out> items) {
  fio::write(print(), format, items);
  if (echo() != print()) fio::write(echo(), format, items);
}

// One line of up to three labelled values (the integer template when
// ival >= 0; its integer replaces the first value).
void line(const Label* lab, const char* const* units, const double* v, int n, int ival = -1) {
  // Must hold 160 characters, as bmzfmt blanks that many whatever the length of its result.
  char fmt[160];
  const bool integer = ival >= 0;
  // bmzfmt reads one value for each '$', even on a short line, so unused places need the zeros set
  // here.
  double vals[3] = {0, 0, 0};
  const int nreal = integer ? n - 1 : n;
  // The integer template has slots for the second and third values only, hence the shift by one;
  // callers put a dummy 0.0 in v[0].
  for (int k = 0; k < nreal; ++k) vals[k] = v[integer ? k + 1 : k];
  bmzfmt(integer ? kIntTwo : kThree, 11, 4, vals, fmt);
  std::vector<fio::Out> items;
  std::vector<std::string> keep;
  // The items hold views into these strings. Short strings keep their characters inside the
  // object, so a reallocation would leave earlier views dangling; the reserve covers the three
  // units of a full line.
  keep.reserve(6);
  for (int k = 0; k < n; ++k) {
    items.push_back(std::string_view(lab[k].text, 12));
    if (integer && k == 0)
      items.push_back(ival);
    else
      items.push_back(v[k]);
    keep.push_back(unit(units[k]));
    items.push_back(std::string_view(keep.back()));
  }
  const fio::OutSpan list(items.data(), items.size());
  fio::write(print(), fio::format(fmt), list);
  if (echo() != print()) fio::write(echo(), fio::format(fmt), list);
}

// Lines of three from a table of labels, units and values.
void table(std::vector<Label> labs, const std::vector<const char*>& units,
           const std::vector<double>& v) {
  // The count of values decides how much is printed. labs and units may be longer, which lets
  // print_rf leave out the Touschek value while keeping its label and unit.
  for (size_t k = 0; k < v.size(); k += 3) {
    const int n = int(std::min<size_t>(3, v.size() - k));
    line(&labs[k], &units[k], &v[k], n);
  }
}

void page_line(int page) {
  fio::write(print(), "(a,t122,'page',i6)", {std::string_view(" BMPM output"), page});
  prline(print());
}

}  // namespace

// Copies templ to format, replacing each '$' by a descriptor of width w chosen from a trial output
// of the value. values needs one entry per '$' and format room for 160 characters.
void bmzfmt(const char* templ, int w, int d, const double* values, char* format) {
  // For w = 11 and d = 4, d2 is 4 and, as 11 is not 10, d3 is 5: this yields G11.5 and E11.4.
  const int d2 = std::min(w - 6, d);
  const int d3 = w == d2 + 6 ? d2 : d2 + 1;
  const std::string g = "G" + std::to_string(w) + "." + std::to_string(d3);
  const std::string e = "E" + std::to_string(w) + "." + std::to_string(d2);
  std::string out;
  int k = 0;
  for (const char* p = templ; *p; ++p) {
    if (*p != '$') {
      out += *p;
      continue;
    }
    // An E in the trial output means G has switched to exponent form: 12.5 stays with G, while
    // 1.5e-7 gets 1P,E11.4 and prints as 1.5000E-07.
    const std::string t = fio::sformat("(" + g + ")", {values[k++]});
    // A scale factor stays in force for the rest of a Fortran format, so 0P must cancel a 1P left
    // by an earlier value.
    out += t.find('E') != std::string::npos ? "1P," + e : "0P," + g;
  }
  std::memset(format, ' ', 160);
  std::memcpy(format, out.data(), std::min<size_t>(out.size(), 160));
  // The terminator goes right behind the text, or into the last of the 160 characters if the text
  // fills the buffer.
  format[std::min<size_t>(out.size(), 159)] = '\0';
}

namespace {

// The synchrotron integrals, I4 marked as given or computed.
void print_integrals() {
  static constexpr const char* kHeads[8] = {"I1 ", "I2 ", "I3 ", "I4 ", "I5 ", "I6X", "I6Y", "I8 "};
  std::vector<fio::Out> heads;
  // The heads list keeps views into these strings, so they must live until both writes are done.
  std::string marks[8];
  for (int k = 0; k < 8; ++k) {
    marks[k] = k == 3 ? (given(6) ? "(D)" : "(C)") : "   ";
    heads.push_back(std::string_view(marks[k]));
    heads.push_back(std::string_view(kHeads[k], 3));
  }
  const fio::Format& hf = fio::format("(/' Synchrotron integrals:' // 8(5x, 2a3, 3x))");
  fio::write(print(), hf, fio::OutSpan(heads.data(), heads.size()));
  if (echo() != print()) fio::write(echo(), hf, fio::OutSpan(heads.data(), heads.size()));
  const double ints[8] = {V(kVI1), V(kVI2), V(kVI3), V(kVI4), V(kVI5), V(kVI6x), V(kVI6y), V(kVI8)};
  both("(1x, 1p, 8e14.4)", {fio::arr(ints, 8)});
}

// Global machine parameters and the local ones at the IP.
void print_global() {
  both(
      "(/A/)",
      {std::string_view(
          L(kLOneBeam)
              ? " Global machine parameters (one beam),  and local parameters at interaction point:"
              : " Global machine parameters (two beams), and local parameters at interaction point:")});
  std::vector<Label> labs;
  for (const char* n : {"Q_x", "beta_x*", "etax*", "Q_y", "beta_y*", "etay*", "alpha", "circumf.",
                        "t_0", "J_x", "J_y", "J_e", "dJ_x/(dE/E)", "dE/E", "df_RF"})
    labs.push_back(label(n));
  // The mark column is picked to end before the name: J_x fills columns 10-12, so a mark at 7
  // covers 7-9. A longer name needs a smaller column.
  mark(labs[9], 7, F(kVJx));
  mark(labs[11], 7, F(kVJe));
  // Labels, units and values are matched by position alone, 15 of each for five lines. An entry
  // added to one list must go into the other two at the same place, and the mark indices must
  // follow.
  table(labs,
        {"", "[m]", "[m]", "", "[m]", "[m]", "", "[m]", "[sec/turn]", "", "", "", "", "", "[Hz]"},
        {beaaux.w[kBaQx], V(kVBetxIp), V(kVDxIp), beaaux.w[kBaQy], V(kVBetyIp), V(kVDyIp),
         V(kVAlfa), optic0.w[kOwS], V(kVTrev), V(kVJx), V(kVJy), V(kVJe), V(kVSjxd), V(kVDeJx),
         1e6 * V(kVDfrf)});
}

// Beam parameters, emittances, sizes, luminosities and the bunch counts.
void print_beam() {
  const double nb = beaflt.w[kBfKbunch];
  both("(/A/)", {std::string_view(" Beam parameters and luminosities:")});
  std::vector<Label> labs;
  for (const char* n :
       {"energy", "coupling", "delta_Q", "U0", "sig_E", "B*rho", "tau_x", "tau_y", "tau_E"})
    labs.push_back(label(n));
  mark(labs[0], 4, I(kIBeamEn));
  mark(labs[1], 2, I(kICoupGiven));
  mark(labs[2], 3, F(kVDqc));
  table(labs, {"[GeV]", "", "", "[MeV/turn]", "dE/E", "[Tm]", "[sec]", "[sec]", "[sec]"},
        {R(kREnergy), R(kRCoup), V(kVDqc), V(kVU0), V(kVSige), V(kVBrho), V(kVTaux), V(kVTauy),
         V(kVTaue)});
  both("(A)", {std::string_view(" ")});
  labs.clear();
  for (const char* n : {"E_x_0", "E_x_c", "E_y_c", "sig_x_0", "sig_x_c", "sig_x_T", "sig_y_0",
                        "sig_y_c", "sig_y_T", "L_x", "n_x", "I_x", "L_y", "n_y", "I_y"})
    labs.push_back(label(n));
  mark(labs[1], 5, F(kVExc));
  mark(labs[11], 7, F(kVIx));
  // The factors convert to the printed units: 1e6 from m to micro-m, 1e3 from m to mm and 1e-4
  // from 1/m**2 to 1/cm**2. Currents are divided by nb to give the value per bunch.
  table(labs,
        {"pi [micro-m]", "pi [micro-m]", "pi [micro-m]", "[mm]", "[mm]", "[mm]", "[mm]", "[mm]",
         "[mm]", "[1/cm**2 sec]", "per beam", "[A] / bunch", "[1/cm**2 sec]", "per beam",
         "[A] / bunch"},
        {1e6 * V(kVEx0), 1e6 * V(kVExc), 1e6 * V(kVEyc), 1e3 * V(kVSigx0), 1e3 * V(kVSigxc),
         1e3 * V(kVSigxT), 1e3 * V(kVSigy0), 1e3 * V(kVSigyc), 1e3 * V(kVSigyT), 1e-4 * V(kVLx),
         V(kVNx), V(kVIx) / nb, 1e-4 * V(kVLy), V(kVNy), V(kVIy) / nb});
  both("(A)", {std::string_view(" ")});
  Label l3[3] = {label("k_bunch"), label("tau_pol"), label("tau_brems")};
  const char* u3[3] = {"", "[min]", "[min]"};
  const double v3[3] = {0.0, V(kVPolTime) / 60.0, V(kVTauBrems) / 60.0};
  // The bunch number is held as a double; adding 0.5 rounds it to the nearest integer, where plain
  // truncation could turn 3.9999 into 3.
  line(l3, u3, v3, 3, int(nb + 0.5));
  Label l2[2] = {label("n_int"), label("pol_infinit.")};
  const char* u2[2] = {"", "percent"};
  const double v2[2] = {0.0, V(kVZetmax)};
  line(l2, u2, v2, 2, I(kINip));
}

// RF parameters of the active cavities.
void print_rf() {
  char title[56];
  std::memset(title, ' ', sizeof title);
  const char* t = " RF related parameters (for a total of      cavities):";
  std::memcpy(title, t, std::strlen(t));
  // The count goes into offsets 39-42, inside the six blanks of the title at 38-43, which leaves a
  // blank on each side. Rewording the title means moving this offset.
  fio::swrite(std::span<char>(title + 39, 4), "(I4)", {I(kINcav)});
  both("(/A/)", {std::string_view(title, std::strlen(t))});
  {
    Label l3[3] = {label("f_RF/f_0"), label("volt._RF"), label("f_RF")};
    mark(l3[1], 2, F(kVVolt));
    const char* u3[3] = {"", "[MV]", "[MHz]"};
    const double v3[3] = {0.0, 1e-6 * V(kVVolt), CV(kCvFreq)};
    line(l3, u3, v3, 3, int(CV(kCvHarm) + 0.5));
  }
  {
    std::vector<Label> labs2;
    for (const char* n : {"phi", "Q_s", "f_synchr.", "sig_buck.", "sig_s", "tau_Q", "shunt imp.",
                          "L_cavity", "t_fill", "power", "K_hm", "Touschek"})
      labs2.push_back(label(n));
    mark(labs2[3], 1, F(kVSigBucket));
    mark(labs2[5], 4, I(kITauqGiven));
    mark(labs2[9], 5, F(kVPowerW));
    std::vector<double> v = {kDeg * V(kVPhis),   V(kVNus),        0.001 * V(kVFs),
                             V(kVSigBucket),     1e3 * V(kVSigz), R(kRTauqSec) / 60.0,
                             CV(kCvShunt),       CV(kCvLength),   CV(kCvFill),
                             1e-6 * V(kVPowerW), R(kRHml)};
    // Touschek comes last in the lists so that it can be dropped: without it 11 values are printed
    // and the last line has two. bmtall sets the lifetime, in seconds, under the same switch.
    if (L(kLTousch)) v.push_back(V(kVTousch) / 60.0);
    table(labs2,
          {"[degrees]", "", "[kHz]", "", "[mm]", "[min]", "[MOhm/m]", "[m]", "[microsec]", "[MW]",
           "[V/pC]", "[min]"},
          v);
  }
  Label l3[3] = {label("beta_RF"), label("psi"), label("bucket")};
  mark(l3[0], 3, F(kVBetaRf));
  mark(l3[1], 7, F(kVPsiRf));
  mark(l3[2], 4, F(kVSigBucket));
  const char* u3[3] = {"", "[degrees]", ""};
  const double v3[3] = {V(kVBetaRf), kDeg * V(kVPsiRf), R(kRBucket)};
  line(l3, u3, v3, 3);
  // The element listing goes to the print stream alone, so the echo output ends here and gets its
  // closing blank line.
  if (echo() != print()) fio::write(echo(), "(A)", {std::string_view(" ")});
}

// Page head of the element listing with the size-factor note and, with
// orbit or radiation values, their column heads; counter (out) its lines.
void element_head(int& page, int& counter, const char* note, const char* heading) {
  fio::write(print(), "(A)", {std::string_view(" ")});
  // The page is counted up before the head is printed, so the listing opens on the page after the
  // one passed in.
  ++page;
  prpage(print());
  page_line(page);
  fio::write(print(),
             "(//' Element range print-out:', a//                         "
             "'   no.  name        eta        eta''      beta_x  ',             "
             "'   beta_y    alpha_x    alpha_y    sig_x      sig_y    ',        "
             "' sig_x''[rad]  sig_y''[rad]')",
             {std::string_view(note, 60)});
  // The count restarts at 4 and ends at 5, or 6 with the column head line; the page break in
  // print_elements depends on it.
  counter = 4;
  if (L(kLRad) || L(kLOrbit)) {
    fio::write(print(), "(A)", {std::string_view(heading, 120)});
    ++counter;
  }
  fio::write(print(), "(A)", {std::string_view(" ")});
  ++counter;
}

// The lines of element i, the n-th selected one (its optics in optic1).
void element_lines(int i, int n, int& counter) {
  const double* o = optic1.w;
  // The order follows the column heads. The last four stay zero when there are no BMRS arrays to
  // read them from.
  double v[10] = {o[kOwDx], o[kOwDpx], o[kOwBetx], o[kOwBety], o[kOwAlfx], o[kOwAlfy], 0, 0, 0, 0};
  if (has_arrays()) {
    v[6] = arrget(kBradX, n);
    v[7] = arrget(kBradY, n);
    v[8] = arrget(kSigX, n);
    v[9] = arrget(kSigY, n);
  }
  fio::write(print(), "(1x, i5, 2x, a8, 1p, 10e11.4)",
             {i, std::string_view(bmpmch.c, 8), fio::arr(static_cast<const double*>(v), 10)});
  ++counter;
  if (!L(kLRad) && !L(kLOrbit)) return;
  char text[120];
  std::memset(text, ' ', 120);
  // Dashes stand in the middle of the eight 11-column fields (17-27 has its centre at 22). A group
  // with values overwrites its four; the others remain as a sign of no data.
  for (int c : {22, 33, 44, 55, 66, 77, 88, 99}) text[c - 1] = '-';
  if (L(kLOrbit) && has_arrays() && arrget(kPqx, n) != 0.0) {
    const double p[4] = {arrget(kPqx, n), arrget(kPqy, n), arrget(kPbx, n), arrget(kPby, n)};
    fio::swrite(std::span<char>(text + 16, 104), "(1p, 4e11.4)", {fio::arr(p, 4)});
  }
  // bmtall stores a zero radius for elements with neither bending angle nor gradient, so their
  // dashes are kept.
  if (L(kLRad) && has_arrays() && arrget(kRhob, n) != 0.0) {
    const double p[4] = {arrget(kRhob, n), arrget(kEc, n), arrget(kPw, n), arrget(kPhot, n)};
    fio::swrite(std::span<char>(text + 60, 60), "(1p, 4e11.4)", {fio::arr(p, 4)});
  }
  fio::write(print(), "(A)", {std::string_view(text, 120)});
  ++counter;
}

// The listing of the selected elements, pages counted on from page.
void print_elements(int page) {
  if (I(kIElLast) < I(kIElFirst)) return;
  // Starting above the limit of 53 forces a head before the first element, and none is printed if
  // no element is selected. A page then takes 49 elements, or 24 when each has a second line.
  int counter = 55, n = 0;
  char heading[120];
  std::memset(heading, ' ', 120);
  // The copy lengths equal the literal lengths, so no terminator enters the line; offsets 16 and
  // 60 are those element_lines uses for the values.
  if (L(kLOrbit)) std::memcpy(heading + 16, "    PQX        PQY        PBX        PBY    ", 44);
  if (L(kLRad))
    std::memcpy(heading + 60, "   rho       EC[keV]  power[W/m]  photons[/m*s*keV]", 51);
  char note[60];
  std::memset(note, ' ', 60);
  if (R(kRFx) != 1.0 || R(kRFy) != 1.0) {
    const char* a = " attention - sig_x and sig_y factors:";
    std::memcpy(note, a, std::strlen(a));
    fio::swrite(std::span<char>(note + 40, 20), "(2G10.3)", {R(kRFx), R(kRFy)});
  }
  for (int i = 1; i <= I(kINelem); ++i) {
    bmeget(i);
    if (status.w[kStErr]) return;
    if (!bmusrg(i, I(kIElFirst), I(kIElLast), I(kIFlag))) continue;
    // Counts selected elements only, to give the array slot that bmtall filled for this element.
    ++n;
    if (counter > 53) element_head(page, counter, note, heading);
    element_lines(i, n, counter);
  }
}

}  // namespace

// The values V(k) listed here are those of kListed in bmmain (ORDER BMLIST).
void bmzwrt() {
  const int page = 1;
  prpage(print());
  page_line(page);
  print_integrals();
  print_global();
  // A zero harmonic number means no RF data, so the beam and RF blocks are left out while the
  // integrals, global parameters and element listing are still printed.
  if (CV(kCvHarm) != 0.0) {
    print_beam();
    print_rf();
  }
  print_elements(page);
}
