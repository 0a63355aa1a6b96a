// The Lie-algebraic analysis process (process code 22): lamain reads the
// command's attributes, runs DYNAMIC (subprocess 1) or STATIC (2) and
// publishes their results as global parameters; latitl titles their listings.
#include "lie/la.h"

#include "lang/aa.h"
#include "lang/lk.h"
#include "lang/ut.h"
#include "lie/lm.h"
#include "platform/fio.h"

// Turns one command bank into an analysis run and its published results. The attributes become a
// momentum offset and an array of print switches, the analysis leaves its numbers in shared
// records, and aasetp then copies those into named parameters, so the analysis call has to come
// first. A subprocess other than 1 or 2 does nothing.
void lamain(int, int isp) {
  const int32_t lcmd = refer[kRfCmd];
  const int n = IQ(lcmd + kCmNval);
  if (isp == 1) {
    double deltap = 0.0;
    if (n >= 1) utgflt(lcmd, 1, 1, &deltap);
    bool sw[10] = {false};
    // Attributes 2 to 10 fill sw[0] to sw[8]; the limit of 10 keeps sw[9], the summary switch, out
    // of the command's reach.
    if (n >= 2) utglog(refer[kRfCmd], 2, n < 10 ? n : 10, sw);
    sw[9] = true;
    ladyna(deltap, sw);
    static const char* const kNames[9] = {"Q1",  "Q2",   "Q3",   "Q1'", "Q2'",
                                          "Q3'", "Q1''", "Q2''", "Q3''"};
    // kNames must keep the order of largo words 1 to 9, since k indexes both.
    for (int k = 0; k < 9; ++k) aasetp(kNames[k], largo.w[k]);
    aasetp("DQ1DE1", largo.w[kLgDq1de1]);
    aasetp("DQ2DE2", largo.w[kLgDq2de2]);
    aasetp("DQ3DE3", ladyres.dq3de3);
    aasetp("DQ1DE2", largo.w[kLgDq1de2]);
    aasetp("DQ1DE3", ladyres.dq1de3);
    aasetp("DQ2DE3", ladyres.dq2de3);
  } else if (isp == 2) {
    double deltap = 0.0;
    if (n >= 1) utgflt(lcmd, 1, 1, &deltap);
    bool sw[15] = {false};
    if (n >= 2) utglog(refer[kRfCmd], 2, n < 15 ? n : 15, sw);
    sw[14] = true;
    lastat(deltap, sw);
    aasetp("Q1", largo.w[kLgQ1]);
    aasetp("Q2", largo.w[kLgQ2]);
    aasetp("Q1'", largo.w[kLgQ1p]);
    aasetp("Q2'", largo.w[kLgQ2p]);
    aasetp("Q1''", largo.w[kLgQ1pp]);
    aasetp("Q2''", largo.w[kLgQ2pp]);
    aasetp("DQ1DE1", largo.w[kLgDq1de1]);
    aasetp("DQ2DE2", largo.w[kLgDq2de2]);
    aasetp("DQ1DE2", largo.w[kLgDq1de2]);
  }
}

void latitl(const char* title) {
  fio::write(zunit.w[kZuPrint], "(' '/' ',a,':'/' ')", {std::string_view(title)});
}

void lashow(const char* title, int k) {
  latitl(title);
  lmprnt(zunit.w[kZuPrint], 4, lamapf(k), lamapr(k));
}
