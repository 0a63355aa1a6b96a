// Block I/O package: unit table, block header, logical records, padding,
// file opening and the error messages. Only the writing side exists: the
// program writes its track file through it and never reads one back.
#include "exchange/ep.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/fio.h"
#include "store/kernel.h"

// Collects logical records in a caller-supplied buffer and writes it out as numbered blocks
// through record I/O or a byte stream. Each unit has one table entry holding its settings, counts
// and fill position, and epuref or epunit makes it the current entry on which the block routines
// work. epoutl opens the file through ephead on the first record, copies header and data unit by
// unit, and calls epbout whenever a block is full. The caller must pass the same untouched buffer
// until epend writes the last block and ends the file.
Epcomm epcomm;
Epvaxn epvaxn;

namespace {

constexpr int32_t kMarker16a = 29954, kMarker16b = 31280, kMarker32 = 522144444;

// The system's words for the last block write that failed.
std::string g_why;

// Null when no entry is current, which eperrh allows for by printing zero counts.
int32_t* cur() { return epcomm.curent > 0 ? epcomm.entry[epcomm.curent - 1] : nullptr; }
// Needs a current entry, since it indexes the result of cur() unchecked; call it only after epuref
// or epunit has found one.
int32_t& fld(int f) { return cur()[f - 1]; }

// Replaces one half of a word and keeps the other. Units 3 and 4 both give index 1: unit 3 is odd
// and takes the low half, unit 4 the high half.
inline void unit_put(int32_t* a, int u, uint16_t v) {
  uint32_t w = static_cast<uint32_t>(a[(u + 1) / 2 - 1]);
  w = (u & 1) ? ((w & 0xFFFF0000u) | v) : ((w & 0xFFFFu) | (uint32_t(v) << 16));
  a[(u + 1) / 2 - 1] = int32_t(w);
}
inline uint16_t unit_get(const int32_t* a, int u) {
  uint32_t w = static_cast<uint32_t>(a[(u + 1) / 2 - 1]);
  return (u & 1) ? uint16_t(w & 0xFFFF) : uint16_t(w >> 16);
}

// Store header word k (1-based) of a 16- or 32-bit header at unit offset pos.
void put_header_word(int32_t* buf, int pos, int k, int32_t v, bool wide) {
  const uint32_t w = static_cast<uint32_t>(v);
  if (wide) {
    // A wide word k takes units 2k-1 and 2k after pos, high half first, so the value 24 as word 1
    // at pos 0 stores 0 in unit 1 and 24 in unit 2.
    unit_put(buf, pos + 2 * k - 1, uint16_t(w >> 16));
    unit_put(buf, pos + 2 * k, uint16_t(w & 0xFFFF));
  } else {
    // Only the low 16 bits fit here; epoutl therefore refuses records whose length would exceed
    // 65535.
    unit_put(buf, pos + k, uint16_t(w & 0xFFFF));
  }
}

// Index i holds field i+1. A new unit thus gets blocks of 1800 units, 16-bit record words, padding
// to the full block and byte-stream access (field 33 = 2); fields not set here start at 0.
void set_defaults(int32_t* e, int unit) {
  std::memset(e, 0, 33 * sizeof(int32_t));
  e[0] = 1800;
  e[1] = 999999;
  e[2] = 16;
  e[3] = 10101;
  e[7] = 1;
  e[9] = unit;
  e[25] = 999999;
  e[26] = 1;
  e[32] = 2;
}

// A stored name wins over the default. Without one, unit 7 gives "kiru07", or "for007" with access
// 0.
std::string file_name(int entry, int unit, int access) {
  std::string n(epvaxn.name[entry - 1], 255);
  while (!n.empty() && n.back() == ' ') n.pop_back();
  if (!n.empty()) return n;
  // Default: "kiru" (sequential records: "for0") and the unit's digits.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%02d", access == 0 ? "for0" : "kiru", unit);
  return buf;
}

// Names are blank-padded to 255 characters without a terminating null, and longer ones are cut. An
// empty name leaves the field blank, which file_name takes as a request for the default.
void store_name(int entry, const std::string& n) {
  std::memset(epvaxn.name[entry - 1], ' ', 255);
  std::memcpy(epvaxn.name[entry - 1], n.data(), n.size() < 255 ? n.size() : 255);
}

}  // namespace

void epinit() {
  // A repeated call must not clear the table, or units already set up would lose their entries and
  // names.
  if (epcomm.started) return;
  epcomm.started = true;
  epcomm.maxent = 10;
  epcomm.entlen = 33;
  epcomm.maxerr = 100;
  epcomm.msgunit = 6;
  epcomm.wordbits = 32;
  epcomm.padq = 180;
  epcomm.hdrlen = 12;
  epcomm.nset = 9;
  epcomm.curunit = epcomm.curent = epcomm.nent = epcomm.nerr = 0;
  std::memset(epcomm.entry, 0, sizeof epcomm.entry);
  std::memset(epvaxn.name, ' ', sizeof epvaxn.name);
  umlog("EPIO", "EPINIT");
}

std::string epfile(int unit) {
  for (int e = 1; e <= epcomm.nent; ++e)
    if (epcomm.entry[e - 1][kEpUnit - 1] == unit) {
      std::string n(epvaxn.name[e - 1], 255);
      // For a blank name find_last_not_of returns npos, and adding 1 wraps it to 0, so the result
      // is empty.
      return n.substr(0, n.find_last_not_of(' ') + 1);
    }
  return std::string();
}

std::string epwhy() { return g_why; }

// Leaves curent at 0 when the unit has no entry, so the caller must test it before using any
// field.
void epuref(int unit) {
  epcomm.curunit = unit;
  epcomm.curent = 0;
  for (int e = 1; e <= epcomm.nent; ++e)
    if (epcomm.entry[e - 1][kEpUnit - 1] == unit) {
      epcomm.curent = e;
      return;
    }
}

// Makes the unit current, adding an entry with defaults if it has none. Entries are not released
// when a file ends, so an eleventh distinct unit gets error 13.
void epunit(int unit, int32_t& ierr) {
  ierr = 0;
  epuref(unit);
  if (epcomm.curent != 0) return;
  if (epcomm.nent >= 10) {
    eperrh(unit, 13);
    ierr = 13;
    return;
  }
  epcomm.nent += 1;
  epcomm.curent = epcomm.nent;
  set_defaults(epcomm.entry[epcomm.curent - 1], unit);
  store_name(epcomm.curent, "");
}

void epsetw(int unit, int number, int32_t value, int32_t& ierr) {
  // Fields 10 to 24 hold the unit number and the running state (counts, fill position, direction),
  // which the package keeps itself. Setting field 7 is accepted, for example, while field 12 gives
  // error 16.
  if (!((number >= 1 && number <= 9) || (number >= 25 && number <= 33))) {
    eperrh(unit, 16);
    ierr = 16;
    return;
  }
  epunit(unit, ierr);
  if (ierr != 0) return;
  fld(number) = value;
}

void ephead(int32_t* buffer, int32_t& ierr) {
  ierr = 0;
  const bool wide = fld(kEpHead32) != 0;
  const int32_t hl = fld(kEpHeadLen) != 0 ? fld(kEpHeadLen) : (wide ? 24 : 12);
  // Words 3 and 4, the block number and first record position, stay 0 until epbout knows them.
  // Words 7 to 10 and 12 are stored only here.
  const int32_t words[12] = {hl,
                             hl,
                             0,
                             0,
                             fld(kEpFormat),
                             fld(kEpHeadWord6),
                             wide ? kMarker32 : kMarker16a,
                             wide ? kMarker32 : kMarker16b,
                             0,
                             8012,
                             fld(kEpWordSize),
                             wide ? 24 : 12};
  for (int k = 1; k <= 12; ++k) put_header_word(buffer, 0, k, words[k - 1], wide);
  // Direction 0 means the file is not open yet; it becomes 1 once the open has succeeded.
  if (fld(kEpDirection) == 0) {
    // A file that cannot be opened stops the writer: the unit stays unopened
    // and without a block, so every later record reports the error again.
    epopen(1, ierr);
    if (ierr != 0) {
      eperrh(epcomm.curunit, 1);
      return;
    }
  }
  if (fld(kEpHeadLen) == 0) fld(kEpHeadLen) = hl;
  // Used counts the units filled so far, so records begin right behind the header. A nonzero value
  // also tells epoutl that a block has been started.
  fld(kEpUsed) = hl;
  fld(kEpDirection) = 1;
}

void epopen(int mode, int32_t& ierr) {
  ierr = 0;
  // Drops the reason of an earlier failure, so epwhy does not report it for the new file.
  g_why.clear();
  const int unit = epcomm.curunit;
  const int access = fld(kEpAccess);
  // A record-I/O unit the caller has already opened is used as it is, and its name is taken over
  // for epfile.
  if ((access == 0 || access == 1) && fio::is_open(unit)) {
    store_name(epcomm.curent, fio::name_of(unit));
    return;
  }
  const std::string name = file_name(epcomm.curent, unit, access);
  store_name(epcomm.curent, name);
  // Block length is in 16-bit units, rounded up to whole 32-bit words: 1800 units give 900 words,
  // a direct-access record of 3600 bytes.
  const int nwords = (fld(kEpBlockLen) + 1) / 2;
  int status = 0;
  if (access == 1) {
    status = fio::open(unit, name, mode == 1 ? fio::Status::Unknown : fio::Status::Old,
                       fio::Form::Unformatted, fio::Access::Direct, 4 * nwords);
  } else if (access == 0) {
    status = fio::open(unit, name, mode == 1 ? fio::Status::New : fio::Status::Old,
                       fio::Form::Unformatted);
  } else {
    int32_t fd = -1, st = 0;
    cfopen(fd, 0, nwords, mode == 1 ? "w" : "r", 0, name, st);
    fld(kEpDescr) = fd;
    status = st;
    if (st > 0) g_why = std::strerror(st);
  }
  if (status != 0) ierr = 1;
}

void epbout(int32_t* buffer, int32_t& ierr) {
  ierr = 0;
  const int32_t used = fld(kEpUsed);
  // A block with nothing behind its header is not written, so flushing twice or ending right after
  // a flush adds no empty block.
  if (used == fld(kEpHeadLen)) return;
  const int32_t blen = fld(kEpBlockLen);
  int32_t padded = used;
  // The last digit of the padding field chooses the written length: 1 the full block, 2 the next
  // multiple of 180 units, otherwise just the data. With 200 units used, 2 gives 360 units, or 180
  // words.
  switch (fld(kEpPad) % 10) {
    case 1: padded = blen; break;
    case 2: padded = ((used + 179) / 180) * 180; break;
    default: break;
  }
  const int nwords = (padded * 16 - 1) / 32 + 1;
  // Clear everything after the data up to the end of the last word written.
  for (int u = used + 1; u <= 2 * nwords; ++u) unit_put(buffer, u, 0);
  if (padded > used) {
    unit_put(buffer, used + 1, 0xFFFF);
    // No record starts in this block, only continued data, so the position points at the padding
    // mark instead.
    if (fld(kEpFirstRec) == 0) fld(kEpFirstRec) = used;
  }
  fld(kEpBlocks) += 1;
  const bool wide = fld(kEpHead32) != 0;
  // These words are rewritten for every block because its length, number and first record position
  // are known only now; the others remain from ephead.
  put_header_word(buffer, 0, 1, padded, wide);
  put_header_word(buffer, 0, 2, fld(kEpHeadLen), wide);
  put_header_word(buffer, 0, 3, fld(kEpBlocks), wide);
  put_header_word(buffer, 0, 4, fld(kEpFirstRec), wide);
  put_header_word(buffer, 0, 5, fld(kEpFormat), wide);
  put_header_word(buffer, 0, 6, fld(kEpHeadWord6), wide);
  put_header_word(buffer, 0, 11, fld(kEpWordSize), wide);
  int status = 0;
  const int unit = epcomm.curunit;
  switch (fld(kEpAccess)) {
    case 1:
      // The block number, already raised and so starting at 1, serves as the direct-access record
      // number.
      status = fio::dwrite(unit, fld(kEpBlocks),
                           {fio::arr(static_cast<const int32_t*>(buffer), nwords)});
      break;
    case 2: {
      int32_t st = 0;
      cfput(fld(kEpDescr), 0, nwords, buffer, st);
      status = st;
      break;
    }
    default: status = fio::uwrite_bytes(unit, buffer, 4 * nwords); break;
  }
  if (status > 0) {
    // A byte stream gives the system's errno, a record-I/O unit keeps it.
    g_why = fld(kEpAccess) == 2 ? std::strerror(status) : fio::reason(unit);
    eperrh(unit, 2);
    ierr = 2;
  } else if (status < 0) {
    // A negative status is passed to the caller as it is, without a message or a system reason.
    ierr = status;
  }
  // The next block fills from behind the header, which stays in the buffer, and has no record
  // start yet.
  fld(kEpUsed) = fld(kEpHeadLen);
  fld(kEpFirstRec) = 0;
}

void epoutl(int unit, int mode, int nh, int32_t* header, int nwords, const int32_t* data,
            int32_t* buffer, int32_t& ierr) {
  ierr = 0;
  if (mode < 1 || mode > 3) {
    eperrh(unit, 8);
    ierr = 8;
    return;
  }
  if (nwords < 0 || nh < 1) {
    eperrh(unit, 20);
    ierr = 20;
    return;
  }
  epunit(unit, ierr);
  if (ierr != 0) return;
  if (fld(kEpDirection) == 2) {
    eperrh(unit, 17);
    ierr = 17;
    return;
  }
  if (fld(kEpUsed) == 0) {
    ephead(buffer, ierr);
    if (ierr != 0) return;
  }
  const bool wide = fld(kEpWordSize) == 32;
  const int t = wide ? 2 : 1;
  const int h = t * nh;
  // Converts the data to 16-bit units. Ten integers in mode 3 give 20 units, so a 16-bit record
  // with nh 4 gets length 24.
  int d = (mode == 1 ? t : mode == 2 ? 1 : 2) * nwords;
  // A record of 32-bit words must end on a whole word, so five values in mode 2 take 6 units, the
  // last one zero.
  if (wide && mode == 2) d += d & 1;
  if (!wide && h + d > 65535) {
    eperrh(unit, 24);
    ierr = 24;
    return;
  }
  // A tens digit of 1 in the padding field keeps each record within one block, so the data must
  // fit along with the header. Otherwise only the header must fit unsplit and the data may run on.
  const bool nospan = (fld(kEpPad) / 10) % 10 == 1;
  const int32_t blen = fld(kEpBlockLen);
  const int need = h + (nospan ? d : 0);
  if (need > blen - fld(kEpUsed)) {
    epbout(buffer, ierr);
    if (ierr != 0) return;
    // Still too long for a fresh block, so no further flush could help.
    if (need > blen - fld(kEpUsed)) {
      eperrh(unit, 15);
      ierr = 15;
      return;
    }
  }
  fld(kEpRecords) += 1;
  header[0] = d / t + nh;
  // Overwrites the caller's header array. A negative setting of field 5 keeps the caller's own
  // word 2, and field 6 does the same for word 4.
  if (nh >= 2 && fld(kEpRecWord2) >= 0) header[1] = fld(kEpRecWord2);
  if (nh >= 3) header[2] = nh;
  if (nh >= 4 && fld(kEpRecNum) >= 0) header[3] = fld(kEpRecords);
  // Only the first record header in a block sets this. Zero can mean "none yet" because Used
  // already includes the block header.
  if (fld(kEpFirstRec) == 0) fld(kEpFirstRec) = fld(kEpUsed);
  for (int k = 1; k <= nh; ++k) put_header_word(buffer, fld(kEpUsed), k, header[k - 1], wide);
  fld(kEpUsed) += h;
  // Data units, continued into following blocks as they fill.
  for (int i = 1; i <= d; ++i) {
    // Tested before storing, so a block filled exactly by the last unit stays in the buffer until
    // the next record or epend writes it.
    if (fld(kEpUsed) == blen) {
      epbout(buffer, ierr);
      if (ierr != 0) return;
    }
    uint16_t v = 0;
    if (mode == 1) {
      v = unit_get(data, i);
    } else if (mode == 2) {
      v = i <= nwords ? uint16_t(static_cast<uint32_t>(data[i - 1]) & 0xFFFF) : 0;
    } else {
      // Units 1 and 2 come from data[0], low half then high half, and units 3 and 4 from data[1].
      const uint32_t w = static_cast<uint32_t>(data[(i - 1) / 2]);
      v = (i & 1) ? uint16_t(w & 0xFFFF) : uint16_t(w >> 16);
    }
    fld(kEpUsed) += 1;
    unit_put(buffer, fld(kEpUsed), v);
  }
}

void epeof(int unit, int32_t& ierr) {
  epunit(unit, ierr);
  if (ierr != 0) return;
  // Direct-access files need no end mark, so nothing is done for them here.
  switch (fld(kEpAccess)) {
    case 0: fio::endfile(unit); break;
    case 2: cfclos(fld(kEpDescr), 0); break;
    default: break;
  }
}

void epend(int unit, int32_t* buffer, int32_t& ierr) {
  ierr = 0;
  // Uses epuref rather than epunit so that ending an unknown unit gives error 14 instead of
  // creating an entry.
  epuref(unit);
  if (epcomm.curent == 0) {
    eperrh(unit, 14);
    ierr = 14;
    return;
  }
  if (fld(kEpUsed) != 0 && fld(kEpDirection) == 1) {
    epbout(buffer, ierr);
    // A separate code keeps the block write's result in ierr; epeof can only fail in finding the
    // entry, which exists here.
    int32_t e2 = 0;
    epeof(unit, e2);
    // The file is ended: the next record starts a new file with block 1
    // (a later track file replaces the one before, never writes to it
    // closed).
    fld(kEpBlocks) = fld(kEpRecords) = fld(kEpUsed) = fld(kEpFirstRec) = 0;
    fld(kEpDirection) = 0;
  }
}

void eperrh(int unit, int code) {
  // Printing stops after 100 messages, but callers still get their error codes.
  if (epcomm.nerr >= 100) return;
  epcomm.nerr += 1;
  const int32_t* e = cur();
  const int32_t blocks = e ? e[kEpBlocks - 1] : 0, records = e ? e[kEpRecords - 1] : 0;
  const int mu = epcomm.msgunit ? epcomm.msgunit : 6;
  switch (code) {
    case 8:
    case 9:
    case 13:
    case 14:
    case 16:
    case 17:
      fio::write(mu, "(/,' +++ KIRU PACKAGE ERROR NO.',I5,'  ON UNIT',I5,'  +++')", {code, unit});
      break;
    case 1:
      fio::write(
          mu,
          "(/,' +++ KIRU PACKAGE - END OF FILE READ  UNIT',I5,'  AFTER BLOCK ',I5,'  AND ',I8,'  RECORDS  +++')",
          {unit, blocks, records});
      break;
    default:
      fio::write(
          mu,
          "(/,' +++ KIRU PACKAGE ERROR NO.',I5,'  ON UNIT',I5,'  AT BLOCK ',I5,'  RECORD ',I8,'  +++')",
          {code, unit, blocks, records});
      break;
  }
}
