// LUMP element map: the stored map of a LUMP, or the second-order map of its
// line built once from the members (inner LUMPs first, without recursion)
// and stored in its LMAP bank.
//
// LSTK (one per LUMP being built, optics/tm.h; 4 links, the first
// structural): the work-stack base of a level holds its work map (kick, R,
// T: 258 doubles).
// LMAP (516 data words): kick, R, T as doubles.
#include "optics/tm.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "lang/aa.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "model/ln.h"
#include "optics/m66.h"
#include "optics/tmelem.h"
#include "store/kernel.h"

using namespace tmel;

namespace {

constexpr int kMapWords = 258;

// A message line "<head>"<name>"<tail>" for the LUMP at l, blank-filled.
void lump_line(char* line, int32_t l, const char* head, const char* tail) {
  char name[16];
  diname(kDirBank, IQ(l + kCmDir), name);
  const std::string_view nm = aatrim(name, 16);
  std::memset(line, ' ', 120);
  std::snprintf(line, 120, "%s\"%.*s\"%s", head, int(nm.size()), nm.data(), tail);
  line[std::strlen(line)] = ' ';
}

void load_stack(int32_t base, double* m) {
  for (int k = 0; k < kMapWords; ++k) m[k] = QD(2 * (base + k + 1) - 1);
}
void store_stack(int32_t base, const double* m) {
  for (int k = 0; k < kMapWords; ++k) QD(2 * (base + k + 1) - 1) = m[k];
}

void identity(double* ek, double* re, double* te) {
  std::memset(ek, 0, 6 * sizeof(double));
  m66one(re);
  std::memset(te, 0, 216 * sizeof(double));
}

void set_length(int32_t l, double v) { QD(l + kCmCell * kAtL + kCmVal) = v; }

}  // namespace

void tmlump(bool, bool ftrk, double* orbit, bool& fmap, double& el, double* ek, double* re,
            double* te) {
  if (stack_head() != 0) mzdrop(0, stack_head(), "L");
  const int32_t radiation = stflag.w[kSfRadiate];
  if (radiation) {
    stflag.w[kSfRadiate] = 0;
    char line[121];
    lump_line(line, elem(), "LUMP ", " will ignore radiation.");
    aawarn("TMLUMP", 1, line, 120);
  }
  double work[kMapWords];
  enum class State { Enter, Next, Add, Done } state = State::Enter;
  for (bool walking = true; walking;) {
    switch (state) {
      case State::Enter: {
        const int32_t l = elem();
        const int32_t lmap = LQ(l + lmap_link(l));
        if (lmap != 0) {
          for (int k = 0; k < 6; ++k) ek[k] = QD(lmap + kLpEk + 2 * k);
          for (int k = 0; k < 36; ++k) re[k] = QD(lmap + kLpRe + 2 * k);
          for (int k = 0; k < 216; ++k) te[k] = QD(lmap + kLpTe + 2 * k);
          el = value(l, kAtL);
          fmap = true;
          state = State::Done;
          break;
        }
        if (jbit(IQ(l), kLumpBuilding)) {
          char text[2][120];
          char line[121];
          lump_line(line, l, "LUMP ", " has a recursive definition,");
          std::memcpy(text[0], line, 120);
          aafill(text[1], 120, "Identity transformation used for inner map.");
          aafail("TMLUMP", 2, text[0], 120);
          identity(ek, re, te);
          el = 0.0;
          fmap = true;
          state = State::Done;
          break;
        }
        sbit1(IQ(l), kLumpBuilding);
        mzbook(2, stack_head(), lqindex(stack_head()), 1, "LSTK", 4, 1, 4, 2, 0);
        int32_t lstk = stack_head();
        LQ(lstk - kLsLump) = elem();
        LQ(lstk - kLsAli) = refer[kRfAli];
        LQ(lstk - kLsField) = refer[kRfField];
        int32_t lseq = 0;
        const int32_t err = status.w[kStErr];
        status.w[kStErr] = 0;
        lnrefe(elem(), kLuLine, lseq, stack_head(), -1);
        const bool failed = status.w[kStErr] != 0 || LQ(stack_head() - kLsLine) == 0;
        status.w[kStErr] = failed ? 1 : err;
        lstk = stack_head();
        if (failed) {
          // No member line: this LUMP contributes the identity and stores nothing.
          refer[kRfElem] = LQ(lstk - kLsLump);
          refer[kRfAli] = LQ(lstk - kLsAli);
          refer[kRfField] = LQ(lstk - kLsField);
          sbit0(IQ(elem()), kLumpBuilding);
          if (LQ(lstk - kLsLine)) lndrop(LQ(lstk - kLsLine));
          mzdrop(0, stack_head(), ".");
          identity(ek, re, te);
          el = 0.0;
          fmap = true;
          state = State::Done;
          break;
        }
        set_length(LQ(lstk - kLsLump), 0.0);
        const int32_t base = wstack.top;
        wsneed(base + kMapWords);
        wstack.top = base + kMapWords;
        identity(work, work + 6, work + 42);
        store_stack(base, work);
        // Growing the working space may collect division 2: take the level
        // bank's address afresh from its link.
        lump_level(stack_head(), base);
        state = State::Next;
        break;
      }
      case State::Next: {
        const int32_t lstk = stack_head();
        const LumpStep step = lump_next(lstk);
        if (step == LumpStep::Marker) break;
        if (step == LumpStep::Inner) {
          state = State::Enter;
          break;
        }
        if (step == LumpStep::Member) {
          tmmap(true, false, orbit, fmap, el, ek, re, te);
          if (fmap) state = State::Add;
          break;
        }
        // The level's map is complete: store it with the LUMP and pop.
        refer[kRfElem] = LQ(lstk - kLsLump);
        refer[kRfAli] = LQ(lstk - kLsAli);
        refer[kRfField] = LQ(lstk - kLsField);
        sbit0(IQ(elem()), kLumpBuilding);
        const int32_t base = IQ(lstk + kLsBase);
        load_stack(base, work);
        int32_t lmap = 0;
        mzbook(2, lmap, elem(), lmap_link(elem()), "LMAP", 0, 0, kLpWords, 4, -1);
        for (int k = 0; k < kMapWords; ++k) QD(lmap + kLpEk + 2 * k) = work[k];
        std::memcpy(ek, work, 6 * sizeof(double));
        std::memcpy(re, work + 6, 36 * sizeof(double));
        std::memcpy(te, work + 42, 216 * sizeof(double));
        el = value(elem(), kAtL);
        fmap = true;
        wstack.top = base;
        lndrop(LQ(stack_head() - kLsLine));
        mzdrop(0, stack_head(), ".");
        state = State::Done;
        break;
      }
      case State::Add: {
        // The member's map after the level's work map; member kicks are dropped.
        std::memset(ek, 0, 6 * sizeof(double));
        const int32_t lstk = stack_head();
        const int32_t base = IQ(lstk + kLsBase);
        load_stack(base, work);
        tmcat1(true, ek, re, te, work, work + 6, work + 42, work, work + 6, work + 42);
        store_stack(base, work);
        refer[kRfElem] = LQ(lstk - kLsLump);
        set_length(elem(), value(elem(), kAtL) + el);
        state = State::Next;
        break;
      }
      case State::Done:
        if (stack_head() != 0)
          state = State::Add;
        else
          walking = false;
        break;
    }
  }
  if (ftrk) tmtrak(ek, re, te, orbit, orbit);
  stflag.w[kSfRadiate] = radiation;
}
