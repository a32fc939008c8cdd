/*
 * Splits an element path into steps in a single pass from left to right. The text is first brought
 * to UTF-8 in m_text, since the step names are views into it and it must not change once the loop
 * starts. Each name is checked by XmlTree::isXmlName, which also turns down empty steps. Steps
 * read before an error stay in m_steps, so steps() counts only after parse() has returned true.
 */
#include "XmlPath.h"

#include "XmlTree.h"

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool XmlPath::parse(const QString& path)
{
    m_steps.clear();
    m_absolute = false;
    if (path.isEmpty() || path.size() > MaxLength) {
        return false;
    }

    // Paths are nearly always ASCII: copy them without a conversion pass.
    m_text.resize(static_cast<std::size_t>(path.size()));
    bool ascii = true;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path.at(i).unicode();
        // A NUL also leaves the fast path; the name check then refuses it.
        if (c >= 0x80 || c == 0) {
            ascii = false;
            break;
        }
        m_text[static_cast<std::size_t>(i)] = static_cast<char>(c);
    }
    if (!ascii) {
        const QByteArray utf8 = path.toUtf8();
        m_text.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    }

    const std::string_view text(m_text);
    std::size_t pos = 0;
    if (text[0] == '/') {
        m_absolute = true;
        pos = 1;
    }
    for (;;) {
        // For "/A/B[2]", the first round takes A from position 1 and the second B from position 3,
        // whose bracket runs to the end. After a trailing '/', pos equals the text's length, the
        // name comes out empty and the path fails.
        const std::size_t nameEnd = text.find_first_of("/[", pos);
        const std::string_view name = text.substr(pos, nameEnd == std::string_view::npos ? nameEnd : nameEnd - pos);
        if (!XmlTree::isXmlName(name)) {
            return false;
        }
        Step step{name, 0, false};
        pos = nameEnd;
        if (pos != std::string_view::npos && text[pos] == '[') {
            ++pos;
            const bool negative = pos < text.size() && text[pos] == '-';
            if (negative) {
                ++pos;
            }
            std::int64_t value = 0;
            std::size_t digits = 0;
            while (pos < text.size() && isDigit(text[pos])) {
                value = value * 10 + (text[pos] - '0');
                // Checked after each digit, so value cannot overflow 64 bits however many digits
                // follow. 2147483647 passes and 2147483648 fails, with or without a minus sign.
                if (value > INT32_MAX) {
                    return false;
                }
                ++pos;
                ++digits;
            }
            if (digits == 0 || pos >= text.size() || text[pos] != ']') {
                return false;
            }
            ++pos;
            step.indexed = true;
            // "-0" is plain 0 and keeps the first element; "-5" becomes -1, as all negative
            // indexes select nothing.
            step.index = negative ? (value == 0 ? 0 : -1) : static_cast<std::int32_t>(value);
            if (pos == text.size()) {
                // Marks the end the same way as a name that runs to the end of the text, so one
                // test below serves both.
                pos = std::string_view::npos;
            } else if (text[pos] != '/') {
                return false;
            }
        }
        m_steps.push_back(step);
        if (pos == std::string_view::npos) {
            return true;
        }
        ++pos; // past '/': a further step must follow
    }
}
