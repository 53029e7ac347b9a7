// A host program may use both libraries: their public headers must go together.
#include <gtest/gtest.h>

#include "kquotapi/KQuotAPI.h"
#include "ktapi/KTAPI.h"

namespace {

TEST(PublicHeaders, BothLibrariesShareTheirResultCodes) {
    EXPECT_EQ(ERR_NotInitialized, 121010001);
    EXPECT_EQ(ERR_NotConnected, 121010003);
    EXPECT_EQ(ERR_AlreadyLoggedIn, 121010010);
    EXPECT_EQ(ERR_NotLoggedIn, 121010012);
    EXPECT_EQ(ERR_MultiCastSubscribe, 1234);
}

}  // namespace
