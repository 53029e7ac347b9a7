#include "shell/SoundPlayer.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QSoundEffect>
#include <QUrl>

#include "ui/GbkText.h"
#include "ui/UiThread.h"

CQtSoundPlayer::CQtSoundPlayer(QObject* parent) : QObject(parent), m_pEffect(new QSoundEffect(this)) {
    SetSoundPlayer(this);
}

CQtSoundPlayer::~CQtSoundPlayer() {
    if (GetSoundPlayer() == this) SetSoundPlayer(nullptr);
}

int CQtSoundPlayer::Play(const std::string& path) {
    const QFileInfo info(FromGbk(path));
    if (!info.isFile() || !info.isReadable()) return -1;
    const QString file = info.absoluteFilePath();
    // Queued even on the UI thread, so a caller never waits for the sound device.
    QMetaObject::invokeMethod(this, [this, file] { Start(file); }, Qt::QueuedConnection);
    return 0;
}

void CQtSoundPlayer::Start(const QString& file) {
    AssertOnUiThread("CQtSoundPlayer::Start");
    // A new event cuts the previous sound off.
    m_pEffect->stop();
    m_pEffect->setSource(QUrl::fromLocalFile(file));
    m_pEffect->play();
    m_LastSource = file;
    emit Started(file);
}
