#include "shell/LogSetup.h"

#include <glog/logging.h>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

TLogSettings* g_pLogSettings = nullptr;

namespace {

bool g_glogStarted = false;

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char ch : s)
        if (ch < '0' || ch > '9') return false;
    return true;
}

// The day (yyyymmdd) of one of our own log files, or nothing for any other name.
std::optional<int> LogFileDay(const std::string& name) {
    const std::string_view prefix = LOG_FILE_PREFIX;
    std::string_view rest(name);
    if (rest.substr(0, prefix.size()) != prefix) return std::nullopt;
    rest.remove_prefix(prefix.size());
    // yyyymmdd-hhmmss.pid
    if (rest.size() < 17 || rest[8] != '-' || rest[15] != '.') return std::nullopt;
    if (!AllDigits(rest.substr(0, 8)) || !AllDigits(rest.substr(9, 6)) || !AllDigits(rest.substr(16)))
        return std::nullopt;
    return std::stoi(std::string(rest.substr(0, 8)));
}

}  // namespace

TLogSettings ReadLogSettings(const std::string& path, std::string* error) {
    TLogSettings settings;
    boost::property_tree::ptree tree;
    try {
        boost::property_tree::ini_parser::read_ini(path, tree);
    } catch (const boost::property_tree::ini_parser_error& e) {
        if (error != nullptr) *error = e.what();
        settings.level = 0;
        settings.days = 30;
        return settings;
    }
    settings.level = tree.get_optional<int>("log.level").value_or(0);
    if (settings.level < 0 || settings.level > 3) settings.level = 0;
    settings.days = tree.get_optional<int>("log.expire").value_or(10);
    // 0 keeps today's and yesterday's files; a negative count would put the cut-off in the
    // future and delete today's log too.
    if (settings.days < 1) settings.days = 1;
    return settings;
}

int DeleteOldLogs(const std::string& folder, int days, const std::tm& today) {
    std::tm cut = today;
    cut.tm_mday -= days;
    cut.tm_hour = 12;  // away from a daylight-saving edge
    cut.tm_isdst = -1;
    std::mktime(&cut);
    const int cutDay = (cut.tm_year + 1900) * 10000 + (cut.tm_mon + 1) * 100 + cut.tm_mday;

    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        std::cout << "日志文件输出目录(" << folder << ")不存在" << std::endl;
        return 0;
    }
    int removed = 0;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const std::string name = entry.path().filename().string();
        const std::optional<int> day = LogFileDay(name);
        if (!day || *day >= cutDay) continue;
        std::cout << "删除过期日志文件: " << folder << '"' << name << '"' << std::endl;
        std::error_code removeError;
        if (fs::remove(entry.path(), removeError)) {
            ++removed;
        } else {
            std::cout << "删除过期日志文件(" << name << ")失败: " << removeError.message() << std::endl;
        }
    }
    return removed;
}

int InitLogging() {
    const std::string path = std::string(LOG_SETTINGS_FOLDER) + LOG_SETTINGS_FILE;
    delete g_pLogSettings;
    g_pLogSettings = new TLogSettings;
    if (!g_glogStarted) {
        google::InitGoogleLogging(LOG_PROGRAM_NAME);
        g_glogStarted = true;
    }
    std::string error;
    *g_pLogSettings = ReadLogSettings(path, &error);
    if (!error.empty()) std::cout << "读取配置文件(" << path << ")失败:" << error << std::endl;

    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    DeleteOldLogs(LOG_FOLDER, g_pLogSettings->days, today);

    // One file in "./log/" holds every severity from the level up (glog copies each line
    // into the files of its severity and those below); the other severities' own files are
    // off, so nothing lands in the system's temporary folder.
    const std::string base = std::string(LOG_FOLDER) + LOG_FILE_PREFIX;
    for (int severity = google::GLOG_INFO; severity < google::NUM_SEVERITIES; ++severity) {
        google::SetLogDestination(severity, severity == g_pLogSettings->level ? base.c_str() : "");
        google::SetLogSymlink(severity, "");
    }
    FLAGS_minloglevel = g_pLogSettings->level;
    return 0;
}

void ShutdownLogging() {
    if (g_glogStarted) {
        google::FlushLogFiles(google::GLOG_INFO);
        google::ShutdownGoogleLogging();
        g_glogStarted = false;
    }
    delete g_pLogSettings;
    g_pLogSettings = nullptr;
}
