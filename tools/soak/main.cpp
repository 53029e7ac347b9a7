// qxSoakReport TERMINAL_DIR FRONT_DIR [--png FILE] [--trader ID]
// Prints the soak's table; exits 0 when every check held, 1 naming the first that did not,
// 2 when a record cannot be read.

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SoakCompare.h"
#include "SoakPicture.h"

int main(int argc, char* argv[]) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string png, trader = "demo";
    std::vector<std::string> dirs;
    // An option in last place has no value and falls through to the directories: "T F --png"
    // counts three of them and ends in the usage line.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--png" && i + 1 < args.size())
            png = args[++i];
        else if (args[i] == "--trader" && i + 1 < args.size())
            trader = args[++i];
        else
            dirs.push_back(args[i]);
    }
    if (dirs.size() != 2) {
        std::fprintf(stderr, "usage: qxSoakReport TERMINAL_DIR FRONT_DIR [--png FILE] [--trader ID]\n");
        return 2;
    }
    TSoakRecords records;
    records.m_Trader = trader;
    std::string error;
    if (!LoadSoakRecords(dirs[0], dirs[1], records, error)) {
        std::fprintf(stderr, "soak: %s\n", error.c_str());
        return 2;
    }
    // Must outlive the verdict below, as FirstFailure hands back a pointer into it.
    const std::vector<TSoakRow> rows = CompareSoak(records);
    // Printed before the picture is tried, so a failed drawing does not cost the reader the table.
    std::fputs(FormatSoakTable(rows).c_str(), stdout);
    if (!png.empty()) {
        // The picture needs no display.
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QGuiApplication app(argc, argv);
        // A picture that fails ends with 2 before the verdict is printed, even when a check did
        // not hold.
        if (!DrawSoakPicture(records, png, error)) {
            std::fprintf(stderr, "soak: %s\n", error.c_str());
            return 2;
        }
        std::printf("soak: the day drawn in %s\n", png.c_str());
    }
    if (const TSoakRow* failed = FirstFailure(rows)) {
        std::printf("soak: FAILED: %s: %s (goal: %s)\n", failed->m_Name.c_str(), failed->m_Value.c_str(),
                    failed->m_Goal.c_str());
        return 1;
    }
    std::printf("soak: every check held\n");
    return 0;
}
