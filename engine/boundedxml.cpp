/*
 * Pulls XML tokens for a caller while holding a document within fixed bounds. Every public read
 * goes through readNext, which hands the stream reader another Piece of bytes whenever it runs
 * dry. feed works out the code-unit width once, then runs the plain scan over each new piece, so a
 * start tag with too many attributes or too deep a nesting fails before the stream reader parses
 * it. readNext then counts depth, elements and characters on the tokens themselves and looks at
 * the clock every TokensPerLook tokens. The first fault recorded sticks, and every read after it
 * returns false at once.
 */
#include "engine/boundedxml.h"

#include <array>

namespace {

// Bytes handed to the stream reader at a time; a multiple of every code unit's size.
constexpr qsizetype Piece = 16 * 1024;
// Tokens read between two looks at the clock.
constexpr int TokensPerLook = 64;

// The blanks allowed inside a start tag; in scanUnit any other character after a slash cancels
// that slash's claim to close the tag.
bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Encodings whose markup the scan reads as the stream reader does: every character below
// 128 is its own code unit. Anything else (UTF-7 among them) could hide a tag from it.
bool isEightBitEncoding(const QString &name)
{
    // Compared against the lower-cased name from encodingTaken; any iso-8859 part is accepted by
    // the prefix test below instead.
    static const std::array<QLatin1String, 11> Taken = {
        QLatin1String("utf-8"),        QLatin1String("utf8"),         QLatin1String("us-ascii"),
        QLatin1String("ascii"),        QLatin1String("windows-1251"), QLatin1String("cp1251"),
        QLatin1String("windows-1252"), QLatin1String("koi8-r"),       QLatin1String("koi8-u"),
        QLatin1String("latin1"),       QLatin1String("cp866"),
    };
    for (const QLatin1String &taken : Taken) {
        if (name == taken)
            return true;
    }
    return name.startsWith(QLatin1String("iso-8859-"));
}

} // namespace

BoundedXml::BoundedXml(const QByteArray &bytes, Bounds bounds)
    : m_bytes(bytes)
    , m_bounds(bounds)
{}

// None, and any value the switch does not list, give an empty string.
QString BoundedXml::describe(Fault fault)
{
    switch (fault) {
    case Fault::None:
        return QString();
    case Fault::NotWellFormed:
        return QStringLiteral("not a well-formed document");
    case Fault::Depth:
        return QStringLiteral("nested too deep");
    case Fault::Attributes:
        return QStringLiteral("too many attributes in one element");
    case Fault::Elements:
        return QStringLiteral("too many elements");
    case Fault::Characters:
        return QStringLiteral("too much text");
    case Fault::Time:
        return QStringLiteral("took too long to read");
    case Fault::Declarations:
        return QStringLiteral("a document type with declarations");
    }
    return QString();
}

QString BoundedXml::faultText() const
{
    if (m_fault == Fault::None)
        return QString();
    // For example, a depth fault found while scanning the third piece of a 40000-byte document
    // reads "nested too deep (after 32768 of 40000 bytes)", since m_fed is not advanced for a
    // rejected piece.
    QString text =
        describe(m_fault) + QStringLiteral(" (after %1 of %2 bytes)").arg(m_fed).arg(m_bytes.size());
    // Only a document that is not well-formed gets the stream reader's own message appended, and
    // only when the reader has one.
    if (m_fault == Fault::NotWellFormed && !m_xml.errorString().isEmpty())
        text += QStringLiteral(": ") + m_xml.errorString();
    return text;
}

// Keeps only the first fault, so a later check cannot overwrite the cause already recorded.
void BoundedXml::fail(Fault fault)
{
    if (m_fault == Fault::None)
        m_fault = fault;
}

// An end element means the element the caller stands in has closed, so a caller loops over
// children until this returns false; text and other tokens between children are passed over.
bool BoundedXml::readNextStartElement()
{
    while (readNext()) {
        if (m_xml.isEndElement() || m_xml.isEndDocument())
            return false;
        if (m_xml.isStartElement())
            return true;
    }
    return false;
}

// Counts nesting from the current start element: it starts at one, each nested start adds one and
// each end takes one away; it stops when its own end brings the count to zero or reading fails.
void BoundedXml::skipCurrentElement()
{
    for (int open = 1; open > 0 && readNext();) {
        if (m_xml.isStartElement())
            ++open;
        else if (m_xml.isEndElement())
            --open;
    }
}

// Walks like skipCurrentElement but gathers text from every level. With maxLength 5,
// "<a>ab<b>cdef</b></a>" gives "abcde": "ab" fits whole, then 3 characters of "cdef". Text past
// the cut is still read and still counts toward maxCharacters.
QString BoundedXml::readText(qsizetype maxLength)
{
    QString text;
    for (int open = 1; open > 0 && readNext();) {
        if (m_xml.isStartElement()) {
            ++open;
        } else if (m_xml.isEndElement()) {
            --open;
        } else if ((m_xml.isCharacters() || m_xml.isEntityReference()) && text.size() < maxLength) {
            const QStringView piece = m_xml.text();
            text += piece.left(maxLength - text.size());
        }
    }
    return text;
}

// Pulls every remaining token; the result is true only when readNext stopped at the document's end
// rather than at a fault.
bool BoundedXml::readToEnd()
{
    while (readNext()) {
    }
    return !failed();
}

// The single source of tokens. It starts the clock on its first call, feeds pieces when the stream
// reader runs out, and turns each token into the counts the bounds check. It returns false at the
// end or at a fault.
bool BoundedXml::readNext()
{
    while (!failed() && !m_atEnd) {
        // The time limit counts from the first read, not from construction; looking at the clock
        // only every TokensPerLook tokens keeps it out of the cost of each token.
        if (!m_clock.isValid()) {
            m_clock.start();
        } else if (++m_sinceLook >= TokensPerLook) {
            m_sinceLook = 0;
            if (m_clock.elapsed() > m_bounds.timeLimitMs) {
                fail(Fault::Time);
                return false;
            }
        }
        switch (m_xml.readNext()) {
        case QXmlStreamReader::Invalid:
            // A premature end means the reader has used up everything fed so far; after another
            // piece it resumes at the same token.
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
                if (feed())
                    continue;
                // feed returned false either because the scan passed a bound, which has already
                // set a fault, or because every byte is already in.
                if (failed())
                    return false;
                // All of it read: whole when the root element has ended.
                if (m_rootEnded) {
                    m_atEnd = true;
                    return false;
                }
            }
            fail(Fault::NotWellFormed);
            return false;
        case QXmlStreamReader::StartDocument:
            // The declared encoding must agree with the unit width feed detected, so the stream
            // reader never decodes the bytes differently from the way the scan read them.
            if (!encodingTaken()) {
                fail(Fault::NotWellFormed);
                return false;
            }
            return true;
        case QXmlStreamReader::StartElement: {
            // A second root element, after the first has closed, is rejected.
            if (m_rootEnded) {
                fail(Fault::NotWellFormed);
                return false;
            }
            ++m_depth;
            ++m_elements;
            const QXmlStreamAttributes attributes = m_xml.attributes();
            // Attribute values count toward the same character total as text.
            for (const QXmlStreamAttribute &attribute : attributes)
                m_characters += attribute.value().size();
            // At most one fault per element, checked in this order; any of them makes this token
            // return false.
            if (m_depth > m_bounds.maxDepth)
                fail(Fault::Depth);
            else if (attributes.size() > m_bounds.maxAttributes)
                fail(Fault::Attributes);
            else if (m_elements > m_bounds.maxElements)
                fail(Fault::Elements);
            else if (m_characters > m_bounds.maxCharacters)
                fail(Fault::Characters);
            return !failed();
        }
        case QXmlStreamReader::EndElement:
            // The root's end brings depth back to zero, and the flag set here is what a later
            // start element and a premature end consult.
            if (--m_depth <= 0)
                m_rootEnded = true;
            return true;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            m_characters += m_xml.text().size();
            if (m_characters > m_bounds.maxCharacters) {
                fail(Fault::Characters);
                return false;
            }
            return true;
        case QXmlStreamReader::EndDocument:
            // Later calls skip the loop and return false.
            m_atEnd = true;
            return true;
        default:
            return true;
        }
    }
    return false;
}

bool BoundedXml::encodingTaken() const
{
    const QString declared = m_xml.documentEncoding().toString().toLower();
    // A document that declares no encoding is accepted here as it stands.
    if (declared.isEmpty())
        return true;
    // A 16- or 32-bit declaration must match the width found in the first bytes; any other name
    // needs one-byte units and a listed eight-bit encoding.
    if (declared.startsWith(QLatin1String("utf-16")))
        return m_unit == 2;
    if (declared.startsWith(QLatin1String("utf-32")))
        return m_unit == 4;
    return m_unit == 1 && isEightBitEncoding(declared);
}

char16_t BoundedXml::unitAt(qsizetype at) const
{
    // Bytes are widened as unsigned, so a high byte does not sign-extend into the shifts.
    const auto byte = [this](qsizetype i) { return char32_t(uchar(m_bytes.at(i))); };
    char32_t value = 0;
    if (m_unit == 1) {
        value = byte(at);
    } else if (m_unit == 2) {
        // For example, a little-endian two-byte unit made of the bytes 0x3C and 0x00 gives 0x003C,
        // the character "<".
        value = m_bigEndian ? (byte(at) << 8 | byte(at + 1)) : (byte(at + 1) << 8 | byte(at));
    } else {
        value = m_bigEndian ? (byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3))
                            : (byte(at + 3) << 24 | byte(at + 2) << 16 | byte(at + 1) << 8 | byte(at));
    }
    // Only markup characters matter to the scan; anything else is one "other" character.
    return value < 128 ? char16_t(value) : char16_t(0xFFFD);
}

bool BoundedXml::feed()
{
    if (m_fed >= m_bytes.size())
        return false;
    // The width is settled once, before the first piece is scanned; when no pattern matches it
    // stays at one byte.
    if (m_fed == 0) {
        // The width of a code unit, as the stream reader finds it: a byte-order mark or
        // the zero bytes around the first "<".
        const QByteArrayView head(m_bytes.constData(), qMin<qsizetype>(m_bytes.size(), 4));
        const auto startsWith = [head](const char *prefix, qsizetype size) {
            return head.startsWith(QByteArrayView(prefix, size));
        };
        // Four-byte patterns are tried before two-byte ones because each four-byte pattern begins
        // with a two-byte one.
        if (startsWith("\xFF\xFE\0\0", 4) || startsWith("<\0\0\0", 4)) {
            m_unit = 4;
        } else if (startsWith("\0\0\xFE\xFF", 4) || startsWith("\0\0\0<", 4)) {
            m_unit = 4;
            m_bigEndian = true;
        } else if (startsWith("\xFF\xFE", 2) || startsWith("<\0", 2)) {
            m_unit = 2;
        } else if (startsWith("\xFE\xFF", 2) || startsWith("\0<", 2)) {
            m_unit = 2;
            m_bigEndian = true;
        }
    }
    // A piece is Piece bytes or whatever is left; for example, 40000 bytes are fed as 16384, 16384
    // and 7232.
    const qsizetype to = qMin(m_bytes.size(), m_fed + Piece);
    // The scan runs before addData, so the stream reader never receives a piece the scan rejected.
    if (!scan(m_fed, to))
        return false;
    m_xml.addData(m_bytes.sliced(m_fed, to - m_fed));
    m_fed = to;
    return true;
}

// from is rounded down to a unit boundary and units that start before from are skipped, so only
// whole units that end by to are scanned.
bool BoundedXml::scan(qsizetype from, qsizetype to)
{
    // A unit cut by the piece's end is read with the next piece.
    const qsizetype start = from - from % m_unit;
    for (qsizetype at = start; at + m_unit <= to; at += m_unit) {
        if (at < from)
            continue;
        if (!scanUnit(unitAt(at))) {
            // The unit where a bound was passed is kept; m_fed stays where it was.
            m_stoppedAt = at;
            return false;
        }
    }
    return true;
}

// A small state machine over the characters below 128, kept in m_scan across pieces so a tag split
// between two pieces is counted once. It follows only what the bounds need: each tag opening
// counts an element, each "=" outside quotes counts an attribute, and open tags minus end tags
// give the depth.
bool BoundedXml::scanUnit(char16_t c)
{
    using State = Scan::State;
    Scan &s = m_scan;
    // The two characters before this one let comments, CDATA sections and processing instructions
    // recognise their closing sequences.
    const char16_t last = s.last;
    const char16_t beforeLast = s.beforeLast;
    s.beforeLast = last;
    s.last = c;
    switch (s.state) {
    case State::Text:
        if (c == u'<')
            s.state = State::Open;
        break;
    case State::Open:
        if (c == u'/') {
            s.state = State::EndTag;
        } else if (c == u'?') {
            s.state = State::Pi;
            // Clearing last keeps the "?" that opened the instruction from pairing with a
            // "?>"-style close, so "<?>" does not end it.
            s.last = 0;
        } else if (c == u'!') {
            s.state = State::Bang;
        } else {
            s.state = State::StartTag;
            s.attributes = 0;
            s.quote = 0;
            s.slash = false;
            // Elements are counted as soon as a tag opens, before its name is read.
            if (++s.elements > m_bounds.maxElements) {
                fail(Fault::Elements);
                return false;
            }
        }
        break;
    case State::Bang:
        // Cleared so the dash right after "!" cannot help close the comment: in "<!-->" the ">"
        // finds only one dash before it and the comment stays open.
        s.last = s.beforeLast = 0;
        if (c == u'-') {
            s.state = State::Comment;
        } else if (c == u'[') {
            s.state = State::CData;
        } else {
            s.state = State::Declaration;
            s.quote = 0;
        }
        break;
    case State::Comment:
        if (c == u'>' && last == u'-' && beforeLast == u'-')
            s.state = State::Text;
        break;
    case State::CData:
        if (c == u'>' && last == u']' && beforeLast == u']')
            s.state = State::Text;
        break;
    case State::Pi:
        if (c == u'>' && last == u'?')
            s.state = State::Text;
        break;
    case State::Declaration:
        if (s.quote) {
            if (c == s.quote)
                s.quote = 0;
        } else if (c == u'"' || c == u'\'') {
            // Quoted text in a declaration may hold "[" or ">" without effect; only the same quote
            // character ends it.
            s.quote = c;
        } else if (c == u'[') {
            // Entities and default attributes live there; no feed needs them.
            fail(Fault::Declarations);
            return false;
        } else if (c == u'>') {
            s.state = State::Text;
        }
        break;
    case State::StartTag:
        if (s.quote) {
            if (c == s.quote)
                s.quote = 0;
        } else if (c == u'"' || c == u'\'') {
            s.quote = c;
        } else if (c == u'=') {
            // Each "=" outside quotes is one attribute, so with maxAttributes 64 the tag fails at
            // its 65th "=", before the stream reader checks the attributes against each other.
            if (++s.attributes > m_bounds.maxAttributes) {
                fail(Fault::Attributes);
                return false;
            }
        } else if (c == u'/') {
            // The slash marks a self-closing tag only when blanks alone stand between it and ">",
            // as in "<br />"; any other character clears it again.
            s.slash = true;
        } else if (c == u'>') {
            s.state = State::Text;
            // A self-closing tag adds no depth.
            if (!s.slash && ++s.depth > m_bounds.maxDepth) {
                fail(Fault::Depth);
                return false;
            }
        } else if (!isBlank(c)) {
            s.slash = false;
        }
        break;
    case State::EndTag:
        if (c == u'>') {
            s.state = State::Text;
            // A stray end tag leaves the depth at zero rather than below it; whether it is
            // well-formed is left to the stream reader.
            if (s.depth > 0)
                --s.depth;
        }
        break;
    }
    return true;
}
