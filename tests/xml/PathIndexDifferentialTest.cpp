/*
 * Runs random operations on a CGoXML document and compares its answers with those of a plain walk
 * over libxml2's parse of its markup. RandomEdits supplies documents, paths and texts from one
 * seeded generator. A Path serves both sides: text() spells it for CGoXML, while plainSelect
 * follows its steps directly. Each operation is followed by eight new queries, compared on match
 * count, first text and child texts.
 */
#include "CGoXML.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

// Paths are answered from an index kept in step with the document. Here a long
// random run of edits is checked, after every edit, against a plain evaluation
// that walks a fresh parse of the document's markup.
namespace {

// The document owns its nodes, so the pointers plainSelect returns are good only until this has
// run.
struct DocFree
{
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

// Indexes count from 0 among same-named children of one parent. -1 is a written index that matches
// nothing, which is why having no index needs -2.
struct Step
{
    std::string name;
    int index; // -2: none
};

struct Path
{
    bool absolute;
    std::vector<Step> steps;

    QString text() const
    {
        std::string s = absolute ? "/R" : "";
        for (std::size_t i = 0; i < steps.size(); ++i) {
            // A relative path starts without a slash: A then B[3] gives A/B[3], and /R/A/B[3] when
            // absolute.
            if (!s.empty() || i > 0) {
                s += '/';
            }
            s += steps[i].name;
            if (steps[i].index != -2) {
                s += '[' + std::to_string(steps[i].index) + ']';
            }
        }
        return QString::fromStdString(s.empty() ? "/R" : s);
    }
};

// All elements the path selects, by walking every child list.
std::vector<xmlNode*> plainSelect(xmlDoc* doc, const Path& path)
{
    // Both kinds of path start at the root element, since /R names that element itself and
    // relative paths are taken from it.
    std::vector<xmlNode*> current{xmlDocGetRootElement(doc)};
    for (const Step& step : path.steps) {
        std::vector<xmlNode*> next;
        for (xmlNode* parent : current) {
            // Counting restarts for each parent, so A/B[1] selects the second B of every A that
            // has one, not one B overall.
            int k = 0;
            for (xmlNode* c = parent->children; c != nullptr; c = c->next) {
                if (c->type == XML_ELEMENT_NODE && step.name == reinterpret_cast<const char*>(c->name)) {
                    if (step.index == -2 || step.index == k) {
                        next.push_back(c);
                    }
                    ++k;
                }
            }
        }
        current = std::move(next);
    }
    return current;
}

class RandomEdits
{
public:
    explicit RandomEdits(unsigned seed)
        : m_rng(seed)
    {}

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    std::string name() { return std::string(1, "ABC"[pick(0, 2)]); }

    QString initialDocument()
    {
        std::string xml = "<R>";
        for (int i = pick(90, 130); i > 0; --i) {
            const std::string n = name();
            xml += "<" + n + ">";
            // About one element in four gets 65 to 90 children and the rest at most 6, so long and
            // short lists both occur.
            for (int j = pick(0, 3) == 0 ? pick(65, 90) : pick(0, 6); j > 0; --j) {
                const std::string m = name();
                xml += "<" + m + ">t" + std::to_string(j) + "</" + m + ">";
            }
            xml += "</" + n + ">";
        }
        return QString::fromStdString(xml + "</R>");
    }

    Path path()
    {
        Path p{pick(0, 1) == 1, {}};
        for (int i = pick(0, 2); i >= 0; --i) {
            const int r = pick(0, 9);
            // Four in ten steps have no index, one in ten has -1, and half take 0 to 95, which can
            // run past the end of a list.
            p.steps.push_back({name(), r < 4 ? -2 : (r == 4 ? -1 : pick(0, 95))});
        }
        return p;
    }

    QString text() { return QStringLiteral("v%1").arg(pick(0, 999)); }

private:
    std::mt19937 m_rng;
};

TEST(PathIndexDifferential, indexedAnswersEqualPlainEvaluation)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        RandomEdits run(seed);
        CGoXML doc;
        doc.Initialize(99);
        ASSERT_TRUE(doc.OpenFromString(run.initialDocument(), false));

        for (int op = 0; op < 400; ++op) {
            const Path target = run.path();
            const QString t = target.text();
            // A path may select nothing, so the edits' results are not checked; the answers must
            // match the markup either way. 8 and 9 edit nothing, so queries also run on an
            // unchanged document.
            switch (run.pick(0, 9)) {
            case 0:
            case 1:
                doc.WriteNode(t, run.text()); // a leaf or a parent, both happen
                break;
            case 2:
            case 3:
                doc.InsertNode(
                    t, QString::fromStdString(run.name()), run.text(), QString(), std::nullopt, run.pick(0, 1));
                break;
            case 4:
            case 5:
                doc.DeleteNode(t);
                break;
            case 6:
                doc.WriteCDataSection(t, run.text());
                break;
            case 7:
                // One chance in 21 within a one in ten case: about two reloads in 400 operations.
                if (run.pick(0, 20) == 0) { // now and then, the whole document anew
                    ASSERT_TRUE(doc.OpenFromString(run.initialDocument(), false));
                }
                break;
            default:
                break;
            }

            // The reference comes from the document's own markup, so this compares lookup with
            // content and does not judge what the edit did.
            const QByteArray markup = doc.XML().toUtf8();
            std::unique_ptr<xmlDoc, DocFree> fresh(
                xmlReadMemory(markup.constData(), static_cast<int>(markup.size()), nullptr, "UTF-8", XML_PARSE_NONET));
            // Random paths have at least one step below R, so no edit aims at the root and the
            // markup keeps one.
            ASSERT_NE(fresh, nullptr);
            for (int q = 0; q < 8; ++q) {
                const Path query = run.path();
                SCOPED_TRACE(testing::Message() << "op " << op << " query " << query.text().toStdString());
                const std::vector<xmlNode*> expected = plainSelect(fresh.get(), query);
                ASSERT_EQ(doc.NodeCount(query.text()), static_cast<int>(expected.size()));
                // Stays nullopt when nothing matches, which must differ from the empty text of an
                // empty element.
                std::optional<QString> text;
                if (!expected.empty()) {
                    xmlChar* content = xmlNodeGetContent(expected.front());
                    text = QString::fromUtf8(reinterpret_cast<const char*>(content));
                    xmlFree(content);
                }
                ASSERT_EQ(doc.ReadNode(query.text()), text);

                const std::string child = run.name();
                std::vector<std::optional<QString>> childTexts;
                for (xmlNode* parent : expected) {
                    xmlNode* c = parent->children;
                    while (c != nullptr &&
                           (c->type != XML_ELEMENT_NODE || child != reinterpret_cast<const char*>(c->name))) {
                        c = c->next;
                    }
                    // One entry per parent, in order, even without such a child: if the second of
                    // three lacks it, the list is text, nullopt, text.
                    childTexts.push_back(std::nullopt);
                    if (c != nullptr) {
                        xmlChar* content = xmlNodeGetContent(c);
                        childTexts.back() = QString::fromUtf8(reinterpret_cast<const char*>(content));
                        xmlFree(content);
                    }
                }
                ASSERT_EQ(doc.ReadChildTexts(query.text(), QString::fromStdString(child)), childTexts);
            }
        }
    }
}

} // namespace
