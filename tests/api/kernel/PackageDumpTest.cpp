// Dumps of received packages in the package log: the exact text of a known
// package, the header-only dump of an unknown tid, undefined fields, long and
// short fields, and passwords, which never reach the file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KernelTestFiles.h"
#include "kernel/FTCPPackage.h"
#include "kernel/FTCPPackageMap.h"
#include "kernel/FTCPTids.h"
#include "records/FieldCatalogue.h"
#include "records/FldBase.h"
#include "kernel/PackageLog.h"

namespace {

using kerneltest::Gbk;
using kerneltest::ReadWholeFile;
using kerneltest::TempFolder;

// A field of any catalogue class over a record image of our own.
class AnyField : public CFldBase {
  public:
    // The base class is given the address of m_image before that member is initialised. Its
    // zeroing runs after the base constructor, so the record starts out all zero whatever the base
    // did with it.
    explicit AnyField(const TFieldDesc* desc) : CFldBase(desc, m_image) {}
    // Finds a member by its catalogue name and gives back its place in the record image, or
    // nullptr for a name the descriptor does not have. Callers that write through the result at
    // once must take the name from the same descriptor.
    char* Member(const char* name) {
        const TFieldDesc* desc = GetFieldDesc();
        for (int i = 0; i < desc->m_nMemberCount; ++i)
            if (std::strcmp(desc->m_pMembers[i].m_szName, name) == 0)
                return m_image + desc->m_pMembers[i].m_nPosition;
        return nullptr;
    }

  private:
    // Members are reached by their m_nPosition offsets, so the image is aligned to 8 for doubles.
    // It must be at least as large as the record of any descriptor passed in, and nothing here
    // checks that.
    alignas(8) char m_image[4096] = {};
};

// The body bytes of one field as a peer would send them, cut to length.
std::string RawField(const CFldBase& field, int length) {
    const TFieldDesc* desc = field.GetFieldDesc();
    // The whole record is converted first and cut afterwards, so StructToStream always has
    // m_nStreamSize bytes to write to, even when only one byte is to be sent.
    std::string data(desc->m_nStreamSize, '\0');
    TFieldDesc::StructToStream(desc, field.GetRecord(), data.data());
    data.resize(static_cast<size_t>(length));
    const unsigned int fid = desc->m_nFid;
    // The field head is six bytes, high byte first: four for the field id, two for the length.
    // Field 1 with 64 bytes gives 00 00 00 01 00 40. The length is the cut one, so a shortened
    // field is still well formed and the next field is found right behind it.
    std::string head = {static_cast<char>(fid >> 24),   static_cast<char>(fid >> 16),
                        static_cast<char>(fid >> 8),    static_cast<char>(fid),
                        static_cast<char>(length >> 8), static_cast<char>(length)};
    return head + data;
}

// Builds a package and leaves it as the FTCP layer hands it up: the header
// decoded from the wire bytes, the window on the body.
class ReceivedPackage {
  public:
    ReceivedPackage(unsigned int tid, char chain = 'S', unsigned short series = 1, int seq = 0) {
        m_package.AllocBuffer(4227);
        m_package.PreparePackage(tid, seq, series, chain);
    }
    ReceivedPackage& Add(const CFldBase& field) {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a reference.
        EXPECT_EQ(m_package.AddField(&field), 0);
        return *this;
    }
    ReceivedPackage& AddRaw(const std::string& bytes, int fields = 1) {
        std::memcpy(m_package.Append(static_cast<int>(bytes.size())), bytes.data(), bytes.size());
        // Raw bytes go past AddField, so the field count has to be raised by hand. When the bytes
        // hold several fields, the caller passes how many.
        m_package.GetFTCPHeader().FieldCount += static_cast<unsigned short>(fields);
        return *this;
    }
    // Changes made here reach the dump only if they come before Receive, which encodes the header.
    TFTCPHeader& Header() { return m_package.GetFTCPHeader(); }
    CFTCPPackage& Receive() {
        EXPECT_EQ(m_package.EncodeHeader(), 0);
        // The decoded header is blanked between encoding and parsing, so whatever the dump shows
        // must have come back out of the wire bytes and not from what the builder left behind.
        // Consume then moves the window past the header. The steps depend on this order, and
        // Receive belongs after the last Add or AddRaw.
        m_package.GetFTCPHeader() = TFTCPHeader();
        EXPECT_GT(m_package.ParseHeader(), 0);
        EXPECT_NE(m_package.Consume(FTCPHLEN), nullptr);
        return m_package;
    }

  private:
    CFTCPPackage m_package;
};

// A log file of the test's own; the dump's clock time is replaced by "T".
class PackageDump : public testing::Test {
  protected:
    // A fatal failure here makes the framework skip the test body, so no test compares text from a
    // log that did not open.
    void SetUp() override { ASSERT_TRUE(OpenPackageLog(m_path.c_str())); }
    std::string Log() const {
        std::string log = ReadWholeFile(m_path);
        // Each 9 stands for one digit, so "\n[09:30:15:123]--" becomes "\n[T]--". Member lines
        // have a tab between the newline and the bracket and are not matched by the search.
        const std::string clock = "\n[99:99:99:999]--";
        for (size_t at = log.find("\n["); at != std::string::npos; at = log.find("\n[", at + 1)) {
            if (kerneltest::MatchesDigitPattern(log.substr(at, clock.size()), clock))
                log.replace(at, clock.size(), "\n[T]--");
        }
        return log;
    }

    TempFolder m_dir;
    // Built from m_dir, so it has to stay declared after it: members are initialised in order of
    // declaration.
    std::string m_path = m_dir.File("TradeAPIPackage.txt");
};

TEST_F(PackageDump, ArbitrageContractAnswerMatchesTheHandWrittenText) {
    CFldRspMsg rsp;
    rsp.m_Record.ExchangID = 'A';
    // GBK bytes, expected in the dump exactly as they are set here.
    std::strcpy(rsp.m_Record.RspMsg, "\xB3\xC9\xB9\xA6");
    std::strcpy(rsp.m_Record.TimeStamp, "2026-12-21 20:30:00");
    CFldArbiContract contract;
    contract.m_Record.ExchangID = 'D';
    std::strcpy(contract.m_Record.ArbiContractID, "SP a2605&a2609");
    std::strcpy(contract.m_Record.ArbiCode, "SPA");
    contract.m_Record.LegQty = 2;
    contract.m_Record.RiseRange = 0.05;
    contract.m_Record.FallRange = -0.05;
    contract.m_Record.Tick = 1;
    contract.m_Record.MaxHand = 1000;
    contract.m_Record.MinHand = 1;
    // Two fields with the same id in one package: each must get a block of its own, in the order
    // they were added.
    CFldArbiLeg first, second;
    first.m_Record.ExchangID = second.m_Record.ExchangID = 'D';
    std::strcpy(first.m_Record.ContractID, "a2605");
    std::strcpy(second.m_Record.ContractID, "a2609");
    first.m_Record.BsFlag = '0';
    second.m_Record.BsFlag = '1';
    first.m_Record.LegQty = second.m_Record.LegQty = 1;

    ReceivedPackage built(TID_RspQryArbiContract, 'L', 1, 5);
    // A negative number shows that this header value is printed signed.
    built.Header().StorageSeqNo = -7;
    // Set although the expected text has no line for it: the dump leaves the request id out.
    built.Header().URequestID = 42;
    built.Add(rsp).Add(contract).Add(first).Add(second).Receive().DumpToLog();

    // The tid is printed as eight hexadecimal digits. The comparison covers the whole file, so the
    // spelling, tabs and blank lines of the literals are part of what is checked.
    const std::string expected = "\n[T]--Pacakage Tid=[00000112]" + Gbk("查期套利合约应答") +
                                 " File= Line=0------\n{\n"
                                 "\n\t##### FTCPHead ########\n"
                                 "\tStorageSeqNo=[-7]\n"
                                 "\tVersion=[70]\n"
                                 "\tTid=[00000112]\n"
                                 "\tChain=[L]\n"
                                 "\tSequenceSeries=[1]\n"
                                 "\tSequenceNo=[5]\n"
                                 "\tFieldCount=[4]\n"
                                 "\tContentLength=[387]\n"
                                 "\n\t##### CFldRspMsg Id=[0001] Begin ########\n"
                                 "\t[ExchangID]=[A]\n"
                                 "\t[ErrCode]=[0]\n"
                                 "\t[RspMsg]=[\xB3\xC9\xB9\xA6]\n"
                                 "\t[TimeStamp]=[2026-12-21 20:30:00]\n"
                                 "\t##### CFldRspMsg Id=[0001] End ########\n"
                                 "\n\t##### CFldArbiContract Id=[0012] Begin ########\n"
                                 "\t[ExchangID]=[D]\n"
                                 "\t[ArbiContractID]=[SP a2605&a2609]\n"
                                 "\t[ArbiCode]=[SPA]\n"
                                 "\t[LegQty]=[2]\n"
                                 "\t[RiseRange]=[0.050000]\n"
                                 "\t[FallRange]=[-0.050000]\n"
                                 "\t[Tick]=[1.000000]\n"
                                 "\t[MaxHand]=[1000]\n"
                                 "\t[MinHand]=[1]\n"
                                 "\t##### CFldArbiContract Id=[0012] End ########\n"
                                 "\n\t##### CFldArbiLeg Id=[0013] Begin ########\n"
                                 "\t[ExchangID]=[D]\n"
                                 "\t[ContractID]=[a2605]\n"
                                 "\t[BsFlag]=[0]\n"
                                 "\t[LegQty]=[1]\n"
                                 "\t##### CFldArbiLeg Id=[0013] End ########\n"
                                 "\n\t##### CFldArbiLeg Id=[0013] Begin ########\n"
                                 "\t[ExchangID]=[D]\n"
                                 "\t[ContractID]=[a2609]\n"
                                 "\t[BsFlag]=[1]\n"
                                 "\t[LegQty]=[1]\n"
                                 "\t##### CFldArbiLeg Id=[0013] End ########\n"
                                 "\n}\n----Pacakage End------\n\n";
    EXPECT_EQ(Log(), expected);
}

TEST_F(PackageDump, UnknownTidGivesTheHeaderOnly) {
    CFldRspMsg rsp;
    rsp.m_Record.ErrCode = 99;
    // Tid 50 is 32 in hexadecimal. The temporary package lives until the end of the full
    // expression, so the reference from Receive is still valid for DumpToLog.
    ReceivedPackage(50, 'F', 3, 12).Add(rsp).Receive().DumpToLog();
    // The text stops after the header block, with neither a field nor a closing brace or end line.
    // The version appears as the character F here, while the full dump prints the same value as
    // the number 70. The content length counts the field head too: 6 + 64 = 70.
    const std::string expected = "\n[T]--Pacakage Tid=[00000032]" + Gbk("无描述") +
                                 " File= Line=0------\n{\n"
                                 "\n\t##### FTCPHead ########\n"
                                 "\tStorageSeqNo=[0]\n"
                                 "\tVersion=[F]\n"
                                 "\tTid=[00000032]\n"
                                 "\tChain=[F]\n"
                                 "\tSequenceSeries=[3]\n"
                                 "\tSequenceNo=[12]\n"
                                 "\tFieldCount=[1]\n"
                                 "\tContentLength=[70]\n";
    EXPECT_EQ(Log(), expected);
}

// Bodies that are not what the table says: each case is one package, and the
// text between the header block and the end line must be exactly this.
TEST_F(PackageDump, FieldsAreDumpedAsTheyArrived) {
    CFldRspMsg full;
    full.m_Record.ExchangID = 'A';
    full.m_Record.ErrCode = 77;
    std::strcpy(full.m_Record.RspMsg, "first answer");
    std::strcpy(full.m_Record.TimeStamp, "2026-12-21 09:00:00");
    // The two error codes differ so that a wrong value can be traced. The second block must show
    // 0: a 77 would be left over from the field before it, an 88 would be a value that was never
    // sent.
    CFldRspMsg shortOne;
    shortOne.m_Record.ExchangID = 'B';
    shortOne.m_Record.ErrCode = 88;  // not sent: the field is cut behind ExchangID
    // Left unfilled, since only its id appears in the dump. The login field sent behind it must
    // still be dumped in full, which shows that the skip lands on the next field head.
    CFldOrder order;
    CFldTraderLoginRsp login;
    std::strcpy(login.m_Record.TraderNo, "T01");
    CFldBulletinBoard bulletin;
    std::strcpy(bulletin.m_Record.Title, "Notice");
    // 500 and 200 characters, both over the limit of 100, so neither member may appear in the
    // expected block.
    std::memset(bulletin.m_Record.Content, 'c', 500);
    std::memset(bulletin.m_Record.URLLink, 'u', 200);
    CFldDissemination ready;
    // The 16 bits of -1 read as unsigned give 65535, while the 32-bit StorageSeqNo below keeps its
    // sign.
    ready.m_Record.SeqSeries = -1;
    ready.m_Record.StorageSeqNo = -5;

    const std::string rspBlock =
        "\n\t##### CFldRspMsg Id=[0001] Begin ########\n"
        "\t[ExchangID]=[A]\n\t[ErrCode]=[77]\n\t[RspMsg]=[first answer]\n"
        "\t[TimeStamp]=[2026-12-21 09:00:00]\n"
        "\t##### CFldRspMsg Id=[0001] End ########\n";
    std::string loginLines;
    {
        // The expected lines are built from the descriptor, so they follow its members and their
        // order. Only TraderNo was filled; the others show the zero value of their type.
        const TFieldDesc* d = login.GetFieldDesc();
        for (int i = 0; i < d->m_nMemberCount; ++i) {
            const TFieldMember& m = d->m_pMembers[i];
            std::string value = std::strcmp(m.m_szName, "TraderNo") == 0 ? "T01" : "";
            // A one-character text is printed as that character even when it is zero, so the line
            // holds a real NUL byte. It is built by count because a plain literal would end at the
            // NUL.
            if (m.m_nType == FT_TEXT && m.m_nSize == 1) value = std::string(1, '\0');
            if (m.m_nType == FT_INT32 || m.m_nType == FT_INT16) value = "0";
            if (m.m_nType == FT_DOUBLE) value = "0.000000";
            loginLines += "\t[" + std::string(m.m_szName) + "]=[" + value + "]\n";
        }
    }

    struct {
        const char* label;
        unsigned int tid;
        std::string body;
        int fields;
        std::string dump;
    } const cases[] = {
        {"a short field after a full one shows only what arrived", TID_RspTraderLogin,
         RawField(full, 64) + RawField(shortOne, 1), 2,
         rspBlock + "\n\t##### CFldRspMsg Id=[0001] Begin ########\n"
                    "\t[ExchangID]=[B]\n\t[ErrCode]=[0]\n\t[RspMsg]=[]\n\t[TimeStamp]=[]\n"
                    "\t##### CFldRspMsg Id=[0001] End ########\n"},
        {"a field the package does not define is named and skipped", TID_RspTraderLogin,
         RawField(order, order.GetFieldDesc()->m_nStreamSize) +
             RawField(login, login.GetFieldDesc()->m_nStreamSize),
         2,
         "\n\t!!!!!!" + Gbk("消息报中") + "FieldID=[3] " + Gbk("未在") + "FTCP" + Gbk("报中定义") +
             "!!!\n"
             "\n\t##### CFldTraderLoginRsp Id=[0016] Begin ########\n" +
             loginLines + "\t##### CFldTraderLoginRsp Id=[0016] End ########\n"},
        {"texts over 100 characters get no line", TID_NtyBulletinBoard,
         RawField(bulletin, bulletin.GetFieldDesc()->m_nStreamSize), 1,
         "\n\t##### CFldBulletinBoard Id=[0024] Begin ########\n"
         "\t[ExchangID]=[" +
             std::string(1, '\0') +
             "]\n\t[Type]=[]\n"
             "\t[UrgencyDegree]=[" +
             std::string(1, '\0') +
             "]\n\t[PromTime]=[]\n"
             "\t[Title]=[Notice]\n\t[ComeFrom]=[]\n\t[MktID]=[]\n\t[No]=[0]\n\t[PromDate]=[]\n"
             "\t##### CFldBulletinBoard Id=[0024] End ########\n"},
        {"16-bit numbers are shown unsigned", TID_ReqReady, RawField(ready, 7), 1,
         "\n\t##### CFldDissemination Id=[0014] Begin ########\n"
         "\t[ExchangID]=[" +
             std::string(1, '\0') +
             "]\n\t[SeqSeries]=[65535]\n"
             "\t[StorageSeqNo]=[-5]\n"
             "\t##### CFldDissemination Id=[0014] End ########\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Opening the log again empties the file, so Log() returns the dump of this case alone.
        ASSERT_TRUE(OpenPackageLog(m_path.c_str()));
        ReceivedPackage(c.tid).AddRaw(c.body, c.fields).Receive().DumpToLog();
        const std::string log = Log();
        const size_t start = log.find("\tContentLength=[");
        ASSERT_NE(start, std::string::npos) << log;
        const size_t bodyStart = log.find('\n', start) + 1;
        const std::string end = "\n}\n----Pacakage End------\n\n";
        // Keeps the unsigned subtraction below from wrapping round when the log is too short to
        // hold both the header and the end line.
        ASSERT_GE(log.size(), bodyStart + end.size());
        EXPECT_EQ(log.substr(log.size() - end.size()), end);
        EXPECT_EQ(log.substr(bodyStart, log.size() - end.size() - bodyStart), c.dump);
    }
}

// Every package of the table that carries a password member, built with a
// known secret in each: the log shows asterisks and never the secret.
TEST_F(PackageDump, PasswordsNeverReachTheLog) {
    const std::string secret = "Zq7#Pw9!x";  // shorter than every password member
    std::vector<unsigned int> dumped;
    size_t expectedMasks = 0;
    for (const TFTCPPackageDesc& row : GetFTCPPackageTable()) {
        std::vector<std::unique_ptr<AnyField>> fields;
        int passwords = 0;
        for (unsigned int i = 0; i < row.m_nFieldCount; ++i) {
            // Held by pointer because the base class was given the address of the image inside the
            // object, which must therefore not move when the vector grows.
            auto field = std::make_unique<AnyField>(row.m_pFieldDesc[i]);
            const TFieldDesc* d = row.m_pFieldDesc[i];
            for (int m = 0; m < d->m_nMemberCount; ++m) {
                if (!d->m_pMembers[m].m_bPassword) continue;
                // Member cannot return nullptr here, as the name comes from the descriptor the
                // field was built with.
                std::strcpy(field->Member(d->m_pMembers[m].m_szName), secret.c_str());
                ++passwords;
            }
            fields.push_back(std::move(field));
        }
        if (passwords == 0) continue;
        ReceivedPackage built(row.m_nTid);
        for (const auto& f : fields) built.Add(*f);
        // The log is not reopened between packages, so all the dumps collect in one file and are
        // checked together after the loop.
        built.Receive().DumpToLog();
        dumped.push_back(row.m_nTid);
        expectedMasks += passwords;
    }
    // Without this the test would pass on nothing if the table lost its password flags: no package
    // would be dumped and 0 masks would equal 0 expected.
    for (unsigned int tid : {TID_ReqTraderLogin, TID_ReqTraderPwdUpd, TID_ReqLoginCommand})
        EXPECT_NE(std::find(dumped.begin(), dumped.end(), tid), dumped.end()) << tid;
    const std::string log = Log();
    EXPECT_EQ(log.find(secret), std::string::npos);
    size_t masked = 0;
    // The mask is six asterisks although the secret has nine characters, so the log does not give
    // away the length either.
    for (size_t at = log.find("]=[******]\n"); at != std::string::npos;
         at = log.find("]=[******]\n", at + 1))
        ++masked;
    // An exact count catches both directions: too few means a password line is missing or printed
    // differently, too many means another member was masked.
    EXPECT_EQ(masked, expectedMasks);
}

}  // namespace
