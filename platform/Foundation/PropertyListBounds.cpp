/*
 * Measures a property list's raw bytes before any library parses it. A binary list is walked
 * through its offset table with an explicit stack; an XML list is scanned tag by tag. Each walk
 * stops at the first value past the nesting depth or the value count, and the binary walk also at
 * the text-and-data total. It answers nothing when the list is within bounds, and otherwise a
 * reason; any broken structure the walk meets gives "it is not a property list".
 */
#include "Foundation/PropertyListBounds.h"

#include "Foundation/NestingDepth.h"

#include <cstdint>
#include <vector>

// Both measures follow the library's own reading of the format closely: a
// list that it would read differently could hide from the measure the very
// nesting or sharing that the measure exists to find.

namespace {

std::string notAPropertyList()
{
    return "it is not a property list";
}

std::string nestedTooDeep()
{
    return "it is nested deeper than " + std::to_string(maximumNestingDepth) + " levels";
}

std::string tooManyValues()
{
    return "it holds more than " + std::to_string(maximumPropertyListValues)
        + " values, counting a shared value at every reference";
}

std::string tooMuchTextAndData()
{
    // Shifting right by 20 turns the byte limit into whole MiB for the message.
    return "its text and data come to more than " + std::to_string(maximumPropertyListTextAndDataBytes >> 20)
        + " MiB, counting a shared value at every reference";
}

// The library reads a number wider than 8 bytes from its last 8.
uint64_t readBigEndian(std::string_view bytes, uint64_t offset, uint64_t width)
{
    uint64_t value = 0;
    // For width 2 this folds bytes offset and offset + 1 big-endian; for width 16 only bytes
    // offset + 8 to offset + 15 are read.
    for (uint64_t i = width > 8 ? width - 8 : 0; i < width; ++i)
        value = value << 8 | static_cast<uint8_t>(bytes[offset + i]);
    return value;
}

// A binary list: a header, its objects, a table of the objects' offsets and a
// trailer. Arrays, sets and dictionaries hold references (indexes in the
// table) to other objects, and any object may be referenced many times.
std::optional<std::string> measureBinaryList(std::string_view bytes)
{
    constexpr uint64_t headerSize = 8;
    constexpr uint64_t trailerSize = 32;
    // Fewer bytes than header plus trailer, 40 in all, cannot hold a trailer.
    if (bytes.size() < headerSize + trailerSize)
        return notAPropertyList();
    const uint64_t trailer = bytes.size() - trailerSize;
    // The trailer's bytes 6 and 7 give the two widths, followed by three 8-byte big-endian
    // numbers: object count, root object and the offset table's start.
    const uint64_t offsetWidth = static_cast<uint8_t>(bytes[trailer + 6]);
    const uint64_t referenceWidth = static_cast<uint8_t>(bytes[trailer + 7]);
    const uint64_t objectCount = readBigEndian(bytes, trailer + 8, 8);
    const uint64_t rootObject = readBigEndian(bytes, trailer + 16, 8);
    const uint64_t table = readBigEndian(bytes, trailer + 24, 8);
    // These checks keep the offset table between the header and the trailer and large enough for
    // objectCount entries, so every later table read stays inside the input; zero widths are
    // refused because they would divide by zero or read nothing.
    if (!objectCount || !offsetWidth || !referenceWidth || rootObject >= objectCount || table < headerSize
        || table >= trailer || objectCount > (trailer - table) / offsetWidth)
        return notAPropertyList();

    // One pending object: its index in the offset table and how many containers enclose it.
    struct Reference {
        uint64_t object;
        int depth;
    };
    // Depth-first with an explicit stack, so hostile input cannot deepen the call stack; a shared
    // object is pushed and counted at every reference, which bounds a list whose references
    // multiply. values starts at 1 for the root.
    std::vector<Reference> pending { { rootObject, 0 } };
    size_t values = 1;
    uint64_t textAndData = 0;
    while (!pending.empty()) {
        const auto [object, depth] = pending.back();
        pending.pop_back();
        const uint64_t offset = readBigEndian(bytes, table + object * offsetWidth, offsetWidth);
        // An object must start before the offset table, so the marker byte read next lies inside
        // the input.
        if (offset >= table)
            return notAPropertyList();
        const uint8_t marker = bytes[offset];
        const uint8_t type = marker >> 4;
        uint64_t size = marker & 0x0F;
        uint64_t start = offset + 1;
        // Only these types keep their size in the marker's low nibble, where 0xF means the size
        // follows as a separate integer.
        const bool sizeFollows
            = type == 0x4 || type == 0x5 || type == 0x6 || type == 0xA || type == 0xC || type == 0xD;
        if (size == 0x0F && sizeFollows) {
            const uint8_t sizeMarker = bytes[start];
            const uint64_t width = uint64_t(1) << (sizeMarker & 0x0F);
            // That integer's marker must have high nibble 1, its low nibble n giving a width of
            // 2^n bytes (0x12 means 4 bytes), and it must end before the table.
            if (sizeMarker >> 4 != 0x1 || start + 1 + width > table)
                return notAPropertyList();
            size = readBigEndian(bytes, start + 1, width);
            start += 1 + width;
        }
        // The bytes from the object's content to the table; start never passes table at this
        // point, so this cannot wrap.
        const uint64_t room = table - start;
        switch (type) {
        case 0x4: // data
        case 0x5: // ASCII text
            if (size > room)
                return notAPropertyList();
            textAndData += size;
            break;
        case 0x6: // UTF-16 text
            // The size counts UTF-16 units of two bytes each; dividing the room rather than
            // multiplying the size keeps a huge size from overflowing.
            if (size > room / 2)
                return notAPropertyList();
            textAndData += 2 * size;
            break;
        case 0xA: // array
        case 0xC: // set
        case 0xD: { // dictionary: its keys' references, then its values'
            const uint64_t references = type == 0xD ? 2 * size : size;
            // A dictionary of size 3 with a reference width of 2 needs 12 bytes of references:
            // three keys, then three values.
            if (size > room / referenceWidth / (type == 0xD ? 2 : 1))
                return notAPropertyList();
            // An empty container adds no depth; a container at depth 64 that holds any reference
            // is refused, since its children would sit at depth 65.
            if (references && depth + 1 > maximumNestingDepth)
                return nestedTooDeep();
            // Written as a subtraction so the sum cannot overflow; values never exceeds the
            // maximum, so the subtraction cannot wrap.
            if (references > maximumPropertyListValues - values)
                return tooManyValues();
            values += references;
            for (uint64_t i = 0; i < references; ++i) {
                const uint64_t referenced = readBigEndian(bytes, start + i * referenceWidth, referenceWidth);
                // Each index is checked against objectCount before it is pushed, so the table read
                // at the top of the loop stays in range.
                if (referenced >= objectCount)
                    return notAPropertyList();
                pending.push_back({ referenced, depth + 1 });
            }
            break;
        }
        default:
            // Any other marker type counts only as a value and has no references to follow.
            break;
        }
        // Checked after every object, so the walk stops at the first object that pushes the total
        // past the limit.
        if (textAndData > maximumPropertyListTextAndDataBytes)
            return tooMuchTextAndData();
    }
    return std::nullopt;
}

// An XML list, read tag by tag as the library reads it: only arrays and
// dictionaries nest, the text of the other values runs to their end tag, and
// the library stops reading once the root value is complete.
class XMLListMeasure {
public:
    explicit XMLListMeasure(std::string_view text)
        : m_text(text)
    {
    }

    std::optional<std::string> measure();

private:
    struct Tag {
        std::string_view name;
        bool empty;
    };

    bool atEnd() const { return m_at >= m_text.size(); }
    char current() const { return m_text[m_at]; }
    bool startsWith(std::string_view prefix) const { return m_text.substr(m_at).starts_with(prefix); }
    void skipSpace();
    bool skipQuoted();
    bool skipPast(std::string_view terminator, bool mindingQuotes);
    bool skipDocumentType();
    std::optional<Tag> readTag();
    bool skipText(std::string_view tagName);

    std::string_view m_text;
    // Read position in m_text; it only moves forward, and after a failed quote search it is npos,
    // which atEnd also treats as the end.
    size_t m_at { 0 };
};

bool isOneOf(char character, std::string_view set)
{
    return set.find(character) != std::string_view::npos;
}

void XMLListMeasure::skipSpace()
{
    while (!atEnd() && isOneOf(current(), " \t\r\n"))
        ++m_at;
}

// From an opening double quote to its closing one.
bool XMLListMeasure::skipQuoted()
{
    // Called with m_at on an opening quote; on success m_at rests on the closing quote, which the
    // caller's loop then steps past.
    m_at = m_text.find('"', m_at + 1);
    return m_at != std::string_view::npos;
}

// Stops just after the first terminator; with mindingQuotes, a terminator inside double quotes is
// ignored, so in <?xml a="?>"?> the scan ends at the second "?>".
bool XMLListMeasure::skipPast(std::string_view terminator, bool mindingQuotes)
{
    for (; !atEnd(); ++m_at) {
        if (startsWith(terminator)) {
            m_at += terminator.size();
            return true;
        }
        if (mindingQuotes && current() == '"' && !skipQuoted())
            return false;
    }
    return false;
}

// After "<!DOCTYPE": to its '>', or past "]>" when it holds declarations.
bool XMLListMeasure::skipDocumentType()
{
    // Skips words separated by whitespace, quoted strings whole, until either '>' or a '[' that
    // opens declarations ending at "]>".
    while (true) {
        for (; !atEnd() && !isOneOf(current(), " \t\r\n[>"); ++m_at) {
            if (current() == '"' && !skipQuoted())
                return false;
        }
        if (atEnd())
            return false;
        if (current() == '[')
            return skipPast("]>", true);
        if (current() == '>') {
            ++m_at;
            return true;
        }
        skipSpace();
    }
}

// After '<': the tag's name (with its '/' when it is an end tag) and whether it is empty ("<array/>").
std::optional<XMLListMeasure::Tag> XMLListMeasure::readTag()
{
    // The name stops at whitespace, '<' or '>', so "<string>" gives "string" and "</dict >" gives
    // "/dict".
    const size_t nameStart = m_at;
    while (!atEnd() && !isOneOf(current(), " \t\r\n<>"))
        ++m_at;
    auto name = m_text.substr(nameStart, m_at - nameStart);
    // Attributes are skipped, and a quoted value may hold '>'; a '<' before the closing '>' makes
    // the tag malformed.
    for (; !atEnd() && !isOneOf(current(), "<>"); ++m_at) {
        if (current() == '"' && !skipQuoted())
            return std::nullopt;
    }
    if (atEnd() || current() != '>')
        return std::nullopt;
    // Empty when the character before '>' is '/': "<true/>" reads the name "true/" and trims it to
    // "true", while "<array />" already has the name "array".
    const bool empty = m_text[m_at - 1] == '/';
    if (empty && name.ends_with('/'))
        name.remove_suffix(1);
    ++m_at;
    return Tag { name, empty };
}

// A value's text up to its end tag, with comments and character-data sections in it.
bool XMLListMeasure::skipText(std::string_view tagName)
{
    while (true) {
        // Jumps to each '<' in the value's text; only comments and character-data sections may
        // appear inside it, and any other tag makes it malformed.
        m_at = m_text.find('<', m_at);
        if (m_at == std::string_view::npos || ++m_at >= m_text.size())
            return false;
        if (startsWith("!--")) {
            m_at += 3;
            if (!skipPast("-->", false))
                return false;
        } else if (startsWith("![CDATA[")) {
            m_at += 8;
            if (!skipPast("]]>", false))
                return false;
        } else if (current() == '/') {
            break;
        } else {
            return false;
        }
    }
    ++m_at;
    // The end tag must name the same element, so "<string>a</key>" is refused; whitespace may come
    // before its '>'.
    if (!startsWith(tagName))
        return false;
    m_at += tagName.size();
    skipSpace();
    if (atEnd() || current() != '>')
        return false;
    ++m_at;
    return true;
}

std::optional<std::string> XMLListMeasure::measure()
{
    size_t values = 0;
    int openContainers = 0;
    bool rootSeen = false;
    // The library adds what follows an empty root ("<array/>") to it.
    bool rootIsEmptyContainer = false;
    while (true) {
        skipSpace();
        if (atEnd())
            return std::nullopt;
        if (current() != '<')
            return notAPropertyList();
        ++m_at;
        if (startsWith("?")) {
            if (!skipPast("?>", true))
                return notAPropertyList();
            continue;
        }
        if (startsWith("!--")) {
            m_at += 3;
            if (!skipPast("-->", false))
                return notAPropertyList();
            continue;
        }
        if (startsWith("!DOCTYPE")) {
            m_at += 8;
            if (!skipDocumentType())
                return notAPropertyList();
            continue;
        }
        // A '<!' that is neither a comment nor a document type, such as a character-data section
        // outside any value, is refused.
        auto tag = startsWith("!") ? std::nullopt : readTag();
        if (!tag)
            return notAPropertyList();
        // The plist wrapper tags are neither values nor containers and are passed over.
        if (tag->name == "plist" || tag->name == "/plist")
            continue;
        if (tag->name.starts_with('/')) {
            if (openContainers == 0)
                return notAPropertyList();
            // Closing the last open container means the root value is complete, and the rest of
            // the text is not measured.
            if (--openContainers == 0 && !rootIsEmptyContainer)
                return std::nullopt;
            continue;
        }

        const bool container = tag->name == "dict" || tag->name == "array";
        const bool holdsText = tag->name == "key" || tag->name == "string" || tag->name == "integer"
            || tag->name == "real" || tag->name == "date" || tag->name == "data" || tag->name == "true"
            || tag->name == "false";
        if (!container && !holdsText)
            return notAPropertyList();
        // The root is depth 0 and a value inside n open containers is at depth n; after an empty
        // root, what follows counts one level deeper, as its children would.
        const int depth = rootSeen ? openContainers + (rootIsEmptyContainer ? 1 : 0) : 0;
        if (depth > maximumNestingDepth)
            return nestedTooDeep();
        // Every value tag counts, keys included, so a dictionary entry counts twice, as it does in
        // the binary walk.
        if (++values > maximumPropertyListValues)
            return tooManyValues();
        if (holdsText && !tag->empty && !skipText(tag->name))
            return notAPropertyList();
        if (!rootSeen) {
            rootSeen = true;
            // A root that is not a container is the whole list once its text has been skipped.
            if (!container)
                return std::nullopt;
            rootIsEmptyContainer = tag->empty;
        }
        if (container && !tag->empty)
            ++openContainers;
    }
}

}

std::optional<std::string> propertyListBeyondBounds(std::string_view bytes)
{
    // The binary signature selects the binary walk; any other input is scanned as XML.
    if (bytes.starts_with("bplist00"))
        return measureBinaryList(bytes);
    return XMLListMeasure(bytes).measure();
}
