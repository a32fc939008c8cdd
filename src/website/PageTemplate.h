#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

// What a template is filled with: texts by name, markup already made (UTF-8) by name, and lists of nested values
// for repeated parts. Names are turned into small numbers once, so that filling thousands of pages looks values up
// without hashing or comparing strings.
struct TemplateValues
{
    // The number of a name; the same name gives the same number everywhere in the program.
    static int nameId(const QString& name);

    // A few values by name, in the order they were first set (a later set replaces the value).
    template <typename Value>
    class Table
    {
    public:
        void insert(const QString& name, Value value) { insertId(nameId(name), std::move(value)); }
        void insertId(int id, Value value)
        {
            for (auto& entry : m_entries) {
                if (entry.first == id) {
                    entry.second = std::move(value);
                    return;
                }
            }
            m_entries.emplace_back(id, std::move(value));
        }
        const Value* find(int id) const
        {
            for (const auto& entry : m_entries) {
                if (entry.first == id) {
                    return &entry.second;
                }
            }
            return nullptr;
        }
        Value value(const QString& name) const
        {
            const Value* found = find(nameId(name));
            return found != nullptr ? *found : Value();
        }
        bool contains(const QString& name) const { return find(nameId(name)) != nullptr; }
        void reserve(std::size_t size) { m_entries.reserve(size); }

    private:
        std::vector<std::pair<int, Value>> m_entries;
    };

    Table<QString> texts;
    Table<QByteArray> markup;
    Table<QList<TemplateValues>> lists;

    TemplateValues& set(const QString& name, QString text)
    {
        texts.insert(name, std::move(text));
        return *this;
    }
    // Markup this program made, as UTF-8: only for {{name|raw}} places.
    TemplateValues& setMarkup(const QString& name, QByteArray utf8)
    {
        markup.insert(name, std::move(utf8));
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
    // The filled template as UTF-8, the bytes of the file.
    QByteArray renderUtf8(const TemplateValues& values, const TemplateValues* outer = nullptr) const;
    // Appends the filled template, as UTF-8, to out; names not in values are looked up in outer (shared values
    // need no copy per page).
    void renderTo(QByteArray& out, const TemplateValues& values, const TemplateValues* outer = nullptr) const;

    struct Node;

private:
    std::vector<Node> m_nodes;
    qsizetype m_sizeHint = 0;
};
