// FFT of a variable: the picture's curves become amplitude spectra (bars)
// over the normalised frequency, with a bottom title naming the signal, the
// number of points and the frequency of the largest line.
//
// All curves of a frame are transformed against the frame's original
// horizontal values (copied before the first transform).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "lang/aa.h"
#include "platform/fio.h"
#include "plot/pl.h"
#include "store/kernel.h"

namespace {
// A string of blanks only gives npos and becomes empty.
std::string rtrim(std::string s) {
  size_t b = s.find_last_not_of(' ');
  s.resize(b == std::string::npos ? 0 : b + 1);
  return s;
}
std::string fixed(const std::string& s, size_t n) {
  std::string t = s.substr(0, std::min(s.size(), n));
  t.resize(n, ' ');
  return t;
}
}  // namespace

// Mode 0 transforms the complex signal x + iy, mode 1 the horizontal values alone, and other modes
// the vertical values alone. The first skip points are left out of the transform.
void plfft(PlPicture& p, int mode, int skip) {
  // An option that was not given arrives as -1 and counts as no skip.
  if (skip < 1) skip = 0;
  const std::vector<float> x0 = p.hval;
  int codes[2];
  std::string src[2], hlabel;
  plgetn(1, p.hname, p.kind, codes, src, hlabel);
  hlabel = rtrim(fixed(hlabel, 16));
  // A complex signal has a spectrum over the full range 0 to 1. For a real one the upper half
  // mirrors the lower, so 0 to 0.5 is enough.
  float hmax = mode == 0 ? 1.0f : 0.5f;
  for (PlAxis& ax : p.axes) {
    if (ax.curves.empty()) {
      aawarn("PLFFT", "No vertical variable bank.");
      return;
    }
    for (PlCurve& c : ax.curves) {
      if (x0.empty()) {
        aawarn("PLFFT", "No horizontal variable bank.");
        return;
      }
      int N = int(x0.size());
      if (int(c.v.size()) < N) {
        aawarn("PLFFT", "Not enough vertical values.");
        return;
      }
      int n = N;
      // The data ends at the first point where both coordinates are practically zero, about 1e-10
      // in size. That point is still counted: the first such pair at i = 99 gives n = 100.
      for (int i = 0; i < N; ++i)
        if (double(x0[i]) * x0[i] + double(c.v[i]) * c.v[i] < 1e-20) {
          n = i + 1;
          break;
        }
      if (n <= 4)
        aawarn("PLFFT", "only " + fio::sformat("(I2)", {n}) + " points (all values may be = zero)");
      // At least one point has to remain after the skip; otherwise the skip is dropped and all n
      // points are used.
      if (n - skip < 1) {
        aawarn("PLFFT", "skip request ignored: only " + fio::sformat("(I5)", {n}) + " points.");
        skip = 0;
      } else {
        n -= skip;
      }
      // Finds the largest power of two not above n, at most 2^14 = 16384, because cfft takes the
      // exponent m. With n = 1000 the loop stops at m = 9, so 512 points are used.
      int m = 0;
      while (m < 14 && (2 << m) <= n) ++m;
      int n2 = 1 << m;
      if (n2 != n)
        aawarn("PLFFT", "no. of points reduced from " + fio::sformat("(I5)", {n}) + " to " +
                            fio::sformat("(I5)", {n2}) + ".");
      n = n2;
      // Real and imaginary parts alternate, two floats per point.
      std::vector<float> a(2 * n);
      for (int i = 0; i < n; ++i) {
        float xv = x0[skip + i], yv = c.v[skip + i];
        a[2 * i] = mode == 0 ? xv : mode == 1 ? xv : yv;
        a[2 * i + 1] = mode == 0 ? yv : 0.0f;
      }
      cfft(a.data(), m);
      float f = 1.0f / float(n);
      // The max keeps one line when n is 1.
      int lines = mode == 0 ? n : std::max(1, n / 2);
      std::vector<float> h(lines), v(lines);
      float big = -1;
      int at = 1;
      for (int i = 1; i <= lines; ++i) {
        // Line i stands at (i - 1)/n. The zero-frequency line is placed at 0.2/n instead of 0,
        // though the title still reports its frequency as 0.
        h[i - 1] = i == 1 ? 0.2f * f : f * float(i - 1);
        v[i - 1] = std::sqrt(a[2 * i - 2] * a[2 * i - 2] + a[2 * i - 1] * a[2 * i - 1]);
        // Starting from -1 lets a spectrum of zeros set big and at too; the strict comparison
        // keeps the lowest frequency among equal lines.
        if (v[i - 1] > big) big = v[i - 1], at = i;
      }
      std::string axt = ax.label.size() > 3 ? fixed(ax.label, 40).substr(3) : std::string(37, ' ');
      std::string first;
      if (mode == 0)
        first = "FFT of: " + hlabel + " + i " + axt;
      else if (mode == 1)
        first = "FFT of: " + fixed(hlabel, 16);
      else
        first = "FFT of: " + axt;
      std::string title = rtrim(first) + fio::sformat("(' (',I5,' points)')", {n}) + "<#>" +
                          "max. at f = " + fio::sformat("(F8.4)", {f * float(at - 1)});
      p.bottom = title.substr(0, 128);
      p.hval = h;
      c.v = v;
      c.words[kCwStyle] = 0, c.words[kCwSpline] = 0, c.words[kCwBar] = 1, c.words[kCwSymbol] = 0,
      c.words[kCwColour] = 1;
      c.name.clear();
      ax.lo = 0, ax.hi = big, ax.mode = 0;
      ax.label = fixed("amplitude", 40) + (ax.label.size() > 40 ? ax.label.substr(40) : "");
    }
  }
  p.hname = "norm. frequency";
  // plprep_values returns right after this function without calling set_ranges, so these limits
  // are final and the command's HMIN and HMAX have no effect on a spectrum.
  p.hlo = 0, p.hhi = hmax, p.hmode = 0;
  // The number of points has changed. plstore copies hval.size() indices out of indx, so both must
  // have the same length.
  p.indx.resize(p.hval.size());
  for (size_t k = 0; k < p.indx.size(); ++k) p.indx[k] = int32_t(k + 1);
}
