#pragma once
// Waits for the answer of a request in the store's message log without blocking the UI
// thread: a timer looks the request id up every interval, at most `tries` times, and hands over
// what it found. UI thread only.

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

class CSystemData;

class CMessageLogWait : public QObject {
    Q_OBJECT

  public:
    // found: an entry came; errorID and text are then its own, the text being the front's (GBK).
    using Then = std::function<void(bool found, int errorID, const QString& text)>;

    explicit CMessageLogWait(QObject* parent = nullptr);

    // Starts a wait, replacing one under way (which then never reports).
    void Start(CSystemData* store, int requestID, int tries, std::chrono::milliseconds interval,
               Then then);
    void Stop();
    bool IsWaiting() const { return m_Timer.isActive(); }

  private:
    void OnTick();

    QTimer m_Timer;
    CSystemData* m_pStore = nullptr;
    int m_nRequestID = 0;
    int m_nTriesLeft = 0;
    Then m_fnThen;
};
