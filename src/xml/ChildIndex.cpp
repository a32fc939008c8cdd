/*
 * Answers lookups of a parent's element children by qualified name from lists filled in one walk,
 * and keeps those lists in step with the tree. find only looks up, while build fills; the change
 * notices patch or drop entries and do nothing where no parent concerned is indexed. Removal
 * follows the parent links, so it must run while the node is still attached.
 */
#include "ChildIndex.h"

#include "XmlTree.h"

#include <algorithm>

namespace {

const ChildIndex::List& emptyList()
{
    static const ChildIndex::List empty;
    return empty;
}

} // namespace

// Null means the parent has no index yet; the shared empty list means it is indexed but has no
// child of that name.
const ChildIndex::List* ChildIndex::find(const xmlNode* parent, std::string_view qname) const
{
    const auto it = m_parents.find(parent);
    if (it == m_parents.end()) {
        return nullptr;
    }
    const auto named = it->second.find(qname);
    return named == it->second.end() ? &emptyList() : &named->second;
}

const ChildIndex::List* ChildIndex::build(xmlNode* parent, std::string_view qname)
{
    ByName& byName = m_parents[parent];
    byName.clear();
    for (xmlNode* c = parent->children; c != nullptr; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) {
            byName[XmlTree::qualifiedName(c)].push_back(c);
        }
    }
    return find(parent, qname);
}

void ChildIndex::appended(const xmlNode* parent, xmlNode* child)
{
    const auto it = m_parents.find(parent);
    if (it != m_parents.end() && child->type == XML_ELEMENT_NODE) {
        it->second[XmlTree::qualifiedName(child)].push_back(child);
    }
}

void ChildIndex::removing(const xmlNode* node)
{
    if (m_parents.empty()) {
        return;
    }
    const auto it = m_parents.find(node->parent);
    if (it != m_parents.end()) {
        const auto named = it->second.find(XmlTree::qualifiedName(node));
        if (named != it->second.end()) {
            List& list = named->second;
            // The search is linear, and erase moves later entries down, which keeps document
            // order.
            const auto pos = std::find(list.begin(), list.end(), node);
            if (pos != list.end()) {
                list.erase(pos);
            }
        }
    }
    forgetUnder(node);
}

void ChildIndex::childrenRemoving(const xmlNode* parent)
{
    forgetUnder(parent); // its own list empties with the rest
}

void ChildIndex::forgetUnder(const xmlNode* top)
{
    // Indexed parents are few (each has many children): test each for being top or lying under it.
    for (auto it = m_parents.begin(); it != m_parents.end();) {
        // Climbs until it meets top or runs off the tree; ending at null means this parent lies
        // elsewhere and keeps its lists.
        const xmlNode* n = it->first;
        while (n != nullptr && n != top) {
            n = n->parent;
        }
        it = n == top ? m_parents.erase(it) : std::next(it);
    }
}
