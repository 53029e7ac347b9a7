#pragma once
// The event sounds' player: the core asks from its callback threads, the UI thread plays.

#include <QObject>
#include <QString>
#include <string>

#include "core/EventSound.h"

class QSoundEffect;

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
    void Started(const QString& file);

  private:
    void Start(const QString& file);

    QSoundEffect* m_pEffect;
    QString m_LastSource;
};
