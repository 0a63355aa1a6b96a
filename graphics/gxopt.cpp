// Options store of the plot package: gxundf, gxsvar, gxqvar, gxsdef,
// gxqwac, and the records gxcomi, gxcomr, gxcomc, vi11i, vi11c.
//
// An option is set when its set word holds the marker; the defaults loader
// "OPTINI" fills only the unset ones, so options a caller set before the
// initialisation survive it.
#include "graphics/gx.h"

#include <algorithm>
#include <cstring>

// Holds the shared records of the package and the functions that set, query and reset what is in
// them. A key is looked up in one table whose index also addresses the value and its set word;
// storing through gxsvar or a default writes the marker there, and OPTINI then passes over the
// option. gxundf makes the marker and must have run before set words mean anything, so the storing
// functions call it first. Axis and curve sets are kept apart from this: they have no set words
// and are overwritten as a whole or word by word.
Gxcomi gxcomi;
Gxcomr gxcomr;
Gxcomc gxcomc;
Vi11i vi11i;
Vi11c vi11c;

namespace {

constexpr int32_t kMarker = 654321;
// Until this is true a set word and the marker can both be zero and look equal, which is why
// gxisset tests it as well.
bool marker_made = false;

// One row of the option table. The type decides which of the three defaults applies, and the row
// position must match GxOpt, since find_key returns it as the option index.
struct OptDef {
  const char* key;  // six characters
  char type;        // I, R, C, '-' (ICTARV: no value)
  int32_t idef;
  float rdef;
  const char* cdef;
};
// By GxOpt.
constexpr OptDef kOpts[kGxNopt] = {
    {"ITERMT", 'I', 101, 0, nullptr},   {"INTERM", 'I', 0, 0, nullptr},
    {"INMETA", 'I', 2, 0, nullptr},     {"IERRUN", 'I', 10, 0, nullptr},
    {"IMETUN", 'I', 11, 0, nullptr},    {"INUNIT", 'I', 5, 0, nullptr},
    {"IOUNIT", 'I', 6, 0, nullptr},     {"ISFFLG", 'I', 0, 0, nullptr},
    {"ISQFLG", 'I', 0, 0, nullptr},     {"IWTFLG", 'I', 0, 0, nullptr},
    {"ICLFLG", 'I', 1, 0, nullptr},     {"INORMT", 'I', 2, 0, nullptr},
    {"IPSEPS", 'I', 1, 0, nullptr},     {"IDINIT", 'I', 0, 0, nullptr},
    {"ITSEOP", 'I', 0, 0, nullptr},     {"ICTARV", '-', 0, 0, nullptr},
    {"NXPIX ", 'I', 1000, 0, nullptr},  {"NYPIX ", 'I', 1000, 0, nullptr},
    {"XMETAF", 'R', 0, 27.0f, nullptr}, {"YMETAF", 'R', 0, 19.0f, nullptr},
    {"WTTIME", 'R', 0, 0.5f, nullptr},  {"SMETNM", 'C', 0, 0, "GXMETA"},
    {"SERRNM", 'C', 0, 0, "GXFERR"},    {"SDEFNL", 'C', 0, 0, "/"},
};

int find_key(std::string_view key) {
  char k[6];
  // Short keys are padded and long ones cut, so "NXPIX" finds "NXPIX " and letters beyond the
  // sixth are ignored. Case matters.
  for (int i = 0; i < 6; ++i) k[i] = i < int(key.size()) ? key[i] : ' ';
  for (int i = 0; i < kGxNopt; ++i)
    if (std::memcmp(kOpts[i].key, k, 6) == 0) return i;
  return -1;
}

// Cuts text that is too long and fills the rest with blanks; no terminator is written, so readers
// must know the capacity.
void put_text(char* dst, int cap, std::string_view s) {
  int n = std::min<int>(cap, int(s.size()));
  std::memcpy(dst, s.data(), n);
  std::memset(dst + n, ' ', cap - n);
}

// NXPIX and NYPIX live in vi11i. Reading iopt directly for these two would miss the stored value.
int32_t& ioptref(int k) {
  if (k == kGxNxpix) return vi11i.nxpix;
  if (k == kGxNypix) return vi11i.nypix;
  return gxcomi.iopt[k];
}

void set_default(int k) {
  const OptDef& d = kOpts[k];
  switch (k) {
    case kGxXmetaf: gxcomr.xmetaf = d.rdef; break;
    case kGxYmetaf: gxcomr.ymetaf = d.rdef; break;
    case kGxWttime: gxcomr.wttime = d.rdef; break;
    case kGxSmetnm: put_text(gxcomc.smetnm, 256, d.cdef); break;
    case kGxSerrnm: put_text(gxcomc.serrnm, 256, d.cdef); break;
    case kGxSdefnl: gxcomc.sdefnl = '/'; break;
    default: ioptref(k) = d.idef;
  }
  // A default counts as set afterwards, so a second OPTINI leaves it alone.
  gxcomi.iset[k] = gxcomi.marker;
}

bool starts(std::string_view group, std::string_view word) {
  return group.substr(0, word.size()) == word;
}

}  // namespace

void gxundf() {
  if (marker_made) return;
  marker_made = true;
  // If the word already holds the usual value, the next lower one is taken, so set words left over
  // with the old value do not pass as set.
  gxcomi.marker = gxcomi.marker == kMarker ? kMarker - 1 : kMarker;
}

bool gxisset(int opt) { return gxcomi.iset[opt] == gxcomi.marker && marker_made; }

// Uses the one argument that matches the type of the key and ignores the others, as it does an
// unknown key. ICTARV has no value and is merely marked as set.
void gxsvar(std::string_view key, int32_t ivalue, float rvalue, std::string_view text) {
  gxundf();
  int k = find_key(key);
  if (k < 0) return;
  switch (kOpts[k].type) {
    case 'I': ioptref(k) = ivalue; break;
    case 'R':
      if (k == kGxXmetaf) gxcomr.xmetaf = rvalue;
      if (k == kGxYmetaf) gxcomr.ymetaf = rvalue;
      if (k == kGxWttime) gxcomr.wttime = rvalue;
      break;
    case 'C':
      if (k == kGxSmetnm) put_text(gxcomc.smetnm, 256, text);
      if (k == kGxSerrnm) put_text(gxcomc.serrnm, 256, text);
      if (k == kGxSdefnl) gxcomc.sdefnl = text.empty() ? ' ' : text[0];
      break;
    default: break;
  }
  gxcomi.iset[k] = gxcomi.marker;
}

void gxqvar(std::string_view key, int32_t& ivalue, float& rvalue, char* text, int tlen) {
  int k = find_key(key);
  // For these keys the output arguments stay unchanged, so a caller should give them a value
  // beforehand.
  if (k < 0 || k == kGxItseop || k == kGxIctarv || k == kGxWttime) return;
  switch (kOpts[k].type) {
    case 'I': ivalue = ioptref(k); break;
    case 'R': rvalue = k == kGxXmetaf ? gxcomr.xmetaf : gxcomr.ymetaf; break;
    case 'C':
      if (tlen < 1) return;
      if (k == kGxSdefnl) {
        std::memset(text, ' ', tlen);
        text[0] = gxcomc.sdefnl;
      } else {
        put_text(text, tlen, std::string_view(k == kGxSmetnm ? gxcomc.smetnm : gxcomc.serrnm, 256));
      }
      break;
    default: break;
  }
}

// Restores defaults for the group that the name begins with. For axes and curves number picks one
// set and 0 means all; a number out of range does nothing.
void gxsdef(std::string_view group, int number) {
  gxundf();
  std::string_view g = group.substr(0, std::min<size_t>(group.size(), 50));
  if (starts(g, "OPTION") || starts(g, "OPTINI")) {
    // OPTION overwrites all options in the list, while OPTINI fills those not yet set. ITSEOP and
    // ICTARV are not in the list and keep their state under both.
    bool force = starts(g, "OPTION");
    std::memset(gxcomc.fname, ' ', sizeof gxcomc.fname);
    constexpr int order[] = {kGxInunit, kGxIounit, kGxInormt, kGxImetun, kGxIerrun, kGxXmetaf,
                             kGxYmetaf, kGxItermt, kGxInterm, kGxIsfflg, kGxIsqflg, kGxIwtflg,
                             kGxIclflg, kGxInmeta, kGxIpseps, kGxIdinit, kGxNxpix,  kGxNypix,
                             kGxSerrnm, kGxSmetnm, kGxSdefnl, kGxWttime};
    for (int k : order)
      if (force || gxcomi.iset[k] != gxcomi.marker) set_default(k);
    vi11i.icol = 1;
    constexpr const char* names[6] = {"black", "red", "green", "blue", "cyan", "magenta"};
    for (int i = 0; i < 6; ++i) put_text(vi11c.colnam[i], 16, names[i]);
    return;
  }
  if (starts(g, "DEVICE")) {
    jselnt(gxcomi.iopt[kGxInormt]);
    gxcomr.devarea[0] = 0.05f;
    gxcomr.devarea[1] = 0.95f;
    gxcomr.devarea[2] = 0.05f;
    gxcomr.devarea[3] = 0.95f;
    const float all[4] = {0, 1, 0, 1};
    // gxsvpt reads devarea, so the area has to be stored first. The fractions 0 to 1 then make the
    // viewport equal to it, 0.05 to 0.95 both ways.
    gxsvpt(all);
    return;
  }
  if (starts(g, "CURVE")) {
    if (number < 0 || number > 20) return;
    for (int k = 1; k <= 20; ++k) {
      if (number != 0 && k != number) continue;
      constexpr int32_t w[kCrWords] = {1, 1, 1, 1, 0, 1, 0, 0, 0, 10};
      std::copy(w, w + kCrWords, gxcomi.icrv[k - 1]);
      gxcomc.csym[k - 1] = '*';
    }
    return;
  }
  bool xax = starts(g, "XAX"), yax = starts(g, "YAX"), both = starts(g, "AXIS");
  if (!(xax || yax || both) || number < 0 || number > 4) return;
  for (int kind = 0; kind < 2; ++kind) {
    if (!both && !(kind == 0 ? xax : yax)) continue;
    for (int a = 1; a <= 4; ++a) {
      if (number != 0 && a != number) continue;
      // The words given as a take the number of the axis itself, so the four axes start out
      // different in those places.
      const int32_t w[kAxWords] = {0, -1, 1, a, a, a, 10, 10, 2, 2, 1, 0,
                                   0, 0,  0, 0, 0, 0, 0,  0,  a, 0, 0};
      std::copy(w, w + kAxWords, gxcomi.iax[kind][a - 1]);
      // Equal ends mean no fixed limits: gxprwn accepts a pair just when the first is below the
      // second.
      gxcomr.axrange[kind][a - 1][0] = 0;
      gxcomr.axrange[kind][a - 1][1] = 0;
      std::memset(gxcomc.axtitle[kind][a - 1], ' ', 300);
      std::memset(gxcomc.axfmt[kind][a - 1], ' ', 20);
    }
  }
}

// The order is left, right, bottom, top. The values are those of the last frame, after any cut to
// a square.
void gxqwac(float* values) { std::copy(gxcomr.fbox, gxcomr.fbox + 4, values); }

// ------------------------------------------------------------ axis and curve sets

namespace {
// Accepts a capital X or Y with optional trailing blanks; -1 makes the callers return without
// touching the set.
int axis_kind(std::string_view kind) {
  while (!kind.empty() && kind.back() == ' ') kind.remove_suffix(1);
  if (kind == "X") return 0;
  if (kind == "Y") return 1;
  return -1;
}
}  // namespace

// range must point to two floats, as both are copied whatever the words say. Title and format are
// cut to 300 and 20 characters.
void gxsaxs(std::string_view kind, int number, int count, const int32_t* words, const float* range,
            std::string_view title, std::string_view format) {
  int k = axis_kind(kind);
  if (k < 0 || number < 1 || number > 4) return;
  put_text(gxcomc.axtitle[k][number - 1], 300, title);
  put_text(gxcomc.axfmt[k][number - 1], 20, format);
  // A short count changes the leading words and leaves the rest as they were; surplus words are
  // ignored.
  for (int i = 0; i < std::min(count, int(kAxWords)); ++i) gxcomi.iax[k][number - 1][i] = words[i];
  gxcomr.axrange[k][number - 1][0] = range[0];
  gxcomr.axrange[k][number - 1][1] = range[1];
}

void gxqaxs(std::string_view kind, int number, int& count, int32_t* words, float* range,
            char* title, int tlen, char* format, int flen) {
  // A count of 0 on return tells the caller that the kind or number was not valid and nothing else
  // was filled.
  count = 0;
  int k = axis_kind(kind);
  if (k < 0 || number < 1 || number > 4) return;
  count = kAxWords;
  // All 23 words are copied, so the array passed in needs room for them whatever count held on
  // entry.
  std::copy(gxcomi.iax[k][number - 1], gxcomi.iax[k][number - 1] + kAxWords, words);
  range[0] = gxcomr.axrange[k][number - 1][0];
  range[1] = gxcomr.axrange[k][number - 1][1];
  if (tlen > 0) put_text(title, tlen, std::string_view(gxcomc.axtitle[k][number - 1], 300));
  if (flen > 0) put_text(format, flen, std::string_view(gxcomc.axfmt[k][number - 1], 20));
}

void gxscrv(int number, int count, const int32_t* words, std::string_view symbol) {
  if (number < 1 || number > 20) return;
  for (int i = 0; i < std::min(count, int(kCrWords)); ++i) gxcomi.icrv[number - 1][i] = words[i];
  // An empty symbol is stored as a blank, and just the first character of a longer one is kept.
  gxcomc.csym[number - 1] = symbol.empty() ? ' ' : symbol[0];
}

void gxqcrv(int number, int& count, int32_t* words, char& symbol) {
  // As in gxqaxs, 0 signals a bad number; words and symbol are then unchanged. Otherwise words
  // needs room for 10 entries.
  count = 0;
  if (number < 1 || number > 20) return;
  count = kCrWords;
  std::copy(gxcomi.icrv[number - 1], gxcomi.icrv[number - 1] + kCrWords, words);
  symbol = gxcomc.csym[number - 1];
}

// Clears ranges to zero but text to blanks, because a blank is what the padded text records use
// for empty. The set words in iset are not touched.
void gxtint() {
  std::memset(gxcomr.crange, 0, sizeof gxcomr.crange);
  std::memset(gxcomr.cwind, 0, sizeof gxcomr.cwind);
  std::memset(gxcomr.axrange, 0, sizeof gxcomr.axrange);
  std::memset(gxcomc.smetnm, ' ', 256);
  std::memset(gxcomc.serrnm, ' ', 256);
  std::memset(gxcomc.axtitle, ' ', sizeof gxcomc.axtitle);
  std::memset(gxcomc.axfmt, ' ', sizeof gxcomc.axfmt);
  std::memset(gxcomc.csym, ' ', sizeof gxcomc.csym);
  gxcomc.sdefnl = ' ';
}
