#pragma once

#include <QTest>

// Checks inside a test helper that returns bool: a failure is reported where
// it happened and the helper returns false, which the calling test verifies,
// so the test stops there too.
#define HELPER_VERIFY(cond)                                                          \
    do {                                                                             \
        if (!QTest::qVerify(static_cast<bool>(cond), #cond, "", __FILE__, __LINE__)) \
            return false;                                                            \
    } while (false)

#define HELPER_COMPARE(actual, expected)                                                \
    do {                                                                                \
        if (!QTest::qCompare(actual, expected, #actual, #expected, __FILE__, __LINE__)) \
            return false;                                                               \
    } while (false)
