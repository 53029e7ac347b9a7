// The broker files, the login memory and the protected quote password.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/BrokerFiles.h"
#include "core/PasswordProtector.h"

namespace {

namespace fs = std::filesystem;

const char kJia[] = "\xBC\xD7\xC6\xDA\xBB\xF5";      // 甲期货
const char kAFutures[] = "A\xC6\xDA\xBB\xF5";        // A期货
const char kGold[] = "\xB9\xFA\xC4\xDA\xBB\xC6\xBD\xF0";  // 国内黄金

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A copy of the golden data folder for each test.
class BrokerFilesTest : public ::testing::Test {
  protected:
    BrokerFilesTest()
        : m_Folder(fs::current_path() /
                   ("brokers-" + std::string(::testing::UnitTest::GetInstance()
                                                 ->current_test_info()
                                                 ->name()))),
          m_Protector((m_Folder / CPasswordProtector::kKeyFile).string()),
          m_Files(m_Folder.string() + "/", m_Protector) {
        fs::remove_all(m_Folder);
        fs::copy(Golden("login"), m_Folder, fs::copy_options::recursive);
    }
    ~BrokerFilesTest() override { fs::remove_all(m_Folder); }

    static fs::path Golden(const char* name) { return fs::path(QX_CORE_TEST_DATA) / name; }

    TBrokerList Load() {
        TBrokerList brokers;
        EXPECT_EQ(m_Files.LoadBrokers(brokers), 0);
        return brokers;
    }

    fs::path m_Folder;
    CPasswordProtector m_Protector;
    CBrokerFiles m_Files;
};

TEST_F(BrokerFilesTest, BrokersLoadInSignedByteOrderAndSameNamesMerge) {
    const TBrokerList brokers = Load();
    ASSERT_EQ(brokers.size(), 2U);
    // 0xBC as a signed byte is below 'A'.
    EXPECT_EQ(brokers.begin()->first, kJia);

    const TBrokerInfo& jia = brokers.at(kJia);
    EXPECT_EQ(jia.BrokerID, "0009");  // the later file wins
    EXPECT_EQ(jia.FilePath, "brokers/jia2.xml");
    EXPECT_EQ(jia.Flag, ' ');  // the later file has none
    EXPECT_EQ(jia.Market, "\xB9\xFA\xC4\xDA\xC6\xDA\xBB\xF5");  // kept: the later file has none
    ASSERT_EQ(jia.Servers.size(), 3U);  // its servers follow the earlier file's
    EXPECT_EQ(jia.Servers[0].Name, "1");
    EXPECT_EQ(jia.Servers[1].Name, "second");
    EXPECT_EQ(jia.Servers[2].Name, "3");  // named by its position
    EXPECT_EQ(jia.Servers[0].Trading,
              (std::set<std::string>{"10.0.0.1:41205", "10.0.0.2:41205"}));
    EXPECT_EQ(jia.Servers[0].MultiCastType, 0);  // "MultiCast" without "type"
    EXPECT_EQ(jia.Servers[0].MultiCastServer, "239.0.0.2:5000");
    EXPECT_EQ(jia.Servers[0].QuoteUserID, "q1");
    EXPECT_EQ(jia.Servers[0].QuotePassword, "plainpwd");  // a legacy plain "pwd"
    EXPECT_EQ(jia.Servers[1].MultiCastType, 255);  // no "MarketData"
    EXPECT_TRUE(jia.Servers[1].Trading.empty());

    const TBrokerInfo& a = brokers.at(kAFutures);
    EXPECT_EQ(a.Flag, 'G');
    EXPECT_EQ(a.Market, kGold);
    ASSERT_EQ(a.Servers.size(), 2U);
    EXPECT_EQ(a.Servers[1].MultiCastType, 255);  // type -1
    EXPECT_EQ(a.Servers[1].MultiCastServer, "");
}

TEST_F(BrokerFilesTest, ABrokerFileIsWrittenBackByteForByte) {
    const TBrokerList brokers = Load();
    ASSERT_EQ(m_Files.SaveBrokerFile(brokers.at(kAFutures)), 0);
    EXPECT_EQ(ReadFile(m_Folder / "brokers/afutures.xml"),
              ReadFile(Golden("login/brokers/afutures.xml")));
}

TEST_F(BrokerFilesTest, TheQuotePasswordIsStoredOnlyProtected) {
    TBrokerList brokers = Load();
    TBrokerInfo& a = brokers.at(kAFutures);
    a.Servers[0].QuoteUserID = "q9";
    a.Servers[0].QuotePassword = "s3cret-quote";
    a.Servers[0].SaveQuoteAccount = true;
    // Used for this session's login, but not to be kept.
    a.Servers[1].QuoteUserID = "q8";
    a.Servers[1].QuotePassword = "passing-only";
    ASSERT_EQ(m_Files.SaveBrokerFile(a), 0);

    const std::string written = ReadFile(m_Folder / a.FilePath);
    EXPECT_EQ(written.find("s3cret-quote"), std::string::npos);
    EXPECT_NE(written.find("<user>q9</user>"), std::string::npos);
    EXPECT_EQ(written.find("q8"), std::string::npos);
    EXPECT_EQ(written.find("<user></user>"), std::string::npos);

    struct stat info {};
    ASSERT_EQ(::stat((m_Folder / CPasswordProtector::kKeyFile).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);

    const TBrokerList again = Load();
    EXPECT_EQ(again.at(kAFutures).Servers[0].QuotePassword, "s3cret-quote");
    EXPECT_EQ(again.at(kAFutures).Servers[0].QuoteUserID, "q9");
}

// Saving the servers after one was edited keeps the quote accounts the other servers
// already had in the file.
TEST_F(BrokerFilesTest, AQuoteAccountChoiceBelongsToItsServer) {
    TBrokerList brokers = Load();
    TBrokerInfo& jia = brokers.at(kJia);
    ASSERT_TRUE(jia.Servers[0].SaveQuoteAccount);  // "q1" came from the file
    jia.Servers[1].QuoteUserID = "q2";
    jia.Servers[1].QuotePassword = "unsaved";
    jia.Servers[1].SaveQuoteAccount = false;
    ASSERT_EQ(m_Files.SaveBrokerFile(jia), 0);

    // The broker's servers went to its last file, read after the first one's server.
    const TBrokerList again = Load();
    const TBrokerInfo& reread = again.at(kJia);
    ASSERT_EQ(reread.Servers.size(), 4U);
    EXPECT_EQ(reread.Servers[1].QuoteUserID, "q1");
    EXPECT_EQ(reread.Servers[1].QuotePassword, "plainpwd");
    EXPECT_EQ(reread.Servers[2].Name, "second");
    EXPECT_EQ(reread.Servers[2].QuoteUserID, "");
    EXPECT_FALSE(reread.Servers[2].SaveQuoteAccount);
}

// A quote password changed at the front: the server that keeps that account keeps the new one,
// protected; the other accounts stay as they were.
TEST_F(BrokerFilesTest, AChangedQuotePasswordReplacesTheKeptOne) {
    TBrokerList brokers = Load();
    TBrokerInfo& a = brokers.at(kAFutures);
    a.Servers[0].QuoteUserID = "q9";
    a.Servers[0].QuotePassword = "old-pass";
    a.Servers[0].SaveQuoteAccount = true;
    a.Servers[1].QuoteUserID = "q8";
    a.Servers[1].QuotePassword = "other-one";
    a.Servers[1].SaveQuoteAccount = true;
    ASSERT_EQ(m_Files.SaveBrokerFile(a), 0);

    ASSERT_EQ(m_Files.UpdateQuotePassword(kAFutures, "q9", "n3w-pass"), 0);
    EXPECT_EQ(ReadFile(m_Folder / a.FilePath).find("n3w-pass"), std::string::npos);
    TBrokerList again = Load();
    EXPECT_EQ(again.at(kAFutures).Servers[0].QuotePassword, "n3w-pass");
    EXPECT_EQ(again.at(kAFutures).Servers[1].QuotePassword, "other-one");
    // No server keeps that account: nothing changes. An unknown broker is an error.
    EXPECT_EQ(m_Files.UpdateQuotePassword(kAFutures, "q7", "x"), 0);
    again = Load();
    EXPECT_EQ(again.at(kAFutures).Servers[0].QuotePassword, "n3w-pass");
    EXPECT_EQ(m_Files.UpdateQuotePassword("nobody", "q9", "x"), -1);
}

// A data folder copied with "cp -r" leaves the key file readable by others: the key is refused
// (and the refusal says why), the saved quote account is kept through two saves as it was, and
// it reads again once the key file is the user's own again.
TEST_F(BrokerFilesTest, AQuoteAccountSurvivesARefusedKey) {
    TBrokerList brokers = Load();
    TBrokerInfo& a = brokers.at(kAFutures);
    a.Servers[0].QuoteUserID = "q9";
    a.Servers[0].QuotePassword = "s3cret-quote";
    a.Servers[0].SaveQuoteAccount = true;
    ASSERT_EQ(m_Files.SaveBrokerFile(a), 0);
    const fs::path key = m_Folder / CPasswordProtector::kKeyFile;
    ASSERT_EQ(::chmod(key.c_str(), 0644), 0);
    for (int save = 1; save <= 2; ++save) {
        SCOPED_TRACE(save);
        CPasswordProtector copied(key.string());
        CBrokerFiles files(m_Folder.string() + "/", copied);
        TBrokerList loaded;
        ASSERT_EQ(files.LoadBrokers(loaded), 0);
        const TServerInfo& server = loaded.at(kAFutures).Servers[0];
        EXPECT_EQ(server.QuoteUserID, "q9");
        EXPECT_TRUE(server.SaveQuoteAccount);
        EXPECT_EQ(server.QuotePassword, "");  // never the protected text taken as the password
        EXPECT_NE(copied.KeyRefusal().find("0644"), std::string::npos) << copied.KeyRefusal();
        ASSERT_EQ(files.SaveBrokerFile(loaded.at(kAFutures)), 0);
        EXPECT_NE(ReadFile(m_Folder / a.FilePath).find("<user>q9</user>"), std::string::npos);
    }
    ASSERT_EQ(::chmod(key.c_str(), 0600), 0);
    const TBrokerList again = Load();
    EXPECT_EQ(again.at(kAFutures).Servers[0].QuotePassword, "s3cret-quote");
    EXPECT_EQ(m_Protector.KeyRefusal(), "");
}

// Two terminals started at once on one data folder both make the key: both end up with the one
// that was linked first, whole.
TEST(PasswordProtectorTest, ProcessesMakingTheKeyAtOnceShareOne) {
    const fs::path folder = fs::current_path() / "protector-race";
    constexpr int kRounds = 20;
    constexpr int kProcesses = 6;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string key = (folder / "race.key").string();
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < kProcesses; ++i) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(gate[1]);
                char byte;
                (void)!::read(gate[0], &byte, 1);  // all start when the gate closes
                CPasswordProtector protector(key);
                std::string text;
                const bool ok = protector.Protect("pa55", text);
                std::ofstream((folder / std::to_string(i)).string()) << text;
                ::_exit(ok ? 0 : 1);
            }
            children.push_back(pid);
        }
        ::close(gate[0]);
        ::close(gate[1]);
        for (const pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        CPasswordProtector reader(key);
        for (int i = 0; i < kProcesses; ++i) {
            std::string plain;
            EXPECT_TRUE(reader.Unprotect(ReadFile(folder / std::to_string(i)), plain)) << i;
            EXPECT_EQ(plain, "pa55");
        }
        if (HasFailure()) break;
    }
    fs::remove_all(folder);
}

TEST(PasswordProtectorTest, RoundTripWrongKeyAndForeignTexts) {
    const fs::path folder = fs::current_path() / "protector";
    fs::remove_all(folder);
    fs::create_directories(folder);
    CPasswordProtector mine((folder / "mine.key").string());
    CPasswordProtector other((folder / "other.key").string());

    std::string text;
    ASSERT_TRUE(mine.Protect("pa55", text));
    EXPECT_EQ(text.find("pa55"), std::string::npos);
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    std::string plain;
    ASSERT_TRUE(mine.Unprotect(text, plain));
    EXPECT_EQ(plain, "pa55");
    std::string second;
    ASSERT_TRUE(mine.Protect("pa55", second));
    EXPECT_NE(second, text);  // a fresh nonce every time

    std::string keep = "unchanged";
    EXPECT_FALSE(other.Unprotect(text, keep));  // no key: nothing made to read it
    std::string unused;
    ASSERT_TRUE(other.Protect("x", unused));
    EXPECT_FALSE(other.Unprotect(text, keep));  // the wrong key
    std::string changed = text;
    changed[changed.size() - 1] = changed.back() == '0' ? '1' : '0';
    EXPECT_FALSE(mine.Unprotect(changed, keep));  // a changed text
    EXPECT_FALSE(mine.Unprotect("plainpwd", keep));
    EXPECT_FALSE(mine.Unprotect("", keep));
    EXPECT_EQ(keep, "unchanged");

    // A key file that others may read is not used.
    ASSERT_EQ(::chmod((folder / "mine.key").c_str(), 0644), 0);
    EXPECT_FALSE(mine.Unprotect(text, keep));
    EXPECT_FALSE(mine.Protect("x", unused));
    fs::remove_all(folder);
}

TEST_F(BrokerFilesTest, LoginMemoryIsReadAsStoredAndWrittenBackByteForByte) {
    TBrokerList brokers = Load();
    TLoginConfig config;
    ASSERT_EQ(m_Files.LoadLoginConfig(brokers, config), 0);
    EXPECT_TRUE(config.WriteQuoteApiLog);
    EXPECT_FALSE(config.WriteTradeApiLog);
    EXPECT_TRUE(config.BusyPolling);
    EXPECT_TRUE(config.SaveLoginInfo);
    EXPECT_EQ(config.CurrentBroker, kAFutures);
    EXPECT_EQ(brokers.at(kAFutures).UserID, "trader1");
    EXPECT_EQ(brokers.at(kAFutures).SrvIndex, 1);
    // An item naming a broker no longer listed sets the first broker.
    EXPECT_EQ(brokers.at(kJia).UserID, "u2");
    EXPECT_EQ(brokers.at(kJia).SrvIndex, 2);

    ASSERT_EQ(m_Files.SaveLoginConfig(brokers.at(kAFutures), "trader1", true), 1);
    EXPECT_EQ(ReadFile(m_Folder / "config.xml"), ReadFile(Golden("login/config.xml")));

    // Not remembered: that broker's item loses its values, the rest stays.
    ASSERT_EQ(m_Files.SaveLoginConfig(brokers.at(kAFutures), "trader1", false), 1);
    EXPECT_EQ(ReadFile(m_Folder / "config.xml"), ReadFile(Golden("config_forgotten.xml")));

    // "0" makes the reader ignore the whole block.
    TBrokerList fresh = Load();
    ASSERT_EQ(m_Files.LoadLoginConfig(fresh, config), 0);
    EXPECT_FALSE(config.SaveLoginInfo);
    EXPECT_TRUE(config.FocusUserID);
    EXPECT_EQ(config.CurrentBroker, "");
    EXPECT_EQ(fresh.at(kJia).UserID, "");
}

TEST_F(BrokerFilesTest, ANewBrokerIsAddedAndThePasswordNeverWritten) {
    TBrokerList brokers = Load();
    TBrokerInfo& jia = brokers.at(kJia);
    jia.SrvIndex = 2;
    ASSERT_EQ(m_Files.SaveLoginConfig(jia, "trader7", true), 1);
    const std::string written = ReadFile(m_Folder / "config.xml");
    EXPECT_NE(written.find(std::string("<SelectedBroker>") + kJia + "</SelectedBroker>"),
              std::string::npos);
    EXPECT_NE(written.find(std::string("<LoginInfoItem BrokerName=\"") + kJia +
                           "\">\n            <UserID>trader7</UserID>\n            "
                           "<SrvIndex>2</SrvIndex>"),
              std::string::npos);
    EXPECT_NE(written.find("<Volatility>0.25</Volatility>"), std::string::npos);
    EXPECT_EQ(written.find("pwd"), std::string::npos);
    EXPECT_EQ(written.find("Password"), std::string::npos);
}

TEST_F(BrokerFilesTest, MissingDamagedAndUnwritableFiles) {
    TBrokerList brokers = Load();
    fs::remove(m_Folder / "config.xml");
    // Missing: the defaults, and the first save makes it.
    TLoginConfig config;
    config.SaveLoginInfo = true;
    EXPECT_EQ(m_Files.LoadLoginConfig(brokers, config), 0);
    EXPECT_FALSE(config.SaveLoginInfo);
    EXPECT_FALSE(config.WriteQuoteApiLog);
    EXPECT_FALSE(config.BusyPolling);
    ASSERT_EQ(m_Files.SaveLoginConfig(brokers.at(kJia), "t", true), 1);
    EXPECT_EQ(m_Files.LoadLoginConfig(brokers, config), 0);
    EXPECT_TRUE(config.SaveLoginInfo);
    EXPECT_EQ(config.CurrentBroker, kJia);

    // Damaged: refused, and not overwritten.
    WriteFile(m_Folder / "config.xml", "<config><m_LoginInfo>");
    EXPECT_EQ(m_Files.LoadLoginConfig(brokers, config), -1);
    EXPECT_EQ(m_Files.SaveLoginConfig(brokers.at(kJia), "t", true), -1);
    EXPECT_EQ(ReadFile(m_Folder / "config.xml"), "<config><m_LoginInfo>");

    WriteFile(m_Folder / "brokers/afutures.xml", "<root><broker>");
    EXPECT_EQ(m_Files.SaveBrokerFile(brokers.at(kAFutures)), -1);
    TBrokerList reloaded = Load();  // the damaged file is skipped, the others read
    EXPECT_EQ(reloaded.count(kAFutures), 0U);
    EXPECT_EQ(reloaded.count(kJia), 1U);

    // No enabled list: no broker.
    fs::remove(m_Folder / CBrokerFiles::kEnabledBrokersFile);
    TBrokerList none;
    EXPECT_EQ(m_Files.LoadBrokers(none), -1);

    // A folder that cannot be written: the saves say so and the files stay.
    CBrokerFiles blocked((m_Folder / "blocked").string() + "/", m_Protector);
    WriteFile(m_Folder / "blocked", "a file where the folder should be");
    EXPECT_EQ(blocked.SaveLoginConfig(brokers.at(kJia), "t", true), -1);
    TBrokerInfo elsewhere = brokers.at(kJia);
    EXPECT_EQ(blocked.SaveBrokerFile(elsewhere), -1);
}

TEST_F(BrokerFilesTest, OverLongTextsAreRefused) {
    const std::string longID(11, '1');
    const std::string longHost(72, 'h');
    WriteFile(m_Folder / CBrokerFiles::kEnabledBrokersFile,
              "<b><item>long</item><item>" + std::string(300, 'x') + "</item><item>jia</item></b>");
    WriteFile(m_Folder / "brokers/long.xml",
              "<r><broker BrokerName=\"L\" BrokerID=\"" + longID + "\"><Servers><Server/>"
              "</Servers></broker></r>");
    WriteFile(m_Folder / "brokers/jia.xml",
              std::string("<r><broker BrokerName=\"") + kJia +
                  "\"><Servers><Server><Trading><item>" + longHost +
                  ":1</item><item>h:2</item></Trading><MarketData><user>" +
                  std::string(16, 'u') + "</user><pwd>p</pwd></MarketData></Server>"
                  "</Servers></broker></r>");
    const TBrokerList brokers = Load();
    ASSERT_EQ(brokers.size(), 1U);
    const TServerInfo& server = brokers.at(kJia).Servers.at(0);
    EXPECT_EQ(server.Trading, std::set<std::string>{"h:2"});
    EXPECT_EQ(server.QuoteUserID, "");
    EXPECT_EQ(server.QuotePassword, "");
    EXPECT_TRUE(IsUsableAddress(std::string(71, 'h') + ":1"));
    EXPECT_FALSE(IsUsableAddress(longHost + ":1"));
}

}  // namespace
