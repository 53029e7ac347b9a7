#include "kernel/SyncFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Offsets of the members in the file form.
enum : int {
    kOffStorageSeqNo = 0,
    kOffVersion = 4,
    kOffTid = 8,
    kOffChain = 12,
    kOffSequenceSeries = 14,
    kOffSequenceNo = 16,
    kOffFieldCount = 20,
    kOffContentLength = 22,
    kOffUpMarketID = 24,
    kOffUpSeqNo = 28,
    kOffUpClientID = 32,
    kUpClientIDChars = 16,
    kOffURequestID = 52,
};

void Put16(unsigned char* p, unsigned int v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char* p, unsigned int v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

unsigned int Get16(const unsigned char* p) { return p[0] | (p[1] << 8); }

unsigned int Get32(const unsigned char* p) {
    return Get16(p) | (static_cast<unsigned int>(Get16(p + 2)) << 16);
}

// The mapping name: the last non-empty component of the path.
std::string MappingName(const char* path) {
    std::string name, part;
    for (const char* p = path;; ++p) {
        if (*p == '\\' || *p == '/' || *p == '$' || *p == '\0') {
            if (!part.empty()) name.swap(part);
            part.clear();
            if (*p == '\0') break;
        } else {
            part += *p;
        }
    }
    return name;
}

// Mappings of the process by name; never unmapped, so a view stays valid for
// as long as the process runs. Each remembers the file it maps.
struct TMapping {
    char* m_pView;
    std::string m_Path;
    dev_t m_nDev;
    ino_t m_nIno;
};

struct TMappings {
    std::mutex m_Mutex;
    std::map<std::string, TMapping> m_ByName;
};

// The mapped file is still the one at its path.
bool StillInPlace(const TMapping& mapping) {
    struct stat st {};
    return ::stat(mapping.m_Path.c_str(), &st) == 0 && st.st_dev == mapping.m_nDev &&
           st.st_ino == mapping.m_nIno;
}

TMappings& Mappings() {
    static TMappings mappings;
    return mappings;
}

// Held over one 56-byte copy only, on every package of a flow: a spin lock costs a
// fraction of a mutex's lock and unlock there, and a holder is never long in it.
class CViewLock {
  public:
    void lock() {
        for (int spins = 0; m_bHeld.exchange(true, std::memory_order_acquire);) {
            while (m_bHeld.load(std::memory_order_relaxed)) {
                if (++spins % 64 == 0) std::this_thread::yield();  // the holder lost its core
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
        }
    }
    void unlock() { m_bHeld.store(false, std::memory_order_release); }

  private:
    std::atomic<bool> m_bHeld{false};
};

// Objects of one process that name the same file share its view (two API
// objects of one trader): each copy into or out of a view holds the view's
// lock, so a record is never read or written half old, half new.
CViewLock& ViewLock(const char* view) {
    static CViewLock locks[16];
    return locks[(reinterpret_cast<std::uintptr_t>(view) >> 6) % 16];
}

// A file that cannot be read is created with the record in it. An existing
// file is never emptied, even one we may not read.
bool CreateIfMissing(const char* path, const TFTCPHeader& header) {
    const int rfd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (rfd >= 0) {
        ::close(rfd);
        return true;
    }
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST;  // made by someone else meanwhile
    unsigned char record[CSyncFile::kRecordSize];
    CSyncFile::EncodeRecord(header, record);
    const bool written = ::write(fd, record, sizeof record) == static_cast<ssize_t>(sizeof record);
    ::close(fd);
    return written;
}

}  // namespace

void CSyncFile::EncodeRecord(const TFTCPHeader& h, unsigned char* out) {
    std::memset(out, 0, kRecordSize);
    Put32(out + kOffStorageSeqNo, static_cast<unsigned int>(h.StorageSeqNo));
    out[kOffVersion] = static_cast<unsigned char>(h.Version);
    Put32(out + kOffTid, h.Tid);
    out[kOffChain] = static_cast<unsigned char>(h.Chain);
    Put16(out + kOffSequenceSeries, h.SequenceSeries);
    Put32(out + kOffSequenceNo, static_cast<unsigned int>(h.SequenceNo));
    Put16(out + kOffFieldCount, h.FieldCount);
    Put16(out + kOffContentLength, h.ContentLength);
    out[kOffUpMarketID] = static_cast<unsigned char>(h.UpMarketID);
    Put32(out + kOffUpSeqNo, static_cast<unsigned int>(h.UpSeqNo));
    std::memcpy(out + kOffUpClientID, h.UpClientID, kUpClientIDChars);  // byte 48 stays 0
    Put32(out + kOffURequestID, static_cast<unsigned int>(h.URequestID));
}

void CSyncFile::DecodeRecord(const unsigned char* in, TFTCPHeader& h) {
    h.StorageSeqNo = static_cast<int>(Get32(in + kOffStorageSeqNo));
    h.Version = static_cast<char>(in[kOffVersion]);
    h.Tid = Get32(in + kOffTid);
    h.Chain = static_cast<char>(in[kOffChain]);
    h.SequenceSeries = static_cast<unsigned short>(Get16(in + kOffSequenceSeries));
    h.SequenceNo = static_cast<int>(Get32(in + kOffSequenceNo));
    h.FieldCount = static_cast<unsigned short>(Get16(in + kOffFieldCount));
    h.ContentLength = static_cast<unsigned short>(Get16(in + kOffContentLength));
    h.UpMarketID = static_cast<char>(in[kOffUpMarketID]);
    h.UpSeqNo = static_cast<int>(Get32(in + kOffUpSeqNo));
    std::memcpy(h.UpClientID, in + kOffUpClientID, kUpClientIDChars);
    h.UpClientID[kUpClientIDChars] = '\0';
    h.URequestID = static_cast<int>(Get32(in + kOffURequestID));
}

char* CSyncFile::Open(const char* path) {
    if (!path || !CreateIfMissing(path, m_Header)) return nullptr;
    const std::string name = MappingName(path);

    TMappings& mappings = Mappings();
    std::lock_guard<std::mutex> lock(mappings.m_Mutex);
    const auto known = mappings.m_ByName.find(name);
    if (known != mappings.m_ByName.end() && StillInPlace(known->second)) {
        m_pView = known->second.m_pView;
        return m_pView;
    }
    const int fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::printf("Can not open file\n");
        std::fflush(stdout);
        return nullptr;
    }
    struct stat st {};
    void* base = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && (st.st_size >= kMappingSize || ::ftruncate(fd, kMappingSize) == 0))
        base = ::mmap(nullptr, kMappingSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);  // the mapping keeps the file
    if (base == MAP_FAILED) {
        std::printf("Can not create shmem\n");
        std::fflush(stdout);
        return nullptr;
    }
    m_pView = static_cast<char*>(base);
    if (known != mappings.m_ByName.end()) {
        // The file of this name was removed or replaced while mapped. A named
        // mapping keeps its position for the life of the process, so the new
        // file takes it over; otherwise every later save would go to a file
        // that no longer exists and be lost at the next start.
        {
            // Nobody else has the new view yet: only the old one is locked.
            std::lock_guard<CViewLock> old(ViewLock(known->second.m_pView));
            std::memcpy(m_pView, known->second.m_pView, kRecordSize);
        }
        known->second = TMapping{m_pView, path, st.st_dev, st.st_ino};
    } else {
        mappings.m_ByName.emplace(name, TMapping{m_pView, path, st.st_dev, st.st_ino});
    }
    return m_pView;
}

bool CSyncFile::Save(const TFTCPHeader& header) {
    m_Header = header;
    if (!m_pView) return false;
    unsigned char record[kRecordSize];
    EncodeRecord(header, record);
    std::lock_guard<CViewLock> lock(ViewLock(m_pView));
    std::memcpy(m_pView, record, kRecordSize);
    return true;
}

void CSyncFile::ReadView() {
    if (!m_pView) return;
    unsigned char record[kRecordSize];
    {
        std::lock_guard<CViewLock> lock(ViewLock(m_pView));
        std::memcpy(record, m_pView, kRecordSize);
    }
    DecodeRecord(record, m_Header);
}
