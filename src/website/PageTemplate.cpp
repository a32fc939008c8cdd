#include "PageTemplate.h"

#include "WebEscape.h"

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
    // The literal text, or the value's name.
    QString text;
    std::vector<Node> children;
};

namespace {

using Node = PageTemplate::Node;

// Parses text from pos up to the closing tag of section (none at the top); pos ends after that tag.
std::vector<Node> parse(const QString& text, qsizetype& pos, const QString& section)
{
    std::vector<Node> nodes;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1String("{{"), pos);
        if (open < 0) {
            nodes.push_back({Node::Kind::Literal, text.mid(pos), {}});
            pos = text.size();
            break;
        }
        if (open > pos) {
            nodes.push_back({Node::Kind::Literal, text.mid(pos, open - pos), {}});
        }
        const qsizetype close = text.indexOf(QLatin1String("}}"), open + 2);
        if (close < 0) {
            throw std::invalid_argument("template: {{ without }}");
        }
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
            Node node{tag.startsWith(u'#') ? Node::Kind::Section : Node::Kind::Inverted, name, {}};
            node.children = parse(text, pos, name);
            nodes.push_back(std::move(node));
            continue;
        }
        const qsizetype bar = tag.indexOf(u'|');
        if (bar < 0) {
            nodes.push_back({Node::Kind::Text, tag, {}});
        } else if (tag.mid(bar + 1) == QLatin1String("raw")) {
            nodes.push_back({Node::Kind::Raw, tag.left(bar), {}});
        } else {
            throw std::invalid_argument("template: unknown filter in " + tag.toStdString());
        }
    }
    if (!section.isEmpty()) {
        throw std::invalid_argument("template: section without end: " + section.toStdString());
    }
    return nodes;
}

// Values are looked up in the innermost scope first.
struct Scope
{
    const TemplateValues& values;
    const Scope* outer;

    const QString* text(const QString& name) const
    {
        for (const Scope* s = this; s != nullptr; s = s->outer) {
            const auto found = s->values.texts.constFind(name);
            if (found != s->values.texts.cend()) {
                return &*found;
            }
        }
        return nullptr;
    }
    const QList<TemplateValues>* list(const QString& name) const
    {
        for (const Scope* s = this; s != nullptr; s = s->outer) {
            const auto found = s->values.lists.constFind(name);
            if (found != s->values.lists.cend()) {
                return &*found;
            }
        }
        return nullptr;
    }
};

void renderNodes(const std::vector<Node>& nodes, const Scope& scope, QString& out)
{
    for (const Node& node : nodes) {
        switch (node.kind) {
        case Node::Kind::Literal:
            out += node.text;
            break;
        case Node::Kind::Text:
            if (const QString* value = scope.text(node.text)) {
                out += WebEscape::html(*value);
            }
            break;
        case Node::Kind::Raw:
            if (const QString* value = scope.text(node.text)) {
                out += *value;
            }
            break;
        case Node::Kind::Section:
        case Node::Kind::Inverted: {
            const QList<TemplateValues>* list = scope.list(node.text);
            const QString* value = list == nullptr ? scope.text(node.text) : nullptr;
            const bool present = list != nullptr ? !list->isEmpty() : value != nullptr && !value->isEmpty();
            if (node.kind == Node::Kind::Inverted) {
                if (!present) {
                    renderNodes(node.children, scope, out);
                }
            } else if (list != nullptr) {
                for (const TemplateValues& entry : *list) {
                    renderNodes(node.children, Scope{entry, &scope}, out);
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

PageTemplate::~PageTemplate() = default;
PageTemplate::PageTemplate(PageTemplate&&) noexcept = default;
PageTemplate& PageTemplate::operator=(PageTemplate&&) noexcept = default;

QString PageTemplate::render(const TemplateValues& values) const
{
    QString out;
    out.reserve(m_sizeHint + m_sizeHint / 2);
    renderTo(out, values);
    return out;
}

void PageTemplate::renderTo(QString& out, const TemplateValues& values) const
{
    renderNodes(m_nodes, Scope{values, nullptr}, out);
}
