#include "login/LoginBox.h"

#include <cstring>
#include <string_view>

#include "ui/GbkText.h"
#include "ui/MessageBox.h"

namespace {

TLoginBox& Hook() {
    static TLoginBox box;
    return box;
}

// Length of the longest beginning of text that is whole UTF-8 characters.
std::size_t Utf8Prefix(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t n = c < 0x80           ? 1
                        : (c >> 5) == 0x6  ? 2
                        : (c >> 4) == 0xE  ? 3
                        : (c >> 3) == 0x1E ? 4
                                           : 0;
        if (n == 0 || i + n > text.size()) break;
        bool whole = true;
        for (std::size_t k = 1; k < n; ++k)
            whole = whole && (static_cast<unsigned char>(text[i + k]) >> 6) == 0x2;
        if (!whole) break;
        i += n;
    }
    return i;
}

}  // namespace

void SetLoginBox(TLoginBox box) { Hook() = std::move(box); }

QMessageBox::StandardButton LoginBox(QWidget* parent, const QString& text,
                                     QMessageBox::StandardButtons buttons) {
    if (Hook()) return Hook()(parent, text, buttons);
    const QMessageBox::Icon icon =
        buttons == QMessageBox::Ok ? QMessageBox::Warning : QMessageBox::Question;
    return ShowMessageBox(parent, text, icon, buttons);
}

QString FromMessageText(const char* text) {
    if (text == nullptr) return {};
    const std::string_view all(text, std::strlen(text));
    const std::size_t utf8 = Utf8Prefix(all);
    return QString::fromUtf8(all.data(), static_cast<qsizetype>(utf8)) + FromGbk(all.substr(utf8));
}
