// The option board under a busy chain, offscreen: 60 strikes (120 options), each option quoted
// 4 times a second and the underlying 10 times, handed to the store (CSystemData::OnQuot,
// standing in for the quote library's thread), published to the board's subscriber thread,
// written into the grid's cells and painted by the UI thread, on each tab.
//
// Rows:
//   BM_OptionBoardQuotes/T   T = 0 the quote tab, 1 the risk tab; 10 s, then a last round.
//   BM_OptionBoardWrite/T    one option quote through OnMarketData alone (the cells of the
//                            tab, the pressure and the header's texts), on the calling thread.
// Counters:
//   ui_busy_pct              the UI thread's CPU time over the wall time of the run
//   shown_p50_ms,            from OnQuot to the end of the repaint that shows the quote, for
//   shown_p99_ms,            the options in view
//   shown_max_ms
//   paints_per_s             repaints of the grid's viewport
//   last_missing             options whose last quote the board does not show after the last
//                            round (must be 0)
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "BenchApp.h"
#include "BenchClocks.h"
#include "boards/OptionPricing.h"
#include "boards/qxOptionMdView.h"
#include "core/CoreOwner.h"
#include "core/DateNumber.h"
#include "core/FixedString.h"
#include "core/SystemData.h"
#include "records/KTAPIStruct.h"
#include "settings/ColorFont.h"

namespace {

constexpr int kStrikes = 60;
constexpr int kOptions = 2 * kStrikes;
constexpr int kFirstStrike = 2410;
constexpr int kStrikeStep = 20;
constexpr double kUnderlying = 3000;
// Each quote of an option carries one of kRing last prices, so the risk tab's IV tells which
// quote it shows; the quote tab's volume does the same.
constexpr int kRing = 32;
constexpr auto kRun = std::chrono::seconds(10);
constexpr int kTicksPerSecond = 40;  // the feeder's pace: 12 options a tick, the underlying every 4th

using qxbench::BenchApp;
using qxbench::NowNs;

// Layout positions of the default layouts that tell the quote: 成交量 and IV.
constexpr int kVolumePosition = 1;
constexpr int kIvPosition = 0;

std::string OptionId(int k) {
    char id[32];
    std::snprintf(id, sizeof id, "m2409-%c-%d", k % 2 == 0 ? 'C' : 'P', kFirstStrike + (k / 2) * kStrikeStep);
    return id;
}

double StrikeOf(int k) { return kFirstStrike + (k / 2) * kStrikeStep; }

// A last price for option k and a ring slot: the model's price at a volatility of its own
// for each slot (0.2, 0.205, ...), so the IV shown tells the slot.
double RingPrice(int k, int slot) {
    static const double years = CountWeekdays(20240108, 20240315) / 220.0;
    return OptionPriceAt(k % 2 == 0 ? 1 : 2, kUnderlying, StrikeOf(k), 0.015, 0.2 + slot * 0.005, years);
}

struct TChain {
    CCoreOwner owner;
    CSystemData* store = nullptr;
    std::vector<CKTQuot> quotes;  // by option, then the underlying last
};

void MakeChain(TChain& chain) {
    chain.store = chain.owner.CreateStore();
    chain.store->SetTradingDay("20240108");
    auto future = std::make_shared<CTqxInstrumentField>();
    CopyFixedString<80>(future->InstrumentID, "m2409");
    future->ExchangeID[0] = '1';
    CopyFixedString<30>(future->ProductID, "m");
    future->PriceTick = 1;
    chain.store->AddFutureInstrument(future);
    for (int k = 0; k < kOptions; ++k) {
        auto option = std::make_shared<CTqxInstrumentField>();
        CopyFixedString<80>(option->InstrumentID, OptionId(k).c_str());
        option->ExchangeID[0] = '1';
        CopyFixedString<30>(option->ProductID, "m_o");
        CopyFixedString<8>(option->ExpireDate, "20240315");
        option->PriceTick = 0.5;
        option->OptionsType = k % 2 == 0 ? 'C' : 'P';
        option->StrikePrice = StrikeOf(k);
        option->UnderlyingInstrID = "m2409";
        chain.store->AddInstrument(option);
    }
    chain.quotes.resize(kOptions + 1);
    for (int k = 0; k <= kOptions; ++k) {
        CKTQuot& q = chain.quotes[static_cast<size_t>(k)];
        CopyFixedString<80>(q.ContractID, k < kOptions ? OptionId(k).c_str() : "m2409");
        q.ExchangID = '1';
        CopyFixedString<8>(q.GenTime, "09:30:00");
        q.LastClearPrice = k < kOptions ? RingPrice(k, 0) : kUnderlying;
        q.LastPrice = k < kOptions ? RingPrice(k, 0) : kUnderlying;
        q.BidPrice1 = q.LastPrice - 0.5;
        q.AskPrice1 = q.LastPrice + 0.5;
        q.BidQty1 = 10;
        q.AskQty1 = 12;
        q.OpenInterest = 1000;
    }
}

std::unique_ptr<CqxOptionMdView> OpenBoard(CSystemData* store, int tab) {
    auto board = std::make_unique<CqxOptionMdView>(nullptr, store);
    board->resize(1600, 1000);  // as the main board's benchmark: about half the chain in view
    board->show();
    board->OnInitialUpdate();
    if (tab == CqxOptionMdView::TAB_RISK) {
        board->TabCombo()->setCurrentIndex(tab);
        board->OnTabChanged();
    }
    board->Grid().FlushNow();
    QCoreApplication::processEvents();
    return board;
}

void InFolder(const std::function<void()>& run) {
    const auto old = std::filesystem::current_path();
    std::string folder = (std::filesystem::temp_directory_path() / "bench_optionboard_XXXXXX").string();
    std::filesystem::current_path(mkdtemp(folder.data()));
    std::filesystem::create_directories("customize");
    LoadColorFont();
    run();
    std::filesystem::current_path(old);
    std::filesystem::remove_all(folder);
}

void BM_OptionBoardQuotes(benchmark::State& state) {
    BenchApp();
    const int tab = static_cast<int>(state.range(0));
    const bool risk = tab == CqxOptionMdView::TAB_RISK;
    InFolder([&] {
        for (auto _ : state) {
            TChain chain;
            MakeChain(chain);
            CSystemData* store = chain.store;
            store->OnQuot(&chain.quotes[kOptions]);  // the underlying's price first
            auto board = OpenBoard(store, tab);
            CGridCtrl& grid = board->Grid();

            // What each ring slot shows in the telling cell of option k.
            const int days = board->DaysToExpiry();
            std::vector<std::map<QString, int>> slotOf(kOptions);
            for (int k = 0; k < kOptions; ++k) {
                for (int slot = 0; slot < kRing; ++slot) {
                    char text[32];
                    const double iv = ImpliedVolatility(k % 2 == 0 ? 1 : 2, RingPrice(k, slot), kUnderlying, StrikeOf(k), days / 220.0);
                    std::snprintf(text, sizeof text, "%.4lf", iv);
                    slotOf[static_cast<size_t>(k)][QString::fromLatin1(text)] = slot;
                }
            }
            const auto column = [&](int k) {
                return board->SideColumn(risk ? kIvPosition : kVolumePosition, k % 2 == 1);
            };
            // The quote number option k's cell shows: its volume, or on the risk tab the
            // ring slot of its IV (-1 when neither tells).
            const auto shownSlot = [&](int k) {
                const QString text = grid.GetItemText(k / 2 + 1, column(k));
                if (!risk) return text.isEmpty() ? -1 : text.toInt() % kRing;
                const auto found = slotOf[static_cast<size_t>(k)].find(text);
                return found != slotOf[static_cast<size_t>(k)].end() ? found->second : -1;
            };

            std::vector<std::atomic<int64_t>> sent(static_cast<size_t>(kOptions) * kRing);
            std::vector<int> shown(kOptions, -1);
            std::vector<int64_t> flushed;
            std::vector<int64_t> latencies;
            latencies.reserve(1 << 16);
            int paints = 0;
            const int visibleRows = grid.rowAt(grid.viewport()->height() - 1) + 1;
            const int inView = std::min(kOptions, 2 * visibleRows);
            QObject::connect(grid.model(), &QAbstractItemModel::dataChanged, &grid, [&] {
                for (int k = 0; k < inView; ++k) {
                    const int slot = shownSlot(k);
                    if (slot < 0 || slot == shown[static_cast<size_t>(k)]) continue;
                    shown[static_cast<size_t>(k)] = slot;
                    flushed.push_back(sent[static_cast<size_t>(k) * kRing + slot].load());
                }
            });
            BenchApp().m_pWatched = grid.viewport();
            BenchApp().m_OnPainted = [&] {
                ++paints;
                const int64_t now = NowNs();
                for (int64_t t : flushed)
                    if (t != 0) latencies.push_back(now - t);
                flushed.clear();
            };

            std::vector<int> numbers(kOptions, 0);
            const auto send = [&](int k) {
                CKTQuot& q = chain.quotes[static_cast<size_t>(k)];
                const int n = ++numbers[static_cast<size_t>(k)];
                const int slot = n % kRing;
                q.MatchTotQty = n;
                q.LastPrice = RingPrice(k, slot);
                q.BidQty1 = 1 + n % 9;
                sent[static_cast<size_t>(k) * kRing + slot].store(NowNs());
                store->OnQuot(&q);
            };
            int k = 0;
            const qxbench::TLoopTimes times = qxbench::RunEventLoopFeeding(
                kRun, std::chrono::microseconds(1000000 / kTicksPerSecond), [&](int t) {
                    // A stride prime to the count scatters neighbours over the second.
                    for (int i = 0; i < kOptions * 4 / kTicksPerSecond; ++i, k = (k + 37) % kOptions) send(k);
                    if (t % 4 == 0) {
                        CKTQuot& u = chain.quotes[kOptions];
                        u.BidQty1 = 10 + t % 5;
                        u.MatchTotQty += 1;
                        store->OnQuot(&u);
                    }
                });

            // The last round: every option once more, then each must show it.
            for (int k = 0; k < kOptions; ++k) send(k);
            const auto missing = [&] {
                int count = 0;
                for (int k = 0; k < kOptions; ++k)
                    if (shownSlot(k) != numbers[static_cast<size_t>(k)] % kRing) ++count;
                return count;
            };
            qxbench::WaitUntilShown(missing);
            qxbench::ReportShown(state, times, latencies, paints);
            state.counters["last_missing"] = missing();
            state.counters["options_in_view"] = inView;
            store->StopMarketData();
            board.reset();
        }
    });
}
BENCHMARK(BM_OptionBoardQuotes)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OptionBoardWrite(benchmark::State& state) {
    BenchApp();
    const int tab = static_cast<int>(state.range(0));
    InFolder([&] {
        TChain chain;
        MakeChain(chain);
        chain.store->OnQuot(&chain.quotes[kOptions]);
        auto board = OpenBoard(chain.store, tab);
        board->Stop();  // this thread alone writes
        CTqxDepthMarketDataField quote{};
        CopyFixedString<80>(quote.InstrumentID, OptionId(21).c_str());
        quote.ExchangeID = '1';
        quote.BidPrice1 = 80;
        quote.AskPrice1 = 81;
        quote.AskVolume1 = 12;
        int n = 0;
        for (auto _ : state) {
            ++n;
            quote.LastPrice = RingPrice(21, n % kRing);
            quote.Volume = n;
            quote.BidVolume1 = 1 + n % 9;
            board->OnMarketData(&quote);
            // The UI thread's share: the changed cells copied, now and then as a frame would.
            if (n % 64 == 0) {
                state.PauseTiming();
                board->Grid().FlushNow();
                QCoreApplication::processEvents();
                state.ResumeTiming();
            }
        }
        chain.store->StopMarketData();
    });
}
BENCHMARK(BM_OptionBoardWrite)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

}  // namespace
