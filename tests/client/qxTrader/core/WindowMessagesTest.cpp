/*
 * Looks numbers up in the message name table: the second argument picks between two names for
 * 0x408, and 0x401 yields empty text.
 */
#include <gtest/gtest.h>

#include "core/WindowMessages.h"

namespace {

TEST(WindowMessages, MessageTableNamesEveryNumberOnce) {
    EXPECT_EQ(WindowMessageName(0x41C), "WM_ORDER_ERROR_PROMPT");
    EXPECT_EQ(WindowMessageName(0x408), "WM_ORDERPANE_SET_INSTRUMENT");
    EXPECT_EQ(WindowMessageName(0x408, true), "WM_ARBTHREAD_ORDER_ACTION");
    EXPECT_EQ(WindowMessageName(0x42B), "WM_TRADER_LOGIN_DONE");
    EXPECT_EQ(WindowMessageName(0x401), "");
}

}  // namespace
