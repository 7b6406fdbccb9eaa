#pragma once

#include "storage/filestamp.h"

#include <QFileDevice>
#include <QHash>
#include <QString>

#include <functional>

// What went wrong with a file of the program folder.
enum class StorageProblem {
    Read,
    Write,
    Append,
    Remove,
    KeptUnreadable,
    Damaged,      // a journal record that cannot be right was dropped with what followed it
    BadLine,      // a line its parser could not take was skipped
    Corrected,    // the file disagreed with the files it must match and was set right
    KeptEncoding, // its encoding cannot be written back as it was (UTF-16): not rewritten
    Sync,         // the disk refused to make what was written to it durable
};

// The operator hears of a problem once per file and kind until that kind succeeds
// again, and of a bad line once per version of the file.
class ProblemReports
{
public:
    using Reporter = std::function<void(StorageProblem problem, const QString &path, const QString &error)>;

    // The default writes a warning; the main window adds a non-blocking box.
    static void setReporter(Reporter reporter);
    // The operator's text of a report, in Russian.
    static QString message(StorageProblem problem, const QString &path, const QString &error);
    // Why a write through file (descriptor fd) failed: the file-size limit (ulimit -f)
    // when the file has reached it, whatever the device says, else the device's error.
    static QString writeError(const QFileDevice &file, int fd);

    void report(StorageProblem problem, const QString &path, const QString &error);
    void resolved(StorageProblem problem, const QString &path)
    {
        if (m_reported.isEmpty())
            return;
        auto it = m_reported.find(path);
        if (it != m_reported.end())
            it.value() &= ~bit(problem);
    }

    // A line of version `version` of the file that its parser could not take: told of
    // once per version, the first such line named.
    void reportBadLine(const QString &path, const FileStamp &version, int lineNumber, const QString &why);
    // Whether a bad line was told of in version `version` of the file.
    bool badLineToldOf(const QString &path, const FileStamp &version) const;
    // The program made version `to` from `from` keeping its lines: a bad line told of in
    // `from` is no news in `to`.
    void carryBadLine(const QString &path, const FileStamp &from, const FileStamp &to);

private:
    static constexpr int bit(StorageProblem problem) { return 1 << int(problem); }
    static void deliver(StorageProblem problem, const QString &path, const QString &error);

    QHash<QString, int> m_reported;              // path -> bit set of StorageProblem
    QHash<QString, FileStamp> m_badLineReported; // path -> the version last reported
};
