// Building a command from the statement: aacmnd (book or update the
// current command) and aaattr, the attribute-phrase parser.
//
// Phrases follow the head, each after ",": name=value, name>value,
// name<value (named), a logical name alone (true, "-name" false), a name
// alone (its default), or a value alone (positional: it goes to the current
// position, which advances through the attributes in order).
#include "lang/aa.h"

#include <cstring>

#include "lang/dc.h"
#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "lang/ut.h"

namespace {

// Number of values the attribute takes: dimensions 3, 2, 1 give 6 consecutive cells.
int size_of(int a) { return keywdi.dim1[a] * keywdi.dim2[a] * keywdi.dim3[a]; }

// "(" followed only by digits and "," up to ")" at position p.
bool index_list_at(int p) {
  if (rdchar_at(p) != '(') return false;
  for (int q = p + 1; q <= stbufi.len; ++q) {
    char c = stbufc.c[q - 1];
    // At least one character must lie between the parentheses: "(2,1)" passes, "()" does not. Only
    // the characters are checked here; dcindx decodes the numbers.
    if (c == ')') return q > p + 1;
    if (!rddigit(c) && c != ',') return false;
  }
  return false;
}

}  // namespace

// Takes phrases one by one while the cursor stands on ",". Each is first tried as a name and, if
// no name claims it, decoded again from its start as a positional value. A negative nattr selects
// the quiet form: at a phrase that fits no attribute it returns without a message, with the cursor
// set back before that phrase so that the caller can go on from there.
void aaattr(int32_t ldef, int32_t lcmd, int nattr, int& ierr) {
  ierr = 0;
  const bool quiet = nattr < 0;
  if (quiet) nattr = -nattr;
  if (nattr > kMaxAttr) nattr = kMaxAttr;
  aalink[kAlTarget] = lcmd;
  aalink[kAlDefaults] = ldef;
  aamark("AAATTR", lcmd);
  int first[kMaxAttr + 1];
  first[0] = 1;
  // first[a] is the number of the attribute's first value, counted from 1: sizes 1, 3, 2 give 1,
  // 2, 5, 7. The extra entry makes first[a + 1] - 1 the last value for the last attribute too.
  for (int a = 0; a < nattr; ++a) first[a + 1] = first[a] + size_of(a);
  int iattr = 0, ifrst = 1, ilast = nattr > 0 ? size_of(0) : 0;
  while (rdchar() == ',') {
    while (ifrst > ilast && iattr < nattr - 1) ilast += size_of(++iattr);
    rdnext();
    char c = rdchar();
    // An empty phrase skips one value: with single-valued attributes, the 5 in ",,5" goes to value
    // 2.
    if (c == ',') {
      ++ifrst;
      continue;
    }
    if (c == ';') break;
    const int start = stbufi.cursor;
    const int before = status.w[kStErr];
    // Cleared so that the test after the phrase sees the errors of this phrase alone; the earlier
    // state is merged back before the loop goes on or returns.
    status.w[kStErr] = 0;
    bool bad = false, positional = true;
    char sign = 0;
    if (c == '+' || c == '-') {
      sign = c;
      rdnext();
    }
    char name[16];
    int len;
    const bool word = rdletter(rdchar());
    rdword(name, len, 16);
    if (len > 0 && word) {
      int ip = stbufi.cursor;
      bool idx = index_list_at(ip);
      int q = ip;
      if (idx) {
        while (rdchar_at(q) != ')') ++q;
        ++q;
      }
      char after = rdchar_at(q);
      bool rel = after == '=' || after == '>' || after == '<';
      // A name followed by anything else, as in "L*2", begins an expression and is left to the
      // positional branch.
      if (rel || after == ',' || after == ';') {
        int k;
        utlook(std::string_view(name, len), &keywdc.name[0][0], nattr, k);
        if (k > 0) {
          const int a = k - 1;
          // Indices default to 1, so a bare array name means its first element. The first index
          // runs fastest: in a 3 by 2 attribute whose first value is number 5, (2,2) is value 5 +
          // 1 + 3 = 9.
          int32_t i1 = 1, i2 = 1, i3 = 1;
          int e = 0;
          if (idx) dcindx(i1, i2, i3, e);
          stbufi.cursor = q;
          if (e) {
            bad = true;
          } else if (i1 < 1 || i2 < 1 || i3 < 1 || i1 > keywdi.dim1[a] || i2 > keywdi.dim2[a] ||
                     i3 > keywdi.dim3[a]) {
            rdfail("AAATTR", "Index out of range.");
            bad = true;
          }
          // Only indices within the dimensions give a value number.
          int p = bad ? first[a]
                      : first[a] + (i1 - 1) + (i2 - 1) * keywdi.dim1[a] +
                            (i3 - 1) * keywdi.dim1[a] * keywdi.dim2[a];
          if (!bad && rel) {
            positional = false;
            if (sign) {
              rdfail("AAATTR", "Invalid attribute phrase.");
              bad = true;
            } else {
              // Moving the position here makes later values without a name continue from the named
              // attribute.
              iattr = a;
              ifrst = p;
              ilast = first[a + 1] - 1;
              rdnext();
              dcattr(keywdi.type[a], aalink[kAlTarget], ifrst, ilast, e);
              if (e) bad = true;
            }
          } else if (!bad && keywdi.type[a] == 5) {
            positional = false;
            int32_t l = aalink[kAlTarget];
            IQ(l + kCmCell * p + kCmType) = 51;
            IQ(l + kCmCell * p + kCmVal) = sign == '-' ? 0 : 1;
            iattr = a;
            ifrst = p + 1;
            ilast = first[a + 1] - 1;
          } else if (!bad) {
            int32_t ld = aalink[kAlDefaults];
            // Without a default the name may still be a value, so the phrase stays positional and
            // is decoded from its start.
            if (ld && cmgiven(ld, p)) {
              positional = false;
              if (sign) {
                rdfail("AAATTR", "Invalid attribute phrase.");
                bad = true;
              } else {
                aacopy(aalink[kAlDefaults], p, aalink[kAlTarget]);
                iattr = a;
                ifrst = p + 1;
                ilast = first[a + 1] - 1;
              }
            }
          } else {
            positional = false;
          }
        } else if (rel) {
          if (quiet) {
            stbufi.cursor = start - 1;
            status.w[kStErr] |= before;
            aalink[kAlTarget] = aalink[kAlDefaults] = 0;
            return;
          }
          positional = false;
          rdfail("AAATTR", "Unknown attribute name.");
          bad = true;
        }
      }
    }
    if (positional && !bad) {
      stbufi.cursor = start;
      if (ifrst > ilast) {
        if (quiet) {
          stbufi.cursor = start - 1;
          status.w[kStErr] |= before;
          aalink[kAlTarget] = aalink[kAlDefaults] = 0;
          return;
        }
        rdfail("AAATTR", "Attempt to store beyond last attribute.");
        bad = true;
      } else {
        int e;
        dcattr(keywdi.type[iattr], aalink[kAlTarget], ifrst, ilast, e);
        if (e) bad = true;
      }
    }
    if (bad || status.w[kStErr]) {
      ierr = 1;
      status.w[kStErr] = 1;
      // Skipping to the next separator lets the remaining phrases be checked in the same pass.
      rdfind(",;");
    }
    status.w[kStErr] |= before;
  }
  if (rdchar() != ';') {
    rdfail("AAATTR", "Semicolon \";\" expected.");
    ierr = 1;
  }
  aalink[kAlTarget] = aalink[kAlDefaults] = 0;
}

void aacmnd(const char* label, const char* keyword) {
  int iln, ipr, isp, nkat;
  kwget(refer[kRfKey], iln, ipr, isp, nkat);
  bool created = false, parsed = false;
  if (refer[kRfCmd] == 0) {
    int32_t l;
    aabook(l, std::string_view(label, 16), ipr, isp, refer[kRfKey], 1);
    refer[kRfCmd] = l;
    created = true;
    // Copied before the phrases are parsed, so that values in the statement replace those of the
    // source.
    if (refer[kRfSource]) {
      int n = IQ(refer[kRfCmd] + kCmNval);
      for (int j = 1; j <= n; ++j) aacopy(refer[kRfSource], j, refer[kRfCmd]);
    }
  }
  if (rdchar() != ';') {
    int e;
    aaattr(LQ(refer[kRfKey] - kKwDefaults), refer[kRfCmd], nkat, e);
    parsed = true;
  }
  if (status.w[kStErr]) {
    // A new bank goes with its statement; an existing object keeps its
    // definition (dropping it would leave its name pointing at nothing).
    if (created) aadrop(refer[kRfCmd]);
    return;
  }
  // An existing command named without phrases is unchanged and needs no new definition.
  if (created || parsed) didefi(kDirBank, std::string_view(label, 16), refer[kRfCmd]);
}
