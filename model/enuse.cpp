// USE and the used sequences: enuse, get_active, sequ_number and the range
// text enrang. Owns seqinfi/seqinfc and the used-lines bank ACTS (root
// link -12): used line i hangs at ACTS link -i; the working line is refer
// word 11.
#include "model/en.h"

#include <cstdio>
#include <cstring>

#include "lang/aa.h"
#include "lang/dc.h"
#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "lang/ut.h"
#include "model/ln.h"
#include "platform/fio.h"

namespace {

// Makes a beam line the working line and keeps the record of expanded ones. A used line has one
// number i that ties together its name slot in seqinfc, its link -i in the ACTS bank and, while
// current, the number in seqinfi; these must change together. enuse expands or re-expands a line,
// or keeps the old one, and then applies the optional range, symmetry and superperiod attributes
// to it. get_active only switches between lines already expanded, and enrang writes a decoded
// range as text for the line's bank.
void reg() { lkreg(enlink, "/ENLINK/", 6); }

// Invalidate the positions of every BETA0 bank.
void beta0_reset() {
  int n;
  int32_t lkey;
  difind(kDirKey, "BETA0", n, lkey);
  if (lkey == 0) return;
  // Overwrites the word in which a BETA0 command stored its position, because the newly expanded
  // line may number its positions differently.
  for (int32_t l = LQ(lkey - kKwChain); l != 0; l = LQ(l)) IQ(l + kBkIdn) = -99999;
}

// Non-blank characters of src (n characters) appended to text at k (< lim).
void putnb(char* text, int& k, int lim, const char* src, int n) {
  for (int i = 0; i < n && k < lim; ++i)
    if (src[i] != ' ') text[k++] = src[i];
}

}  // namespace

// Compares the full 16 characters, so name has to be blank padded. Slots count from 1, which
// leaves 0 to mean not found.
int sequ_number(const char* name) {
  int found = 0;
  for (int i = 1; i <= seqinfi.w[kSiCount] && i <= kMaxUsedSeq; ++i)
    if (std::memcmp(seqinfc.name[i], name, 16) == 0) found = i;
  return found;
}

void get_active(const char* name, const char* tag) {
  int i = sequ_number(name);
  if (i == 0) {
    char t[80];
    std::snprintf(t, sizeof t, "Unknown sequence %.*s requested, old kept.",
                  int(aatrim(name, 16).size()), name);
    aawarn(tag, t);
    return;
  }
  if (i == seqinfi.w[kSiCur]) return;
  refer[kRfLine] = LQ(LQ(lroot() - kRootActs) - i);
  seqinfi.w[kSiCur] = i;
  // memmove stays correct even when name points into seqinfc itself.
  std::memmove(seqinfc.name[kScCur], name, 16);
  enget();
  lnmark(tag);
}

void enrang(int32_t lrang, char* text) {
  // The six words are two triples of code, directory number and occurrence: w[0] to w[2] for the
  // first end, w[3] to w[5] for the second.
  int32_t w[6];
  for (int k = 0; k < 6; ++k) w[k] = IQ(lrang + kRgCode + k);
  char n1[16], n2[16];
  diname(kDirBank, w[1], n1);
  diname(kDirBank, w[4], n2);
  std::memset(text, ' ', 40);
  int k = 0;
  // Here one name serves both ends. With name QF and occurrences 3 and 7 the text becomes QF[3/7]
  // once putnb has dropped the padding; a zero occurrence leaves the bare name.
  if (w[0] > 6) {
    if (w[2] != 0) {
      char f[41];
      fio::swrite(std::span<char>(f, 40), "(A12,'[',I6,'/',I6,']')",
                  {std::string_view(n1, 12), w[2], w[5]});
      putnb(text, k, 40, f, 40);
    } else {
      std::memcpy(text, n1, 16);
    }
    return;
  }
  char lab[2][20];
  int len[2];
  for (int p = 0; p < 2; ++p) {
    int code = w[3 * p], occ = w[3 * p + 2];
    const char* nm = p == 0 ? n1 : n2;
    std::memset(lab[p], ' ', 20);
    len[p] = 2;
    switch (code) {
      case 1: std::memcpy(lab[p], "#S", 2); break;
      case 2: std::memcpy(lab[p], "#E", 2); break;
      case 3: std::memcpy(lab[p], "#F", 2); break;
      case 4: std::memcpy(lab[p], "#L", 2); break;
      case 5:
        fio::swrite(std::span<char>(lab[p], 20), "('#',I7)", {occ});
        len[p] = 8;
        break;
      default:
        fio::swrite(std::span<char>(lab[p], 20), "(A12,'[',I6,']')",
                    {std::string_view(nm, 12), occ});
        // Length 12 cuts off the bracket part when there is no occurrence number, so MQ with 0
        // gives MQ and with 2 gives MQ[2].
        len[p] = occ == 0 ? 12 : 20;
        break;
    }
  }
  // Two full labels and the slash need 41 characters but text holds 40, so the limit passed to
  // putnb is what prevents an overrun.
  putnb(text, k, 40, lab[0], len[0]);
  if (k < 40) text[k++] = '/';
  putnb(text, k, 40, lab[1], len[1]);
}

void enuse() {
  reg();
  int32_t lc = refer[kRfCmd];
  int old = seqinfi.w[kSiCur];
  bool added = false;
  auto tcode = [](int j) { return IQ(refer[kRfCmd] + kCmCell * j + kCmType); };
  // Type 70 stands for a line attribute that was not given, and a command without attributes is
  // treated alike: the old line stays.
  int t1 = IQ(lc + kCmNval) >= 1 ? tcode(1) : 70;
  if (t1 == 70) {
    if (refer[kRfLine] == 0) {
      aawarn("ENUSE", "No beam line specified.");
      return;
    }
    char t[60];
    std::snprintf(t, sizeof t, "Old beam line kept: %.16s", textp(refer[kRfLine], kSqName));
    aainfo("ENUSE", t);
  } else {
    int inum = IQ(lc + kCmCell * 1 + kCmVal);
    if (inum == 0 || t1 < 70 || t1 > 79) {
      rdfail("ENUSE", "Invalid line reference.");
      return;
    }
    char name[16];
    diname(kDirBank, inum, name);
    std::memcpy(seqinfc.name[kScCur], name, 16);
    int idx = sequ_number(name);
    if (idx == 0) {
      // More used sequences than the name table holds is refused.
      if (seqinfi.w[kSiCount] >= kMaxUsedSeq) {
        aafail("ENUSE", "Too many used sequences (at most 100).");
        if (old) std::memcpy(seqinfc.name[kScCur], seqinfc.name[old], 16);
        return;
      }
      enlink[kElActs] = LQ(lroot() - kRootActs);
      // A full ACTS bank grows by its own link count, so 10 links become 20, before the new number
      // is handed out.
      if (IQ(enlink[kElActs] + kBkNl) == seqinfi.w[kSiCount])
        mzpush(0, enlink[kElActs], IQ(enlink[kElActs] + kBkNl), 0, "I");
      enlink[kElActs] = 0;
      idx = ++seqinfi.w[kSiCount];
      added = true;
    } else {
      get_active(name, "ENUSE");
      if (refer[kRfLine]) lndrop(LQ(LQ(lroot() - kRootActs) - idx));
      // The old expansion has just been dropped, so its address must not stay in refer.
      refer[kRfLine] = 0;
    }
    seqinfi.w[kSiCur] = idx;
    // Fetched afresh, since the push above may have moved the bank.
    int32_t lacts = LQ(lroot() - kRootActs);
    lnrefe(refer[kRfCmd], 1, refer[kRfLine], lacts, -idx);
    if (status.w[kStErr] || refer[kRfLine] == 0) {
      if (added) --seqinfi.w[kSiCount];
      seqinfi.w[kSiCur] = old;
      // If the failed line was itself the current one, its earlier expansion is already gone, so
      // there is no line to return to and the word becomes 0.
      refer[kRfLine] = old && old != idx ? LQ(LQ(lroot() - kRootActs) - old) : 0;
      if (old) std::memcpy(seqinfc.name[kScCur], seqinfc.name[old], 16);
      return;
    }
    char t[60];
    std::snprintf(t, sizeof t, "%s%.16s",
                  added ? "New beam line expanded: " : "Beam line re-expanded: ", name);
    // The slot is filled only after a successful expansion, so a refused line leaves no name
    // behind.
    std::memcpy(seqinfc.name[idx], name, 16);
    enget();
    aainfo("ENUSE", t);
    beta0_reset();
  }
  lc = refer[kRfCmd];
  if (IQ(lc + kCmNval) >= 2 && tcode(2) == 81) {
    int32_t ls = refer[kRfLine];
    // Opens the range to the full line first; if utgrng then fails, the line is left with that
    // full extent.
    IQ(ls + kSqFirst) = 1;
    IQ(ls + kSqLast) = lnnpos(ls);
    int first, last, ierr;
    utgrng(LQ(refer[kRfCmd] - 2), refer[kRfLine], first, last, ierr);
    if (ierr) return;
    ls = refer[kRfLine];
    char text[40];
    enrang(LQ(refer[kRfCmd] - 2), text);
    std::memcpy(textp(ls, kSqRange), text, 40);
    IQ(ls + kSqFirst) = first;
    IQ(ls + kSqLast) = last;
    lnmark("ENUSE");
  }
  lc = refer[kRfCmd];
  // Attributes 3 and 4 are stored only when given with the expected type; otherwise the line's
  // present values stay.
  if (IQ(lc + kCmNval) >= 3 && tcode(3) == 51)
    IQ(refer[kRfLine] + kSqSymm) = IQ(lc + kCmCell * 3 + kCmVal) ? 1 : 0;
  if (IQ(lc + kCmNval) >= 4 && tcode(4) == 21)
    IQ(refer[kRfLine] + kSqSuper) = IQ(lc + kCmCell * 4 + kCmVal);
}
