// The statement-head reader aaread of the command loop.
//
// aaread skips empty statements and COMMENT ... ENDCOMMENT blocks, then
// splits the head into an optional label and a keyword (form 2: label:
// word), the name of an existing object (form 1), or a parameter assignment
// (form 3: name = ... or name := ...), looking words up in the keyword and
// then the bank directory, exactly first and then as unique abbreviations.
#include "lang/aa.h"

#include <cstring>

#include "lang/di.h"
#include "lang/kw.h"
#include "lang/lk.h"
#include "lang/rd.h"

namespace {

int icmnt = 0;  // comment-block nesting, kept between statements

bool starts(const char* w, int n, std::string_view s) {
  return n >= int(s.size()) && std::memcmp(w, s.data(), s.size()) == 0;
}

// Look a word up for the head; as_source puts an object found into the
// source link instead of the current command. Returns the keyword's
// directory number (0 when the keyword came from a bank's up link).
int lookup(const char* word, int len, bool as_source, bool& found) {
  found = false;
  char pad[16];
  aafill(pad, 16, std::string_view(word, len));
  int32_t& obj = refer[as_source ? kRfSource : kRfCmd];
  for (int pass = 0; pass < 2 && !found; ++pass) {
    std::string_view w = pass == 0 ? std::string_view(pad, 16) : std::string_view(word, len);
    int num;
    int32_t l;
    difind(kDirKey, w, num, l);
    if (l) {
      refer[kRfKey] = l;
      if (IQ(l + kKwProc) == 5) obj = LQ(l - kKwProto);
      found = true;
      return num;
    }
    difind(kDirBank, w, num, l);
    if (l) {
      obj = l;
      refer[kRfKey] = LQ(l + kBkUp);
      found = true;
      return 0;
    }
  }
  return 0;
}

}  // namespace

void aaread(char* label, char* keyword, int& ifs, int& ife) {
  int ierr;
  for (;;) {
    rdstat(ierr);
    const char* s = stbufc.c;
    int n = stbufi.len;
    if (s[0] == ';') continue;
    if (starts(s, n, "COMM")) {
      ++icmnt;
      continue;
    }
    if (icmnt > 0) {
      if (starts(s, n, "ENDC")) {
        --icmnt;
        continue;
      }
      if (starts(s, n, "END_FILE")) {
        rdwarn("AAREAD", "Unclosed \"COMMENT\" at end of file.");
        icmnt = 0;
        break;
      }
      continue;
    }
    break;
  }
  std::memset(label, ' ', 16);
  std::memset(keyword, ' ', 16);
  ifs = ife = 0;
  stbufi.cursor = 1;
  char word[16];
  int len;
  rdword(word, len, 16);
  if (len == 0) {
    rdfail("AAREAD", "Command should begin with a label or a keyword.");
    return;
  }
  if (rdchar() == '(') {
    int o, c, e;
    rdform(o, c, e);
    if (e) return;
    ifs = o;
    ife = c;
  }
  int form = 0;
  char word2[16];
  int len2 = 0;
  char c = rdchar();
  if (c == ':' && rdchar_at(stbufi.cursor + 1) == '=') {
    rdnext();
    form = 3;
  } else if (c == ':') {
    rdnext();
    rdword(word2, len2, 16);
    if (len2 == 0) rdfail("AAREAD", "Keyword expected after \":\".");
    form = 2;
  } else if (c == '=') {
    form = 3;
  } else if (c == ',' || c == ';') {
    form = 1;
  } else {
    rdfail("AAREAD", "End of statement \";\" expected.");
    return;
  }
  refer[kRfKey] = refer[kRfCmd] = refer[kRfSource] = 0;
  int knum = 0;
  bool found = false;
  if (form == 1) {
    knum = lookup(word, len, false, found);
  } else {
    aafill(label, 16, std::string_view(word, len));
    if (form == 2 && len2 > 0) {
      knum = lookup(word2, len2, true, found);
    } else if (form == 3) {
      int32_t l;
      difind(kDirKey, "PARAMETE", knum, l);
      refer[kRfKey] = l;
    }
  }
  if (refer[kRfKey] == 0) {
    rdfail("AAREAD", "No command keyword found.");
    return;
  }
  int32_t lk = refer[kRfKey];
  if (ifs && !(IQ(lk + kKwProc) == 6 && IQ(lk + kKwSub) == 1))
    rdwarn("AAREAD", "Redundant formal argument list.");
  diname(kDirKey, knum, keyword);
  if (refer[kRfCmd]) {
    if (IQ(lk + kKwProc) == 5 && refer[kRfCmd] == LQ(lk - kKwProto))
      diname(kDirKey, knum ? knum : IQ(lk + kKwDir), label);
    else
      diname(kDirBank, IQ(refer[kRfCmd] + kCmDir), label);
  }
}
