// The sequence reader lnseq: SEQUENCE, its member statements and the
// closing ENDSEQUENCE (any leading part of it). Builds the sequence bank
// (lnlink[kLlSeq]) with its member list (lnlink[kLlMembers]); see model/ln.h.
//
// Every member error is reported with the statement echo and reading goes
// on; a sequence with any error is dropped at its closing statement, and
// the label keeps its previous definition.
#include "model/ln.h"

#include <cstring>
#include <string>

#include "exchange/dz.h"
#include "lang/aa.h"
#include "lang/di.h"
#include "lang/ex.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "store/kernel.h"

namespace {

constexpr int kGrowMembers = 500;
constexpr int kMaxLinks = 64000;  // links of one bank (the store's limit)
bool full = false;                // the sequence being read is full

std::string word16(const char* w) { return std::string(aatrim(w, 16)); }

bool is_end(const char* w, int len) {
  static const char kEnd[] = "ENDSEQUENCE";
  return len >= 1 && len <= 11 && std::memcmp(w, kEnd, len) == 0;
}

// One member statement; k counts the members. Returns false at the end.
bool member(int& k) {
  int ierr;
  rdstat(ierr);
  if (rdchar() == ';') return true;
  char name[16], cls[16];
  int len;
  rdword(name, len, 16);
  if (len == 0) {
    rdfail("LNSEQ", "Expected element name here.");
    return true;
  }
  if (rdeof() || std::string_view(name, 16) == "END_FILE        ") {
    // The input ends inside the definition: the sequence ends with an error
    // and the end line is read again by the command loop.
    rdfail("LNSEQ", "End of input inside sequence definition --- sequence not closed.");
    rdinit();
    return false;
  }
  if (rdchar() == ':') {
    rdnext();
    rdword(cls, len, 16);
    if (len == 0) {
      rdfail("LNSEQ", "Expected class name here.");
      return true;
    }
  } else {
    if (rdchar() == ';' && is_end(name, len)) return false;
    std::memcpy(cls, name, 16);
  }
  if (rdchar() != ',') {
    rdfail("LNSEQ", "Expected \",\" here.");
    return true;
  }
  rdnext();
  char at[16];
  rdword(at, len, 16);
  if (std::string_view(at, 16) != "AT              ") {
    rdfail("LNSEQ", "Expected \"AT\" attribute here.");
    return true;
  }
  if (rdchar() != '=') {
    rdfail("LNSEQ", "Expected \"=\" here.");
    return true;
  }
  rdnext();
  double value;
  int kind;
  exread(2, value, kind);
  if (kind == 0) return true;
  if (IQ(lnlink[kLlMembers] + kBkNd) < k + 1 &&
      IQ(lnlink[kLlSeq] + kBkNl) + kGrowMembers > kMaxLinks) {
    // One link per member: a bank holds at most kMaxLinks links.
    if (!full) rdfail("LNSEQ", "Too many members in sequence --- at most 63501.");
    full = true;
    return true;
  }
  ++k;
  if (IQ(lnlink[kLlMembers] + kBkNd) < k) {
    mzpush(0, lnlink[kLlMembers], 0, kGrowMembers, "I");
    mzpush(0, lnlink[kLlSeq], kGrowMembers, 1000, "I");
  }
  exmake(lnlink[kLlSeq], k, 2 * k + kSbPos, value, kind);

  int num;
  int32_t lcls;
  difind(kDirBank, aatrim(cls, 16), num, lcls);
  if (lcls == 0) {
    rdfail("LNSEQ", "Unknown class name \"" + word16(cls) + "\".");
    return true;
  }
  if (IQ(lcls + kCmProc) != 5) {
    rdfail("LNSEQ", "Name \"" + word16(cls) + "\" is not a class.");
    return true;
  }
  lnlink[kLlTmp3] = lcls;
  bool newok = false;
  int imem = num;
  if (std::memcmp(name, cls, 16) != 0) {
    direfe(kDirBank, std::string_view(name, 16), imem);
    if (imem == 0) {
      lnlink[kLlTmp3] = 0;
      return true;
    }
    if (dibank(kDirBank, imem) == 0) {
      // An alias: the directory points at the class bank, whose own
      // number stays that of the class.
      LQ(refer[kDirBank + kDiPntr] - imem) = lnlink[kLlTmp3];
      newok = true;
    }
  }
  if (rdchar() == ',') {
    if (!newok) {
      rdfail("LNSEQ", "Name \"" + word16(name) + "\" is not unique.");
      lnlink[kLlTmp3] = 0;
      return true;
    }
    lnlink[kLlTmp4] = LQ(lnlink[kLlTmp3] + kBkUp);
    if (!lnclone(name)) return true;
    disetb(kDirBank, imem, lnlink[kLlTmp2]);
    IQ(lnlink[kLlTmp2] + kCmDir) = imem;
    int lev = optint.w[kDumpDefine];
    if (lev == 1 || lev == 3) aadump(lnlink[kLlTmp2]);
    if (lev == 2 || lev == 3) dzshow("element", 0, lnlink[kLlTmp2], "V", 0, 0, 0, 0);
  } else {
    sbit1(IQ(lnlink[kLlTmp3]), 5);
  }
  IQ(lnlink[kLlMembers] + k) = imem;
  lnlink[kLlTmp2] = lnlink[kLlTmp3] = lnlink[kLlTmp4] = 0;
  return true;
}

}  // namespace

bool lnclone(const char* name) {
  int iln, ipr, isp, m;
  kwget(lnlink[kLlTmp4], iln, ipr, isp, m);
  aabook(lnlink[kLlTmp2], std::string_view(name, 16), ipr, isp, lnlink[kLlTmp4], 1);
  int n = IQ(lnlink[kLlTmp2] + kCmNval);
  for (int j = 1; j <= n; ++j) aacopy(lnlink[kLlTmp3], j, lnlink[kLlTmp2]);
  sbit1(IQ(lnlink[kLlTmp3]), 4);
  LQ(lnlink[kLlTmp2] - (n + kElClass)) = lnlink[kLlTmp3];
  int e;
  aaattr(LQ(lnlink[kLlTmp4] - kKwDefaults), lnlink[kLlTmp2], m, e);
  if (e || status.w[kStErr]) {
    aadrop(lnlink[kLlTmp2]);
    lnlink[kLlTmp2] = lnlink[kLlTmp3] = lnlink[kLlTmp4] = 0;
    return false;
  }
  return true;
}

void lnseq(const char* label) {
  int iln, ipr, isp, m;
  kwget(refer[kRfKey], iln, ipr, isp, m);
  aabook(lnlink[kLlSeq], std::string_view(label, 16), ipr, isp, refer[kRfKey], 1);
  refer[kRfCmd] = lnlink[kLlSeq];
  if (rdchar() != ';') {
    int e;
    aaattr(LQ(refer[kRfKey] - kKwDefaults), lnlink[kLlSeq], m, e);
  }
  // The bank moves when it grows: only lnlink holds it while it is built.
  refer[kRfCmd] = 0;
  // A faulty SEQUENCE statement still reads its members, so that none of
  // them is taken for a command; the sequence is dropped at its end.
  mzpush(0, lnlink[kLlSeq], kGrowMembers, 1001, "I");
  IQ(lnlink[kLlSeq] + kSbPosCtl) = 16004;
  mzbook(2, lnlink[kLlMembers], lnlink[kLlSeq], -kSbList, "SDIR", 1, 1, kGrowMembers + 1, 2, 0);
  int k = 1;
  full = false;
  while (member(k)) {
  }
  refer[kRfCmd] = lnlink[kLlSeq];
  if (status.w[kStErr]) {
    aadrop(lnlink[kLlSeq]);
    refer[kRfCmd] = 0;
    lnlink[kLlMembers] = lnlink[kLlSeq] = 0;
    return;
  }
  IQ(lnlink[kLlMembers] + kSmLast) = k;
  const bool defined = didefi(kDirBank, std::string_view(label, 16), lnlink[kLlSeq]);
  int lev = optint.w[kDumpDefine];
  if (defined && (lev == 1 || lev == 3)) aadump(lnlink[kLlSeq]);
  if (defined && (lev == 2 || lev == 3)) dzshow("sequence", 0, lnlink[kLlSeq], "V", 0, 0, 0, 0);
  lnlink[kLlMembers] = lnlink[kLlSeq] = 0;
}
