#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringView>
#include <QXmlStreamReader>

// An XML reader for documents from the network: QXmlStreamReader's pull loop with bounds
// on nesting, attributes per element, elements, characters and time, and no recursion
// anywhere. The bytes reach the stream reader a piece at a time, each piece looked over
// first by a plain scan that counts tags, nesting and attributes: a start tag with too
// many attributes (which the stream reader would check against each other, a cost that
// grows with their square) or too deep a nesting fails before the stream reader sees it.
// A document is read only as far as its reader asks.
class BoundedXml
{
public:
    struct Bounds
    {
        int maxDepth = 64;
        int maxAttributes = 64;
        qint64 maxElements = 100000;
        qint64 maxCharacters = 4 * 1024 * 1024; // text and attribute values read
        qint64 timeLimitMs = 5000;              // counted from the first read
    };

    enum class Fault {
        None,
        NotWellFormed, // broken, cut off, or in an encoding it does not take
        Depth,
        Attributes,
        Elements,
        Characters,
        Time,
        Declarations, // a document type with declarations of its own
    };

    explicit BoundedXml(const QByteArray &bytes, Bounds bounds);
    explicit BoundedXml(const QByteArray &bytes)
        : BoundedXml(bytes, Bounds{})
    {}
    BoundedXml(const BoundedXml &) = delete;
    BoundedXml &operator=(const BoundedXml &) = delete;

    // As QXmlStreamReader's: the next start element inside the current element; false at
    // the current element's end, at the document's end or at a fault.
    bool readNextStartElement();
    // Past the end of the current start element.
    void skipCurrentElement();
    // The text of the current start element and of everything in it, at most maxLength
    // characters of it kept; the reader stands at its end afterwards. One loop, however
    // deep the element's content.
    QString readText(qsizetype maxLength);
    // Reads to the document's end: whether the rest is whole and within the bounds.
    bool readToEnd();

    QStringView name() const { return m_xml.name(); }
    int depth() const { return m_depth; }
    bool failed() const { return m_fault != Fault::None; }
    Fault fault() const { return m_fault; }
    // For logs: what went wrong and where.
    QString faultText() const;

    static QString describe(Fault fault);

private:
    // The plain scan's state across pieces.
    struct Scan
    {
        enum class State { Text, Open, Bang, Comment, CData, Pi, Declaration, StartTag, EndTag };
        State state = State::Text;
        char16_t quote = 0;
        char16_t last = 0;
        char16_t beforeLast = 0;
        int depth = 0;
        int attributes = 0;
        qint64 elements = 0;
        bool slash = false;
    };

    bool readNext();
    // Hands the stream reader the next piece, scanned; false when nothing is left or the
    // scan found a bound passed.
    bool feed();
    bool scan(qsizetype from, qsizetype to);
    bool scanUnit(char16_t c);
    char16_t unitAt(qsizetype at) const;
    void fail(Fault fault);
    bool encodingTaken() const;

    QXmlStreamReader m_xml;
    QByteArray m_bytes;
    Bounds m_bounds;
    Scan m_scan;
    int m_unit = 1; // bytes per code unit: 1 (8-bit, UTF-8), 2 or 4
    bool m_bigEndian = false;
    qsizetype m_fed = 0;        // bytes handed to the stream reader
    qsizetype m_stoppedAt = -1; // where the scan found a bound passed
    int m_depth = 0;
    qint64 m_elements = 0;
    qint64 m_characters = 0;
    bool m_rootEnded = false;
    bool m_atEnd = false;
    QElapsedTimer m_clock;
    int m_sinceLook = 0;
    Fault m_fault = Fault::None;
};
