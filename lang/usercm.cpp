// User hooks: usercm and userdf (unknown process or subprocess codes: a
// decoder warning with the statement echo) and the user functions USER0,
// USER1 (a uniform random number) and USER2 of the expressions.
#include "lang/aa.h"

#include <span>

#include "lang/rd.h"
#include "lang/rn.h"
#include "platform/fio.h"

void usercm(int ipr, int isp) {
  fio::swrite(std::span<char>(message.l[0], 120), "('Unknown command, PR =',i5,', SP =',i5,'.')",
              {ipr, isp});
  rdwarn("USERCM", 1, message.l[0]);
}

void userdf(int ipr, int isp) {
  fio::swrite(std::span<char>(message.l[0], 120), "('Unknown definition, PR =',i5,', SP =',i5,'.')",
              {ipr, isp});
  rdwarn("USERDF", 1, message.l[0]);
}

double user0() { return 0.0; }
double user1(double) { return frndm(); }
double user2(double, double) { return 0.0; }
