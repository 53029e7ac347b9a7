/*
 * Checks how sounds travel from a request on some thread to playback on the UI thread, using real
 * wave files in a temporary directory. The fixture makes that directory the working directory, so
 * the tests can name files by relative paths, and it puts the process-wide sound options back
 * afterwards. Requests go through PlayEventSound, PlaySoundFile or the player's own Play. Their
 * return value tells only whether the request was accepted; the outcome comes later as a Started
 * or Refused signal, so the tests must run the event loop before they count signals.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/EventSound.h"
#include "core/SoundOptions.h"
#include "shell/SoundPlayer.h"
#include "ui/GbkText.h"

namespace fs = std::filesystem;

namespace {

// Made on the first call and never deleted, so one application serves every test in the process.
// QApplication keeps references to argc and argv, which is why they are static.
QApplication& App() {
    static int argc = 1;
    static char name[] = "qxsound_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A tenth of a second of 8 kHz mono silence; `kind` 1 is integer PCM.
void WriteWav(const fs::path& path, uint16_t kind = 1) {
    const uint32_t samples = 800;
    auto put32 = [](std::ofstream& out, uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [](std::ofstream& out, uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 36 + 1600 = 1636 for a file of 1644 bytes.
    // The numbers are written in the host's byte order, so a valid file needs a little-endian
    // host.
    put32(out, 36 + samples * 2);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, kind);
    put16(out, 1);
    put32(out, 8000);
    // Bytes per second: 8000 samples of 2 bytes each. It must agree with the rate above and the
    // block size and bit depth below.
    put32(out, 16000);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, samples * 2);
    const std::vector<char> silence(samples * 2, 0);
    out.write(silence.data(), static_cast<std::streamsize>(silence.size()));
}

class SoundPlayerGui : public ::testing::Test {
  protected:
    void SetUp() override {
        App();
        std::string pattern = (fs::temp_directory_path() / "qxsound-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so the pattern has to be a
        // modifiable string.
        root = ::mkdtemp(pattern.data());
        start = fs::current_path();
        fs::current_path(root);
        fs::create_directory("sounds");
        WriteWav("sounds/filled.wav");
        // The options hold GBK paths: a Chinese file name must reach the player whole.
        WriteWav(fs::path("sounds") / "下单成功.wav");
        saved = GetSoundOptions();
    }
    void TearDown() override {
        SetSoundOptions(saved);
        // Step out of the temporary directory before it is removed; the next test's SetUp also
        // reads the current path.
        fs::current_path(start);
        fs::remove_all(root);
    }

    fs::path root, start;
    TSoundOptions saved;
};

TEST_F(SoundPlayerGui, EventsFromWorkerThreadsPlayOnTheUiThread) {
    CQtSoundPlayer player;
    QSignalSpy started(&player, &CQtSoundPlayer::Started);
    QThread* uiThread = QThread::currentThread();
    std::vector<QThread*> startedOn;
    // Connected without a context object, the lambda runs directly in the thread that emits
    // Started, so it records where playback really began.
    QObject::connect(&player, &CQtSoundPlayer::Started, [&] { startedOn.push_back(QThread::currentThread()); });

    TSoundOptions options;
    options.Files[SOUND_ORDER_FILLED] = "sounds/filled.wav";
    options.Flags[SOUND_ORDER_FILLED] = 0;
    options.Files[SOUND_INSERT_SUCCESS] = "sounds/" + ToGbk(QStringLiteral("下单成功")) + ".wav";
    options.Flags[SOUND_INSERT_SUCCESS] = 0;
    options.Files[SOUND_ACTION_FAILED] = "sounds/filled.wav";  // muted: flag stays 1
    SetSoundOptions(options);

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int kind : {SOUND_ORDER_FILLED, SOUND_INSERT_SUCCESS, SOUND_ACTION_FAILED})
        threads.emplace_back([kind, &failures] {
            // The muted event must return 0 too: being muted is not a failure.
            if (PlayEventSound(kind) != 0) ++failures;
        });
    // The join blocks the UI thread without running its event loop, so a Play that waited for the
    // UI thread would hang here.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return started.count() >= 2; }, 10000));
    // Every Play had returned before the join, so whatever was asked is posted by now.
    QCoreApplication::processEvents();
    ASSERT_EQ(started.count(), 2) << "the muted event must not play";
    for (QThread* t : startedOn) EXPECT_EQ(t, uiThread);
    QStringList files;
    for (const QList<QVariant>& args : started) files << fs::path(args.at(0).toString().toStdString()).filename().c_str();
    // The workers finish in no fixed order, so the names are looked up rather than compared by
    // position.
    EXPECT_TRUE(files.contains(QStringLiteral("filled.wav")));
    EXPECT_TRUE(files.contains(QStringLiteral("下单成功.wav")));
    EXPECT_TRUE(fs::path(player.LastSource().toStdString()).is_absolute());
}

TEST_F(SoundPlayerGui, AFileThatIsNotThereIsRefusedAndNothingStarts) {
    CQtSoundPlayer player;
    QSignalSpy started(&player, &CQtSoundPlayer::Started);
    // "系统默认" is what the options hold when the user never chose a file.
    for (const std::string& path : {std::string("sounds/") + ToGbk(QStringLiteral("系统默认")), std::string("sounds"),
                                    std::string("")})
        EXPECT_EQ(PlaySoundFile(path), -1) << path;
    // Runs the event loop for 200 ms, so that a start posted in spite of the -1 would still be
    // caught.
    EXPECT_FALSE(started.wait(200));
}

TEST_F(SoundPlayerGui, AFileThatIsNotPcmWaveIsRefusedAndTheNextOnePlays) {
    std::ofstream("sounds/notes.txt") << "not a sound";
    WriteWav("sounds/adpcm.wav", 2);
    WriteWav("sounds/cut.wav");
    // The header still announces 1600 data bytes, but only 1590 are left.
    fs::resize_file("sounds/cut.wav", fs::file_size("sounds/cut.wav") - 10);  // data runs past the end
    std::ofstream("sounds/empty.wav").close();
    CQtSoundPlayer player;
    QSignalSpy started(&player, &CQtSoundPlayer::Started);
    QSignalSpy refused(&player, &CQtSoundPlayer::Refused);
    const char* files[] = {"sounds/notes.txt", "sounds/adpcm.wav", "sounds/cut.wav", "sounds/empty.wav"};
    for (const char* file : files) EXPECT_EQ(player.Play(file), 0) << file;  // readable: checked when played
    ASSERT_TRUE(QTest::qWaitFor([&] { return refused.count() == 4; }, 10000));
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(player.Play("sounds/filled.wav"), 0);
    // wait() sees only signals emitted while it runs, so this relies on Play posting the start
    // rather than emitting it before it returns.
    ASSERT_TRUE(started.wait(10000));
    EXPECT_EQ(fs::path(player.LastSource().toStdString()).filename(), "filled.wav");
}

// The player registers itself when constructed and withdraws when destroyed, so the scope's end
// alone must clear the global pointer.
TEST_F(SoundPlayerGui, APlayerThatGoesAwayIsNoLongerCalled) {
    {
        CQtSoundPlayer player;
        EXPECT_EQ(GetSoundPlayer(), &player);
    }
    EXPECT_EQ(GetSoundPlayer(), nullptr);
    EXPECT_EQ(PlaySoundFile("sounds/filled.wav"), 0);  // no player: silent, not an error
}

}  // namespace
