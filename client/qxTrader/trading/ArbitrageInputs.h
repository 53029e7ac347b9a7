#pragma once
// The checks of the texts the arbitrage dialogs and the run view take.

#include <QRegularExpression>
#include <QString>

// A price: an optional '-', digits, an optional point and digits, with at least one digit (an
// empty text would enter at 0).
inline bool IsArbitragePriceText(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^(([-]?[0-9]*[.]?[0-9]*)|([-]?[0-9]*))$"));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    return pattern.match(text).hasMatch() && digit.match(text).hasMatch();
}

// A volume or a chase depth: up to nine digits (empty counts as 0).
inline bool IsArbitrageVolumeText(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{0,9}$"));
    return pattern.match(text).hasMatch();
}

// A volume ratio as the instrument dialog takes it (its value is checked apart); a ratio above
// the largest a group's integer ratio holds is refused.
inline bool IsArbitrageRatioText(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^(([-]?[0-9]*[.]?[0-9]*)|([-]?[0-9]*))$"));
    return pattern.match(text).hasMatch() && text.toLatin1().toDouble() <= 10000;
}

// Whether entry, take-profit and stop-loss prices make sense for the direction ('0' buy, '1'
// sell): 1 valid, 0 not.
inline int CheckGroupPrices(char direction, char profitFlag, double profitPrice, char lossFlag, double lossPrice,
                            double buyPrice) {
    if (direction == '0') {
        if (profitFlag == '1' && buyPrice >= profitPrice) return 0;
        if (lossFlag == '1' && lossPrice >= buyPrice) return 0;
        return 1;
    }
    if (direction == '1') {
        if (profitFlag == '1' && profitPrice >= buyPrice) return 0;
        if (lossFlag == '1' && buyPrice >= lossPrice) return 0;
        return 1;
    }
    return 0;
}
