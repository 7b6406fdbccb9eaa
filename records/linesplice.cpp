/*
 * Indexes a text file's lines by byte offset and edits it in place. File keeps the bytes, every LF
 * offset and counts of CRs and empty lines, from which settle() decides whether the file is plain:
 * not wide, every LF after a CR, no other CR. File::of() caches the last File of each path and
 * reuses or extends its index when the bytes are unchanged or only grown. edit() asks a plan for
 * splices, writes them as a same-size patch or a whole rewrite, and stores the resulting File
 * back.
 */
#include "records/linesplice.h"

#include "core/cp1251.h"
#include "storage/atomicwrite.h"
#include "storage/staleretry.h"
#include "storage/storage.h"
#include "storage/textfile.h"

#include <QHash>

#include <algorithm>
#include <cstring>

namespace LineSplice {

namespace {

const QByteArray Bom = "\xEF\xBB\xBF";

// The files looked through last, by path; the storage layer hands out the same shared
// bytes while a file is unchanged.
struct Known
{
    quint64 generation = 0;
    QHash<QString, File> files;
};

// Every cached File is dropped once the storage generation moves, so none outlives the bytes it
// was built from.
Known &known()
{
    static Known state;
    const quint64 generation = TextFile::storageGeneration();
    if (state.generation != generation) {
        state = Known();
        state.generation = generation;
    }
    return state;
}

} // namespace

File::File(const QByteArray &bytes)
    : m_bytes(bytes)
{
    scanFrom(0);
    settle(0, 0);
}

// The bytes begin with before's bytes: its LF offsets and counts still hold, so only the appended
// tail is scanned and settled. Example: 100 bytes known, 130 read: LFs are looked for from offset
// 100 on.
File::File(const QByteArray &bytes, const File &before)
    : m_bytes(bytes)
    , m_lineFeeds(before.m_lineFeeds)
    , m_emptyLines(before.m_emptyLines)
    , m_carriageReturns(before.m_carriageReturns)
    , m_feedsAfterReturns(before.m_feedsAfterReturns)
{
    scanFrom(before.m_bytes.size());
    settle(before.m_bytes.size(), before.m_lineFeeds.size());
}

void File::scanFrom(qsizetype from)
{
    for (qsizetype at = m_bytes.indexOf('\n', from); at >= 0; at = m_bytes.indexOf('\n', at + 1))
        m_lineFeeds.push_back(at);
}

bool File::settleEncoding()
{
    // As TextEncoding::of() decides, with the library's vector scans.
    const QByteArrayView view(m_bytes);
    m_encoding = FileEncoding::Cp1251;
    if (view.startsWith(Bom))
        m_encoding = FileEncoding::Utf8Bom;
    else if (!QtPrivate::isAscii(QLatin1StringView(view)) && view.isValidUtf8())
        m_encoding = FileEncoding::Utf8;
    m_base = m_encoding == FileEncoding::Utf8Bom ? Bom.size() : 0;
    // Wide text has NULs; most files have none, which memchr() tells at memory speed.
    // (An empty file has no bytes to scan, and no pointer memchr() may be given.)
    return !view.isEmpty() && std::memchr(view.data(), 0, size_t(view.size()))
               ? TextEncoding::isWide(view)
               : view.startsWith("\xFF\xFE") || view.startsWith("\xFE\xFF");
}

void File::settle(qsizetype from, qsizetype firstFeed)
{
    const bool wide = settleEncoding();
    const QByteArrayView view(m_bytes);
    // Every LF ends a CR LF (below) and every CR stands in one: as many CRs as LFs.
    for (const char *at = view.data() + from, *end = view.data() + view.size();
         at < end && (at = static_cast<const char *>(std::memchr(at, '\r', size_t(end - at)))) != nullptr;
         ++at)
        ++m_carriageReturns;
    // A CR right at its line's start makes that line empty. Example: "a\r\n\r\nb" has LFs at 2 and
    // 4; the second one's CR at 3 is where its line starts, so one empty line is counted.
    qsizetype start = firstFeed == 0 ? m_base : m_lineFeeds.at(firstFeed - 1) + 1;
    for (qsizetype feed = firstFeed; feed < m_lineFeeds.size(); ++feed) {
        const qsizetype at = m_lineFeeds.at(feed);
        if (at - 1 < m_base || m_bytes.at(at - 1) != '\r')
            m_feedsAfterReturns = false;
        else if (at - 1 == start)
            ++m_emptyLines;
        start = at + 1;
    }
    // With every LF after a CR, equal counts leave no CR standing outside a CR LF.
    m_plain = !wide && m_feedsAfterReturns && m_carriageReturns == qsizetype(m_lineFeeds.size());
}

File File::of(const QString &programPath)
{
    const QString path = TextFile::filePath(programPath);
    const QByteArray bytes = TextFile::readBytes(TextFile::Absolute{path});
    QHash<QString, File> &files = known().files;
    const auto at = files.constFind(path);
    if (at != files.cend()) {
        const QByteArray &before = at->m_bytes;
        if (bytes.isSharedWith(before) ||
            (bytes.constData() == before.constData() && bytes.size() == before.size()))
            return *at;
        if (bytes.size() == before.size() && QByteArrayView(bytes) == before) {
            // The same bytes read again (after a patch): nothing to look through.
            File same = *at;
            same.m_bytes = bytes;
            files.insert(path, same);
            return same;
        }
        // Only appended to: the cached index is extended by the tail. A shrunk or edited file is
        // scanned whole below.
        if (bytes.size() > before.size() && QByteArrayView(bytes).first(before.size()) == before) {
            File grown(bytes, *at);
            files.insert(path, grown);
            return grown;
        }
    }
    File file(bytes);
    files.insert(path, file);
    return file;
}

void File::remember(const QString &programPath, const File &file)
{
    known().files.insert(TextFile::filePath(programPath), file);
}

qsizetype File::lineCount() const
{
    const qsizetype ended = qsizetype(m_lineFeeds.size());
    // A last line without an LF counts only when it has bytes past the BOM. Example: "a\r\nb"
    // gives 2, "a\r\n" gives 1, a BOM alone 0.
    return ended + (m_bytes.size() > m_base && !m_bytes.endsWith('\n') ? 1 : 0);
}

std::optional<Range> File::line(qsizetype index) const
{
    if (index < 0 || index > qsizetype(m_lineFeeds.size()))
        return std::nullopt;
    const qsizetype start = index == 0 ? m_base : m_lineFeeds.at(index - 1) + 1;
    // An index equal to the LF count is the tail after the last LF, which does not exist when the
    // file ends in LF.
    if (start >= m_bytes.size())
        return std::nullopt;
    if (index == qsizetype(m_lineFeeds.size()))
        return Range{start, m_bytes.size(), m_bytes.size()};
    const qsizetype lf = m_lineFeeds.at(index);
    // end leaves out the CR before the LF, never falling before start; the third value is the
    // offset past the LF, where the next line begins.
    return Range{start, std::max(start, lf - 1), lf + 1};
}

QList<Range> File::linesStartingWith(const QString &head) const
{
    QList<Range> found;
    const QByteArray wanted = encoded(head);
    const auto rangeAt = [&](qsizetype start) {
        const qsizetype lf = m_bytes.indexOf('\n', start);
        return lf < 0 ? Range{start, m_bytes.size(), m_bytes.size()}
                      : Range{start, std::max(start, lf - 1), lf + 1};
    };
    // The first line has no LF before it, so it is matched at m_base; every other match is an LF
    // followed by the head, and a hit on the file's last byte is skipped.
    if (m_bytes.size() > m_base && QByteArrayView(m_bytes).sliced(m_base).startsWith(wanted))
        found.append(rangeAt(m_base));
    const QByteArray needle = '\n' + wanted;
    for (qsizetype at = m_bytes.indexOf(needle, m_base); at >= 0; at = m_bytes.indexOf(needle, at + 1)) {
        if (at + 1 < m_bytes.size())
            found.append(rangeAt(at + 1));
    }
    return found;
}

qsizetype File::lineIndexAt(qsizetype offset) const
{
    // The number of LFs before offset, which is the index of the line holding it; an LF belongs to
    // the line it ends. Example: LFs at 2 and 4, offset 3 gives 1.
    return std::lower_bound(m_lineFeeds.begin(), m_lineFeeds.end(), offset) - m_lineFeeds.begin();
}

QString File::text(const Range &range) const
{
    const QByteArrayView line = QByteArrayView(m_bytes).sliced(range.start, range.end - range.start);
    return m_encoding == FileEncoding::Cp1251 ? Cp1251::decode(line) : QString::fromUtf8(line);
}

QByteArray File::encoded(const QString &text) const
{
    return m_encoding == FileEncoding::Cp1251 ? Cp1251::encode(text) : text.toUtf8();
}

File File::spliced(QList<Splice> splices) const
{
    std::sort(splices.begin(), splices.end(),
              [](const Splice &a, const Splice &b) { return a.from < b.from; });
    // The new bytes and LF list are built in one pass. Example: "ab\r\ncd\r\n" with LFs at 3 and 7
    // and bytes 0 to 2 replaced by "xyz": the kept LFs shift by 1 to 4 and 8.
    File result;
    result.m_bytes.reserve(m_bytes.size());
    result.m_lineFeeds.reserve(m_lineFeeds.size());
    qsizetype at = 0;
    qsizetype feed = 0;
    // The bytes kept from..to, and their line feeds moved to where they now stand.
    const auto keep = [&](qsizetype to) {
        const qsizetype shift = result.m_bytes.size() - at;
        for (; feed < m_lineFeeds.size() && m_lineFeeds.at(feed) < to; ++feed)
            result.m_lineFeeds.push_back(m_lineFeeds.at(feed) + shift);
        result.m_bytes.append(QByteArrayView(m_bytes).sliced(at, to - at));
    };
    for (const Splice &splice : std::as_const(splices)) {
        keep(splice.from);
        // LFs inside the replaced span go with it; LFs in the inserted bytes are recorded at their
        // new offsets.
        while (feed < m_lineFeeds.size() && m_lineFeeds.at(feed) < splice.to)
            ++feed;
        const qsizetype inserted = result.m_bytes.size();
        result.m_bytes.append(splice.bytes);
        for (qsizetype lf = splice.bytes.indexOf('\n'); lf >= 0; lf = splice.bytes.indexOf('\n', lf + 1))
            result.m_lineFeeds.push_back(inserted + lf);
        at = splice.to;
    }
    keep(m_bytes.size());
    result.settle(0, 0);
    return result;
}

File File::patched(const QByteArray &bytes, const QList<Splice> &splices) const
{
    // Only same-size bytes whose line ends cannot have moved reuse this index; any other change,
    // or a difference outside the splices, gets a full scan.
    if (bytes.size() != m_bytes.size() || !keepsLineEnds(splices))
        return File(bytes);
    QList<Splice> sorted = splices;
    std::sort(sorted.begin(), sorted.end(), [](const Splice &a, const Splice &b) { return a.from < b.from; });
    const QByteArrayView now(bytes);
    const QByteArrayView was(m_bytes);
    const auto hasLineEnd = [](QByteArrayView part) { return part.contains('\n') || part.contains('\r'); };
    qsizetype at = 0;
    for (const Splice &splice : std::as_const(sorted)) {
        if (splice.from < at || now.sliced(at, splice.from - at) != was.sliced(at, splice.from - at) ||
            hasLineEnd(now.sliced(splice.from, splice.to - splice.from)))
            return File(bytes);
        at = splice.to;
    }
    if (now.sliced(at) != was.sliced(at))
        return File(bytes);
    // Every line end where it was: only what the splices' bytes may change is settled again.
    File result = *this;
    result.m_bytes = bytes;
    const bool wide = result.settleEncoding();
    // A BOM gained or lost moves every line's start, so the index cannot be kept.
    if (result.m_base != m_base)
        return File(bytes);
    // The CR, LF and empty-line counts are kept, since no splice touched a line end.
    result.m_plain = !wide && result.m_feedsAfterReturns &&
                     result.m_carriageReturns == qsizetype(result.m_lineFeeds.size());
    return result;
}

bool File::keepsLineEnds(const QList<Splice> &splices) const
{
    const auto hasLineEnd = [](QByteArrayView bytes) { return bytes.contains('\n') || bytes.contains('\r'); };
    return std::all_of(splices.cbegin(), splices.cend(), [&](const Splice &splice) {
        // Each splice must lie past the BOM within the bytes, keep its length and hold no CR or LF
        // in either the old or the new bytes.
        return splice.from >= m_base && splice.from <= splice.to && splice.to <= m_bytes.size() &&
               splice.to - splice.from == splice.bytes.size() && !hasLineEnd(splice.bytes) &&
               !hasLineEnd(QByteArrayView(m_bytes).sliced(splice.from, splice.to - splice.from));
    });
}

namespace {

// One try of edit(): nullopt when the file changed since the read.
std::optional<Outcome> editOnce(const QString &programPath, const TextFile::Absolute &path,
                                const std::function<std::optional<QList<Splice>>(const File &)> &plan,
                                Options options)
{
    const Storage::Read read = TextFile::readBytesVersion(path);
    const std::optional<Storage::Stamp> &version = read.version;
    if (read.state == Storage::ReadState::Unreadable)
        return Outcome::NotPlain;
    File file = File::of(programPath);
    // Edits are planned only on plain files; DropsEmptyLines also refuses a file that has empty
    // lines.
    if (!file.isPlain() || (options.testFlag(Option::DropsEmptyLines) && file.hasEmptyLines()))
        return Outcome::NotPlain;
    std::optional<QList<Splice>> planned = plan(file);
    if (!planned)
        return Outcome::Unchanged;
    const QList<Splice> splices = std::move(*planned);
    // A patch needs a known version and splices that keep their length; anything else rewrites the
    // whole file.
    const bool patch = version && std::all_of(splices.cbegin(), splices.cend(), [](const Splice &splice) {
                           return splice.to - splice.from == splice.bytes.size();
                       });
    if (patch) {
        QList<Storage::Piece> pieces;
        for (const Splice &splice : std::as_const(splices))
            pieces.append({splice.from, splice.bytes});
        const Storage::Patched patched = TextFile::patch(path, *version, pieces);
        if (patched.outcome == AtomicWrite::Outcome::Written) {
            // A long file is not copied once more for a line or two: the bytes the layer
            // holds now take the place of the ones read, and the line ends stay where
            // they were found.
            const QByteArray now = TextFile::readBytes(path);
            // Splices that move no line end keep the index as found; otherwise it is rebuilt from
            // the splices over the bytes read.
            if (file.keepsLineEnds(splices))
                File::remember(programPath, file.patched(now, splices));
            else
                File::remember(programPath, file.spliced(splices));
            return Outcome::Written;
        }
        if (patched.outcome == AtomicWrite::Outcome::Failed)
            return Outcome::Failed;
        // Any other outcome ends this try with nullopt, so edit() tries again.
        return std::nullopt;
    }
    const File after = file.spliced(splices);
    file = File(); // its bytes not held through the rewrite
    // A file left with no bytes, or with only a BOM, holds no lines.
    const bool empty = after.bytes().isEmpty() || after.bytes() == Bom;
    const TextFile::VersionResult written = empty && options.testFlag(Option::RemovedWhenEmpty)
                                                ? TextFile::removeFrom(path, version)
                                                : TextFile::rewriteBytesFrom(path, after.bytes(), version);
    if (written.ok) {
        File::remember(programPath, after);
        return Outcome::Written;
    }
    // A stale version means another write came between the read and this one, and edit() tries
    // again; any other failure ends the edit.
    if (!written.stale)
        return Outcome::Failed;
    return std::nullopt;
}

} // namespace

Outcome edit(const QString &programPath,
             const std::function<std::optional<QList<Splice>>(const File &)> &plan, Options options)
{
    const TextFile::Absolute file{TextFile::filePath(programPath)};
    const auto gaveUp = [](const QString &) { return Outcome::Failed; };
    // Each try reads afresh; a try returning nullopt is repeated by StaleRetry::untilSettled, and
    // giving up is reported as Failed.
    return StaleRetry::untilSettled(
        file.path, [&] { return editOnce(programPath, file, plan, options); }, gaveUp);
}

} // namespace LineSplice
