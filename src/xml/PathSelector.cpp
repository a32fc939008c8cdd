/*
 * Resolves a parsed element path against a libxml2 tree, one recursion level per step. The entry
 * points first(), count() and all() pick the start node, store the path in m_path and hand step 0
 * to their recursive counterpart, which gets matching children through nth() or forEach() and goes
 * one step deeper from each. Those two share m_index, so a parent with many children is answered
 * from a stored list instead of another walk. m_path is borrowed from the caller, so the step
 * functions may run only inside one of those three calls.
 */
#include "PathSelector.h"

#include "XmlTree.h"

namespace {

// Where a path's first step looks: the document's children (absolute) or the root's.
xmlNode* context(xmlDoc* doc, const XmlPath& path)
{
    // The cast works because xmlDoc begins with the same fields as xmlNode, children among them.
    // So "/A" tests the root element itself, while "A" tests the root's children.
    if (path.absolute()) {
        return reinterpret_cast<xmlNode*>(doc);
    }
    return xmlDocGetRootElement(doc);
}

} // namespace

// Calls f on each child element of parent named name, in order, until f returns true.
// Returns whether f stopped the walk. A walk that finds parent large indexes it.
template <typename F> bool PathSelector::forEach(xmlNode* parent, std::string_view name, F&& f)
{
    const ChildIndex::List* list = m_index.find(parent, name);
    std::size_t done = 0;
    if (list == nullptr) {
        int elements = 0;
        for (xmlNode* c = parent->children; c != nullptr; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) {
                continue;
            }
            // Elements of every name count here. The one that reaches the threshold is left
            // untested, because the list holds all matches from the start and done skips those f
            // has seen. If MinChildren were 4 and elements 2 and 5 matched, done would be 1 and
            // the loop below would begin with element 5.
            if (++elements >= ChildIndex::MinChildren) {
                list = m_index.build(parent, name);
                break;
            }
            if (XmlTree::nameIs(c, name)) {
                if (f(c)) {
                    return true;
                }
                ++done;
            }
        }
        if (list == nullptr) {
            return false;
        }
    }
    for (std::size_t i = done; i < list->size(); ++i) {
        if (f((*list)[i])) {
            return true;
        }
    }
    return false;
}

xmlNode* PathSelector::nth(xmlNode* parent, std::string_view name, std::int32_t n)
{
    // XmlPath stores any negative index as -1, and such a step selects nothing.
    if (n < 0) {
        return nullptr;
    }
    if (const ChildIndex::List* list = m_index.find(parent, name)) {
        return static_cast<std::size_t>(n) < list->size() ? (*list)[static_cast<std::size_t>(n)] : nullptr;
    }
    xmlNode* found = nullptr;
    std::int32_t seen = 0;
    forEach(parent, name, [&](xmlNode* c) {
        // seen counts the matches passed so far: n = 2 lets two go by and stops on the third. With
        // fewer matches found stays null.
        if (seen++ == n) {
            found = c;
            return true;
        }
        return false;
    });
    return found;
}

xmlNode* PathSelector::firstFrom(xmlNode* parent, std::size_t step)
{
    const XmlPath::Step& s = m_path->steps()[step];
    const bool last = step + 1 == m_path->steps().size();
    // An indexed step has one candidate under this parent, so there is no sibling to try when the
    // deeper steps fail.
    if (s.indexed) {
        xmlNode* match = nth(parent, s.name, s.index);
        return (match == nullptr || last) ? match : firstFrom(match, step + 1);
    }
    xmlNode* found = nullptr;
    forEach(parent, s.name, [&](xmlNode* c) {
        // A child under which the rest of the path fails gives null, and the walk goes on: for
        // "A/B" an A without a B is passed over for the next A.
        found = last ? c : firstFrom(c, step + 1);
        return found != nullptr;
    });
    return found;
}

std::int64_t PathSelector::countFrom(xmlNode* parent, std::size_t step)
{
    const XmlPath::Step& s = m_path->steps()[step];
    const bool last = step + 1 == m_path->steps().size();
    if (s.indexed) {
        xmlNode* match = nth(parent, s.name, s.index);
        if (match == nullptr) {
            return 0;
        }
        return last ? 1 : countFrom(match, step + 1);
    }
    if (last) {
        // On the last step a stored list already holds the answer as its size. Earlier steps must
        // still visit each match.
        if (const ChildIndex::List* list = m_index.find(parent, s.name)) {
            return static_cast<std::int64_t>(list->size());
        }
    }
    std::int64_t total = 0;
    forEach(parent, s.name, [&](xmlNode* c) {
        // Sums over the matches: two rows with 3 and 2 cells give 5 for "row/cell".
        total += last ? 1 : countFrom(c, step + 1);
        return false;
    });
    return total;
}

void PathSelector::allFrom(xmlNode* parent, std::size_t step, std::vector<xmlNode*>& out)
{
    const XmlPath::Step& s = m_path->steps()[step];
    const bool last = step + 1 == m_path->steps().size();
    if (s.indexed) {
        if (xmlNode* match = nth(parent, s.name, s.index)) {
            if (last) {
                out.push_back(match);
            } else {
                allFrom(match, step + 1, out);
            }
        }
        return;
    }
    forEach(parent, s.name, [&](xmlNode* c) {
        // Finishing each child's subtree before its next sibling keeps out in document order.
        if (last) {
            out.push_back(c);
        } else {
            allFrom(c, step + 1, out);
        }
        return false;
    });
}

void PathSelector::all(xmlDoc* doc, const XmlPath& path, std::vector<xmlNode*>& out)
{
    xmlNode* start = context(doc, path);
    // A document without a root element has no start for a relative path, and the step functions
    // read steps()[0] unchecked.
    if (start == nullptr || path.steps().empty()) {
        return;
    }
    m_path = &path;
    allFrom(start, 0, out);
}

xmlNode* PathSelector::first(xmlDoc* doc, const XmlPath& path)
{
    xmlNode* start = context(doc, path);
    if (start == nullptr || path.steps().empty()) {
        return nullptr;
    }
    m_path = &path;
    return firstFrom(start, 0);
}

std::int64_t PathSelector::count(xmlDoc* doc, const XmlPath& path)
{
    xmlNode* start = context(doc, path);
    if (start == nullptr || path.steps().empty()) {
        return 0;
    }
    m_path = &path;
    return countFrom(start, 0);
}
