/*
 * Registers itself as a glog sink when built, unregisters when destroyed, and gathers messages
 * into one string that a mutex guards.
 */
#pragma once
// Every line the program logs while it lives, from any thread.

#include <glog/logging.h>

#include <cstddef>
#include <ctime>
#include <mutex>
#include <string>

namespace qxtest {

class CLogCapture : public google::LogSink {
  public:
    CLogCapture() { google::AddLogSink(this); }
    ~CLogCapture() override { google::RemoveLogSink(this); }
    void send(google::LogSeverity, const char*, const char*, int, const struct ::tm*, const char* message,
              size_t length) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        // The length bounds the message and the newline is added here, so a then b are kept as two
        // lines.
        m_Text.append(message, length).append("\n");
    }
    std::string Text() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Text;
    }

  private:
    std::mutex m_Lock;
    std::string m_Text;
};

}  // namespace qxtest
