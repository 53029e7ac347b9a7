#pragma once
// A binding of the keyboard-order key table, as the settings dialog or a file makes one.

#include "trading/HotKeySettings.h"

namespace panetest {

inline boost::shared_ptr<TKeysPlaceOrder> Binding(char key, char action, char direction, char priceType, int n,
                                                  char openClose) {
    auto b = boost::shared_ptr<TKeysPlaceOrder>(new TKeysPlaceOrder);
    b->key = key;
    b->action = action;
    b->direction = direction;
    b->priceType = priceType;
    b->nParam = n;
    b->openClose = openClose;
    return b;
}

}  // namespace panetest
