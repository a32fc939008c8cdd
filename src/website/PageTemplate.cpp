/*
 * Turns template text with {{...}} places into a tree of nodes once, then fills that tree with
 * values as often as needed. The constructor parses, with one recursive call per section;
 * rendering walks the nodes and appends UTF-8 bytes to a buffer. Names become numbers through
 * nameId both while parsing and when values are set, so the two sides meet on the same number.
 * Look-ups go through a chain of scopes, from a list entry out to the shared values. Rendering
 * does not change the tree, so one template can serve several threads, each with its own buffer.
 */
#include "PageTemplate.h"

#include "WebEscape.h"

#include <QHash>
#include <QMutex>

#include <array>
#include <stdexcept>

struct PageTemplate::Node
{
    enum class Kind
    {
        Literal,
        Text,
        Raw,
        Section,
        Inverted,
    };
    Kind kind = Kind::Literal;
    // The literal text as UTF-8.
    QByteArray literal;
    // The value's name.
    int name = -1;
    std::vector<Node> children;
};

int TemplateValues::nameId(const QString& name)
{
    // Names are mostly literals of the program, whose text stays at one address: the last ones seen are kept by
    // where their text is and checked by the text itself, so that the many look-ups of a build neither hash nor
    // lock.
    struct Recent
    {
        QString text;
        int id = -1;
    };
    thread_local std::array<Recent, 64> recent;
    // The address without its low four bits picks the slot: 0x1230 gives 291, and 291 % 64 is 35.
    // Two names that fall on one slot replace each other, which costs the slower look-up but not a
    // wrong number, since the text is compared too.
    Recent& slot = recent[(quintptr(name.constData()) >> 4) % recent.size()];
    // The id test tells an unused slot from a stored name: an unused slot's text is empty and
    // would equal an empty name.
    if (slot.id >= 0 && slot.text == name) {
        return slot.id;
    }
    // Each thread keeps the names it has seen, so that the many look-ups of a build take no lock.
    thread_local QHash<QString, int> known;
    const auto seen = known.constFind(name);
    int id = 0;
    if (seen != known.cend()) {
        id = *seen;
    } else {
        static QMutex mutex;
        static QHash<QString, int> ids;
        {
            // Search and insert stay under one lock: the new number is the table's size, and two
            // threads reading the same size would give one number to two names. Entries are not
            // removed, so numbers are not reused.
            const QMutexLocker lock(&mutex);
            const auto found = ids.constFind(name);
            id = found != ids.cend() ? *found : int(ids.size());
            if (found == ids.cend()) {
                ids.insert(name, id);
            }
        }
        known.insert(name, id);
    }
    // A copy of its own: the name's text may be gone by the next look-up.
    slot.text = QString(name.constData(), name.size());
    slot.id = id;
    return id;
}

namespace {

using Node = PageTemplate::Node;

Node literal(QStringView text)
{
    Node node;
    node.literal = text.toUtf8();
    return node;
}

Node named(Node::Kind kind, const QString& name)
{
    Node node;
    node.kind = kind;
    node.name = TemplateValues::nameId(name);
    return node;
}

// Parses text from pos up to the closing tag of section (none at the top); pos ends after that tag.
std::vector<Node> parse(const QString& text, qsizetype& pos, const QString& section)
{
    std::vector<Node> nodes;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1String("{{"), pos);
        if (open < 0) {
            nodes.push_back(literal(QStringView(text).mid(pos)));
            pos = text.size();
            break;
        }
        if (open > pos) {
            nodes.push_back(literal(QStringView(text).mid(pos, open - pos)));
        }
        const qsizetype close = text.indexOf(QLatin1String("}}"), open + 2);
        if (close < 0) {
            throw std::invalid_argument("template: {{ without }}");
        }
        // Blanks are dropped at the tag's ends only; those after the sign or around the bar count,
        // so {{name | raw}} is refused as an unknown filter.
        const QString tag = text.mid(open + 2, close - open - 2).trimmed();
        pos = close + 2;
        if (tag.startsWith(u'/')) {
            if (tag.mid(1) != section) {
                throw std::invalid_argument("template: unexpected closing tag " + tag.toStdString());
            }
            return nodes;
        }
        if (tag.startsWith(u'#') || tag.startsWith(u'^')) {
            const QString name = tag.mid(1);
            Node node = named(tag.startsWith(u'#') ? Node::Kind::Section : Node::Kind::Inverted, name);
            // The nested call moves the shared pos past its closing tag, so this loop goes on
            // behind the section. In "a{{#x}}b{{/x}}c" pos is 7 on entry and 14 on return, where
            // "c" starts.
            node.children = parse(text, pos, name);
            nodes.push_back(std::move(node));
            continue;
        }
        const qsizetype bar = tag.indexOf(u'|');
        if (bar < 0) {
            nodes.push_back(named(Node::Kind::Text, tag));
        } else if (tag.mid(bar + 1) == QLatin1String("raw")) {
            nodes.push_back(named(Node::Kind::Raw, tag.left(bar)));
        } else {
            throw std::invalid_argument("template: unknown filter in " + tag.toStdString());
        }
    }
    // Reached only when the text ran out, as a closing tag returns above: a section named here was
    // not closed.
    if (!section.isEmpty()) {
        throw std::invalid_argument("template: section without end: " + section.toStdString());
    }
    return nodes;
}

// Values are looked up in the innermost scope first.
struct Scope
{
    const TemplateValues* values;
    const Scope* outer;

    // The scope that has the name as a text or as markup, with which of the two it is.
    template <typename Visit>
    bool visitText(int name, Visit&& visit) const
    {
        // Within a scope a text wins over markup of the same name, and either one hides the outer
        // scopes, even when it is empty.
        for (const Scope* s = this; s != nullptr; s = s->outer) {
            if (const QString* text = s->values->texts.find(name)) {
                visit(text, nullptr);
                return true;
            }
            if (const QByteArray* markup = s->values->markup.find(name)) {
                visit(nullptr, markup);
                return true;
            }
        }
        return false;
    }
    const QList<TemplateValues>* list(int name) const
    {
        for (const Scope* s = this; s != nullptr; s = s->outer) {
            if (const QList<TemplateValues>* found = s->values->lists.find(name)) {
                return found;
            }
        }
        return nullptr;
    }
};

void renderNodes(const std::vector<Node>& nodes, const Scope& scope, QByteArray& out)
{
    for (const Node& node : nodes) {
        switch (node.kind) {
        case Node::Kind::Literal:
            out += node.literal;
            break;
        case Node::Kind::Text:
            scope.visitText(node.name, [&out](const QString* text, const QByteArray* markup) {
                if (text != nullptr) {
                    WebEscape::appendHtml(out, *text);
                } else {
                    WebEscape::appendHtml(out, QString::fromUtf8(*markup));
                }
            });
            break;
        case Node::Kind::Raw:
            scope.visitText(node.name, [&out](const QString* text, const QByteArray* markup) {
                if (text != nullptr) {
                    WebEscape::appendUtf8(out, *text);
                } else {
                    out += *markup;
                }
            });
            break;
        case Node::Kind::Section:
        case Node::Kind::Inverted: {
            // Lists of every scope are tried before any text, so an outer list wins over an inner
            // text of that name, and an empty list found here counts as not present.
            const QList<TemplateValues>* list = scope.list(node.name);
            bool present = false;
            if (list != nullptr) {
                present = !list->isEmpty();
            } else {
                scope.visitText(node.name, [&present](const QString* text, const QByteArray* markup) {
                    present = text != nullptr ? !text->isEmpty() : !markup->isEmpty();
                });
            }
            if (node.kind == Node::Kind::Inverted) {
                if (!present) {
                    renderNodes(node.children, scope, out);
                }
            } else if (list != nullptr) {
                for (const TemplateValues& entry : *list) {
                    renderNodes(node.children, Scope{&entry, &scope}, out);
                }
            } else if (present) {
                renderNodes(node.children, scope, out);
            }
            break;
        }
        }
    }
}

} // namespace

PageTemplate::PageTemplate(const QString& text)
{
    qsizetype pos = 0;
    m_nodes = parse(text, pos, QString());
    m_sizeHint = text.size();
}

// Defaulted here, where Node is complete: the header only declares it, and destroying or moving
// the vector needs its definition.
PageTemplate::~PageTemplate() = default;
PageTemplate::PageTemplate(PageTemplate&&) noexcept = default;
PageTemplate& PageTemplate::operator=(PageTemplate&&) noexcept = default;

QString PageTemplate::render(const TemplateValues& values) const
{
    return QString::fromUtf8(renderUtf8(values));
}

QByteArray PageTemplate::renderUtf8(const TemplateValues& values, const TemplateValues* outer) const
{
    QByteArray out;
    // A starting guess: the hint counts the template's UTF-16 units, and the buffer still grows
    // when the values need more.
    out.reserve(m_sizeHint * 2);
    renderTo(out, values, outer);
    return out;
}

void PageTemplate::renderTo(QByteArray& out, const TemplateValues& values, const TemplateValues* outer) const
{
    if (outer != nullptr) {
        const Scope top{outer, nullptr};
        renderNodes(m_nodes, Scope{&values, &top}, out);
    } else {
        renderNodes(m_nodes, Scope{&values, nullptr}, out);
    }
}
