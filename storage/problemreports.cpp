/*
 * Turns storage problems into operator messages and delivers each one, once per file and kind, to
 * the installed reporter or else to a Qt warning. report() keeps a bit for each problem kind per
 * path; the bit is set at the first delivery and cleared by resolved(). Bad lines are tracked
 * apart from this, by the file's version stamp, so a new version can be told of again, while
 * carryBadLine() moves the mark across the program's own rewrites.
 */
#include "storage/problemreports.h"

#include <QDir>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Shared by every ProblemReports instance and empty until setReporter() installs one; while it is
// empty, deliver() falls back to qWarning.
ProblemReports::Reporter g_problemReporter;

// The English phrase for the warning fallback, which sits between "Storage:" and the path; the
// empty return covers a value outside the listed cases.
QString problemText(StorageProblem problem)
{
    switch (problem) {
    case StorageProblem::Read:
        return QStringLiteral("cannot read");
    case StorageProblem::Write:
        return QStringLiteral("cannot write");
    case StorageProblem::Append:
        return QStringLiteral("cannot append to");
    case StorageProblem::Remove:
        return QStringLiteral("cannot delete");
    case StorageProblem::KeptUnreadable:
        return QStringLiteral("kept unchanged, it cannot be read:");
    case StorageProblem::Damaged:
        return QStringLiteral("dropped a damaged part of");
    case StorageProblem::BadLine:
        return QStringLiteral("cannot parse a line of");
    case StorageProblem::Corrected:
        return QStringLiteral("corrected");
    case StorageProblem::KeptEncoding:
        return QStringLiteral("kept unchanged, its encoding cannot be written back:");
    case StorageProblem::Sync:
        return QStringLiteral("the disk refused to keep");
    }
    return {};
}

} // namespace

void ProblemReports::setReporter(Reporter reporter)
{
    g_problemReporter = std::move(reporter);
}

QString ProblemReports::message(StorageProblem problem, const QString &path, const QString &error)
{
    QString text;
    switch (problem) {
    case StorageProblem::Read:
        text = QStringLiteral("Файл есть, но прочитать его не удалось:");
        break;
    case StorageProblem::KeptUnreadable:
        text = QStringLiteral("Файл есть, но прочитать его не удалось, поэтому он не перезаписан:");
        break;
    case StorageProblem::Write:
    case StorageProblem::Append:
        text = QStringLiteral("Не удалось записать файл:");
        break;
    case StorageProblem::Remove:
        text = QStringLiteral("Не удалось удалить файл:");
        break;
    case StorageProblem::Damaged:
        text = QStringLiteral("Файл был повреждён, испорченная часть отброшена:");
        break;
    case StorageProblem::BadLine:
        text = QStringLiteral("В файле есть строка, которую не удалось разобрать, она пропущена:");
        break;
    case StorageProblem::Corrected:
        text = QStringLiteral("Файл не сходился с другими файлами и исправлен:");
        break;
    case StorageProblem::KeptEncoding:
        text = QStringLiteral("Файл в кодировке, которую программа не может сохранить без потерь "
                              "(UTF-16), поэтому он не перезаписан:");
        break;
    case StorageProblem::Sync:
        text = QStringLiteral("Диск не сохранил записанное в файл, запись будет повторена:");
        break;
    }
    // The path comes on its own line with the platform's separators, and the error, when there is
    // one, on a further line.
    text += QStringLiteral("\r\n") + QDir::toNativeSeparators(path);
    if (!error.isEmpty())
        text += QStringLiteral("\r\n") + error;
    return text;
}

QString ProblemReports::writeError(const QFileDevice &file, int fd)
{
    rlimit limit{};
    struct stat st
    {
    };
    // The size limit is named only when it is finite and the file's size, read through the
    // descriptor, has reached it. A negative fd or a failed getrlimit or fstat falls back to the
    // device's own error.
    if (fd >= 0 && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        ::fstat(fd, &st) == 0 && rlim_t(st.st_size) >= limit.rlim_cur)
        return QStringLiteral("достигнут предел размера файла (ulimit -f): %1 байт")
            .arg(qulonglong(limit.rlim_cur));
    return file.errorString();
}

void ProblemReports::deliver(StorageProblem problem, const QString &path, const QString &error)
{
    if (g_problemReporter)
        g_problemReporter(problem, path, error);
    else
        qWarning("Storage: %s %s: %s", qPrintable(problemText(problem)), qPrintable(path), qPrintable(error));
}

void ProblemReports::report(StorageProblem problem, const QString &path, const QString &error)
{
    if (path.isEmpty())
        return; // a name refused before it reached the disk; its caller says so
    // operator[] adds an empty set for a path seen for the first time. Example: Write is 1 << 1 =
    // 2, so a second Write report finds bit 2 already set and is dropped until resolved(Write)
    // clears it.
    int &bits = m_reported[path];
    if (bits & bit(problem))
        return;
    bits |= bit(problem);
    deliver(problem, path, error);
}

void ProblemReports::reportBadLine(const QString &path, const FileStamp &version, int lineNumber,
                                   const QString &why)
{
    // Only the latest version told of is remembered per path, so going back to an older version
    // makes its bad line news again.
    if (badLineToldOf(path, version))
        return;
    m_badLineReported.insert(path, version);
    deliver(StorageProblem::BadLine, path, QStringLiteral("строка %1: %2").arg(lineNumber).arg(why));
}

bool ProblemReports::badLineToldOf(const QString &path, const FileStamp &version) const
{
    auto seen = m_badLineReported.constFind(path);
    return seen != m_badLineReported.cend() && *seen == version;
}

void ProblemReports::carryBadLine(const QString &path, const FileStamp &from, const FileStamp &to)
{
    // The mark moves only while it still names `from`; a mark already set for another version is
    // left as it is.
    if (auto seen = m_badLineReported.find(path); seen != m_badLineReported.end() && *seen == from)
        *seen = to;
}
