#pragma once
// The event sounds' player: the core asks from its callback threads, the UI thread plays.
// Sounds are PCM WAV files, played through an audio sink of their own, so a new sound cuts
// the previous one off and nothing is left loading when the program ends.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <string>

#include "core/EventSound.h"

class QAudioSink;
class QBuffer;

class CQtSoundPlayer : public QObject, public CSoundPlayer {
    Q_OBJECT

  public:
    // UI thread. Becomes the core's player; a later player replaces it.
    explicit CQtSoundPlayer(QObject* parent = nullptr);
    // UI thread, once nothing can ask for a sound any more (the libraries are stopped).
    ~CQtSoundPlayer() override;

    // Any thread. A GBK path, relative to the data folder; -1 when it is not a readable file,
    // else 0 and the UI thread stops the sound playing and starts this one.
    int Play(const std::string& path) override;

    // UI thread. The file started last, as an absolute path; empty before the first.
    QString LastSource() const { return m_LastSource; }

  signals:
    // The file was read and handed to the audio device.
    void Started(const QString& file);
    // The file is not a PCM WAV file the player can read.
    void Refused(const QString& file);

  private:
    void Start(const QString& file);
    void StopPlaying();

    std::unique_ptr<QAudioSink> m_pSink;
    std::unique_ptr<QBuffer> m_pBuffer;
    QByteArray m_Samples;
    QString m_LastSource;
};
