/*
 * Loads brokers and their servers from XML into a TBrokerList, lets the login settings fill in
 * user ID and server choice on top, and writes changes back. LoadBrokers has to run before
 * LoadLoginConfig, which only updates brokers already in the list. Both savers read their file
 * again and change just their own elements in memory, so its other elements survive and a failure
 * before the final write leaves the disk alone. Quote passwords pass through the protector in both
 * directions.
 */
#include "core/BrokerFiles.h"

#include <glog/logging.h>
#include <tinyxml2.h>

#include <cstdint>
#include <cstring>

#include "core/PasswordProtector.h"
#include "core/XmlDocumentFile.h"

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

namespace {

// The text of an element: its first child when that is a text node, else empty.
std::string TextOf(const XMLElement* e) {
    if (e == nullptr) return {};
    const XMLNode* first = e->FirstChild();
    if (first == nullptr || first->ToText() == nullptr) return {};
    const char* value = first->Value();
    return value != nullptr ? value : "";
}

// Tells an element with text from an absent or empty one, which TextOf cannot do because it gives
// an empty string for all of these.
bool HasText(const XMLElement* e) {
    return e != nullptr && e->FirstChild() != nullptr && e->FirstChild()->ToText() != nullptr;
}

void RemoveChildren(XMLElement* e) { e->DeleteChildren(); }

// A new element goes behind the parent's existing children and belongs to the document, so callers
// never free it.
XMLElement* ChildOrNew(XMLElement* parent, const char* name) {
    XMLElement* e = parent->FirstChildElement(name);
    if (e == nullptr) e = parent->InsertNewChildElement(name);
    return e;
}

// The set drops repeated addresses and sorts the rest: items "b:1", "a:1", "b:1" end up as "a:1",
// "b:1", and SaveBrokerFile writes them back in that order. An address that is refused is skipped
// without stopping the others.
void ReadAddresses(const XMLElement* parent, std::set<std::string>& out) {
    for (const XMLElement* item = parent->FirstChildElement("item"); item != nullptr;
         item = item->NextSiblingElement("item")) {
        std::string address = TextOf(item);
        if (IsUsableAddress(address)) out.insert(std::move(address));
    }
}

std::string Missing(const std::string& path, const char* node) {
    return "文件(" + path + ")节点(" + node + ")不存在";
}

std::string NoRoot(const std::string& path) { return "文件(" + path + ")根节点不存在"; }

}  // namespace

// Compares bytes as signed values, so bytes from 0x80 up, as in Chinese text, sort before ASCII:
// 0xC9 counts as -55 and comes before "A" with 65. When one text is the start of the other, the
// shorter comes first. The explicit cast keeps this order the same on platforms where plain char
// is unsigned.
bool TSignedByteLess::operator()(std::string_view a, std::string_view b) const {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<signed char>(a[i]);
        const auto y = static_cast<signed char>(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

bool IsUsableAddress(std::string_view address) {
    const std::size_t colon = address.find(':');
    const std::size_t host = colon == std::string_view::npos ? address.size() : colon;
    if (host > kMaxHostLength) {
        LOG(ERROR) << "服务器地址过长，不使用：" << address;
        return false;
    }
    return true;
}

// File names are appended to the folder without a separator, so a folder that is not empty must
// end in a slash.
CBrokerFiles::CBrokerFiles(std::string folder, CPasswordProtector& protector)
    : m_Folder(std::move(folder)), m_Protector(protector) {}

// Adds to the list without clearing it first. A broker file that cannot be used is logged and
// skipped, so the result is -1 only when the list file gives no items or the list is still empty
// at the end.
int CBrokerFiles::LoadBrokers(TBrokerList& brokers) {
    const std::string path = m_Folder + kEnabledBrokersFile;
    XMLDocument doc;
    LoadXmlDocument(path, doc);
    const XMLElement* root = doc.RootElement();
    if (root == nullptr) {
        LOG(ERROR) << NoRoot(path);
        return -1;
    }
    const XMLElement* item = root->FirstChildElement("item");
    if (item == nullptr) {
        LOG(ERROR) << Missing(path, "item");
        return -1;
    }
    for (; item != nullptr; item = item->NextSiblingElement("item")) {
        LoadBrokerFile(TextOf(item), brokers);
    }
    return brokers.empty() ? -1 : 0;
}

void CBrokerFiles::LoadBrokerFile(const std::string& item, TBrokerList& brokers) {
    // Relative on purpose: item "abc" gives "brokers/abc.xml", which is checked for length, kept
    // in FilePath and prefixed with the folder again by SaveBrokerFile.
    const std::string path = "brokers/" + item + ".xml";
    if (path.size() > kMaxBrokerPathLength) {
        LOG(ERROR) << "Broker文件名过长，不读取：" << item;
        return;
    }
    XMLDocument doc;
    LoadXmlDocument(m_Folder + path, doc);
    // An empty item would name the file "brokers/.xml"; it is treated as having no root, whatever
    // that file holds.
    const XMLElement* root = item.empty() ? nullptr : doc.RootElement();
    if (root == nullptr) {
        LOG(ERROR) << NoRoot(path);
        return;
    }
    const XMLElement* broker = root->FirstChildElement("broker");
    if (broker == nullptr) {
        LOG(ERROR) << Missing(path, "broker");
        return;
    }
    const char* nameAttr = broker->Attribute("BrokerName");
    const char* idAttr = broker->Attribute("BrokerID");
    const std::string name = nameAttr != nullptr ? nameAttr : "";
    const std::string id = idAttr != nullptr ? idAttr : "";
    if (name.size() > kMaxBrokerNameLength || id.size() > kMaxBrokerIDLength) {
        LOG(ERROR) << "文件(" << path << ")的BrokerName或BrokerID过长，不使用";
        return;
    }
    // The entry is created only once name and ID have passed their length checks, so a refused
    // file leaves no half-filled broker behind. Entries are keyed by BrokerName, not by file name.
    TBrokerInfo& info = brokers[name];
    info.FilePath = path;
    info.BrokerID = id;
    info.BrokerName = name;
    const char* flag = broker->Attribute("Flag");
    info.Flag = flag != nullptr && flag[0] != '\0' ? flag[0] : ' ';
    if (const char* market = broker->Attribute("Market")) info.Market = market;
    info.SrvIndex = 0;

    const XMLElement* servers = broker->FirstChildElement("Servers");
    // From here on an early return leaves the broker in the list, just without servers.
    if (servers == nullptr) {
        LOG(ERROR) << Missing(path, "Servers");
        return;
    }
    if (servers->FirstChildElement() == nullptr) {
        LOG(ERROR) << Missing(path, "Server");
        return;
    }
    // Each child element counts as a server, whatever its tag.
    for (const XMLElement* s = servers->FirstChildElement(); s != nullptr;
         s = s->NextSiblingElement()) {
        TServerInfo& server = info.Servers.emplace_back();
        const XMLElement* name = s->FirstChildElement("Name");
        // The new entry is already counted, so an unnamed first server is called "1". A Name
        // element that is present but empty gives an empty name, not a number.
        server.Name = name != nullptr ? TextOf(name) : std::to_string(info.Servers.size());
        if (const XMLElement* trading = s->FirstChildElement("Trading")) {
            ReadAddresses(trading, server.Trading);
        }
        const XMLElement* market = s->FirstChildElement("MarketData");
        if (market == nullptr) continue;
        ReadAddresses(market, server.MarketData);
        if (const XMLElement* multicast = market->FirstChildElement("MultiCast")) {
            const char* type = multicast->Attribute("type");
            // Stored as one unsigned byte, so -1 becomes 255; SaveBrokerFile casts it back through
            // a signed byte and writes -1 again.
            server.MultiCastType =
                static_cast<std::uint8_t>(type != nullptr ? ParseLeadingInt(type) : 0);
            const char* address = multicast->Attribute("server");
            server.MultiCastServer = address != nullptr ? address : "";
        }
        const XMLElement* user = market->FirstChildElement("user");
        // The quote account must stay the last thing read for a server, because this and the later
        // length check go straight on to the next one.
        if (!HasText(user)) continue;
        std::string userID = TextOf(user);
        std::string password;
        const XMLElement* pwd = market->FirstChildElement("pwd");
        if (HasText(pwd)) {
            const std::string stored = TextOf(pwd);
            // A text written before passwords were protected is the password itself; a
            // protected one that cannot be read now is kept as it is, never taken as clear
            // text (nor lost at the next save).
            if (!m_Protector.Unprotect(stored, password)) {
                if (CPasswordProtector::IsProtectedForm(stored)) {
                    server.StoredQuotePassword = stored;
                    LOG(ERROR) << "文件(" << path << ")服务器(" << server.Name
                               << ")的行情账户密码无法解密，保留原样";
                } else {
                    password = stored;
                }
            }
        }
        // Checked after decryption, so the limit applies to the clear password and not to the
        // longer protected text.
        if (userID.size() > kMaxUserIDLength || password.size() > kMaxPasswordLength) {
            LOG(ERROR) << "文件(" << path << ")服务器(" << server.Name
                       << ")的行情账户或密码过长，不使用";
            continue;
        }
        server.QuoteUserID = std::move(userID);
        server.QuotePassword = std::move(password);
        // SaveBrokerFile writes user and pwd only for servers with this flag.
        server.SaveQuoteAccount = true;
    }
}

// Starts from default settings, so nothing from an earlier call remains in config. A missing file
// counts as success, while one without a root element gives -1. The broker list is changed in
// place: user IDs and server choices go straight into its entries.
int CBrokerFiles::LoadLoginConfig(TBrokerList& brokers, TLoginConfig& config) {
    config = TLoginConfig{};
    const std::string path = m_Folder + kConfigFile;
    XMLDocument doc;
    const TXmlLoadResult loaded = LoadXmlDocument(path, doc);
    if (loaded == XML_MISSING) return 0;  // first start: the defaults
    const XMLElement* root = doc.RootElement();
    if (root == nullptr) {
        LOG(ERROR) << NoRoot(kConfigFile);
        return -1;
    }
    // An absent element or one without text means off.
    const auto on = [&](const char* name) {
        const XMLElement* e = root->FirstChildElement(name);
        return HasText(e) && ParseLeadingInt(TextOf(e).c_str()) != 0;
    };
    config.WriteQuoteApiLog = on("m_bWriteQuoteApiLog");
    config.WriteTradeApiLog = on("m_bWriteTradeApiLog");
    config.BusyPolling = on("m_bBusyPolling");
    // The switches above do not depend on brokers and are filled in regardless. Everything below
    // does, and the fallback to the first broker needs a list that is not empty.
    if (brokers.empty()) return 0;

    if (const XMLElement* save = root->FirstChildElement("m_bSaveLoginInfo")) {
        const std::string text = TextOf(save);
        // Only the first character decides: "0" or no text ends the reading here, before any
        // stored login is applied. When the element is missing altogether, stored logins are still
        // read but SaveLoginInfo is not set by this block.
        if (text.empty() || text[0] == '0') {
            config.FocusUserID = true;
            return 0;
        }
        config.SaveLoginInfo = true;
    }
    const XMLElement* info = root->FirstChildElement("m_LoginInfo");
    if (info == nullptr) return 0;
    const std::string selected = TextOf(info->FirstChildElement("SelectedBroker"));
    // A selection whose broker is no longer in the list is ignored.
    if (brokers.count(selected) != 0) config.CurrentBroker = selected;
    for (const XMLElement* item = info->FirstChildElement("LoginInfoItem"); item != nullptr;
         item = item->NextSiblingElement("LoginInfoItem")) {
        const char* name = item->Attribute("BrokerName");
        auto target = name != nullptr ? brokers.find(std::string_view(name)) : brokers.end();
        // An item without a broker name, or with an unknown one, is applied to the first broker in
        // the list. Items are taken in file order, so a later one for the same broker replaces the
        // values of an earlier one.
        if (target == brokers.end()) target = brokers.begin();
        if (const XMLElement* user = item->FirstChildElement("UserID")) {
            std::string userID = TextOf(user);
            if (userID.size() > kMaxUserIDLength) {
                LOG(ERROR) << "文件(config.xml)中的UserID过长，不使用：" << userID;
            } else {
                target->second.UserID = std::move(userID);
            }
        }
        const XMLElement* index = item->FirstChildElement("SrvIndex");
        if (HasText(index)) target->second.SrvIndex = ParseLeadingInt(TextOf(index).c_str());
    }
    return 0;
}

// Returns 1 on success and -1 on failure, unlike the other methods here, which return 0 on
// success.
int CBrokerFiles::SaveLoginConfig(const TBrokerInfo& current, std::string_view userID,
                                  bool remember) {
    const std::string path = m_Folder + kConfigFile;
    XMLDocument doc;
    const TXmlLoadResult loaded = LoadXmlDocument(path, doc);
    XMLElement* root = doc.RootElement();
    // Only a file that does not exist is started afresh.
    if (loaded == XML_MISSING) {
        doc.InsertEndChild(doc.NewDeclaration());
        root = doc.NewElement("config");
        doc.InsertEndChild(root);
    }
    if (root == nullptr) {  // a file that does not parse is not replaced
        LOG(ERROR) << NoRoot(kConfigFile) << "，" << kSaveFailedText;
        return -1;
    }
    XMLElement* save = ChildOrNew(root, "m_bSaveLoginInfo");
    // Clearing first makes the new text the only child, and TextOf reads just the first child.
    RemoveChildren(save);
    save->SetText(remember ? "1" : "0");
    XMLElement* info = ChildOrNew(root, "m_LoginInfo");
    XMLElement* item = info->FirstChildElement("LoginInfoItem");
    // Looks for this broker's own entry, so the remembered logins of other brokers stay as they
    // are.
    for (; item != nullptr; item = item->NextSiblingElement()) {
        const char* name = item->Attribute("BrokerName");
        if (name != nullptr && current.BrokerName == name) break;
    }
    // Done in both cases: with remember the old values make room for new ones, without it the user
    // ID and server index are forgotten and an empty entry with its BrokerName stays.
    if (item != nullptr) RemoveChildren(item);
    if (remember) {
        if (item == nullptr) {
            item = info->InsertNewChildElement("LoginInfoItem");
            item->SetAttribute("BrokerName", current.BrokerName.c_str());
        }
        // Keeps at most 63 bytes; a shorter ID is taken whole.
        const std::string user(userID.substr(0, 63));
        item->InsertNewChildElement("UserID")->SetText(user.c_str());
        item->InsertNewChildElement("SrvIndex")->SetText(current.SrvIndex);
        // Changed only when the login is remembered, so a login without it leaves the earlier
        // selection in the file.
        XMLElement* selected = ChildOrNew(info, "SelectedBroker");
        RemoveChildren(selected);
        selected->SetText(current.BrokerName.c_str());
    }
    if (!SaveXmlDocument(doc, path)) {
        LOG(ERROR) << "写文件(" << path << ")失败，" << kSaveFailedText;
        return -1;
    }
    return 1;
}

// Expects FilePath as set by LoadBrokerFile and a file that still has its broker and Servers
// elements; it creates none of these.
int CBrokerFiles::SaveBrokerFile(const TBrokerInfo& broker) {
    const std::string& path = broker.FilePath;
    XMLDocument doc;
    LoadXmlDocument(m_Folder + path, doc);
    XMLElement* root = doc.RootElement();
    if (root == nullptr) {
        LOG(ERROR) << NoRoot(path);
        return -1;
    }
    XMLElement* element = root->FirstChildElement("broker");
    if (element == nullptr) {
        LOG(ERROR) << Missing(path, "broker");
        return -1;
    }
    XMLElement* servers = element->FirstChildElement("Servers");
    if (servers == nullptr) {
        LOG(ERROR) << Missing(path, "Servers");
        return -1;
    }
    // The server list is rebuilt from memory, so elements below Servers that TServerInfo has no
    // field for are dropped at this point.
    RemoveChildren(servers);
    for (const TServerInfo& server : broker.Servers) {
        XMLElement* s = servers->InsertNewChildElement("Server");
        s->InsertNewChildElement("Name")->SetText(server.Name.c_str());
        XMLElement* trading = s->InsertNewChildElement("Trading");
        for (const std::string& a : server.Trading) {
            trading->InsertNewChildElement("item")->SetText(a.c_str());
        }
        XMLElement* market = s->InsertNewChildElement("MarketData");
        for (const std::string& a : server.MarketData) {
            market->InsertNewChildElement("item")->SetText(a.c_str());
        }
        if (server.SaveQuoteAccount && !server.QuoteUserID.empty()) {
            market->InsertNewChildElement("user")->SetText(server.QuoteUserID.c_str());
            std::string protectedText;
            // A protected text that could not be read at loading is written back unchanged, unless
            // a new password has been set, which then takes its place.
            if (server.QuotePassword.empty() && !server.StoredQuotePassword.empty()) {
                protectedText = server.StoredQuotePassword;
            } else if (!m_Protector.Protect(server.QuotePassword, protectedText)) {
                LOG(ERROR) << "行情账户密码无法加密，" << kSaveFailedText;
                // Gives up the whole save before the file is written, so the earlier version with
                // its password stays on disk.
                return -1;
            }
            market->InsertNewChildElement("pwd")->SetText(protectedText.c_str());
        }
        XMLElement* multicast = market->InsertNewChildElement("MultiCast");
        multicast->SetAttribute("type", static_cast<int>(static_cast<std::int8_t>(server.MultiCastType)));
        multicast->SetAttribute("server", server.MultiCastServer.c_str());
    }
    if (!SaveXmlDocument(doc, m_Folder + path)) {
        LOG(ERROR) << "写文件(" << path << ")失败，" << kSaveFailedText;
        return -1;
    }
    return 0;
}

// Works on a list freshly read from disk, not on the caller's, so unsaved changes held elsewhere
// are not written along with the password.
int CBrokerFiles::UpdateQuotePassword(std::string_view brokerName, std::string_view userID,
                                      const std::string& password) {
    TBrokerList brokers;
    LoadBrokers(brokers);
    const auto found = brokers.find(brokerName);
    if (found == brokers.end()) {
        LOG(ERROR) << "找不到经纪公司(" << brokerName << ")，行情账户密码未保存";
        return -1;
    }
    bool changed = false;
    // One account may be stored for several servers of the broker; all entries with this user ID
    // get the new password.
    for (TServerInfo& server : found->second.Servers) {
        if (!server.SaveQuoteAccount || server.QuoteUserID != userID) continue;
        server.QuotePassword = password;
        changed = true;
    }
    // With no matching account the file is left untouched and the result is still 0.
    const int r = changed ? SaveBrokerFile(found->second) : 0;
    // Overwrites the clear passwords before their memory is released; an ordinary memset could be
    // optimized away here. It has to follow the save, which still reads them, and it also covers
    // servers whose password was only loaded, not changed.
    for (TServerInfo& server : found->second.Servers)
        explicit_bzero(server.QuotePassword.data(), server.QuotePassword.size());
    return r;
}
