#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

// What a template is filled with: texts by name, and lists of nested values for repeated parts.
struct TemplateValues
{
    QHash<QString, QString> texts;
    QHash<QString, QList<TemplateValues>> lists;

    TemplateValues& set(const QString& name, QString text)
    {
        texts.insert(name, std::move(text));
        return *this;
    }
};

// The small template step of the site: a page's HTML is a resource file with places to fill, and this is the one
// place where catalog and dealer texts are escaped on their way into it.
//
//   {{name}}          the text, escaped for HTML (valid in text and in quoted attributes alike)
//   {{name|raw}}      the text as it is: only for markup this program made (a rendered fragment, script JSON)
//   {{#name}}…{{/name}}  repeated once per entry of the list name, each filled with that entry's values (and the
//                     outer ones); for a text, shown once when the text is not empty
//   {{^name}}…{{/name}}  shown when the list or the text is empty or missing
//
// A name that is not given is the empty text. Unknown filters and unbalanced sections are template faults and
// make the constructor throw std::invalid_argument, so a broken asset fails in the tests, not on a dealer's disk.
class PageTemplate
{
public:
    explicit PageTemplate(const QString& text);
    ~PageTemplate();
    PageTemplate(PageTemplate&&) noexcept;
    PageTemplate& operator=(PageTemplate&&) noexcept;

    // The filled template.
    QString render(const TemplateValues& values) const;
    // Appends the filled template to out (no copy of the result when many pieces are joined).
    void renderTo(QString& out, const TemplateValues& values) const;

    struct Node;

private:
    std::vector<Node> m_nodes;
    qsizetype m_sizeHint = 0;
};
