#pragma once
// The broker list and the login memory: "customize/enabledbrokers.xml" names the broker
// files, each "brokers/<item>.xml" describes one broker and its servers, and "config.xml"
// holds the API log switches and what the login dialog remembers. No login password is ever
// written to "config.xml"; a quote account's password is written only in protected form.
//
// UI thread only (the login and server dialogs).

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class CPasswordProtector;

struct TServerInfo {
    std::uint8_t MultiCastType{255};  // 255: no multicast source
    std::string MultiCastServer;
    std::string Name;
    std::string QuoteUserID;  // empty: the quote login uses the trading account
    std::string QuotePassword;
    // The stored protected form of a quote password that could not be read (the key file was
    // refused or is missing): written back unchanged while no new password replaces it.
    std::string StoredQuotePassword;
    // The quote account goes into the broker file: read from it, or chosen in the server
    // settings for this server alone.
    bool SaveQuoteAccount{};
    // host:port texts, each once, in byte order: the order they are shown, tried and used.
    std::set<std::string> Trading;
    std::set<std::string> MarketData;
};

struct TBrokerInfo {
    char Flag{' '};
    int SrvIndex{};
    std::string BrokerName;
    std::string BrokerID;
    std::string Market;
    std::string UserID;
    std::string FilePath;  // "brokers/<item>.xml", relative to the data folder
    std::vector<TServerInfo> Servers;
};

// Broker names in the order of their bytes taken as signed values, so a GBK name comes
// before an ASCII one.
struct TSignedByteLess {
    bool operator()(std::string_view a, std::string_view b) const;
    using is_transparent = void;
};
using TBrokerList = std::map<std::string, TBrokerInfo, TSignedByteLess>;

// What "config.xml" tells the login dialog.
struct TLoginConfig {
    bool WriteQuoteApiLog{};
    bool WriteTradeApiLog{};
    // "m_bBusyPolling": both libraries' reactors poll without sleeping, for the lowest
    // latency at the cost of a core each; off unless set.
    bool BusyPolling{};
    bool SaveLoginInfo{};  // the box "保存账号"
    bool FocusUserID{};    // the user id field takes the keyboard focus
    std::string CurrentBroker;  // the broker to select; empty: keep the first
};

// Longest texts that fit the fixed members they are copied into at login.
constexpr std::size_t kMaxBrokerIDLength = 10;
constexpr std::size_t kMaxBrokerNameLength = 80;
constexpr std::size_t kMaxUserIDLength = 15;
constexpr std::size_t kMaxPasswordLength = 40;
constexpr std::size_t kMaxHostLength = 71;
constexpr std::size_t kMaxBrokerPathLength = 263;

class CBrokerFiles {
  public:
    static constexpr const char* kEnabledBrokersFile = "customize/enabledbrokers.xml";
    static constexpr const char* kConfigFile = "config.xml";
    // Shown when a save fails.
    static constexpr const char* kSaveFailedText = "保存服务器配置失败!";

    // folder: the data folder with a trailing '/', or empty for the working folder.
    CBrokerFiles(std::string folder, CPasswordProtector& protector);

    // Fills brokers; 0 when at least one broker was loaded, else -1.
    int LoadBrokers(TBrokerList& brokers);
    // Sets UserID and SrvIndex of the brokers it names. 0; -1 when the file is there but
    // cannot be read or has no root element. A missing file gives the defaults and 0.
    int LoadLoginConfig(TBrokerList& brokers, TLoginConfig& config);
    // Remembers (or forgets) the login at the current broker; everything else in the file
    // stays. A missing file is created. 1, or -1 (logged) when the file was not written.
    int SaveLoginConfig(const TBrokerInfo& current, std::string_view userID, bool remember);
    // Replaces the Servers block of the broker's file; the quote account of each server that
    // has one and keeps it (SaveQuoteAccount) goes with it, the password in protected form.
    // 0, or -1 (logged).
    int SaveBrokerFile(const TBrokerInfo& broker);
    // A changed quote password: every server of the named broker whose saved quote account is
    // userID keeps the new one (protected). 0 also when none does; -1 (logged) when the
    // broker is not listed or its file cannot be written.
    int UpdateQuotePassword(std::string_view brokerName, std::string_view userID,
                            const std::string& password);

  private:
    void LoadBrokerFile(const std::string& item, TBrokerList& brokers);

    std::string m_Folder;
    CPasswordProtector& m_Protector;
};

// True for a host:port text whose host fits the connection's host buffer; logs a refusal.
bool IsUsableAddress(std::string_view address);
