// Test support for the cache tests: a computation run in a child process,
// which starts from the parent's store and caches as they are, so that a
// test whose parent computes nothing gets each child's first result from
// caches that hold nothing of it: a fresh computation.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace zoqtest {

// The bytes fn appends to its argument, computed in a child process; empty
// when the child failed.
template <class F>
std::vector<unsigned char> in_child(F fn) {
  int fd[2];
  if (pipe(fd) != 0) return {};
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    close(fd[0]);
    std::vector<unsigned char> out;
    fn(out);
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = write(fd[1], out.data() + done, out.size() - done);
      if (n <= 0) _exit(1);
      done += size_t(n);
    }
    _exit(0);
  }
  close(fd[1]);
  std::vector<unsigned char> got;
  unsigned char buf[4096];
  for (ssize_t n; (n = read(fd[0], buf, sizeof buf)) > 0;) got.insert(got.end(), buf, buf + n);
  close(fd[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) return {};
  return got;
}

// Appends n values' bytes to out.
template <class T>
void put(std::vector<unsigned char>& out, const T* v, size_t n = 1) {
  const auto* b = reinterpret_cast<const unsigned char*>(v);
  out.insert(out.end(), b, b + n * sizeof(T));
}

// Results of two states computed each after the other: first[0] and
// second[1] are each state computed first (fresh), first[1] state b after
// a, second[0] state a after b. run(s, out) computes state s (0 or 1).
struct Orders {
  std::vector<unsigned char> ab[2], ba[2];
};
template <class F>
Orders both_orders(F run) {
  auto two = [&](int s0, int s1, std::vector<unsigned char>* into) {
    const std::vector<unsigned char> all = in_child([&](std::vector<unsigned char>& out) {
      std::vector<unsigned char> a, b;
      run(s0, a);
      run(s1, b);
      const size_t na = a.size();
      put(out, &na);
      out.insert(out.end(), a.begin(), a.end());
      out.insert(out.end(), b.begin(), b.end());
    });
    if (all.size() < sizeof(size_t)) return;
    size_t na;
    std::memcpy(&na, all.data(), sizeof na);
    into[0].assign(all.begin() + sizeof na, all.begin() + sizeof na + na);
    into[1].assign(all.begin() + sizeof na + na, all.end());
  };
  Orders o;
  two(0, 1, o.ab);
  two(1, 0, o.ba);
  return o;
}

// Each state computed first equals it computed after the other, and the
// two states give different results (else the case tests nothing).
inline void expect_fresh(const Orders& o, const std::string& name) {
  ASSERT_FALSE(o.ab[0].empty() || o.ba[0].empty()) << name << ": a child failed";
  EXPECT_NE(o.ab[0], o.ba[0]) << name << ": the states give one result";
  EXPECT_EQ(o.ab[0], o.ba[1]) << name << ": state a after b is not a fresh one";
  EXPECT_EQ(o.ba[0], o.ab[1]) << name << ": state b after a is not a fresh one";
}

}  // namespace zoqtest
