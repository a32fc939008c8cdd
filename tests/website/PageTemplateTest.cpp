/*
 * Checks how templates turn into text: escaping, sections over lists and texts, and the refusal of
 * malformed input when the template is constructed, before a render.
 */
#include "PageTemplate.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(PageTemplateTest, EscapesEveryTextUnlessMarkedRaw)
{
    // The same value fills an attribute and a text, and the name without a value renders as
    // nothing.
    const PageTemplate page(QStringLiteral("<p title=\"{{t}}\">{{t}}</p>{{m|raw}}{{missing}}"));
    TemplateValues values;
    values.set(QStringLiteral("t"), QStringLiteral("\"><img onerror=x>"))
        .set(QStringLiteral("m"), QStringLiteral("<b>ok</b>"));
    EXPECT_EQ(page.render(values),
              QStringLiteral("<p title=\"&quot;&gt;&lt;img onerror=x&gt;\">&quot;&gt;&lt;img onerror=x&gt;</p><b>ok</b>"));
}

TEST(PageTemplateTest, SectionsRepeatListsAndTestTexts)
{
    const PageTemplate page(
        QStringLiteral("{{#items}}[{{name}}/{{outer}}]{{/items}}{{^items}}none{{/items}}{{#flag}}F{{/flag}}{{^flag}}f{{/flag}}"));
    TemplateValues values;
    values.set(QStringLiteral("outer"), QStringLiteral("o"));
    // Neither name is set, so both inverted sections show: "none", then "f".
    EXPECT_EQ(page.render(values), QStringLiteral("nonef"));
    values.set(QStringLiteral("flag"), QStringLiteral("1"));
    values.lists.insert(QStringLiteral("items"),
                        {TemplateValues().set(QStringLiteral("name"), QStringLiteral("a")),
                         TemplateValues().set(QStringLiteral("name"), QStringLiteral("<b>"))});
    // Inside an item, a name the item lacks is looked up in the outer values.
    EXPECT_EQ(page.render(values), QStringLiteral("[a/o][&lt;b&gt;/o]F"));
}

TEST(PageTemplateTest, BrokenTemplatesAreRefused)
{
    // In order: section left open, close without an opening, tag left open, unknown filter, close
    // under another name.
    for (const char* text : {"{{#a}}x", "{{/a}}", "{{a", "{{a|html}}", "{{#a}}{{/b}}"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(PageTemplate(QString::fromLatin1(text)), std::invalid_argument);
    }
}
