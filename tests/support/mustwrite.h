#pragma once

#include <QTest>

// A test's own write (setting up files, a step it drives): a write that fails fails the
// test, which goes on like a failed QVERIFY would not, so it fits helpers and lambdas
// too. Takes anything that tests as bool (TextFile::Result, a bool).
template<typename Result>
bool mustWrite(const Result &result, const char *file = __builtin_FILE(), int line = __builtin_LINE())
{
    return QTest::qVerify(static_cast<bool>(result), "mustWrite(...)", "the write failed", file, line);
}
