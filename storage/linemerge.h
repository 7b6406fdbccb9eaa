#pragma once

#include <QByteArray>

#include <optional>

// A change the program made to a file's lines, made again over the file as another program
// left it: the change from base to mine is one run of lines replaced (the lines both keep
// before and after it are its context), and it is applied where those lines are in theirs.
// Lines added at the end go after whatever theirs added there. nullopt when the lines the
// change replaced are no longer found (changed by the other program: his version stands).
namespace LineMerge {

std::optional<QByteArray> apply(const QByteArray &base, const QByteArray &mine, const QByteArray &theirs);

} // namespace LineMerge
