/*
 * Checks how CServiceName cuts a location text into scheme, host, port and path, and which error
 * it throws for a text it cannot accept. Parts missing from a valid text come back as empty
 * strings or port 0, never as null.
 */
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

#include "kernel/DesignError.h"
#include "kernel/RuntimeError.h"
#include "kernel/ServiceName.h"

namespace {

struct ParseCase {
    const char* name;
    const char* text;
    const char* scheme;
    const char* host;
    int port;
    const char* path;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ServiceNameParse : public testing::TestWithParam<ParseCase> {};

// The port is read from its leading digits: 12ab gives 12, an empty or negative port gives 0, and
// a number too large for int gives INT_MAX.
TEST_P(ServiceNameParse, CutsSchemeHostPortAndPath) {
    const ParseCase& c = GetParam();
    CServiceName name(c.text);
    EXPECT_STREQ(name.GetScheme(), c.scheme);
    EXPECT_STREQ(name.GetHost(), c.host);
    EXPECT_EQ(name.GetPort(), c.port);
    EXPECT_STREQ(name.GetPath(), c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ServiceNameParse,
    testing::Values(
        ParseCase{"Full", "tcp://10.0.0.5:7001", "tcp", "10.0.0.5", 7001, ""},
        ParseCase{"PathWithoutPort", "tcp://10.0.0.5/x", "tcp", "10.0.0.5", 0, "x"},
        ParseCase{"BareScheme", "tcp", "tcp", "", 0, ""},
        ParseCase{"NestedPath", "tcp://10.0.0.5:7001/a/b", "tcp", "10.0.0.5", 7001, "a/b"},
        ParseCase{"DigitsThenLetters", "tcp://10.0.0.5:12ab", "tcp", "10.0.0.5", 12, ""},
        ParseCase{"EmptyPort", "tcp://10.0.0.5:", "tcp", "10.0.0.5", 0, ""},
        ParseCase{"NegativePort", "tcp://10.0.0.5:-5", "tcp", "10.0.0.5", 0, ""},
        ParseCase{"EmptyHost", "tcp://", "tcp", "", 0, ""},
        ParseCase{"HugePort", "tcp://h:99999999999999", "tcp", "h", INT_MAX, ""},
        ParseCase{"MulticastGroup", "MlCast://ANY$239.1.1.1:5000", "MlCast", "ANY$239.1.1.1", 5000,
                  ""}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

TEST(ServiceName, CopiesTheText) {
    std::string text = "tcp://10.0.0.5:7001";
    CServiceName name(text.c_str());
    // Overwrites the characters in place, as the length stays the same. A name that had kept only
    // the pointer would now show a row of x.
    text.assign(text.size(), 'x');
    EXPECT_STREQ(name.GetHost(), "10.0.0.5");
}

TEST(ServiceName, EmptyOrAbsentTextIsADesignError) {
    for (const char* text : {static_cast<const char*>(nullptr), ""}) {
        try {
            CServiceName name(text);
            // Reached only if the constructor accepts the text; an error of another type is not
            // caught here and fails the test.
            ADD_FAILURE() << "no error";
        } catch (const CDesignError& e) {
            EXPECT_STREQ(e.GetMsg(), "empty location for service name");
            EXPECT_STREQ(e.GetFile(), "");
            EXPECT_EQ(e.GetLine(), 0);
        }
    }
}

TEST(ServiceName, ColonWithoutSlashesIsARuntimeError) {
    // A colon must be followed by two slashes. The bare word tcp is still valid, but tcp with a
    // lone colon is not.
    for (const char* text : {"tcp:10.0.0.5:7001", "tcp:/10.0.0.5", "tcp:"}) {
        try {
            CServiceName name(text);
            ADD_FAILURE() << text;
        } catch (const CRuntimeError& e) {
            EXPECT_STREQ(e.GetMsg(), "Invalid location") << text;
        }
    }
}

}  // namespace
