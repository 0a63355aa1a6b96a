// Lifecycle of the plot package: gxinit, gxopen, gxclrw, gxwait, gxclos,
// gxterm, gxstep, gxopps, the file opener gxsfop, gxeopn, and the start-up
// dialogue gxasku, gxask1, gxask2 with gxrdtx, gxform and affirm.
//
// File state: 0 none, 1 PostScript open, 2 EPS open, -1 PostScript closed
// (the next output reopens it), -2 EPS armed (the next output opens the
// next numbered file). Every state word that is "true" holds the marker.
#include "graphics/gx.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/fio.h"
#include "store/kernel.h"

namespace {

// Opens, clears and closes the plot window and the picture file, and asks the user for both at
// start-up. The dialogue runs ahead of gxinit and marks its answers as set, so that loading the
// defaults keeps them. gxinit opens the window and either starts the PostScript file or arms EPS
// output; gxstep, reached when a new frame finds fstate negative, opens the next file through
// gxsfop. gxclrw finishes an EPS picture, while gxterm closes whatever is still open and leaves
// fstate negative, so that a later frame can start output again.
void default_quit() {
  fio::flush_all();
  std::exit(0);
}

// Returns a reference, so the same call reads an option or assigns it. Assigning does not mark the
// option as set; that takes mark.
int32_t& opt(int k) { return gxcomi.iopt[k]; }
bool on(int32_t w) { return w == gxcomi.marker; }
void mark(int k) { gxcomi.iset[k] = gxcomi.marker; }

// The text records are blank padded and carry no terminator, so the length has to be passed in.
std::string trimmed(const char* s, int n) {
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s, n);
}

void put_text(char* dst, int cap, std::string_view s) {
  int n = std::min<int>(cap, int(s.size()));
  std::memcpy(dst, s.data(), n);
  std::memset(dst + n, ' ', cap - n);
}

// The error unit for the package's messages; standard output when the
// declared unit was closed meanwhile (the echo file rerouted), so that a
// message is not lost.
int err_unit() {
  const int u = opt(kGxIerrun);
  return fio::is_open(u) ? u : 6;
}

// Close the PostScript or EPS unit; a write that failed on the way (a full
// disk) is reported on the error unit as the failed open is, so a picture
// file that did not get out is not taken for written.
void close_file() {
  // The unit option may be negative; its magnitude is the unit, as in gxsfop. No message is
  // written when the error unit is the very unit being closed.
  const int unit = std::abs(opt(kGxImetun));
  if (fio::close(unit) != 0 && opt(kGxIerrun) != unit)
    fio::write(err_unit(), "(a,a)", {" GX error: cannot write file ", trimmed(gxcomc.fname, 256)});
}

// ITSEOP blocks the window just when it is both set and nonzero, so a leftover value in an unset
// option has no effect.
bool x11_allowed() { return !(gxisset(kGxItseop) && opt(kGxItseop) != 0) && opt(kGxInterm) > 0; }

// Read one dialogue answer; the end of the input ends the run.
std::string answer() {
  std::string text;
  int ierr;
  gxrdtx(opt(kGxInunit), text, ierr);
  if (ierr != 0) {
    fio::write_list(opt(kGxIounit), {"Error on Input, stop."});
    // gxquit is a replaceable pointer. Should a replacement return, the caller gets the 80 blanks
    // that gxrdtx leaves after a failed read.
    gxquit();
  }
  return text;
}

// A size answer read with the format gxform builds; false when it holds
// no number.
bool read_size(const std::string& text, float& value) {
  // gxform needs a blank after the field, which gxrdtx supplies. "27" is then read as I2 and
  // "27.5" as F4.1; value is untouched when false is returned.
  std::string fmt;
  gxform(fmt, text);
  if (fmt.find('I') != std::string::npos) {
    int32_t i = 0;
    if (fio::sread(text, fmt, {i}) != 0) return false;
    value = float(i);
    return true;
  }
  if (fmt.find('A') != std::string::npos || fmt.find('L') != std::string::npos) return false;
  float r = 0;
  if (fio::sread(text, fmt, {r}) != 0) return false;
  value = r;
  return true;
}

}  // namespace

void (*gxquit)() = default_quit;

void gxinit() {
  gxundf();
  // The banner appears at the first initialisation, since gxterm leaves inited alone.
  if (!on(gxcomi.inited)) fio::write(6, "(/' RUDAZO-X11 ',F5.2,' initialized'/)", {1.50f});
  gxcomi.fstate = 0;
  gxcomi.epscnt = 0;
  gxcomi.drawn = 0;
  gxcomi.pagecnt = 0;
  jopks(opt(kGxIerrun), 0);
  // OPTINI fills the options still unset, so it has to run before the window and file options are
  // used below.
  gxsdef("OPTINI", 0);
  opt(kGxItermt) = opt(kGxInterm) != 0 ? 1 : 0;
  if (x11_allowed()) jopwk(opt(kGxInterm), 7, opt(kGxItermt));
  if (opt(kGxInmeta) != 0) {
    bool land = gxcomr.xmetaf > gxcomr.ymetaf;
    gxcomi.mftype = land ? 115 : 114;
    gxcomi.orient = gxcomi.mftype - 113;
    int32_t* b = gxcomi.bbox;
    b[0] = 17, b[1] = 30, b[2] = 573, b[3] = 790;
    // A box corner in points, kept where an integer holds it.
    auto corner = [](float v) { return int32_t(v == v ? std::clamp(v, 0.0f, 99999.0f) : 0.0f); };
    // Portrait maps 19 cm by 27 cm onto the full box and landscape swaps the two sides. 19 cm
    // gives 556 + 17 + 0.5, cut to 573; the 0.5 rounds to the nearest point.
    if (gxcomr.xmetaf > 0) {
      if (!land)
        b[2] = corner(gxcomr.xmetaf * 556.0f / 19.0f + 17.0f + 0.5f);
      else
        b[3] = corner(gxcomr.xmetaf * 760.0f / 27.0f + 30.0f + 0.5f);
    }
    if (gxcomr.ymetaf > 0) {
      if (!land)
        b[3] = corner(gxcomr.ymetaf * 760.0f / 27.0f + 30.0f + 0.5f);
      else
        b[2] = corner(gxcomr.ymetaf * 556.0f / 19.0f + 17.0f + 0.5f);
    }
    if (opt(kGxIpseps) == 1) {
      int ierr;
      // A unit announced through gxeopn counts as open already. fstate then stays 0, so gxterm
      // does not reach close_file for it.
      if (!on(gxcomi.metaopen)) gxsfop("PSFILE", "UNKNOWN", ierr);
      gxopps(opt(kGxImetun), gxcomi.mftype);
    } else if (opt(kGxIpseps) == 2) {
      gxcomi.mftype = 113;
      // No EPS file is opened yet; the next frame does that through gxstep.
      gxcomi.fstate = -2;
    }
  }
  if (x11_allowed()) {
    jacwk(opt(kGxInterm));
    gxcomi.winopen = gxcomi.marker;
  }
  gxsdef("DEVICE", 0);
  // Number 0 resets all axis and curve sets, so settings made with gxsaxs or gxscrv before gxinit
  // are lost.
  gxsdef("AXIS", 0);
  gxsdef("CURVE", 0);
  gxcomi.inited = gxcomi.marker;
}

void gxopen() {
  gxundf();
  if (on(gxcomi.winopen)) return;
  if (opt(kGxInterm) > 0) {
    jopwk(opt(kGxInterm), 7, opt(kGxItermt));
    jacwk(opt(kGxInterm));
    gxcomi.winopen = gxcomi.marker;
  }
  gxclrw();
}

void gxclrw() {
  if (gxcomi.drawn) {
    jclrwk(opt(kGxInterm), 1);
    gxcomi.drawn = 0;
  }
  // An EPS file holds one picture, so clearing ends it and arms the next. A PostScript file, state
  // 1, stays open across clears.
  if (gxcomi.fstate == 2) {
    gxopps(0, 0);
    jclwk(opt(kGxInmeta));
    close_file();
    gxcomi.fstate = -2;
  }
}

void gxwait() {
  if (opt(kGxInterm) > 0 && opt(kGxIwtflg) > 0 && on(gxcomi.winopen)) {
    // The window is cleared after the wait, which also finishes an open EPS picture.
    wwait();
    gxclrw();
  }
}

void gxclos() {
  if (on(gxcomi.winopen) && opt(kGxInterm) > 0) {
    jdawk(opt(kGxInterm));
    jclwk(opt(kGxInterm));
    gxcomi.winopen = 0;
  }
}

void gxterm() {
  if (!on(gxcomi.inited)) return;
  if (opt(kGxInterm) > 0 && on(gxcomi.winopen)) {
    jdawk(opt(kGxInterm));
    jclwk(opt(kGxInterm));
    gxcomi.winopen = 0;
  }
  // This must come while the unit is still open, so it precedes jclks and close_file.
  if (opt(kGxInmeta) > 0 && (gxcomi.fstate == 1 || gxcomi.fstate == 2)) gxopps(0, 0);
  jclks();
  if (gxcomi.fstate == 1 || gxcomi.fstate == 2) {
    close_file();
    // 1 becomes -1 and 2 becomes -2, which layout takes as the sign to call gxstep before the next
    // frame.
    gxcomi.fstate = -gxcomi.fstate;
  }
  gxcomi.metaopen = 0;
}

void gxstep() {
  int ierr;
  // gxsfop turns fstate positive again, so later frames go on in the same file until it is closed.
  gxsfop(gxcomi.fstate == -1 ? "PSFILE" : "EPSFILE", "UNKNOWN", ierr);
  gxopps(opt(kGxImetun), gxcomi.mftype);
}

void gxopps(int unit, int type) { gxwpep(std::abs(unit), type); }

// Builds the file name, opens the unit and records the new state; the first three letters of kind
// decide. ierr is 1 for an unknown kind and 2 when the unit option is not set.
void gxsfop(std::string_view kind, std::string_view status, int& ierr) {
  gxundf();
  ierr = 0;
  std::string_view k = kind.substr(0, 3);
  bool err = k == "ERR";
  if (k != "PSF" && k != "EPS" && k != "MET" && !err) {
    ierr = 1;
    return;
  }
  int uopt = err ? kGxIerrun : kGxImetun;
  if (!gxisset(uopt)) {
    ierr = 2;
    return;
  }
  int unit = err ? opt(kGxIerrun) : std::abs(opt(kGxImetun));
  bool named = gxisset(err ? kGxSerrnm : kGxSmetnm);
  std::string base = trimmed(err ? gxcomc.serrnm : gxcomc.smetnm, 256);
  std::string name;
  if (k == "PSF") {
    name = base + ".ps";
  } else if (k == "EPS") {
    ++gxcomi.epscnt;
    char num[16];
    // Two digits are the minimum: the base gxx11 gives gxx1101.eps first, and the hundredth file
    // gets three digits.
    std::snprintf(num, sizeof num, "%02d", gxcomi.epscnt);
    name = base + num + ".eps";
  } else {
    name = std::string(err ? gxcomc.serrnm : gxcomc.smetnm, 256);
  }
  // Without a name option the file is called after its unit, for example fort.11 for unit 11.
  if (!named) name = "fort." + std::to_string(unit);
  fio::Status st = fio::Status::Unknown;
  std::string s = trimmed(status.data(), int(std::min<size_t>(status.size(), 7)));
  if (s == "OLD") st = fio::Status::Old;
  if (s == "NEW") st = fio::Status::New;
  if (s == "SCRATCH") st = fio::Status::Scratch;
  if (s == "REPLACE") st = fio::Status::Replace;
  if (fio::open(unit, trimmed(name.data(), int(name.size())), st) != 0 && opt(kGxIerrun) != unit)
    fio::write(err_unit(), "(a,a)",
               {" GX error: cannot open file ", trimmed(name.data(), int(name.size()))});
  if (err) return;
  if (k == "PSF" || k == "EPS") {
    // close_file quotes this name if the closing write fails.
    put_text(gxcomc.fname, 256, name);
    gxcomi.fstate = k == "PSF" ? 1 : 2;
  }
  gxcomi.metaopen = gxcomi.marker;
}

void gxeopn(std::string_view what, int unit) {
  gxundf();
  std::string_view w = what.substr(0, 4);
  // The units count as set, so that the initialisation's defaults keep them.
  if (w == "META") {
    gxcomi.metaopen = gxcomi.marker;
    opt(kGxImetun) = unit;
    mark(kGxImetun);
  } else if (w == "ERRO") {
    opt(kGxIerrun) = unit;
    mark(kGxIerrun);
  }
}

void gxasku() {
  gxundf();
  if (!intrac()) return;
  gxask1();
  gxask2();
}

void gxask1() {
  gxundf();
  // The dialogue runs before the defaults are loaded, so it needs units of its own. gxask2 relies
  // on them too and has to follow.
  if (!gxisset(kGxInunit)) opt(kGxInunit) = 5;
  if (!gxisset(kGxIounit)) opt(kGxIounit) = 6;
  int out = opt(kGxIounit);
  fio::write(out, "(//' GX (X11 based) plot package initialization'/)");
  fio::write(out, "(/' Do you want to plot on your terminal ? (<CR> = yes>:'/)");
  std::string a = answer();
  // An empty line arrives from gxrdtx as blanks, so a leading blank counts as yes.
  if (affirm(a) || a.empty() || a[0] == ' ') {
    opt(kGxInterm) = 1;
    opt(kGxItermt) = 1;
    opt(kGxIsfflg) = 0;
    opt(kGxIwtflg) = 1;
    mark(kGxIsfflg);
    mark(kGxIwtflg);
  } else {
    opt(kGxItermt) = 0;
    opt(kGxInterm) = 0;
  }
  mark(kGxInterm);
  mark(kGxItermt);
}

void gxask2() {
  gxundf();
  int out = opt(kGxIounit);
  if (!gxisset(kGxIpseps)) {
    fio::write(out,
               "(/' Do you want to write a .ps file <1>, .eps files <2>,',  ' or none <CR>:'/)");
    std::string a = answer();
    int last = int(a.size());
    while (last > 0 && a[last - 1] == ' ') --last;
    int first = 0;
    while (first < last && a[first] == ' ') ++first;
    int v = 0;
    if (first < last && a[first] >= '0' && a[first] <= '9') {
      char fmt[16];
      // The width covers leading blanks as well: "  2" has last 3 and is read with I03.
      std::snprintf(fmt, sizeof fmt, "(I%02d)", std::min(last, 99));
      int32_t i = 0;
      if (fio::sread(std::string_view(a.data(), last), fmt, {i}) == 0) v = i;
    }
    opt(kGxIpseps) = (v == 1 || v == 2) ? v : 0;
    if (opt(kGxIpseps) != 0) {
      jswks(1);
      opt(kGxInmeta) = 2;
      if (!on(gxcomi.metaopen) && !gxisset(kGxSmetnm)) {
        put_text(gxcomc.smetnm, 256, "gxx11");
        fio::write(
            out,
            "(/' enter postscript or eps file name (leading part)' /     ' (<CR> gives \"',a,'.ps\" resp. \"',a,'nn.eps\"):'/)",
            {"gxx11", "gxx11"});
        std::string text;
        int ierr;
        // Read directly rather than through answer, so the end of input keeps the default name
        // instead of ending the run.
        gxrdtx(opt(kGxInunit), text, ierr);
        if (!text.empty() && text[0] != ' ') put_text(gxcomc.smetnm, 256, text.substr(0, 80));
        mark(kGxSmetnm);
      }
    }
  }
  // Marked even when the answer is none; otherwise OPTINI would put its default of 1 back.
  mark(kGxIpseps);
  mark(kGxInmeta);
  if (opt(kGxIpseps) == 0) {
    opt(kGxInmeta) = 0;
    return;
  }
  opt(kGxInmeta) = 2;
  if (gxisset(kGxXmetaf) && gxisset(kGxYmetaf)) return;
  float xs = 27.0f, ys = 19.0f;
  fio::write(
      out,
      "(/' specify bounding box size (default:',i3,                      '(x) by', i3, '(y) cm)?'/' (<CR>=no):'/)",
      {27, 19});
  if (affirm(answer())) {
    fio::write(out, "(/' enter bounding box x size in cm:'/)");
    float v;
    // An unreadable size leaves the default. 27 by 19 has x above y, which gxinit takes as
    // landscape.
    if (read_size(answer(), v)) xs = v;
    fio::write(out, "(/' enter bounding box y size in cm:'/)");
    if (read_size(answer(), v)) ys = v;
  }
  gxcomr.xmetaf = xs;
  gxcomr.ymetaf = ys;
  mark(kGxXmetaf);
  mark(kGxYmetaf);
}

void gxrdtx(int unit, std::string& text, int& ierr) {
  ierr = 0;
  text.assign(80, ' ');
  std::string buf(512, ' ');
  int rc = fio::read(unit, "(a)", {fio::In(buf)});
  if (rc != 0) {
    ierr = 1;
    return;
  }
  int n = int(buf.size());
  while (n > 0 && buf[n - 1] == ' ') --n;
  // At least 80 characters, and a blank after the last field.
  text = buf.substr(0, n);
  if (n < 80)
    text.resize(80, ' ');
  else
    text += ' ';
}

// Builds a read format that describes the blank-separated fields of text. Widths run from the end
// of the previous field, so the gaps are included: " 12 3.45 " gives (I3,F5.2).
void gxform(std::string& format, std::string_view text) {
  std::string f = "(";
  int n = int(text.size());
  int pos = 0, prev_end = 0, fields = 0;
  while (true) {
    int s = pos;
    while (s < n && text[s] == ' ') ++s;
    if (s >= n) break;
    int e = s;
    while (e < n && text[e] != ' ') ++e;
    if (e >= n) break;  // a field that runs to the end is not described
    std::string_view rest = text.substr(s);
    char kind;
    char c0 = text[s];
    bool next_digit = s + 1 < n && text[s + 1] >= '0' && text[s + 1] <= '9';
    if (c0 == '.' && (rest.starts_with(".T.") || rest.starts_with(".F.") ||
                      rest.starts_with(".TRUE.") || rest.starts_with(".FALSE."))) {
      kind = 'L';
    } else if ((c0 == '.' && next_digit) || std::strchr("+-0123456789", c0) != nullptr) {
      kind = 'I';
    } else {
      kind = 'A';
    }
    int decimals = 0;
    if (kind == 'I') {
      bool after_point = false, counting = true;
      for (int i = s; i < e; ++i) {
        char c = text[i];
        if (c == 'E' || c == 'D') {
          kind = c;
          // An exponent letter becomes the field type and stops the count of decimals: 1.5E3 is
          // described as E5.1.
          counting = false;
        } else if (c == '.') {
          if (kind == 'I') kind = 'F';
          after_point = true;
        } else if (after_point && counting) {
          ++decimals;
        }
      }
    }
    int width = e - prev_end;
    prev_end = e;
    pos = e;
    if (fields > 0) f += ',';
    f += kind;
    f += std::to_string(std::min(width, 99));
    if (kind == 'F' || kind == 'E' || kind == 'D') {
      f += '.';
      f += char('0' + std::min(decimals, 9));
    }
    ++fields;
    if (int(f.size()) >= 60) break;
  }
  if (fields == 0) {
    format = "(A1)";
    return;
  }
  if (int(f.size()) >= 60) {
    format = f.substr(0, 60);
    return;
  }
  f += ')';
  format = f;
}

bool affirm(std::string_view text) {
  // strchr also finds the terminating zero of the list, hence the separate test for a zero
  // character.
  return !text.empty() && std::strchr("yYoO", text[0]) != nullptr && text[0] != '\0';
}
