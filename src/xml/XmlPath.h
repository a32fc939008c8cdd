#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// An element path: "/A/B[n]/C" starts at the document, "B[n]/C" at the root element.
// Each step names the child elements it selects; a bracketed decimal n (0-based,
// optional minus sign) keeps only the n-th of them under each parent, and a negative
// n keeps none. Anything else is malformed: an empty path or step, "//", "*", ".",
// attributes, predicates other than one index, an index beyond 32 bits, white space,
// or a path longer than MaxLength characters.
class XmlPath
{
public:
    struct Step
    {
        std::string_view name; // UTF-8, as written in the document ("prefix:local" or "local")
        std::int32_t index;    // meaningful when indexed; negative selects nothing
        bool indexed;
    };

    static constexpr qsizetype MaxLength = 8192;

    // Reads path into this object, replacing what it held. False when path is malformed.
    bool parse(const QString& path);

    bool absolute() const { return m_absolute; }
    const std::vector<Step>& steps() const { return m_steps; }

private:
    std::string m_text; // UTF-8 of the path; the steps' names point into it
    std::vector<Step> m_steps;
    bool m_absolute = false;
};
