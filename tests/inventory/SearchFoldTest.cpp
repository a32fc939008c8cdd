/*
 * Checks the folding that makes text comparable without regard to case or accents, on whole texts
 * and on texts split into words.
 */
#include "SearchFold.h"

#include <gtest/gtest.h>

namespace {

TEST(SearchFoldTest, DropsCaseAndAccents)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Bogotá", "bogota"},
        {"BOGOTÁ", "bogota"},
        {"Ñandú", "nandu"},
        {"Über Ç ü", "uber c u"},
        {"Sedán 4×4", "sedan 4×4"},
        // Already decomposed: the combining accent is dropped, not kept beside the letter.
        {"Bogota\xcc\x81", "bogota"},
        {"Ωμέγα", "ωμεγα"},
        {"", ""},
    };
    for (const auto& [text, folded] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(SearchFold::fold(QString::fromUtf8(text)), QString::fromUtf8(folded));
    }
}

TEST(SearchFoldTest, WordsAreFoldedAndSplitAtAnyWhiteSpace)
{
    // White space at either end or in a run gives no empty words, so blanks alone yield an empty
    // list.
    EXPECT_EQ(SearchFold::words(u"  Toyota\t2012  BOGOTÁ "), QStringList({"toyota", "2012", "bogota"}));
    EXPECT_TRUE(SearchFold::words(u" \t ").isEmpty());
}

} // namespace
