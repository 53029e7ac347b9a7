// The terminal's own settings files read from bytes of any kind: the first byte picks the
// file (a broker file, "config.xml", the stop-profit parameters, a protected password), the
// rest is its content. Nothing read may exceed the fields it is later copied into, and a
// password protected here must come back exactly.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "FuzzUtil.h"
#include "core/BrokerFiles.h"
#include "core/CoreGlobals.h"
#include "core/PasswordProtector.h"
#include "core/SystemData.h"

namespace {

// Replaces the whole file: "wb" truncates it first, so no bytes of a longer earlier input stay
// behind. Size 0 leaves an empty file, and a failed open, write or close aborts the run.
void Write(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();
}

// Aborts when a loaded broker has text longer than its limit; a length equal to the limit passes.
void CheckBroker(const TBrokerInfo& b) {
    if (b.BrokerName.size() > kMaxBrokerNameLength || b.BrokerID.size() > kMaxBrokerIDLength)
        std::abort();
    if (b.UserID.size() > kMaxUserIDLength) std::abort();
    for (const TServerInfo& s : b.Servers) {
        if (s.QuoteUserID.size() > kMaxUserIDLength) std::abort();
        if (s.QuotePassword.size() > kMaxPasswordLength) std::abort();
        for (const auto* set : {&s.Trading, &s.MarketData}) {
            for (const std::string& a : *set) {
                // Only the part before the first colon counts as the host: "abc:4100" measures 3,
                // and an entry without a colon is measured whole.
                const std::size_t colon = a.find(':');
                if ((colon == std::string::npos ? a.size() : colon) > kMaxHostLength) std::abort();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no selector byte to read; inputs above 65536 bytes are skipped.
    if (size == 0 || size > 1 << 16) return 0;
    // Built on the first accepted input and reused after that. The enabled list names "f",
    // matching the brokers/f.xml that case 0 rewrites.
    static const std::string folder = [] {
        const std::string f = fuzz::TempFolder() + "/";
        std::filesystem::create_directories(f + "customize");
        std::filesystem::create_directories(f + "brokers");
        const char enabled[] = "<b><item>f</item></b>";
        Write(f + CBrokerFiles::kEnabledBrokersFile,
              reinterpret_cast<const std::uint8_t*>(enabled), sizeof enabled - 1);
        return f;
    }();
    static CPasswordProtector protector(folder + CPasswordProtector::kKeyFile);
    CBrokerFiles files(folder, protector);
    const std::uint8_t* body = data + 1;
    const std::size_t length = size - 1;

    // The remainder is 0 to 3, so default handles exactly 3: a first byte of 7 selects the
    // password check.
    switch (data[0] % 4) {
        case 0: {
            Write(folder + "brokers/f.xml", body, length);
            TBrokerList brokers;
            files.LoadBrokers(brokers);
            for (const auto& [name, broker] : brokers) CheckBroker(broker);
            break;
        }
        case 1: {
            Write(folder + CBrokerFiles::kConfigFile, body, length);
            TBrokerList brokers;
            // One known broker is put in before loading, so the config is read against a list that
            // is not empty.
            brokers["A"].BrokerName = "A";
            TLoginConfig config;
            files.LoadLoginConfig(brokers, config);
            CheckBroker(brokers["A"]);
            // A current broker that is set must be a key of the map; an empty one means no choice
            // and passes.
            if (!config.CurrentBroker.empty() && brokers.count(config.CurrentBroker) == 0)
                std::abort();
            break;
        }
        case 2: {
            const std::string path = folder + "params.xml";
            Write(path, body, length);
            // One store for the run, in the temporary folder (it writes its file at the end).
            static CSystemData& store = [] () -> CSystemData& {
                // The working directory must change before the store is constructed on the next
                // line, and it stays changed for the process.
                std::filesystem::current_path(folder);
                static CSystemData s;
                return s;
            }();
            store.LoadStopProfitParams(path);
            std::lock_guard<std::mutex> lock(store.m_StopProfitParamLock);
            for (const auto& [id, param] : store.m_StopProfitParams) {
                if (param->Running != 0) std::abort();
                // strnlen returns the full array size when it finds no terminator, so an
                // unterminated ID aborts without a read past the field.
                if (strnlen(param->InstrumentID, sizeof param->InstrumentID) >= sizeof param->InstrumentID)
                    std::abort();
            }
            break;
        }
        default: {
            // Built with an explicit length, so zero bytes inside the input stay part of the
            // password.
            const std::string text(reinterpret_cast<const char*>(body), length);
            std::string plain;
            protector.Unprotect(text, plain);  // any text: no crash, whatever it holds
            std::string sealed;
            if (!protector.Protect(text, sealed)) std::abort();
            // Cleared so that text left by the first Unprotect cannot pass for the round trip's
            // result.
            plain.clear();
            if (!protector.Unprotect(sealed, plain) || plain != text) std::abort();
            break;
        }
    }
    return 0;
}
