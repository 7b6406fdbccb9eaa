#include "files/ownnumbers.h"

#include "core/numbers.h"
#include "files/distributionlist.h"
#include "files/storedlogin.h"
#include "storage/generalsettings.h"
#include "storage/textfile.h"

#include <QHash>
#include <QSet>

namespace OwnNumbers {

namespace {

// The numbers come from files and from the wire, where a number runs up to 15 digits:
// longer than a log-in takes, so a number that cannot log in is still recognised.
constexpr int MaxNumberDigits = 15;

QHash<qint64, int> &loggedIn()
{
    static QHash<qint64, int> holders;
    return holders;
}

// The second field of every line that has one: a line the list's own reader skips may
// still name a number that logs in somewhere.
QSet<qint64> listedNumbers(const QStringList &lines)
{
    QSet<qint64> numbers;
    for (const QString &line : lines) {
        const QList<QStringView> fields = QStringView(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() >= 2) {
            if (const std::optional<qint64> number = value(fields.at(1)))
                numbers.insert(*number);
        }
    }
    return numbers;
}

} // namespace

std::optional<qint64> value(QStringView number)
{
    return Numbers::value(number.trimmed(), MaxNumberDigits);
}

void noteLogin(const QString &number)
{
    if (const std::optional<qint64> uin = value(number))
        ++loggedIn()[*uin];
}

void forgetLogin(const QString &number)
{
    const std::optional<qint64> uin = value(number);
    if (!uin)
        return;
    const auto held = loggedIn().find(*uin);
    if (held != loggedIn().end() && --held.value() <= 0)
        loggedIn().erase(held);
}

bool isOwn(QStringView number)
{
    const std::optional<qint64> uin = value(number);
    if (!uin)
        return false;
    if (loggedIn().contains(*uin))
        return true;
    // Asked for every message: parsed once per version of the list.
    thread_local TextFile::Handle file(DistributionList::FilePath);
    thread_local TextFile::WhileUnchanged<QSet<qint64>> listed;
    return listed.of(file, [] { return listedNumbers(TextFile::readLines(file)); }).contains(*uin);
}

bool isBotNumber(QStringView number)
{
    if (isOwn(number))
        return true;
    const std::optional<qint64> uin = value(number);
    if (!uin)
        return false;
    if (const std::optional<StoredLogin::Credentials> stored = StoredLogin::fromSettings(Settings::read());
        stored && stored->uin == *uin)
        return true;
    if (const std::optional<StoredLogin::FileLogin> file = StoredLogin::readFile(); file && file->uin == *uin)
        return true;
    if (const std::optional<RememberedLogin::Boxes> boxes = RememberedLogin::read();
        boxes && value(boxes->number) == uin)
        return true;
    return false;
}

} // namespace OwnNumbers
