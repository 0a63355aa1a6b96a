// Byte-stream files over file descriptors: cfopen, cfget, cfput, cfseek,
// cfrew, cfweof, cfclos. Used by the block I/O of the track file and the
// exchange files. Sizes are counted in 32-bit words; positions are 64-bit.
//
// Nothing here stops the run: failures come back through the status
// argument, with a line on standard error naming the call and the system's
// reason. A failed open gives descriptor -1, which no later call can take
// for standard input.
#include "store/kernel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

constexpr mode_t kNewFileMode = 0644;
static_assert(sizeof(off_t) == 8, "64-bit file positions in both builds");

void report(const char* what) { std::perror(what); }

}  // namespace

void cfopen(int32_t& descriptor, int medium, int record_words, std::string_view mode,
            int buffer_words, std::string_view name, int32_t& status) {
  bool append = false, write = false, read = false, update = false;
  for (size_t i = 0; i < mode.size() && i < 4; ++i) {
    char c = mode[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c == 'a')
      append = true;
    else if (c == 'w')
      write = true;
    else if (c == 'r')
      read = true;
    else if (c == '+')
      update = true;
  }
  descriptor = -1;
  status = -1;
  if ((write && append) || (read && (append || write))) return;

  size_t len = name.size();
  while (len > 0 && name[len - 1] == ' ') --len;
  const std::string path(name.substr(0, len));

  int flags;
  if (medium == 1 || medium == 3) {
    // Devices: existing files only, no append.
    if (append) return;
    if (write)
      flags = update ? O_RDWR : O_WRONLY;
    else
      flags = update ? O_RDWR : O_RDONLY;
  } else if (append) {
    flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
  } else if (write) {
    flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
  } else {
    flags = update ? O_RDWR : O_RDONLY;
  }
  const int fd = ::open(path.c_str(), flags, kNewFileMode);
  if (fd < 0) {
    status = errno;
    report(" error in CFOPEN");
    return;
  }
  descriptor = fd;
  status = 0;
}

// words_read comes in positive (else nothing is read) and goes out as the
// bytes read / 4 rounded up; at end of file it is left alone (status -1).
void cfget(int32_t descriptor, int medium, int words_wanted, int32_t& words_read, void* buffer,
           int32_t& status) {
  status = 0;
  if (words_read <= 0) return;
  const size_t want = words_wanted > 0 ? 4 * size_t(words_wanted) : 0;
  char* p = static_cast<char*>(buffer);
  size_t got = 0;
  while (got < want) {
    const ssize_t r = ::read(descriptor, p + got, want - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      status = errno;
      report(" error in CFGET");
      return;
    }
    if (r == 0) break;
    got += size_t(r);
  }
  if (got == 0 && want > 0) {
    status = -1;
    return;
  }
  words_read = int32_t((got + 3) / 4);
}

void cfput(int32_t descriptor, int medium, int nwords, const void* buffer, int32_t& status) {
  status = 0;
  if (nwords <= 0) return;
  const size_t want = 4 * size_t(nwords);
  const char* p = static_cast<const char*>(buffer);
  size_t put = 0;
  while (put < want) {
    const ssize_t w = ::write(descriptor, p + put, want - put);
    if (w < 0) {
      if (errno == EINTR) continue;
      status = errno;
      report(" error in CFPUT");
      return;
    }
    put += size_t(w);
  }
}

void cfseek(int32_t descriptor, int medium, int record_words, int64_t record, int32_t& status) {
  status = 0;
  const off_t position = off_t(record) * off_t(record_words) * 4;
  if (::lseek(descriptor, position, SEEK_SET) < 0) {
    status = -1;
    report(" error in CFSEEK");
  }
}

void cfrew(int32_t descriptor, int medium) {
  if (::lseek(descriptor, 0, SEEK_SET) < 0) report(" error in CFREW");
}

void cfweof(int32_t descriptor, int medium, int32_t& status) { status = 0; }

void cfclos(int32_t descriptor, int medium) {
  if (descriptor >= 0) ::close(descriptor);
}
