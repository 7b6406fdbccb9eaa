// The event loop while the hostile feeds and version files are read: each is handed to the
// reader as the sub-bots and the update check hand it (the bytes off the loop, the result
// back by a queued call), while a 0 ms timer measures the longest stretch the loop was
// kept from other work. Prints, per document, its size, how long its read took on the
// worker and the loop's longest gap meanwhile. Not a timed test: its smoke run checks only
// that every hostile document is refused and the large well-formed feed read.
//
//   bench_hostilefeeds [--quick]
#include "engine/offloop.h"
#include "engine/webcommon.h"
#include "updates/newsupdate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

QByteArray nested(int count, const QByteArray &name)
{
    return ("<" + name + ">").repeated(count) + "x" + ("</" + name + ">").repeated(count);
}

QByteArray attributes(int count)
{
    QByteArray tag;
    for (int i = 0; i < count; ++i)
        tag += " a" + QByteArray::number(i) + "=\"v\"";
    return tag;
}

struct Document
{
    const char *name;
    QByteArray bytes;
    bool versionFile = false;
    bool hostile = true;
};

// Reads one document the way the program does and reports whether it was refused.
bool readOne(const Document &document, bool print)
{
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGap = qMax(longestGap, now - last);
        last = now;
    });
    bool refused = false;
    qint64 readNs = 0;
    QObject context;
    clock.start();
    ticker.start();
    if (document.versionFile) {
        using Parsed = std::optional<QList<NewsUpdate::Announcement>>;
        OffLoop::run<Parsed>(
            &context, [bytes = document.bytes] { return NewsUpdate::parseVersionFile(bytes); },
            [&](const Parsed &parsed) {
                refused = !parsed;
                readNs = clock.nsecsElapsed();
                loop.quit();
            });
    } else {
        FeedParses *parses = new FeedParses(&context);
        parses->parse(document.bytes, -1, [&](const ParsedFeed &parsed) {
            refused = parsed.failed;
            readNs = clock.nsecsElapsed();
            loop.quit();
        });
    }
    loop.exec();
    ticker.stop();
    if (print)
        std::printf("%-44s %9lld bytes  read %8.1f ms  longest loop gap %6.1f ms  %s\n", document.name,
                    static_cast<long long>(document.bytes.size()), readNs / 1e6, longestGap / 1e6,
                    refused ? "refused" : "read");
    return refused == document.hostile;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    const QByteArray head = "<rss><channel>";
    const QByteArray tail = "</channel></rss>";
    const QList<Document> documents = {
        {"100,000 nested in the first title",
         head + "<item><title>" + nested(100000, "b") + "</title></item>" + tail},
        {"40,000 attributes in the first item",
         head + "<item" + attributes(40000) + "><title>t</title></item>" + tail},
        {"150,000 attributes in the first item",
         head + "<item" + attributes(150000) + "><title>t</title></item>" + tail},
        {"295,000 nested under channel", head + nested(295000, "x") + tail},
        {"300,000 empty elements, no item", head + QByteArray("<x/>").repeated(300000) + tail},
        {"version file, 100,000 nested in STATUS",
         "<UIN><REPORT><FUNCTIONS><STATUS>" + nested(100000, "b") + "</STATUS></FUNCTIONS></REPORT></UIN>",
         true},
        {"version file, 40,000 attributes",
         "<UIN><REPORT><FUNCTIONS" + attributes(40000) + "><STATUS>2</STATUS></FUNCTIONS></REPORT></UIN>",
         true},
        // The smoke run, under the sanitizers on a busy machine, reads a tenth of it: the
        // reader's time limit is the production build's.
        {quick ? "3,000 items (well-formed)" : "30,000 items (well-formed)",
         head + QByteArray("<item><title>t</title></item>").repeated(quick ? 3000 : 30000) + tail, false,
         false},
    };
    bool allAsExpected = true;
    const int rounds = quick ? 1 : 3;
    for (int round = 0; round < rounds; ++round) {
        for (const Document &document : documents)
            allAsExpected = readOne(document, round == rounds - 1) && allAsExpected;
    }
    if (!allAsExpected)
        std::fprintf(stderr, "a document was not read as it should be\n");
    return allAsExpected ? 0 : 1;
}
