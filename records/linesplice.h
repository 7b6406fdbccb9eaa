#pragma once

#include "core/textencoding.h"

#include <QByteArray>
#include <QFlags>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// A change of a few lines of a long list file made on its bytes: the lines found are cut
// out or replaced where they stand, every other byte is copied as it was, and nothing
// else of the file is decoded or cut into lines. A change that keeps every length is
// patched in place; any other rewrites the file over the version read, so an operator's
// edit made since is read again and the change made over it, as TextFile::updateLines()
// does. Only files of CR LF lines qualify; the others (bare LF or CR line ends, UTF-16,
// an unreadable file) are left to updateLines().
namespace LineSplice {

// A line's place in the bytes: its text from start to end, its line end up to next.
struct Range
{
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype next = 0;
};

// Bytes from..to replaced by bytes (none: cut out).
struct Splice
{
    qsizetype from = 0;
    qsizetype to = 0;
    QByteArray bytes;
};

// A file's bytes as read, with where each of its lines ends, to find lines in.
class File
{
public:
    File() = default;
    // Looks through all of bytes.
    explicit File(const QByteArray &bytes);

    // The file at the program path as the storage layer holds it now. The line ends found
    // are kept beside the bytes (one file per path): an unchanged file is not looked
    // through again, and one that grew (an append) only from where it grew.
    static File of(const QString &programPath);
    // What the file is after this program's own write of it: the next of() starts here.
    static void remember(const QString &programPath, const File &file);

    // Lines ended by CR LF only, and no wide text: the lines can be found in the bytes.
    bool isPlain() const { return m_plain; }
    bool hasEmptyLines() const { return m_emptyLines > 0; }
    // How many lines splitLines() makes of the text.
    qsizetype lineCount() const;

    // Line index (from 0); nullopt past the last.
    std::optional<Range> line(qsizetype index) const;
    // Every line that begins with head.
    QList<Range> linesStartingWith(const QString &head) const;
    // The index of the line a byte stands in.
    qsizetype lineIndexAt(qsizetype offset) const;
    // The text of a line, and a text's bytes as this file holds text.
    QString text(const Range &range) const;
    QByteArray encoded(const QString &text) const;

    const QByteArray &bytes() const { return m_bytes; }

    // This file with splices made (each within the file, none overlapping).
    File spliced(QList<Splice> splices) const;
    // This file as bytes that are its own with splices (as keepsLineEnds() allows) written
    // over lines' texts: its line ends are taken over when every other byte is as it was
    // and the splices' bytes hold none, else looked for afresh (the bytes could be another
    // version by now).
    File patched(const QByteArray &bytes, const QList<Splice> &splices) const;
    // Whether splices only write over lines' texts with as many bytes, so that patched()
    // may stand for spliced().
    bool keepsLineEnds(const QList<Splice> &splices) const;

private:
    // bytes begin with before's bytes: only the rest is looked through.
    File(const QByteArray &bytes, const File &before);
    void scanFrom(qsizetype from);
    // Takes in the bytes from `from` on and the line feeds from `firstFeed` on; what came
    // before was taken in already.
    void settle(qsizetype from, qsizetype firstFeed);
    // The encoding and where the text begins; true when the text is wide.
    bool settleEncoding();

    QByteArray m_bytes;
    FileEncoding m_encoding = FileEncoding::Cp1251;
    qsizetype m_base = 0; // after a BOM
    bool m_plain = true;
    // Where each LF stands; shared between copies of a file until one of them changes.
    QList<qsizetype> m_lineFeeds;
    qsizetype m_emptyLines = 0;
    qsizetype m_carriageReturns = 0;
    bool m_feedsAfterReturns = true; // every LF follows a CR
};

enum class Option {
    None = 0x0,
    // A change that leaves no line deletes the file.
    RemovedWhenEmpty = 0x1,
    // The change drops empty lines too: a file that has one is left to updateLines().
    DropsEmptyLines = 0x2,
};
Q_DECLARE_FLAGS(Options, Option)

enum class Outcome {
    Written,
    Unchanged, // the plan wrote nothing
    NotPlain,  // not a file of CR LF lines: nothing done, edit it through updateLines()
    Failed,    // reported by the storage layer
};

// plan gets the file (empty when missing) and says what to change; nullopt writes
// nothing. It is asked again when the file changed on disk since it was read.
Outcome edit(const QString &programPath,
             const std::function<std::optional<QList<Splice>>(const File &)> &plan, Options options = {});

} // namespace LineSplice

Q_DECLARE_OPERATORS_FOR_FLAGS(LineSplice::Options)
