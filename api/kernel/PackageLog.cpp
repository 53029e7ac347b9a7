/*
 * Writes readable text about packages and events to the shared log file. Each public writer takes
 * a CPackageLogLock for its whole run and gives up when that holds no file. DumpToLog looks up the
 * package's descriptor by Tid, prints the header, then walks the fields and matches each id to a
 * field descriptor. DumpMembers decodes a field's stream into a zeroed record image and prints it
 * member by member; DumpField uses the same path for a single field.
 */
#include "kernel/PackageLog.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "kernel/FTCPPackage.h"
#include "kernel/FTCPPackageMap.h"
#include "records/FieldDesc.h"
#include "kernel/PackageLogLock.h"

namespace {

// Texts wider than this get no line.
constexpr int kLongestShownText = 100;
// Room for the decoded record of any catalogue class.
constexpr int kRecordImageSize = 8192;

// GBK: "无描述" and the line of a field its package does not define.
const char kNoDescription[] = "\xCE\xDE\xC3\xE8\xCA\xF6";
// The literal is split before each F that follows an escape: a hex escape takes in every hex digit
// after it, and F is one. The one argument is the field id.
const char kUndefinedFieldLine[] =
    "\n\t!!!!!!\xCF\xFB\xCF\xA2\xB1\xA8\xD6\xD0"
    "FieldID=[%d] \xCE\xB4\xD4\xDA"
    "FTCP\xB1\xA8\xD6\xD0\xB6\xA8\xD2\xE5!!!\n";

// Bytes of the record image a descriptor's members reach.
int RecordExtent(const TFieldDesc* desc) {
    // The furthest end counts, whatever the member order: members ending at 16 and then at 4 give
    // 16.
    int end = 0;
    for (int i = 0; i < desc->m_nMemberCount; ++i) {
        const TFieldMember& m = desc->m_pMembers[i];
        const int memberEnd = m.m_nPosition + FieldMemberMemorySize(m.m_nType, m.m_nSize);
        if (memberEnd > end) end = memberEnd;
    }
    return end;
}

template <typename T>
T Member(const unsigned char* image, const TFieldMember& m) {
    // Copied byte by byte, so the member's position in the image need not be aligned for T.
    T value;
    std::memcpy(&value, image + m.m_nPosition, sizeof value);
    return value;
}

// One line per member, decoded from the first `available` bytes of data. The
// record image starts zeroed for every field, so a member that did not arrive
// shows as zero or empty, never as a value of an earlier field.
void DumpMembers(std::FILE* log, const char* data, int available, const TFieldDesc* desc) {
    // The image below has a fixed size, so a record reaching past it gets no member lines at all.
    if (desc == nullptr || RecordExtent(desc) > kRecordImageSize) return;
    alignas(8) unsigned char image[kRecordImageSize];
    std::memset(image, 0, static_cast<size_t>(RecordExtent(desc)));
    TFieldDesc::StreamToStruct(desc, image, data, available);
    for (int i = 0; i < desc->m_nMemberCount; ++i) {
        const TFieldMember& m = desc->m_pMembers[i];
        switch (m.m_nType) {
            case FT_TEXT:
                // This continue belongs to the for loop: it goes on to the next member and skips
                // the flush as well.
                if (m.m_nSize > kLongestShownText) continue;
                if (m.m_bPassword) {
                    std::fprintf(log, "\t[%s]=[******]\n", m.m_szName);
                } else if (m.m_nSize == 1) {
                    std::fprintf(log, "\t[%s]=[%c]\n", m.m_szName, image[m.m_nPosition]);
                } else {
                    // The precision stops the print after m_nSize bytes, so a text that fills its
                    // member without a terminating zero does not run on into the next member.
                    std::fprintf(log, "\t[%s]=[%.*s]\n", m.m_szName, m.m_nSize,
                                 reinterpret_cast<const char*>(image + m.m_nPosition));
                }
                break;
            case FT_INT16:
                // Read as unsigned: the bytes FF FF show as 65535, not as -1.
                std::fprintf(log, "\t[%s]=[%d]\n", m.m_szName,
                             static_cast<int>(Member<unsigned short>(image, m)));
                break;
            case FT_INT32:
                std::fprintf(log, "\t[%s]=[%ld]\n", m.m_szName,
                             static_cast<long>(Member<int>(image, m)));
                break;
            case FT_DOUBLE:
                std::fprintf(log, "\t[%s]=[%lf]\n", m.m_szName, Member<double>(image, m));
                break;
            default:
                continue;  // the catalogue has no others
        }
        // Flushed line by line, so the lines already written have left the process's buffer if it
        // ends during a dump.
        std::fflush(log);
    }
}

// DumpToLog asks for the version as a number when the Tid has a descriptor, and as a raw character
// otherwise: a Version of 49 shows as 49 in the first case and as 1 in the second.
void DumpHeader(std::FILE* log, const TFTCPHeader& h, bool versionAsNumber) {
    std::fprintf(log, "\n\t##### FTCPHead ########\n");
    std::fprintf(log, "\tStorageSeqNo=[%d]\n", h.StorageSeqNo);
    if (versionAsNumber) {
        std::fprintf(log, "\tVersion=[%d]\n", h.Version);
    } else {
        std::fprintf(log, "\tVersion=[%c]\n", h.Version);
    }
    std::fprintf(log, "\tTid=[%08x]\n", h.Tid);
    std::fprintf(log, "\tChain=[%c]\n", h.Chain);
    std::fprintf(log, "\tSequenceSeries=[%d]\n", h.SequenceSeries);
    std::fprintf(log, "\tSequenceNo=[%d]\n", h.SequenceNo);
    std::fprintf(log, "\tFieldCount=[%d]\n", h.FieldCount);
    std::fprintf(log, "\tContentLength=[%d]\n", h.ContentLength);
}

const TFieldDesc* FieldOfPackage(const TFTCPPackageDesc* package, unsigned int fid) {
    // Bounded by the array's size as well as by the count, and empty entries are passed over.
    for (unsigned int i = 0; i < package->m_nFieldCount && i < TFTCPPackageDesc::kMaxFields; ++i)
        if (package->m_pFieldDesc[i] && package->m_pFieldDesc[i]->m_nFid == fid)
            return package->m_pFieldDesc[i];
    return nullptr;
}

}  // namespace

bool OpenPackageLog(const char* path) { return CPackageLogLock::Reopen(path); }

void WritePackageLog(const char* text) {
    CPackageLogLock log;
    if (!log.File()) return;
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm_mon counts from 0, hence the + 1: 5 March, 09:07:02 gives "0305:09:07:02:[text]".
    std::fprintf(log.File(), "%02d%02d:%02d:%02d:%02d:[%s]\n", tm.tm_mon + 1, tm.tm_mday,
                 tm.tm_hour, tm.tm_min, tm.tm_sec, text ? text : "");
    std::fflush(log.File());
}

void CFTCPPackage::DumpToLog() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder keeps the part below one second: 5123 ms since the epoch leaves 123.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm tm{};
    localtime_r(&seconds, &tm);
    char time[32];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d:%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(millis));

    // Held until the function returns, so one package's dump stays in one piece. The mutex behind
    // it is not recursive: nothing called from here on may take the log again, which is why the
    // fields go to DumpMembers and not to DumpField.
    CPackageLogLock lock;
    std::FILE* log = lock.File();
    if (!log) return;
    const TFTCPPackageDesc* desc = CFTCPPackageMap::GetInstance().Find(m_FTCPHeader.Tid);
    std::fprintf(log, "\n[%s]--Pacakage Tid=[%08x]%s File=%s Line=%d------\n{\n", time,
                 m_FTCPHeader.Tid, desc ? desc->m_szName : kNoDescription, "", 0);
    DumpHeader(log, m_FTCPHeader, desc != nullptr);
    // Without a descriptor there is nothing to match the field ids against, so only the header is
    // shown.
    if (!desc) {
        std::fflush(log);
        return;
    }
    m_LogFieldIterator.Attach(Address(), Length());
    for (m_LogFieldIterator.Reset(); m_LogFieldIterator.IsValid(); m_LogFieldIterator.Next()) {
        const unsigned int fid = m_LogFieldIterator.CurrentFid();
        const TFieldDesc* field = FieldOfPackage(desc, fid);
        if (!field) {
            std::fprintf(log, kUndefinedFieldLine, static_cast<int>(fid));
            // The loop's Next still runs, so an undefined field costs one line and the fields
            // after it are dumped.
            continue;
        }
        std::fprintf(log, "\n\t##### %s Id=[%04x] Begin ########\n", field->m_szName, fid);
        // The length that arrived is passed on, not the descriptor's, so a shorter field is
        // decoded only as far as its bytes go.
        DumpMembers(log, m_LogFieldIterator.CurrentData(), m_LogFieldIterator.CurrentLength(),
                    field);
        std::fprintf(log, "\t##### %s Id=[%04x] End ########\n", field->m_szName, fid);
    }
    std::fprintf(log, "\n}\n----Pacakage End------\n\n");
    std::fflush(log);
}

void CFTCPPackage::DumpField(const char* data, const TFieldDesc* desc) {
    CPackageLogLock lock;
    if (!lock.File() || !data || !desc) return;
    // No length comes with the data, so the caller must supply at least m_nStreamSize readable
    // bytes.
    DumpMembers(lock.File(), data, desc->m_nStreamSize, desc);
}
