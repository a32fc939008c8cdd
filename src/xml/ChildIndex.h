#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The element children of large parents, grouped by name in document order, so
// that a step such as "Vehiculo[i]" or a count of "Vehiculo" costs a lookup
// instead of a walk over every sibling. Parents with fewer than MinChildren
// element children are never indexed: walking them is as cheap.
//
// The index holds pointers into the document, so every change to a child list
// must be announced before it is made (appended, removing, childrenRemoving) and
// a new document must start with clear(). Text and attribute changes need nothing.
class ChildIndex
{
public:
    using List = std::vector<xmlNode*>;

    static constexpr int MinChildren = 64;

    // Children of parent named qname; null when parent is not indexed.
    const List* find(const xmlNode* parent, std::string_view qname) const;
    // Indexes all element children of parent.
    const List* build(xmlNode* parent, std::string_view qname);

    // child has just been appended as the last child of parent.
    void appended(const xmlNode* parent, xmlNode* child);
    // node, with everything under it, is about to leave the document.
    void removing(const xmlNode* node);
    // Every child of parent is about to leave the document.
    void childrenRemoving(const xmlNode* parent);
    // Forgets everything (a new document or none).
    void clear() { m_parents.clear(); }

private:
    struct NameHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using ByName = std::unordered_map<std::string, List, NameHash, std::equal_to<>>;

    // Drops the lists of top and of every indexed parent under it.
    void forgetUnder(const xmlNode* top);

    std::unordered_map<const xmlNode*, ByName> m_parents;
};
