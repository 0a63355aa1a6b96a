// The KEYWORD and KEYEDIT statements: kwmain with its list decoders kwdim
// (type, dimensions, new name) and kwgrp (default values).
//
//   name: KEYWORD, PR=n, SP=n, attr=(item, item, ...), ... ;
//   name: KEYEDIT, source, phrase, ... ;
// Items: a type letter followed by "(", "*" or ","; ":" and a new name;
// "=" and a default value, every later item being a further default.
#include "lang/kw.h"

#include <cstring>
#include <string>

#include "exchange/dz.h"
#include "lang/aa.h"
#include "lang/dc.h"
#include "lang/di.h"
#include "lang/lk.h"
#include "lang/rd.h"
#include "lang/ut.h"

namespace {

// Only looks ahead: the cursor stays on the letter, and type is set only on success. The next
// character is tested so that a longer word is not taken for a type; "R*3" has index 2 in
// kTypeLetters, hence type 3.
bool is_type_item(int& type) {
  char c = rdchar();
  size_t t = kTypeLetters.find(c);
  char n = rdchar_at(stbufi.cursor + 1);
  if (t == std::string_view::npos || (n != '(' && n != '*' && n != ',')) return false;
  type = int(t) + 1;
  return true;
}

void not_allowed(std::string_view rout) {
  std::string t = "Character \"";
  t += rdchar();
  t += "\" is not allowed here.";
  rdfail(rout, t);
}

// Skip the rest of a bad item (ierr set); true when another item follows.
bool skip_item(int& ierr) {
  ierr = 1;
  rdfind(",);");
  const char c = rdchar();
  if (c == ',') return true;
  if (c == ')') rdnext();
  return false;
}

// After an item: "," goes on, ")" ends the list (stepped over). Returns
// false at the end of the list.
bool item_end(std::string_view rout, int& ierr) {
  char c = rdchar();
  if (c == ',') return true;
  if (c == ')') {
    rdnext();
    return false;
  }
  not_allowed(rout);
  return skip_item(ierr);
}

constexpr long long kMaxValues = 63997;

// k counts from 0 here, from 1 in kwdim and kwgrp. The cast widens the product to 64 bits before
// the limit test: 2000 * 2000 * 2000 would not fit in 32.
long long value_count(int k) { return (long long)keywdi.dim1[k] * keywdi.dim2[k] * keywdi.dim3[k]; }

}  // namespace

// Reads the attribute lists twice. The first pass puts types, dimensions and names into
// keywdi/keywdc and the start of each list into listpos; kwmake then books the banks, and in the
// second pass kwgrp stores the default values in the DEFAULTS bank, which exists only from then
// on. An error in the first pass returns before kwmake is called.
void kwmain(const char* label) {
  int32_t lkey = refer[kRfKey];
  const bool edit = IQ(lkey + kKwSub) == 2;
  int ipr = 0, isp = 0, nkat = 0, iln = 0;
  int listpos[kMaxAttr] = {};
  char name[16];
  int len = 0;
  if (edit) {
    if (rdchar() == ',') rdnext();
    rdword(name, len, 16);
    if (len == 0) {
      rdfail("KWMAIN", "Source missing for \"KEYDIT\" command.");
      return;
    }
    int num;
    int32_t lsrc;
    difind(kDirKey, std::string_view(name, len), num, lsrc);
    if (lsrc == 0) {
      rdfail("KWMAIN", "Source keyword \"" + std::string(name, len) + "\" not found.");
      return;
    }
    // The source's codes and attributes become the starting values; the phrases change this copy
    // in the table, not the source bank.
    kwget(lsrc, iln, ipr, isp, nkat);
  }
  while (rdchar() == ',') {
    rdnext();
    int ierr = 0;
    rdword(name, len, 16);
    if (len == 0) {
      rdfail("KWMAIN", "Attribute name expected.");
      ierr = 1;
    } else if (rdchar() != '=') {
      rdfail("KWMAIN", "Equals sign \"=\" expected.");
      ierr = 1;
    } else {
      rdnext();
      if (rdchar() == '(') {
        int k = 0;
        if (edit) {
          utlook(std::string_view(name, len), &keywdc.name[0][0], nkat, k);
        } else {
          // A new attribute may be an abbreviation of an earlier one (DB
          // after DB0): only an equal name is a duplicate.
          char nm16[16];
          aafill(nm16, 16, std::string_view(name, len));
          for (int i = 0; i < nkat && k == 0; ++i)
            if (std::memcmp(keywdc.name[i], nm16, 16) == 0) k = i + 1;
        }
        if (k == 0) {
          if (nkat >= kMaxAttr) {
            rdfail("KWMAIN", "Too many attributes --- at most 100 allowed.");
            int o, c, e;
            rdform(o, c, e);  // pass over its list
            ierr = 1;
          } else {
            // A KEYEDIT name not found in the source is appended in the same way. Type 3 (R) and
            // dimensions of 1 stand unless the list has a type item.
            k = ++nkat;
            std::memcpy(keywdc.name[k - 1], name, 16);
            keywdi.type[k - 1] = 3;
            keywdi.dim1[k - 1] = keywdi.dim2[k - 1] = keywdi.dim3[k - 1] = 1;
          }
        } else if (!edit) {
          // k keeps the earlier slot, so the second list changes the same entry and replaces its
          // listpos: defaults are then read from the last list only.
          rdwarn("KWMAIN", "Duplicate attribute.");
        }
        if (k > 0 && !ierr) {
          listpos[k - 1] = stbufi.cursor;
          kwdim(k, ierr);
        }
      } else {
        int32_t v;
        rdint(v, ierr);
        if (!ierr) {
          std::string_view nm(name, len);
          if (nm == "PR")
            ipr = v;
          else if (nm == "SP")
            isp = v;
          else {
            rdfail("KWMAIN", "Invalid attribute name.");
            ierr = 1;
          }
        }
      }
    }
    if (!ierr && rdchar() != ',' && rdchar() != ';') {
      not_allowed("KWMAIN");
      ierr = 1;
    }
    // Going on at the next phrase lets one run report several errors; the status stops the
    // definition after the loop.
    if (ierr) {
      status.w[kStErr] = 1;
      rdfind(",;");
    }
  }
  // A command bank holds one link per value (three more for an element),
  // and the store takes at most 64000 links in a bank.
  long long nval = 0;
  for (int k = 0; k < nkat; ++k) nval += (long long)value_count(k);
  if (!status.w[kStErr] && nval > kMaxValues) {
    rdfail("KWMAIN", "Too many attribute values --- at most 63997 allowed.");
    return;
  }
  if (status.w[kStErr]) return;
  kwmake(std::string_view(label, 16), ipr, isp, nkat);
  // A refused keyword leaves refer[kRfCmd] at 0, and kwgrp and kwput would take that for a bank
  // address.
  if (status.w[kStErr]) return;
  int first = 1;
  for (int k = 0; k < nkat; ++k) {
    if (listpos[k]) {
      stbufi.cursor = listpos[k];
      int ierr;
      kwgrp(k + 1, first, ierr);
    }
    // Advances past attributes without a list too, since their values also take up places: counts
    // 1, 6 and 1 give first = 1, 2 and 8.
    first += int(value_count(k));
  }
  stbufi.cursor = stbufi.len;
  kwput(refer[kRfCmd], nkat);
  int lev = optint.w[kDumpKeyword];
  if (lev == 1 || lev == 3) kwdump(refer[kRfCmd]);
  if (lev == 2 || lev == 3) dzshow("keyword", 0, refer[kRfCmd], "V", 0, 0, 0, 0);
}

void kwdim(int k, int& ierr) {
  ierr = 0;
  const int j = k - 1;
  for (;;) {
    rdnext();  // over "(" or ","
    int type;
    bool bad = false;
    if (is_type_item(type)) {
      keywdi.type[j] = type;
      // A type item resets all dimensions, so in KEYEDIT a new type letter alone turns an array
      // into a single value.
      keywdi.dim1[j] = keywdi.dim2[j] = keywdi.dim3[j] = 1;
      rdnext();
      if (rdchar() == '*') {
        rdnext();
        int32_t d;
        int e;
        rdint(d, e);
        if (e)
          bad = true;
        else
          keywdi.dim1[j] = d;
      } else if (rdchar() == '(') {
        int32_t i1, i2, i3;
        int e;
        dcindx(i1, i2, i3, e);
        if (e)
          bad = true;
        else {
          keywdi.dim1[j] = i1;
          keywdi.dim2[j] = i2;
          keywdi.dim3[j] = i3;
        }
      }
      // A count of 0 or less would upset the places kwmain adds up in first. The bad values stay
      // in the table, but ierr keeps kwmain from using them.
      if (!bad && (keywdi.dim1[j] < 1 || keywdi.dim2[j] < 1 || keywdi.dim3[j] < 1)) {
        rdfail("KWDIM", "Dimension must be positive.");
        bad = true;
      }
    } else if (rdchar() == ':') {
      rdnext();
      char nm[16];
      int len;
      rdword(nm, len, 16);
      if (len == 0) {
        rdfail("KWDIM", "New attribute name expected after \":\".");
        bad = true;
      } else {
        std::memcpy(keywdc.name[j], nm, 16);
      }
    } else {
      rdfind(",);");
    }
    const bool more = bad ? skip_item(ierr) : item_end("KWDIM", ierr);
    if (!more) return;
  }
}

// Goes over a list that kwdim has already accepted, stepping over type, dimensions and new name
// without storing them. From the first "=" on, every item is a value, even one that looks like a
// type letter. The places run from first to last: first 2 with 6 values gives last 7.
void kwgrp(int k, int first, int& ierr) {
  ierr = 0;
  const int j = k - 1;
  const int last = first + int(value_count(j)) - 1;
  int32_t ldef = LQ(refer[kRfCmd] - kKwDefaults);
  int pos = first;
  bool defaults = false;
  for (;;) {
    rdnext();  // over "(" or ","
    int type;
    bool bad = false;
    bool value = defaults;
    if (!defaults) {
      if (is_type_item(type)) {
        rdnext();
        if (rdchar() == '*') {
          rdnext();
          rdskip("+-0123456789");
        } else if (rdchar() == '(') {
          int o, c, e;
          rdform(o, c, e);
        }
      } else if (rdchar() == ':') {
        rdnext();
        char nm[16];
        int len;
        rdword(nm, len, 16);
      } else if (rdchar() == '=') {
        rdnext();
        defaults = value = true;
      } else {
        rdfind(",);");
      }
    }
    if (value) {
      int e;
      int before = status.w[kStErr];
      // Cleared so that a failure inside dcattr can be told from an earlier one, which would
      // otherwise make each later value look bad; the old status is merged back below.
      status.w[kStErr] = 0;
      // Fetched anew for each value, because a bank address does not hold across a call that may
      // book.
      ldef = LQ(refer[kRfCmd] - kKwDefaults);
      dcattr(keywdi.type[j], ldef, pos, last, e);
      if (e || status.w[kStErr]) bad = true;
      status.w[kStErr] |= before;
    }
    const bool more = bad ? skip_item(ierr) : item_end("KWGRP", ierr);
    if (!more) return;
  }
}
