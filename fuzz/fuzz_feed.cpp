// The feed reader and the version file's reader at the sizes hostile servers send: a
// compact input describes a document (its shape, how many times its piece repeats, its
// encoding) that is built here, up to the download cap, and read as the sub-bots and the
// update check read it. Deep nesting, many attributes, many elements and every encoding
// the reader takes come out of a few bytes, so the seeds stay small.
//
// Input: shape, encoding, a 24-bit count, the reader, then the text for the document's
// fields (Windows-1251) to the end; shape 5 takes the rest as the whole document.

#include "fuzzsupport.h"

#include "core/cp1251.h"
#include "core/random.h"
#include "engine/boundedxml.h"
#include "engine/quotationbot.h"
#include "engine/weatherbot.h"
#include "engine/webcommon.h"
#include "updates/newsupdate.h"

#include <QStringEncoder>

#include <cstdint>

using Fuzz::require;

namespace {

constexpr int MaxCount = 400000;

struct Names
{
    QString root, list, entry, field;
};

const Names Feed{QStringLiteral("rss"), QStringLiteral("channel"), QStringLiteral("item"),
                 QStringLiteral("title")};
const Names Version{QStringLiteral("UIN"), QStringLiteral("REPORT"), QStringLiteral("FUNCTIONS"),
                    QStringLiteral("STATUS")};

QString open(const QString &name)
{
    return QLatin1Char('<') + name + QLatin1Char('>');
}
QString close(const QString &name)
{
    return QStringLiteral("</") + name + QLatin1Char('>');
}

// The document, and the nesting below its list element a bound must refuse (0: none).
QString document(int shape, int count, const QString &text, const Names &n, int *tooDeep, int *tooMany)
{
    *tooDeep = 0;
    *tooMany = 0;
    const QString head = open(n.root) + open(n.list);
    const QString tail = close(n.list) + close(n.root);
    switch (shape) {
    case 0: // nesting inside the first entry's field
        *tooDeep = count + 4 > BoundedXml::Bounds{}.maxDepth;
        return head + open(n.entry) + open(n.field) + QStringLiteral("<b>").repeated(count) + text +
               QStringLiteral("</b>").repeated(count) + close(n.field) + close(n.entry) + tail;
    case 1: { // attributes of the first entry
        *tooMany = count > BoundedXml::Bounds{}.maxAttributes;
        QString tag = QLatin1Char('<') + n.entry;
        for (int i = 0; i < count; ++i)
            tag += QStringLiteral(" a%1=\"v\"").arg(i);
        return head + tag + QLatin1Char('>') + open(n.field) + text + close(n.field) + close(n.entry) + tail;
    }
    case 2: // nesting under the list, no entry
        *tooDeep = count + 2 > BoundedXml::Bounds{}.maxDepth;
        return head + QStringLiteral("<x>").repeated(count) + QStringLiteral("</x>").repeated(count) + tail;
    case 3: // siblings under the list, no entry
        return head + QStringLiteral("<x/>").repeated(count) + tail;
    default: // entries
        return head +
               (open(n.entry) + open(n.field) + text + close(n.field) + close(n.entry)).repeated(count) +
               tail;
    }
}

QByteArray encode(const QString &text, int encoding)
{
    switch (encoding) {
    case 1:
        return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>" + Cp1251::encode(text);
    case 2:
        return QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom).encode(text);
    case 3:
        return QStringEncoder(QStringConverter::Utf16BE).encode(text);
    case 4:
        return QStringEncoder(QStringConverter::Utf32LE, QStringConverter::Flag::WriteBom).encode(text);
    default:
        return text.toUtf8();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::startProgram(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    Fuzz::Cursor cursor(input);
    const int shape = cursor.u8() % 6;
    const int encoding = cursor.u8() % 5;
    const int high = cursor.u8();
    const int count = qMin(MaxCount, (high << 16) | cursor.u16());
    const int reader = cursor.u8() % 3;
    const QByteArray rest = cursor.rest().toByteArray();
    const Names &names = reader == 2 ? Version : Feed;

    int tooDeep = 0;
    int tooMany = 0;
    QByteArray bytes;
    if (shape == 5) {
        bytes = rest;
    } else {
        // Tags in the text would change the shape; its characters are what counts.
        const QString text = Cp1251::decode(rest.left(256)).toHtmlEscaped();
        bytes = encode(document(shape, count, text, names, &tooDeep, &tooMany), encoding);
        // What a load hands over is cut at the download cap.
        if (bytes.size() > WebLoad::MaxFeedBytes)
            return 0;
    }

    switch (reader) {
    case 0: {
        const ParsedFeed parsed = WebLoad::readFeed(bytes, WeatherBot::Blocks);
        require(parsed.items.size() <= WeatherBot::Blocks);
        if (tooDeep || tooMany)
            require(parsed.failed && parsed.items.isEmpty());
        for (const RssItem &item : parsed.items)
            require(item.title.size() <= RssFeed::MaxFieldLength);
        if (!parsed.failed)
            (void)WeatherBot::buildReply(parsed.items, QDate(2008, 3, 5));
        break;
    }
    case 1: {
        const ParsedFeed parsed = WebLoad::readFeed(bytes);
        if (tooDeep || tooMany)
            require(parsed.failed && parsed.items.isEmpty());
        ScriptedRandom random;
        for (qsizetype i = 0; i < qMin<qsizetype>(parsed.items.size(), 64); ++i)
            random.queueUnit(double((i * 37) % 100) / 100);
        (void)QuotationBot::choose(parsed.items.first(qMin<qsizetype>(parsed.items.size(), 64)), 5, random);
        break;
    }
    default: {
        const std::optional<QList<NewsUpdate::Announcement>> read = NewsUpdate::parseVersionFile(bytes);
        if (tooDeep || tooMany)
            require(!read);
        if (read) {
            require(read->size() <= NewsUpdate::MaxAnnouncements);
            for (const NewsUpdate::Announcement &announcement : *read)
                require(announcement.status.size() <= NewsUpdate::MaxStatusLength);
        }
        break;
    }
    }
    return 0;
}
