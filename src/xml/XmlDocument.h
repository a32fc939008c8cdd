#pragma once

#include <libxml/tree.h>

#include <memory>

// Owner of a libxml2 document.
struct XmlDocFree
{
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocFree>;
