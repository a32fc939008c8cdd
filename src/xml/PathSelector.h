#pragma once

#include "ChildIndex.h"
#include "XmlPath.h"

#include <libxml/tree.h>

#include <cstdint>

// Evaluates element paths on one document, walking small parents and keeping
// large ones in its ChildIndex. The owner announces every change of a child list
// to index() (see ChildIndex) and calls reset() when the document is replaced.
class PathSelector
{
public:
    // The first element the path selects in document order, or null.
    xmlNode* first(xmlDoc* doc, const XmlPath& path);
    // How many elements the path selects.
    std::int64_t count(xmlDoc* doc, const XmlPath& path);
    // Every element the path selects, in document order, appended to out.
    void all(xmlDoc* doc, const XmlPath& path, std::vector<xmlNode*>& out);

    ChildIndex& index() { return m_index; }
    void reset() { m_index.clear(); }

private:
    xmlNode* firstFrom(xmlNode* parent, std::size_t step);
    std::int64_t countFrom(xmlNode* parent, std::size_t step);
    void allFrom(xmlNode* parent, std::size_t step, std::vector<xmlNode*>& out);
    xmlNode* nth(xmlNode* parent, std::string_view name, std::int32_t n);
    template <typename F> bool forEach(xmlNode* parent, std::string_view name, F&& f);

    const XmlPath* m_path = nullptr;
    ChildIndex m_index;
};
