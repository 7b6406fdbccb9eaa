#include "files/hexlog.h"

#include "core/programfolder.h"
#include "storage/textfile.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cstring>

#include <memory>
#include <optional>

namespace HexLog {

namespace {

constexpr char Head[] = "Server send:\r\n";
constexpr char Tail[] = "\r\n\r\n";
// Enough waiting for one write: memory stays small under a long burst.
constexpr qsizetype MaxWaiting = 256 * 1024;

// Writes the entry of bytes at the end of out: its text is ASCII, so it goes in as bytes,
// formatted in place.
// Each byte's text ("4F "), with a fourth byte the next write covers.
constexpr std::array<std::array<char, 4>, 256> ByteTexts = [] {
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<std::array<char, 4>, 256> texts{};
    for (int b = 0; b < 256; ++b)
        texts[size_t(b)] = {digits[b >> 4], digits[b & 0x0F], ' ', '\0'};
    return texts;
}();

void appendEntry(QByteArray &out, QByteArrayView bytes)
{
    const qsizetype head = qsizetype(sizeof Head) - 1;
    const qsizetype tail = qsizetype(sizeof Tail) - 1;
    static_assert(sizeof Tail - 1 >= 1, "a byte's fourth character lands on the tail");
    const qsizetype at = out.size();
    out.resize(at + head + 3 * bytes.size() + tail);
    char *to = out.data() + at;
    to = std::copy_n(Head, head, to);
    for (const char c : bytes) {
        std::memcpy(to, ByteTexts[quint8(c)].data(), 4);
        to += 3;
    }
    std::copy_n(Tail, tail, to);
}

// The entries waiting for the storage layer's next batch: one buffer, kept with its room
// from batch to batch.
struct Batch
{
    QString path;
    QByteArray bytes;
    // Alive while the storage layer holds the batch's write; gone once it ran or was dropped.
    std::weak_ptr<int> registered;
};

Batch &batch()
{
    static Batch waiting;
    return waiting;
}

void write(const QString &path)
{
    Batch &b = batch();
    if (b.bytes.isEmpty() || b.path != path)
        return;
    // A refusal is reported by the storage layer.
    (void)TextFile::appendBytes(TextFile::Absolute{path}, b.bytes, TextFile::Option::OwnerOnly);
    b.bytes.resize(0);
}

} // namespace

QByteArray entry(QByteArrayView bytes)
{
    QByteArray out;
    appendEntry(out, bytes);
    return out;
}

bool append(QByteArrayView bytes)
{
    // Every chunk: the path is resolved once a program folder.
    thread_local quint64 folder = 0;
    thread_local QString path;
    if (folder != ProgramFolder::generation()) {
        folder = ProgramFolder::generation();
        path = ProgramFolder::path(FileName);
    }
    if (path.isEmpty())
        return false;
    Batch &b = batch();
    if (!b.registered.expired() && b.path != path) {
        // The batch of another program folder goes there first.
        TextFile::flushPending(TextFile::Absolute{b.path});
        b.registered.reset();
    }
    if (b.registered.expired())
        b.bytes.resize(0); // a write dropped with its storage layer is lost, as a killed program's
    // The size as the storage layer knows it (no stat while its folder is watched), looked
    // at once a batch: the frames of a burst do not pay for it each.
    const TextFile::Absolute file{path};
    const std::optional<TextFile::Stamp> stamp =
        b.registered.expired() ? TextFile::knownStamp(file) : std::optional<TextFile::Stamp>();
    if (stamp && stamp->size >= RotateSize) {
        // Entries still waiting belong to the log that moves aside.
        TextFile::flushPending(file);
        TextFile::forget(file);
        const QString old = path + QStringLiteral(".1");
        QFile::remove(old);
        QFile::rename(path, old);
        TextFile::forget(file);
        TextFile::forget(TextFile::Absolute{old});
    }
    // A pass per burst of frames: the entries go out together, in one write per batch
    // of the storage layer. The log holds every message's text, the administrator's
    // password among them: owner-only.
    if (b.registered.expired()) {
        b.path = path;
        b.bytes.reserve(64 * 1024);
        auto token = std::make_shared<int>(0);
        b.registered = token;
        TextFile::defer(file, [path = path, token = std::move(token)] { write(path); });
        if (b.registered.expired()) {
            // Another writer's work holds the path: ours goes at once.
            appendEntry(b.bytes, bytes);
            write(path);
            return true;
        }
    }
    appendEntry(b.bytes, bytes);
    if (b.bytes.size() >= MaxWaiting)
        TextFile::flushPending(file);
    return true;
}

} // namespace HexLog
