// Structure files of the TWISS walks: the lattice-function file (twbttp for
// the "TWISS" sections, twchtp for the "CHROM" sections), the effective
// R-matrix file (twrmtp, "RMAT" sections), and the BETA0-saving step
// (twsbet) that stores the running values into the BETA0 banks tied to a
// position. Values come from optic1; phases are written in units of 2 pi.
#include "optics/tw.h"

#include <cstring>
#include <numbers>

#include "io/tp.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "model/en.h"
#include "platform/fio.h"

namespace {

constexpr double kInvTwoPi = 0.15915494309189535;
// Three records of five values, so a list written with it must hold exactly 15; the 1p scale
// factor stays in force for all three records.
constexpr const char* kThree = "(1p,5e16.9/5e16.9/5e16.9)";

// The BETA0 bank being filled, kept where collections relocate it.
LinkArea twsblk;

void twiss_values(int stream) {
  const double* o = optic1.w;
  fio::write(stream, kThree,
             {o[kOwAlfx], o[kOwBetx], o[kOwMux] * kInvTwoPi, o[kOwDx], o[kOwDpx], o[kOwAlfy],
              o[kOwBety], o[kOwMuy] * kInvTwoPi, o[kOwDy], o[kOwDpy], o[kOwX], o[kOwPx], o[kOwY],
              o[kOwPy], o[kOwS]});
}

void chrom_values(int stream) {
  const double* o = optic1.w;
  fio::write(stream, kThree,
             {o[kOwWx], o[kOwPhix] * kInvTwoPi, o[kOwDmux] * kInvTwoPi, o[kOwDdx], o[kOwDdpx],
              o[kOwWy], o[kOwPhiy] * kInvTwoPi, o[kOwDmuy] * kInvTwoPi, o[kOwDdy], o[kOwDdpy],
              o[kOwX], o[kOwPx], o[kOwY], o[kOwPy], o[kOwS]});
}

}  // namespace

// Mode 1 writes the section head and then falls into the mode 2 step, so the start position gets
// its own record. Mode 3 writes the closing summary and ignores the name.
void twbttp(int mode, const char* name, int stream) {
  if (mode == 1) tphead(stream, "TWISS");
  if (mode == 1 || mode == 2) {
    tpelem(name, stream);
    twiss_values(stream);
  } else if (mode == 3) {
    const double* ba = beaaux.w;
    // Thirteen values, split 3+5+5. twsumm must have run before this: it sets the total length in
    // optic0 and the tunes ba[1] and ba[11], which are already in units of 2 pi and so are not
    // scaled here.
    fio::write(stream, "(1p,3e16.9/5e16.9/5e16.9)",
               {ba[kBaDeltap], ba[kBaGamtr], optic0.w[kOwS], ba[3], ba[1], ba[2], ba[5], ba[6],
                ba[13], ba[11], ba[12], ba[15], ba[16]});
  }
}

void twchtp(int mode, const char* name, int stream) {
  if (mode == 1) tphead(stream, "CHROM");
  if (mode == 1 || mode == 2) {
    tpelem(name, stream);
    chrom_values(stream);
  }
}

void twrmtp(int mode, const char* name, const double* r, int stream) {
  if (mode == 1) tphead(stream, "RMAT");
  if (mode == 1 || mode == 2) {
    tpelem(name, stream);
    double rows[37];
    // r is stored column by column but the file wants rows: element (1,2) is r[6] and goes to
    // rows[1].
    for (int i = 0; i < 6; ++i)
      for (int k = 0; k < 6; ++k) rows[6 * i + k] = r[i + 6 * k];
    // Position s rides as the 37th value, which is why the last record of the format takes seven
    // numbers.
    rows[36] = optic1.w[kOwS];
    fio::write(stream, "(1p,6e16.9/6e16.9/6e16.9/6e16.9/6e16.9/7e16.9)", {fio::arr(rows, 37)});
  } else if (mode == 3) {
    fio::write(stream, "(1x)");
  }
}

// Walks the whole chain without stopping at a match, since several banks may be tied to one
// position. Does nothing when there is no BETA0 keyword.
void twsbet(int pos, bool chrom) {
  int number = 0;
  int32_t lkey = 0;
  difind(kDirKey, "BETA0", number, lkey);
  if (lkey == 0) return;
  lkreg(twsblk, "/TWSBLK/", 2);
  twsblk[0] = lkey;
  twsblk[1] = LQ(lkey - kKwChain);
  while (twsblk[1] != 0) {
    if (IQ(twsblk[1] + kBkIdn) == pos) {
      const double* o = optic1.w;
      // Only these six go through a copy, because the phases need scaling; twfill multiplies them
      // by 2 pi again when it reads a bank back. The later groups are stored straight from
      // consecutive optic1 words.
      double v[6] = {o[kOwBetx], o[kOwAlfx], o[kOwMux] * kInvTwoPi,
                     o[kOwBety], o[kOwAlfy], o[kOwMuy] * kInvTwoPi};
      utpflt(twsblk[1], 1, 6, v);
      utpflt(twsblk[1], 7, 12, &optic1.w[kOwX]);
      utpflt(twsblk[1], 13, 16, &optic1.w[kOwDx]);
      if (chrom) {
        utpflt(twsblk[1], 17, 22, &optic1.w[kOwWx]);
        utpflt(twsblk[1], 23, 26, &optic1.w[kOwDdx]);
      } else {
        const char lines[2][120] = {"Chromatic functions in BETA0 are zero.",
                                    "Use CHROM option to get non-zero values."};
        char text[2][120];
        for (int k = 0; k < 2; ++k) aafill(text[k], 120, lines[k]);
        aawarn("TWSBET", 2, &text[0][0], 120);
      }
      utpflt(twsblk[1], 27, 27, &optic1.w[kOwEnergy]);
    }
    // The link is read through twsblk, not a local copy, so it stays valid if the bank moved
    // during the calls above.
    twsblk[1] = LQ(twsblk[1]);
  }
  twsblk[0] = twsblk[1] = 0;
}

// Opens the files with a blank-named record for the start, before any element; tape is a writer
// with the signature of twbttp or twchtp.
void twtpbg(bool ftape, bool frtape, const int32_t* streams, void (*tape)(int, const char*, int),
            const double* reff) {
  char blank[16];
  std::memset(blank, ' ', 16);
  if (ftape) {
    refer[kRfElem] = 0;
    tape(1, blank, streams[0]);
  }
  if (frtape) {
    refer[kRfElem] = 0;
    twrmtp(1, blank, reff, streams[1]);
  }
}
