#pragma once
// The goals of a path benchmark, printed after the rows with their floors side
// by side: a reporter that keeps the median rows, and a table of goals over
// their counters.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace qxbench {

// The console's rows as usual; the median of each repeated row is kept, and a row run
// once as it is.
class CGoalReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool once = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (!once && (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median"))
                continue;
            std::map<std::string, double>& row = m_Rows[run.run_name.str()];
            for (const auto& [name, counter] : run.counters) row[name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // A counter of a row; negative when the row or the counter is missing.
    double Value(const std::string& row, const std::string& counter) const {
        const auto r = m_Rows.find(row);
        if (r == m_Rows.end()) return -1;
        const auto c = r->second.find(counter);
        return c == r->second.end() ? -1 : c->second;
    }

  private:
    std::map<std::string, std::map<std::string, double>> m_Rows;
};

// One goal: a row's counter against its floor times a ratio (floorRow set),
// or against a bound (at most, or at least).
struct TGoal {
    const char* m_szText;
    std::string m_Row;
    const char* m_szCounter;
    std::string m_FloorRow;  // empty: a bound
    const char* m_szFloorCounter;
    double m_dLimit;         // the ratio, or the bound
    bool m_bAtLeast = false;
    double m_dScale = 1e-3;  // shown in us (ns counters) unless told
    const char* m_szUnit = "us";
};

inline void PrintGoals(const CGoalReporter& reporter, const std::vector<TGoal>& goals) {
    std::printf("\n%-58s %12s %12s %8s %8s  %s\n", "goal", "library", "floor", "ratio", "limit",
                "held");
    for (const TGoal& g : goals) {
        const double value = reporter.Value(g.m_Row, g.m_szCounter);
        if (value < 0) {
            std::printf("%-58s %12s\n", g.m_szText, "(not run)");
            continue;
        }
        char shown[32];
        std::snprintf(shown, sizeof shown, "%.1f %s", value * g.m_dScale, g.m_szUnit);
        if (g.m_FloorRow.empty()) {
            const bool held = g.m_bAtLeast ? value >= g.m_dLimit : value < g.m_dLimit;
            char bound[32];
            std::snprintf(bound, sizeof bound, "%s%.0f %s", g.m_bAtLeast ? ">=" : "<",
                          g.m_dLimit * g.m_dScale, g.m_szUnit);
            std::printf("%-58s %12s %12s %8s %8s  %s\n", g.m_szText, shown, "", "", bound,
                        held ? "yes" : "NO");
            continue;
        }
        const double floor = reporter.Value(g.m_FloorRow, g.m_szFloorCounter);
        if (floor <= 0) {
            std::printf("%-58s %12s %12s\n", g.m_szText, shown, "(no floor)");
            continue;
        }
        char floorShown[32];
        std::snprintf(floorShown, sizeof floorShown, "%.1f %s", floor * g.m_dScale, g.m_szUnit);
        const double ratio = value / floor;
        char ratioShown[16];
        char limit[16];
        std::snprintf(ratioShown, sizeof ratioShown, "%.2fx", ratio);
        std::snprintf(limit, sizeof limit, "<=%.2fx", g.m_dLimit);
        std::printf("%-58s %12s %12s %8s %8s  %s\n", g.m_szText, shown, floorShown, ratioShown,
                    limit, ratio <= g.m_dLimit ? "yes" : "NO");
    }
    std::fflush(stdout);
}

// The program's main: the rows, then the goals.
inline int RunWithGoals(int argc, char** argv, const std::vector<TGoal>& goals) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CGoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintGoals(reporter, goals);
    benchmark::Shutdown();
    return 0;
}

}  // namespace qxbench
