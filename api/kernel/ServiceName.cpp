/*
 * Splits one location text into scheme, host, port and path, all within the constructor. The text
 * is copied into a buffer the object owns, and separators in the copy are overwritten with
 * terminators, so the parts are pointers into that one buffer and stay valid only as long as the
 * object. Parts not found keep pointing at a static empty text.
 */
#include "kernel/ServiceName.h"

#include <climits>
#include <cstring>

#include "kernel/DesignError.h"
#include "kernel/RuntimeError.h"

namespace {

const char kEmpty[] = "";

}  // namespace

CServiceName::CServiceName(const char* location)
    : m_pScheme(kEmpty), m_pHost(kEmpty), m_pPath(kEmpty) {
    if (location == nullptr || *location == '\0') {
        throw CDesignError("empty location for service name");
    }
    const std::size_t length = std::strlen(location);
    m_pText.reset(new char[length + 1]);
    std::memcpy(m_pText.get(), location, length + 1);
    char* text = m_pText.get();
    m_pScheme = text;

    char* colon = std::strchr(text, ':');
    // Without a colon the whole text stays the scheme.
    if (colon == nullptr) return;
    *colon = '\0';
    if (colon[1] != '/' || colon[2] != '/') throw CRuntimeError("Invalid location");

    char* host = colon + 3;
    m_pHost = host;
    char* end = host + std::strcspn(host, ":/");
    char* portText = nullptr;
    if (*end == ':') {
        *end = '\0';
        portText = end + 1;
        end = portText + std::strcspn(portText, "/");
    }
    if (*end == '/') {
        *end = '\0';
        m_pPath = end + 1;
    }
    if (portText != nullptr) {
        // Leading digits only; saturate instead of overflowing on a very long number.
        long value = 0;
        for (const char* p = portText; *p >= '0' && *p <= '9'; ++p) {
            value = value * 10 + (*p - '0');
            if (value > INT_MAX) {
                value = INT_MAX;
                break;
            }
        }
        m_nPort = static_cast<int>(value);
    }
}
