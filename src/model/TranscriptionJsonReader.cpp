/*
 * Turns the JSON text of a saved transcription into a Transcription in one pass, without building
 * a document tree. Both outer overloads of read() wrap their input as a Source, ChunkedStream
 * hands its bytes to rapidjson, and the parser's events drive Handler. Handler keeps a stack of
 * Frames for the objects and lists now open, fills one segment and one token at a time, and moves
 * each into its parent when it closes. Wrong or missing members are noted in the frames and passed
 * upward while parsing goes on, so a later syntax error is still found and is reported first. The
 * checks in read() after parsing depend on their order, and result() comes last, once the bytes
 * have proved to be whole JSON.
 */
#include "TranscriptionJsonReader.h"

#include <QCoreApplication>
#include <QIODevice>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>

namespace TranscriptionJsonReader {

namespace {

// The bytes of a source as rapidjson reads them, a buffer at a time. The end
// reads as NUL, so a NUL byte in the input ends the document early; the
// reader tells the two apart by asking whether anything is left.
class ChunkedStream {
public:
    using Ch = char;

    // Only a reference to the source is kept, so the source has to outlive the stream.
    explicit ChunkedStream(const Source &source) : m_source(source) {}

    // The buffer is looked at before the source is asked again, so bytes already read stay
    // available after the source has ended or failed.
    Ch Peek() { return m_next < m_end || refill() ? *m_next : '\0'; }
    Ch Take()
    {
        const Ch c = Peek();
        // At the end there is nothing to step over; moving on regardless would put m_next past
        // m_end and spoil Tell() and the end test.
        if (m_next < m_end)
            ++m_next;
        return c;
    }
    // Bytes of the buffers already left plus the place in this one: 10 bytes into the second
    // buffer, after a first full one of 65536, gives 65546. A skipped byte-order mark is counted
    // too.
    size_t Tell() const { return size_t(m_before + (m_next - m_buffer.data())); }

    // The writing side rapidjson's stream concept names; used only in situ.
    Ch *PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch *) { return 0; }

    // Asking can call the source for more, so this is not const and may change what failed() says.
    bool atEnd() { return !(m_next < m_end || refill()); }

    // Qt's parser passes over a UTF-8 byte-order mark at the start, and so does this.
    void skipByteOrderMark()
    {
        static constexpr char mark[] = "\xef\xbb\xbf";
        // A source may hand over fewer than three bytes at a time, so what comes is appended until
        // three are there or it ends. For the two-byte document "{}" the next call gives 0, which
        // marks the end, and both bytes remain to be read.
        while (m_end - m_next < 3 && !m_failed && !m_finished) {
            const qint64 length = m_source(m_end, qint64(m_buffer.data() + m_buffer.size() - m_end), &m_error);
            if (length <= 0)
                (length < 0 ? m_failed : m_finished) = true;
            else
                m_end += length;
        }
        if (m_end - m_next >= 3 && std::memcmp(m_next, mark, 3) == 0)
            m_next += 3;
    }
    bool failed() const { return m_failed; }
    const QString &error() const { return m_error; }

private:
    bool refill()
    {
        // A source that has ended or failed is not called again.
        if (m_failed || m_finished)
            return false;
        // Has to come before the pointers are reset, because it needs the old m_end to know how
        // much the buffer held.
        m_before += m_end - m_buffer.data();
        const qint64 length = m_source(m_buffer.data(), qint64(m_buffer.size()), &m_error);
        m_next = m_end = m_buffer.data();
        // Zero is the end and a negative length a failure. Both leave the buffer empty, so the
        // parser sees NUL either way and only failed() tells them apart.
        if (length <= 0) {
            (length < 0 ? m_failed : m_finished) = true;
            return false;
        }
        m_end = m_buffer.data() + length;
        return true;
    }

    const Source &m_source;
    // 64 KiB held inside the object itself, so a stream that is a local variable takes that much
    // stack.
    std::array<char, 1 << 16> m_buffer{};
    char *m_next = m_buffer.data();
    char *m_end = m_buffer.data();
    qint64 m_before = 0;
    bool m_failed = false;
    bool m_finished = false;
    QString m_error;
};

// What a member's value must be, as TranscriptionJson::decode checks it.
enum class Expect : std::uint8_t {
    // A whole number that fits the type of the field it goes to; 3.0 and 1e2 count as whole.
    integer,
    optionalInteger, // absent is fine, null is not
    real,
    // A number that is zero or more.
    seconds,
    string,
    optionalString, // absent or null: none
    // One of the known task names; absent or null means transcribe.
    task,
    object,
    optionalObject, // absent or null: none
    list,
    optionalList, // absent or null: empty
};

// One row of a member table. Its position in the table is the member's number everywhere else: in
// Frame::field, in the bits of Frame::present and Frame::failed, and in the enum that follows the
// table.
struct Field {
    std::string_view name;
    Expect expect;
};

// Each object's members in the order decode checks them, so the first
// problem named is the one it names.
constexpr Field rootFields[] = {
    {"id", Expect::string},
    {"fileName", Expect::string},
    {"sourceAudio", Expect::object},
    {"shortfall", Expect::optionalObject},
    {"task", Expect::task},
    {"detectedLanguage", Expect::optionalObject},
    {"processor", Expect::optionalString},
    {"failedProcessor", Expect::optionalString},
    {"segments", Expect::list},
};
// Positions in rootFields. The two have to be changed together, since key() finds an index in the
// table and storeRoot() switches on these names.
enum RootField {
    rootId,
    rootFileName,
    rootSourceAudio,
    rootShortfall,
    rootTask,
    rootDetected,
    rootProcessor,
    rootFailedProcessor,
    rootSegments
};

// Used for both "sourceAudio" and "detectedLanguage"; Handler::m_language tells which of them is
// being filled.
constexpr Field languageFields[] = {{"id", Expect::integer}, {"code", Expect::string}, {"name", Expect::string}};
enum LanguageField {
    languageId,
    languageCode,
    languageName
};

constexpr Field shortfallFields[] = {{"readSeconds", Expect::seconds}, {"totalSeconds", Expect::seconds}};
enum ShortfallField {
    shortfallRead,
    shortfallTotal
};

// "id" may be left out but not be null, while "speaker" and "tokens" may be either.
constexpr Field segmentFields[] = {
    {"index", Expect::integer},       {"startTime", Expect::integer},      {"endTime", Expect::integer},
    {"text", Expect::string},         {"speaker", Expect::optionalString}, {"id", Expect::optionalInteger},
    {"tokens", Expect::optionalList},
};
enum SegmentField {
    segmentIndex,
    segmentStart,
    segmentEnd,
    segmentText,
    segmentSpeaker,
    segmentId,
    segmentTokens
};

constexpr Field tokenFields[] = {{"id", Expect::integer},
                                 {"index", Expect::integer},
                                 {"text", Expect::string},
                                 {"data", Expect::object},
                                 {"speaker", Expect::optionalString}};
enum TokenField {
    tokenId,
    tokenIndex,
    tokenText,
    tokenData,
    tokenSpeaker
};

constexpr Field tokenDataFields[] = {
    {"id", Expect::integer},
    {"tid", Expect::integer},
    {"probability", Expect::real},
    {"logProbability", Expect::real},
    {"timestampProbability", Expect::real},
    {"sumTimestampProbabilities", Expect::real},
    {"startTime", Expect::integer},
    {"endTime", Expect::integer},
    {"voiceLength", Expect::real},
};
enum DataField {
    dataId,
    dataTid,
    dataProbability,
    dataLogProbability,
    dataTimestampProbability,
    dataSumTimestampProbabilities,
    dataStart,
    dataEnd,
    dataVoiceLength
};

enum class Kind : std::uint8_t {
    root,
    language,
    shortfall,
    segments,
    segment,
    tokens,
    token,
    tokenData
};

// The length of the longest tables, rootFields and tokenDataFields. It sizes Frame::errors, which
// settle() indexes by member number, so a longer table needs a larger value here; the 16-bit masks
// allow up to 16.
constexpr int maximumFields = 9;

// The lists give an empty span because their items have no keys, so looking up a key in one finds
// nothing.
std::span<const Field> fieldsOf(Kind kind)
{
    switch (kind) {
    case Kind::root: return {rootFields, std::size(rootFields)};
    case Kind::language: return {languageFields, std::size(languageFields)};
    case Kind::shortfall: return {shortfallFields, std::size(shortfallFields)};
    case Kind::segment: return {segmentFields, std::size(segmentFields)};
    case Kind::token: return {tokenFields, std::size(tokenFields)};
    case Kind::tokenData: return {tokenDataFields, std::size(tokenDataFields)};
    case Kind::segments:
    case Kind::tokens: break;
    }
    return {};
}

bool isList(Kind kind)
{
    return kind == Kind::segments || kind == Kind::tokens;
}

// Whether leaving the member out is an error. The task falls under the default, so it may be
// absent.
bool isRequired(Expect expect)
{
    switch (expect) {
    case Expect::integer:
    case Expect::real:
    case Expect::seconds:
    case Expect::string:
    case Expect::object:
    case Expect::list: return true;
    default: return false;
    }
}

// The same words serve for a missing member and for one of the wrong kind: a segment without
// "text" gives "text" is not a string.
QString problem(const Field &field)
{
    const QString name = QString::fromLatin1(field.name.data(), qsizetype(field.name.size()));
    switch (field.expect) {
    case Expect::integer:
    case Expect::optionalInteger: return QStringLiteral("\"%1\" is not an integer").arg(name);
    case Expect::real: return QStringLiteral("\"%1\" is not a number").arg(name);
    case Expect::seconds: return QStringLiteral("\"%1\" is not a length in seconds").arg(name);
    case Expect::string:
    case Expect::optionalString: return QStringLiteral("\"%1\" is not a string").arg(name);
    case Expect::task: return QStringLiteral("\"task\" is neither \"transcribe\" nor \"translate\"");
    case Expect::object:
    case Expect::optionalObject: return QStringLiteral("\"%1\" is not an object").arg(name);
    case Expect::list:
    case Expect::optionalList: return QStringLiteral("\"%1\" is not a list").arg(name);
    }
    return {};
}

// A member's value that is not a container.
struct Scalar {
    // Containers have no type here, since they arrive as start and end events and not as a Scalar.
    enum class Type : std::uint8_t {
        null,
        boolean,
        number,
        string
    } type;
    // Points into the parser's own memory and holds only during the event, so whatever is kept has
    // to be copied out, as toQString() does.
    std::string_view text; // a number as written, a string's UTF-8
};

// Parsed as QJsonValue::toDouble gives it: correctly rounded, and an input
// past a double's range in either direction is no number.
std::optional<double> toDouble(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Overflow and underflow both come back as an error, so 1e400 and 1e-400 are refused alike.
    // The second test makes sure the whole text was used.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Short numbers without an exponent need no conversion to tell: they lie
// well inside a double's range (and a float's), both ways.
bool isShortPlainNumber(std::string_view text)
{
    // A loop of its own: find_first_of calls memchr for every character.
    return text.size() <= 30 && std::none_of(text.begin(), text.end(), [](char c) { return c == 'e' || c == 'E'; });
}

bool inDoubleRange(std::string_view text)
{
    // Without an exponent, 30 characters stay below 1e30, and a value other than zero cannot be
    // smaller than about 1e-28. Something like 1e400 has an exponent and goes through the full
    // conversion.
    return isShortPlainNumber(text) || toDouble(text).has_value();
}

// Plain digits, as every writer writes counts: exact without a detour
// through double, which costs most of the reading of a long file's tokens.
std::optional<std::int64_t> plainInteger(std::string_view text)
{
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    // Fifteen digits cannot overflow 64 bits and stay below 2^53. Longer numbers, and those with a
    // point or an exponent, give nullopt, which means "try the slow way" and not "no integer".
    if (digits.empty() || digits.size() > 15)
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// Writes to out only on success. 42 takes the short way; 1.5e1 fails there at the point, is
// converted to 15.0 and accepted as 15, while 2.5 is refused.
template<typename Int> bool integer(const Scalar &v, Int *out)
{
    if (v.type != Scalar::Type::number)
        return false;
    std::int64_t value = 0;
    if (const auto plain = plainInteger(v.text)) {
        value = *plain;
    } else {
        // Doubles hold integers exactly only up to 2^53.
        constexpr double limit = 9007199254740992.0;
        const std::optional<double> d = toDouble(v.text);
        // A fraction shows as a difference from the truncated value. The limit also keeps the cast
        // below within 64 bits, as converting a larger double would be undefined.
        if (!d || *d != std::trunc(*d) || std::fabs(*d) > limit)
            return false;
        value = std::int64_t(*d);
    }
    // Narrowing without this could change the value unnoticed: with a 32-bit Int, 3000000000 is
    // refused here instead of turning negative.
    if (value < std::int64_t(std::numeric_limits<Int>::min()) || value > std::int64_t(std::numeric_limits<Int>::max()))
        return false;
    *out = Int(value);
    return true;
}

// Past a float's range the value would be infinite, which JSON cannot write back.
bool real(const Scalar &v, float *out)
{
    if (v.type != Scalar::Type::number)
        return false;
    // The range is checked after narrowing to float: 1e39 is an ordinary double but infinite as a
    // float, so it is refused.
    const std::optional<double> d = toDouble(v.text);
    if (!d || !std::isfinite(float(*d)))
        return false;
    *out = float(*d);
    return true;
}

// The same answer as real(), mostly without the conversion.
bool isReal(const Scalar &v)
{
    if (v.type != Scalar::Type::number)
        return false;
    // A number this short is finite as a float, so only those with an exponent or more than 30
    // characters are converted.
    if (isShortPlainNumber(v.text))
        return true;
    float unused = 0;
    return real(v, &unused);
}

bool seconds(const Scalar &v, double *out)
{
    if (v.type != Scalar::Type::number)
        return false;
    const std::optional<double> d = toDouble(v.text);
    // Zero passes, a negative length does not, and out stays untouched on refusal.
    if (!d || !std::isfinite(*d) || *d < 0)
        return false;
    *out = *d;
    return true;
}

// UTF-8 as rapidjson leaves it. An escaped lone low surrogate ("\udc00")
// comes as the three bytes that would encode it, which UTF-8 forbids and
// QString::fromUtf8 replaces; Qt's own parser keeps it as the one UTF-16
// unit, and so does this.
QString toQString(std::string_view utf8)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(utf8.data());
    const size_t size = utf8.size();
    const unsigned char *const end = bytes + size;
    // First a scan for a surrogate, so that ordinary text is converted in a single call and only
    // the rare string with one is put together from pieces.
    bool surrogate = false;
    for (const unsigned char *at = bytes;
         (at = static_cast<const unsigned char *>(std::memchr(at, 0xed, size_t(end - at)))) != nullptr; ++at) {
        // The lead byte 0xed also begins ordinary characters, U+D000 to U+D7FF, whose second byte
        // is below 0xa0. From 0xa0 on, the three bytes stand for a surrogate.
        if (end - at > 2 && at[1] >= 0xa0) {
            surrogate = true;
            break;
        }
    }
    if (!surrogate)
        return QString::fromUtf8(utf8.data(), qsizetype(size));
    QString text;
    size_t start = 0;
    for (size_t i = 0; i + 2 < size; ++i) {
        if (bytes[i] != 0xed || bytes[i + 1] < 0xa0)
            continue;
        text += QString::fromUtf8(utf8.data() + start, qsizetype(i - start));
        // Puts the unit together from the low six bits of the last two bytes. For ed b0 80, 0x30
        // shifted by six is 0xc00, and with 0xd000 that makes 0xdc00.
        text += QChar(char16_t(0xd000 | ((bytes[i + 1] & 0x3f) << 6) | (bytes[i + 2] & 0x3f)));
        // The next plain stretch begins after the three bytes; i moves by two here and by one more
        // in the loop header.
        start = i + 3;
        i += 2;
    }
    return text + QString::fromUtf8(utf8.data() + start, qsizetype(size - start));
}

bool string(const Scalar &v, QString *out)
{
    if (v.type != Scalar::Type::string)
        return false;
    *out = toQString(v.text);
    return true;
}

bool optionalString(const Scalar &v, std::optional<QString> *out)
{
    // Null clears the value, so when a member is given twice and the last is null, nothing of the
    // earlier one is left.
    if (v.type == Scalar::Type::null) {
        out->reset();
        return true;
    }
    if (v.type != Scalar::Type::string)
        return false;
    *out = toQString(v.text);
    return true;
}

// An object or list being read, with what is known of its members so far.
// A member given twice counts as the last one, as in QJsonObject.
struct Frame {
    Kind kind = Kind::root;
    int field = -1; // the member whose value comes next; -1 for one nobody reads
    // Bit i stands for member i of the kind's table. It is set for a bad value too, so a member
    // that is neither present nor failed was not given.
    std::uint16_t present = 0;
    std::uint16_t failed = 0; // per member; a list uses bit 0 for its first bad item
    std::array<QString, maximumFields> errors;

    // The latest call for a member decides. With "index": "x" followed by "index": 3, the first
    // sets the failed bit and the second clears it. The old error text stays behind, which does no
    // harm because it is read only while the bit is set.
    void settle(int member, bool ok, const QString &error = {})
    {
        const auto bit = std::uint16_t(1U << member);
        present |= bit;
        if (ok) {
            failed &= std::uint16_t(~bit);
        } else {
            failed |= bit;
            errors[size_t(member)] = error;
        }
    }
};

// Deep enough for every list and object a transcription has, as deep as Qt
// lets a document go, and a bound on the stack of a hostile one.
constexpr int nestingLimit = 1024;
// The size of the frame stack. push() does not check it, so a new kind of object nested below
// these needs a larger number. Ignored values take no frame, however deep they go.
constexpr size_t knownDepth = 6; // root, segments, segment, tokens, token, data

// Receives the parser's events. A handler method returns false, which stops the parser, in three
// cases only, each with a flag of its own: nesting too deep, a number out of range, and a plain
// value at the top level. Other problems are recorded and reading continues.
class Handler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Handler> {
public:
    // Without Tokens::keep the tokens are still checked in full, so the same documents are
    // refused, but none is added to a segment.
    explicit Handler(Tokens tokens) : m_keepTokens(tokens == Tokens::keep) {}

    bool Null() { return scalar({Scalar::Type::null, {}}); }
    bool Bool(bool) { return scalar({Scalar::Type::boolean, {}}); }
    bool RawNumber(const char *text, rapidjson::SizeType length, bool)
    {
        // This check comes before scalar() looks at m_ignored, so an impossible number stops the
        // reading even inside a value nobody reads.
        const std::string_view number(text, length);
        // Qt's parser refuses the document for a number no double holds.
        if (!inDoubleRange(number)) {
            m_illegalNumber = true;
            return false;
        }
        return scalar({Scalar::Type::number, number});
    }
    bool String(const char *text, rapidjson::SizeType length, bool)
    {
        return scalar({Scalar::Type::string, {text, length}});
    }
    bool Key(const char *text, rapidjson::SizeType length, bool)
    {
        // Keys inside an ignored value belong to no frame. In [{"a":1}] the stack is still empty
        // when "a" comes, and key() would reach for a frame that is not there.
        if (m_ignored == 0)
            key(std::string_view(text, length));
        return true;
    }
    bool StartObject() { return start(true); }
    bool StartArray() { return start(false); }
    bool EndObject(rapidjson::SizeType) { return end(); }
    bool EndArray(rapidjson::SizeType) { return end(); }

    bool tooDeep() const { return m_tooDeep; }
    bool scalarAtTop() const { return m_scalarAtTop; }
    bool illegalNumber() const { return m_illegalNumber; }
    // The transcription, or why the document is none.
    std::optional<Transcription> result(QString *error)
    {
        // Tested on its own because a top-level list is ignored as a whole: it never had a root
        // frame, so m_rootError is empty for it.
        if (m_notAnObject) {
            *error =
                QCoreApplication::translate("TranscriptionJson", "Not a transcription: the top level is not an object");
            return std::nullopt;
        }
        if (!m_rootError.isEmpty()) {
            *error = QCoreApplication::translate("TranscriptionJson", "Not a transcription: %1").arg(m_rootError);
            return std::nullopt;
        }
        // Waits until all segments are in, because an id can be judged a repeat only against the
        // others. A segment without one still has the -1 given in start().
        m_transcription.settleSegmentIds();
        return std::move(m_transcription);
    }

private:
    // Valid only while a frame is open; callers test m_top or m_ignored first.
    Frame &top() { return m_frames[size_t(m_top)]; }

    void push(Kind kind)
    {
        // Frames are reused, so the flags have to be reset for each new object. The error texts
        // are left, since a cleared failed mask keeps them from being read. References to the
        // parent frame stay good, as the array does not move.
        ++m_top;
        Frame &frame = top();
        frame.kind = kind;
        frame.field = -1;
        frame.present = 0;
        frame.failed = 0;
    }

    void key(std::string_view name)
    {
        Frame &frame = top();
        const auto fields = fieldsOf(frame.kind);
        // A key not in the table leaves -1, and its value is then passed over without an error.
        frame.field = -1;
        for (size_t i = 0; i < fields.size(); ++i) {
            // The first letter tells most keys apart without a call to memcmp.
            const std::string_view candidate = fields[i].name;
            // Sizes are compared first. No name in the tables is empty, so an empty key drops out
            // there and front() is not called on it.
            if (candidate.size() == name.size() && candidate.front() == name.front() && candidate == name) {
                frame.field = int(i);
                break;
            }
        }
    }

    bool start(bool isObject)
    {
        // Counts ignored containers as well, so the limit holds for the whole document: the
        // container at depth 1025 stops the parser.
        if (++m_depth > nestingLimit) {
            m_tooDeep = true;
            return false;
        }
        // Only the depth is tracked in here. For an unknown member with the value {"y": [1]} the
        // count goes 1, 2, 1, 0, and at 0 the members of the open frame count again.
        if (m_ignored > 0) {
            ++m_ignored;
            return true;
        }
        // The first container of the document. A list here is read to its end, so that broken JSON
        // inside it is reported before the wrong top level.
        if (m_top < 0) {
            if (isObject)
                push(Kind::root);
            else
                ignoreThis(true);
            return true;
        }
        Frame &frame = top();
        if (isList(frame.kind)) {
            if (!isObject) {
                itemFailed(frame);
                ignoreThis();
                return true;
            }
            if (frame.kind == Kind::segments) {
                // Begins from a fresh value, because the last segment was moved from or, if it was
                // bad, left half filled.
                m_segment = Segment();
                m_segment.id = -1; // none given: one is found later
                push(Kind::segment);
            } else {
                m_token = Token();
                push(Kind::token);
            }
            return true;
        }
        if (frame.field < 0) {
            ignoreThis();
            return true;
        }
        // The index is valid since a field of -1 has been dealt with above.
        const Field &field = fieldsOf(frame.kind)[size_t(frame.field)];
        const bool wanted = isObject ? field.expect == Expect::object || field.expect == Expect::optionalObject
                                     : field.expect == Expect::list || field.expect == Expect::optionalList;
        if (!wanted) {
            // The member is marked as failed before its content is skipped, because end() settles
            // nothing for an ignored value.
            frame.settle(frame.field, false, problem(field));
            ignoreThis();
            return true;
        }
        enterMember(frame);
        return true;
    }

    // An object or list member whose content is read next.
    void enterMember(const Frame &frame)
    {
        switch (frame.kind) {
        case Kind::root:
            // Each branch clears its target first, so that a member given twice keeps nothing of
            // the first one. The target has to be set before push(), after which the events write
            // into it.
            if (frame.field == rootSourceAudio) {
                m_transcription.sourceAudio = SourceAudio();
                m_language = &m_transcription.sourceAudio;
                push(Kind::language);
            } else if (frame.field == rootDetected) {
                // Filled apart from the transcription and copied over in end() only if it turns
                // out complete and correct.
                m_detected = SourceAudio();
                m_language = &m_detected;
                push(Kind::language);
            } else if (frame.field == rootShortfall) {
                m_shortfall = AudioShortfall();
                push(Kind::shortfall);
            } else {
                // The remaining container in rootFields is "segments"; start() has already turned
                // away objects or lists given to any other member.
                m_transcription.segments.clear();
                push(Kind::segments);
            }
            break;
        case Kind::segment:
            m_segment.tokens.clear();
            push(Kind::tokens);
            break;
        case Kind::token:
            m_token.data = TokenData();
            push(Kind::tokenData);
            break;
        default: break;
        }
    }

    // A value nobody reads, or one of the wrong kind: only its end matters.
    void ignoreThis(bool topLevel = false)
    {
        m_notAnObject = m_notAnObject || topLevel;
        // One for the container just opened, whose own end event brings the count back to 0.
        m_ignored = 1;
    }

    void itemFailed(Frame &list, const QString &error = {})
    {
        // Only the first bad item is kept, so the message names the earliest problem in the list.
        if (list.failed != 0)
            return;
        list.settle(0, false,
                    error.isEmpty() ? (list.kind == Kind::segments ? QStringLiteral("a segment is not an object")
                                                                   : QStringLiteral("a token is not an object"))
                                    : error);
    }

    bool end()
    {
        // Comes before the test for ignored values, to match start(), which counts them too.
        --m_depth;
        if (m_ignored > 0) {
            --m_ignored;
            return true;
        }
        const Frame &frame = top();
        // Copied before the frame is popped, as its error has to travel to the parent. A bad
        // "probability" passes unchanged through data, token, tokens, segment and segments to the
        // root and ends up in m_rootError.
        const QString error = firstError(frame);
        const Kind kind = frame.kind;
        --m_top;
        // The root object has closed; there is no parent to settle, so its error is kept for
        // result().
        if (m_top < 0) {
            m_rootError = error;
            return true;
        }
        Frame &parent = top();
        // Items of a list return at once, because the list is settled as one member when it closes
        // itself. Other kinds go on to settle their member in the parent.
        switch (kind) {
        case Kind::segment:
            if (!error.isEmpty())
                itemFailed(parent, error);
            else if (parent.failed == 0)
                m_transcription.segments.append(std::move(m_segment));
            return true;
        case Kind::token:
            if (!error.isEmpty())
                itemFailed(parent, error);
            else if (parent.failed == 0 && m_keepTokens)
                m_segment.tokens.append(std::move(m_token));
            return true;
        case Kind::language:
            // Both language objects end here. parent.field still holds the member that opened this
            // one, and "sourceAudio" needs no copy because it was written in place.
            if (parent.field == rootDetected && error.isEmpty())
                m_transcription.detectedLanguage = m_detected;
            break;
        case Kind::shortfall:
            if (error.isEmpty())
                m_transcription.shortfall = m_shortfall;
            break;
        default: break;
        }
        parent.settle(parent.field, error.isEmpty(), error);
        return true;
    }

    // The first problem of a finished object or list, in decode's order.
    QString firstError(const Frame &frame)
    {
        // A list has no members to go through, only the one error in slot 0.
        if (isList(frame.kind))
            return frame.failed != 0 ? frame.errors[0] : QString();
        const auto fields = fieldsOf(frame.kind);
        // Goes by the order of the table and not by that of the document, so the same problem is
        // named however the members were arranged.
        for (size_t i = 0; i < fields.size(); ++i) {
            const auto bit = std::uint16_t(1U << i);
            if (frame.failed & bit)
                return frame.errors[i];
            if (!(frame.present & bit) && isRequired(fields[i].expect))
                return problem(fields[i]);
            // Checks the UUID after the members up to "failedProcessor" and before "segments": a
            // wrong "fileName" is named ahead of a bad UUID, and the UUID ahead of a bad segment.
            // It also sets the transcription's id, so this has to run for the root even when
            // nothing is wrong.
            if (frame.kind == Kind::root && int(i) == rootFailedProcessor) {
                m_transcription.id = QUuid::fromString(m_id);
                // Text that is no UUID gives the null UUID, so isNull() alone cannot tell it from
                // a null UUID that was written out. Comparing the text lets the latter through in
                // its form without braces.
                if (m_transcription.id.isNull() && m_id != QUuid().toString(QUuid::WithoutBraces))
                    return QStringLiteral("\"id\" is not a UUID");
            }
        }
        return {};
    }

    bool scalar(const Scalar &value)
    {
        if (m_ignored > 0)
            return true;
        if (m_top < 0) { // as Qt's parser, which takes only objects and lists there
            m_scalarAtTop = true;
            return false;
        }
        Frame &frame = top();
        // Lists hold only objects, so a plain value, null included, makes the list fail.
        if (isList(frame.kind)) {
            itemFailed(frame);
            return true;
        }
        if (frame.field < 0)
            return true;
        const bool ok = store(frame, value);
        // The message is built only on failure, which spares the many good values the work.
        frame.settle(frame.field, ok, ok ? QString() : problem(fieldsOf(frame.kind)[size_t(frame.field)]));
        return true;
    }

    // Takes a member's value that is no container; false when it is not what the member needs.
    bool store(const Frame &frame, const Scalar &v)
    {
        switch (frame.kind) {
        // The result only says whether the value fits; scalar() turns it into the member's state.
        case Kind::root: return storeRoot(frame.field, v);
        case Kind::language:
            return frame.field == languageId     ? integer(v, &m_language->id)
                   : frame.field == languageCode ? string(v, &m_language->code)
                                                 : string(v, &m_language->name);
        case Kind::shortfall:
            return seconds(v, frame.field == shortfallRead ? &m_shortfall.readSeconds : &m_shortfall.totalSeconds);
        case Kind::segment: return storeSegment(frame.field, v);
        case Kind::token: return storeToken(frame.field, v);
        case Kind::tokenData: return storeTokenData(frame.field, v);
        default: return false;
        }
    }

    bool storeRoot(int field, const Scalar &v)
    {
        const bool isNull = v.type == Scalar::Type::null;
        switch (field) {
        case rootId: return string(v, &m_id);
        case rootFileName: return string(v, &m_transcription.fileName);
        // The member is cleared first, so null after an earlier object leaves none. Any other
        // plain value is an error.
        case rootShortfall: m_transcription.shortfall.reset(); return isNull;
        case rootDetected: m_transcription.detectedLanguage.reset(); return isNull;
        case rootTask: {
            if (isNull) {
                m_transcription.task = SpeechTask::transcribe;
                return true;
            }
            const std::optional<SpeechTask> task =
                v.type == Scalar::Type::string ? speechTaskFromRawValue(toQString(v.text)) : std::nullopt;
            // An unknown name leaves the task as it was; the failed member then makes result()
            // refuse the document.
            if (task)
                m_transcription.task = *task;
            return task.has_value();
        }
        case rootProcessor: return optionalString(v, &m_transcription.processor);
        case rootFailedProcessor: return optionalString(v, &m_transcription.failedProcessor);
        default: // sourceAudio, segments: containers only
            return false;
        }
    }

    bool storeSegment(int field, const Scalar &v)
    {
        switch (field) {
        case segmentIndex: return integer(v, &m_segment.index);
        case segmentStart: return integer(v, &m_segment.startTime);
        case segmentEnd: return integer(v, &m_segment.endTime);
        case segmentText: return string(v, &m_segment.text);
        case segmentSpeaker: return optionalString(v, &m_segment.speaker);
        // Null is refused here, as integer() takes numbers only.
        case segmentId: return integer(v, &m_segment.id);
        default: // tokens: null is none
            m_segment.tokens.clear();
            return v.type == Scalar::Type::null;
        }
    }

    bool storeToken(int field, const Scalar &v)
    {
        switch (field) {
        case tokenId: return integer(v, &m_token.id);
        case tokenIndex: return integer(v, &m_token.index);
        // When tokens are dropped, the type is checked without making a QString, and the answer is
        // the same.
        case tokenText: return m_keepTokens ? string(v, &m_token.text) : v.type == Scalar::Type::string;
        case tokenSpeaker:
            if (m_keepTokens)
                return optionalString(v, &m_token.speaker);
            return v.type == Scalar::Type::null || v.type == Scalar::Type::string;
        default: // data: an object only
            return false;
        }
    }

    bool storeTokenData(int field, const Scalar &v)
    {
        TokenData &d = m_token.data;
        // isReal() agrees with real() on what is accepted, so dropping the tokens changes the cost
        // and not the outcome. Integers are stored either way.
        const auto number = [&](float *out) { return m_keepTokens ? real(v, out) : isReal(v); };
        switch (field) {
        case dataId: return integer(v, &d.id);
        case dataTid: return integer(v, &d.tid);
        case dataProbability: return number(&d.probability);
        case dataLogProbability: return number(&d.logProbability);
        case dataTimestampProbability: return number(&d.timestampProbability);
        case dataSumTimestampProbabilities: return number(&d.sumTimestampProbabilities);
        case dataStart: return integer(v, &d.startTime);
        case dataEnd: return integer(v, &d.endTime);
        default: return number(&d.voiceLength);
        }
    }

    const bool m_keepTokens;
    std::array<Frame, knownDepth> m_frames;
    // The index of the innermost open frame; -1 before the root opens and after it closes.
    int m_top = -1;
    int m_depth = 0;
    int m_ignored = 0; // the depth inside a value nobody reads
    bool m_notAnObject = false;
    bool m_tooDeep = false;
    bool m_scalarAtTop = false;
    bool m_illegalNumber = false;
    // Empty means the root object had no problem.
    QString m_rootError;

    Transcription m_transcription;
    // Kept as text until firstError() turns it into a UUID, so that a repeated "id" is judged by
    // its last value.
    QString m_id;
    // Set in enterMember() before a language frame is pushed. It points into this same object, so
    // a copied or moved handler would still write to the old one.
    SourceAudio *m_language = nullptr;
    SourceAudio m_detected;
    AudioShortfall m_shortfall;
    // The segment now open. One is enough because segments do not nest; the same holds for the
    // token below.
    Segment m_segment;
    Token m_token;
};

// Gives, for example, "Not valid JSON: illegal number (at byte 120)". The outer text is
// translated, the reason is not.
QString invalid(const QString &why, size_t offset)
{
    return QCoreApplication::translate("TranscriptionJson", "Not valid JSON: %1")
        .arg(QStringLiteral("%1 (at byte %2)").arg(why).arg(offset));
}

} // namespace

std::optional<Transcription> read(const Source &source, Tokens tokens, QString *error)
{
    QString ignored;
    // Lets the rest write a message without asking whether the caller wanted one.
    QString &message = error ? *error : ignored;
    ChunkedStream stream(source);
    // Has to come before parsing, since to rapidjson the mark is no start of a JSON value.
    stream.skipByteOrderMark();
    Handler handler(tokens);
    rapidjson::Reader reader;
    // Iterative: the nesting of a hostile document costs heap, not stack.
    constexpr unsigned flags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
    const rapidjson::ParseResult parsed = reader.Parse<flags>(stream, handler);
    // Asked first: a failed read looks to the parser like an early end, and its complaint about
    // broken JSON would hide the real cause.
    if (stream.failed()) {
        message = stream.error();
        return std::nullopt;
    }
    // The handler's own flags come before the general parse error, because stopping the parser
    // makes it report only that it was terminated.
    if (handler.tooDeep()) {
        message = invalid(QStringLiteral("too deeply nested document"), parsed.Offset());
        return std::nullopt;
    }
    if (handler.scalarAtTop()) {
        message = invalid(QStringLiteral("illegal value"), 0);
        return std::nullopt;
    }
    if (handler.illegalNumber()) {
        message = invalid(QStringLiteral("illegal number"), parsed.Offset());
        return std::nullopt;
    }
    if (parsed.IsError()) {
        message = invalid(QString::fromLatin1(rapidjson::GetParseError_En(parsed.Code())), parsed.Offset());
        return std::nullopt;
    }
    // The document ended at a NUL byte rather than at the end of the input.
    if (!stream.atEnd()) {
        message = invalid(QStringLiteral("garbage at the end of the document"), stream.Tell());
        return std::nullopt;
    }
    if (stream.failed()) {
        message = stream.error();
        return std::nullopt;
    }
    return handler.result(&message);
}

std::optional<Transcription> read(const QByteArray &json, Tokens tokens, QString *error)
{
    qsizetype offset = 0;
    return read(
        [&](char *buffer, qint64 capacity, QString *) {
            // At the end of the array this is 0, which the stream takes as the end of the input.
            const qint64 length = std::min<qint64>(capacity, json.size() - offset);
            std::memcpy(buffer, json.constData() + offset, size_t(length));
            offset += length;
            return length;
        },
        tokens, error);
}

std::optional<Transcription> read(QIODevice &device, Tokens tokens, QString *error)
{
    return read(
        [&](char *buffer, qint64 capacity, QString *readError) {
            // Reads from where the device stands now; opening and closing it are left to the
            // caller. A read of 0 bytes counts as the end of the document.
            const qint64 length = device.read(buffer, capacity);
            // The text is fetched right at the failure, and the stream keeps it until read() hands
            // it to the caller.
            if (length < 0)
                *readError = device.errorString();
            return length;
        },
        tokens, error);
}

} // namespace TranscriptionJsonReader
