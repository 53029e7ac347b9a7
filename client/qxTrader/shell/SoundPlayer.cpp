/*
 * Plays one sound at a time, from a request on whichever thread asks to the audio sink on the UI
 * thread. Play checks the path and queues Start, which stops the current sound, has ReadWave split
 * the file into format and samples, and starts a sink on them. The sink pulls from a buffer over
 * m_Samples, so all three must live as long as the sound and go in that order.
 */
#include "shell/SoundPlayer.h"

#include <glog/logging.h>

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMetaObject>
#include <cstdint>
#include <cstring>
#include <optional>

#include "ui/GbkText.h"
#include "ui/UiThread.h"

namespace {

// Bytes are read as unsigned so that values from 0x80 up don't sign-extend: 44 AC 00 00 gives
// 44100. The caller makes sure four bytes are there.
uint32_t Le32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint16_t Le16(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

struct TWave {
    QAudioFormat format;
    QByteArray samples;
};

// A RIFF WAVE file of integer PCM, 8, 16 or 32 bits; nothing for anything else.
std::optional<TWave> ReadWave(const QByteArray& file) {
    const char* data = file.constData();
    const qsizetype size = file.size();
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) return std::nullopt;
    std::optional<QAudioFormat> format;
    qsizetype at = 12;
    while (at + 8 <= size) {
        const char* chunk = data + at;
        const qsizetype length = Le32(chunk + 4);
        const qsizetype body = at + 8;
        // A chunk claiming more bytes than remain refuses the whole file, so the reads below stay
        // inside it.
        if (length > size - body) return std::nullopt;
        // The fields read below end at byte 16; a shorter format chunk is skipped, and the data
        // chunk is then refused for want of a format.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && length >= 16) {
            const uint16_t kind = Le16(data + body);
            const uint16_t channels = Le16(data + body + 2);
            const uint32_t rate = Le32(data + body + 4);
            const uint16_t bits = Le16(data + body + 14);
            if (kind != 1 || channels == 0 || channels > 8 || rate == 0 || rate > 384000) return std::nullopt;
            QAudioFormat f;
            f.setChannelCount(channels);
            f.setSampleRate(static_cast<int>(rate));
            switch (bits) {
                case 8: f.setSampleFormat(QAudioFormat::UInt8); break;
                case 16: f.setSampleFormat(QAudioFormat::Int16); break;
                case 32: f.setSampleFormat(QAudioFormat::Int32); break;
                default: return std::nullopt;
            }
            format = f;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!format) return std::nullopt;  // the format comes first
            return TWave{*format, file.mid(body, length)};
        }
        // A 5-byte chunk with its body at 20 puts the next header at 26.
        at = body + length + (length & 1);  // chunks are padded to even sizes
    }
    return std::nullopt;
}

}  // namespace

CQtSoundPlayer::CQtSoundPlayer(QObject* parent) : QObject(parent) { SetSoundPlayer(this); }

CQtSoundPlayer::~CQtSoundPlayer() {
    // A later player may have taken the place already and must keep it.
    if (GetSoundPlayer() == this) SetSoundPlayer(nullptr);
    StopPlaying();
}

int CQtSoundPlayer::Play(const std::string& path) {
    const QFileInfo info(FromGbk(path));
    if (!info.isFile() || !info.isReadable()) return -1;
    const QString file = info.absoluteFilePath();
    // Queued even on the UI thread, so a caller never waits for the sound device.
    QMetaObject::invokeMethod(this, [this, file] { Start(file); }, Qt::QueuedConnection);
    // Only says the request is queued; a file that turns out not to be playable is reported later
    // through Refused.
    return 0;
}

void CQtSoundPlayer::StopPlaying() {
    if (m_pSink) m_pSink->stop();
    m_pSink.reset();
    m_pBuffer.reset();
    m_Samples.clear();
}

void CQtSoundPlayer::Start(const QString& file) {
    AssertOnUiThread("CQtSoundPlayer::Start");
    // A new event cuts the previous sound off.
    StopPlaying();
    QFile in(file);
    std::optional<TWave> wave;
    if (in.open(QIODevice::ReadOnly)) wave = ReadWave(in.readAll());
    // The previous sound is already stopped here, while m_LastSource still names the last file
    // started.
    if (!wave) {
        LOG(WARNING) << "声音文件不能播放: " << file.toStdString();
        emit Refused(file);
        return;
    }
    m_Samples = std::move(wave->samples);
    m_pBuffer = std::make_unique<QBuffer>(&m_Samples);
    m_pBuffer->open(QIODevice::ReadOnly);
    m_pSink = std::make_unique<QAudioSink>(QMediaDevices::defaultAudioOutput(), wave->format);
    m_pSink->start(m_pBuffer.get());
    m_LastSource = file;
    emit Started(file);
}
