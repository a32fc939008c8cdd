/*
 * Checks how CGoXML reads, counts, writes, inserts and deletes the nodes that a path selects, and
 * which value it gives when it cannot. Most tests start from a freshly opened catalogue and look
 * at the result through other reads or through the markup of a node. Refused changes are checked
 * by taking the whole XML before and comparing it after. A path that is well formed but selects
 * nothing is kept apart from a malformed one or a missing document: NodeCount gives 0 for the
 * first and -1 for the others. The last test moves elements from one document to another as
 * markup.
 */
#include "CGoXML.h"
#include "RaisedError.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Text = std::optional<QString>;

// Every path operation gives its failure value for the path, and none changes anything.
void expectEveryPathOperationFails(CGoXML& doc, const QString& p)
{
    // The -1 is what sets this failure apart from a valid path that matches nothing, for which the
    // count is 0.
    EXPECT_EQ(doc.NodeCount(p), -1);
    EXPECT_EQ(doc.ReadNode(p), std::nullopt);
    EXPECT_EQ(doc.ReadNodeXML(p), QString());
    EXPECT_EQ(doc.ReadAttribute(p, QStringLiteral("id")), std::nullopt);
    EXPECT_TRUE(doc.ReadChildTexts(p, QStringLiteral("id")).empty());
    EXPECT_FALSE(doc.WriteNode(p, QStringLiteral("x")));
    EXPECT_FALSE(doc.WriteAttribute(p, QStringLiteral("id"), QStringLiteral("x")));
    EXPECT_FALSE(doc.WriteCDataSection(p, QStringLiteral("x")));
    EXPECT_FALSE(doc.DeleteAttribute(p, QStringLiteral("id")));
    // The arguments after the path are the element name, its text, an attribute name, the
    // attribute value and the placement: 1 appends inside the match, 0 beside it.
    EXPECT_FALSE(doc.InsertNode(p, QStringLiteral("X"), std::nullopt, QString(), std::nullopt, 1));
    EXPECT_FALSE(doc.DeleteNode(p));
}

// Opens the small catalogue anew for each test, so changes made by one test do not reach the next.
// The expectations below rest on its content: three Vehiculo records with the codes A1, B2 and C3,
// where B2 has two Marca elements and C3 an empty one, and a Nota between the first two records.
// Path indexes count from 0.
class CGoXMLNode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running on a document that was never
        // opened.
        ASSERT_EQ(doc.Initialize(99), 3);
        ASSERT_TRUE(doc.OpenFromString(SmallCatalog, false));
    }
    CGoXML doc;
};

TEST_F(CGoXMLNode, readsFirstMatchOrNull)
{
    struct Case
    {
        const char* path;
        Text expected;
    };
    // An index counts among the children of one parent and not over the whole result.
    // "/Catalogo/Vehiculo/Marca[1]" therefore finds "Segunda", the second Marca inside record 1,
    // and not the second Marca of the catalogue, which is "Mazda". Without an index the first
    // match in the document is read. An index that is too high or negative selects nothing and
    // reads as Null, and an element with children gives their texts joined, as in "A1Renault".
    const Case cases[] = {
        {"/Catalogo/Vehiculo[0]/Codigo", QStringLiteral("A1")},
        {"/Catalogo/Vehiculo[1]/Codigo", QStringLiteral("B2")}, // the Nota between is not counted
        {"/Catalogo/Vehiculo[1]/Marca", QStringLiteral("Mazda")},
        {"/Catalogo/Vehiculo[1]/Marca[1]", QStringLiteral("Segunda")},
        {"/Catalogo/Vehiculo[2]/Marca", QStringLiteral("")}, // empty element: empty text, not Null
        {"/Catalogo/Vehiculo[3]/Codigo", std::nullopt},
        {"/Catalogo/Vehiculo[-1]/Codigo", std::nullopt},
        {"/Catalogo/Vehiculo/Codigo", QStringLiteral("A1")},
        {"/Catalogo/Vehiculo/Marca[1]", QStringLiteral("Segunda")},
        {"Vehiculo[2]/Codigo", QStringLiteral("C3")}, // relative: from the root element
        {"Nota", QStringLiteral("aparte")},
        {"Codigo", std::nullopt},
        {"/Otro", std::nullopt},
        {"/Catalogo/Vehiculo[0]", QStringLiteral("A1Renault")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(doc.ReadNode(QString::fromUtf8(c.path)), c.expected);
    }
}

TEST_F(CGoXMLNode, readsEachSelectedElementsChildInOnePass)
{
    using Texts = std::vector<Text>;
    // Record 2's Marca is empty, not missing; the Nota between records is not a record.
    EXPECT_EQ(doc.ReadChildTexts("/Catalogo/Vehiculo", "Marca"),
              (Texts{QStringLiteral("Renault"), QStringLiteral("Mazda"), QStringLiteral("")}));
    // A record without the child still gets its entry, a Null one, so position i in the result
    // stays record i.
    EXPECT_EQ(doc.ReadChildTexts("/Catalogo/Vehiculo", "Color"), (Texts{std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(doc.ReadChildTexts("/Catalogo/Vehiculo[1]", "Codigo"), (Texts{QStringLiteral("B2")}));
    // No record is selected, so there are no entries at all, unlike the Null entries for a missing
    // child.
    EXPECT_EQ(doc.ReadChildTexts("/Catalogo/Vehiculo[5]", "Codigo"), Texts{});
    // An empty name, one that starts with a digit, one with a space and one that is really a path
    // are all refused, though the path itself is good.
    for (const char* badName : {"", "1x", "a b", "Marca/x"}) {
        SCOPED_TRACE(badName);
        EXPECT_EQ(doc.ReadChildTexts("/Catalogo/Vehiculo", badName), Texts{});
    }
    EXPECT_EQ(doc.ReadChildTexts("/Catalogo/Vehiculo[", "Marca"), Texts{});
    // This object has had neither Initialize nor a document, and the read still gives an empty
    // result.
    CGoXML empty;
    EXPECT_EQ(empty.ReadChildTexts("/Catalogo/Vehiculo", "Marca"), Texts{});
}

TEST_F(CGoXMLNode, readsSeveralChildrenOfEachSelectedElementInOnePass)
{
    using Texts = std::vector<Text>;
    // Marca is asked for twice and Codigo comes last, so the texts must follow the order of this
    // list and not that of the document, and a repeated name must be filled in both places.
    const QStringList names = {"Marca", "Color", "Codigo", "Marca"};
    // Gathered per name, to compare with reading one name at a time.
    const auto read = [this](const char* path, const QStringList& childNames, bool* ok = nullptr) {
        // One column for each name asked for; the callback adds one entry to each column per
        // record.
        std::vector<Texts> texts(static_cast<std::size_t>(childNames.size()));
        const auto gather = [&texts](std::size_t i, const std::vector<std::optional<QStringView>>& record) {
            for (std::size_t k = 0; k < record.size(); ++k) {
                // Before record i is added, a column must hold exactly i entries. This shows that
                // records arrive as 0, 1, 2 without a gap or a repeat.
                EXPECT_EQ(texts[k].size(), i);
                // The view is copied into a QString before it is kept, so the columns do not
                // depend on how long the viewed text lives. A missing child stays Null and does
                // not become an empty text.
                texts[k].push_back(record[k] ? Text(record[k]->toString()) : std::nullopt);
            }
        };
        const bool read = doc.ReadChildTexts(path, childNames, gather);
        if (ok != nullptr) {
            *ok = read;
        }
        return texts;
    };
    const std::vector<Texts> texts = read("/Catalogo/Vehiculo", names);
    for (qsizetype k = 0; k < names.size(); ++k) {
        SCOPED_TRACE(names[k].toStdString());
        // Reading one name at a time serves as the reference, including for Color, which no record
        // has.
        EXPECT_EQ(texts[static_cast<std::size_t>(k)], doc.ReadChildTexts("/Catalogo/Vehiculo", names[k]));
    }
    bool ok = true;
    // Selecting no record is a success: the callback does not run, the single column stays empty,
    // and the result is true.
    EXPECT_EQ(read("/Catalogo/Vehiculo[7]", {"Marca"}, &ok), std::vector<Texts>{Texts{}});
    EXPECT_TRUE(ok);
    // One bad name makes the whole call fail, even next to a good one, and so does an unclosed
    // bracket. The columns stay empty, so no record was handed over before the refusal.
    for (const auto& [path, childNames] : {std::pair<const char*, QStringList>{"/Catalogo/Vehiculo", {"Marca", "a b"}},
                                           {"/Catalogo/Vehiculo[", {"Marca"}}}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(read(path, childNames, &ok), std::vector<Texts>(static_cast<std::size_t>(childNames.size())));
        EXPECT_FALSE(ok);
    }
    CGoXML empty;
    // Without a document the callback must not run even once, and a call to it is itself reported
    // as a failure.
    EXPECT_FALSE(empty.ReadChildTexts(
        "/Catalogo/Vehiculo", {"Marca"}, [](std::size_t, const auto&) { ADD_FAILURE() << "no document, no record"; }));
}

TEST_F(CGoXMLNode, countsTheGrandchildrenOfOneChildInTheSamePass)
{
    // A gallery after the fields, none, an empty one, a second copy (only the first counts) with other elements
    // and text among the entries, and a gallery before the fields it is read with.
    ASSERT_TRUE(doc.OpenFromString(QStringLiteral(
                                       "<Catalogo><Vehiculo><Codigo>A</Codigo><Galeria><Imagen>a.jpg</Imagen>"
                                       "<Imagen>b.jpg</Imagen></Galeria></Vehiculo>"
                                       "<Vehiculo><Codigo>B</Codigo></Vehiculo>"
                                       "<Vehiculo><Codigo>C</Codigo><Galeria/></Vehiculo>"
                                       "<Vehiculo><Codigo>D</Codigo><Galeria> <Imagen>x</Imagen><Otro/>texto<Imagen/>"
                                       "</Galeria><Galeria><Imagen>y</Imagen></Galeria></Vehiculo>"
                                       "<Vehiculo><Galeria><Imagen>z</Imagen></Galeria><Codigo>E</Codigo></Vehiculo>"
                                       "</Catalogo>"),
                                   false));
    // For D the first Galeria holds two Imagen elements, one of them empty, and the Otro and the
    // loose text do not count. Its second Galeria is ignored, otherwise the count would be 3. For
    // E the gallery comes before Codigo, yet the count still arrives together with that record's
    // text.
    std::vector<std::pair<QString, int>> seen;
    EXPECT_TRUE(doc.ReadChildTexts("/Catalogo/Vehiculo", {"Codigo"}, "Galeria", "Imagen",
                                   [&seen](std::size_t, const std::vector<std::optional<QStringView>>& texts, int count) {
                                       // One name was asked for, so the vector has its text at
                                       // index 0. A missing Codigo would show up as an empty
                                       // string here.
                                       seen.emplace_back(texts[0].value_or(QStringView()).toString(), count);
                                   }));
    EXPECT_EQ(seen, (std::vector<std::pair<QString, int>>{{"A", 2}, {"B", 0}, {"C", 0}, {"D", 2}, {"E", 1}}));
    // The name of the counted element is checked like the others; with a space in it the call
    // fails before any record is delivered.
    EXPECT_FALSE(doc.ReadChildTexts("/Catalogo/Vehiculo", {"Codigo"}, "Galeria", "no valido",
                                    [](std::size_t, const auto&, int) { ADD_FAILURE() << "a bad name reads nothing"; }));
}

TEST_F(CGoXMLNode, countsSelectedElements)
{
    struct Case
    {
        const char* path;
        int expected;
    };
    // Marca gives 4 in all, one, two and one from the three records, while Marca[0] gives 3, the
    // first of each record. An index out of range, even -1, is still a well-formed path and counts
    // 0; only the unclosed bracket gives -1.
    const Case cases[] = {
        {"/Catalogo/Vehiculo", 3},
        {"Vehiculo", 3},
        {"/Catalogo", 1},
        {"/Catalogo/Vehiculo/Marca", 4},
        {"/Catalogo/Vehiculo/Marca[0]", 3},
        {"/Catalogo/Vehiculo[1]/Marca", 2},
        {"/Catalogo/Vehiculo[3]", 0},
        {"/Catalogo/Vehiculo[-1]", 0},
        {"/Otro/Vehiculo", 0},
        {"/Catalogo/Vehiculo[", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(doc.NodeCount(QString::fromUtf8(c.path)), c.expected);
    }
}

TEST_F(CGoXMLNode, textGathersDescendantsCdataAndEntities)
{
    // The expected text is built piece by piece: "a", then "b" without the comment, then "<c>"
    // from the CDATA section as plain characters, then "ñx" from the entity including the element
    // inside it, and last "&". The document type has to be there because it declares the entity.
    ASSERT_TRUE(doc.OpenFromString(QStringLiteral("<!DOCTYPE r [<!ELEMENT r ANY><!ELEMENT b ANY>"
                                                  "<!ENTITY e \"ñ<b>x</b>\">]>"
                                                  "<r>a<b>b<!-- no --></b><![CDATA[<c>]]>&e;&amp;</r>"),
                                   false));
    EXPECT_EQ(doc.ReadNode(QStringLiteral("/r")), QStringLiteral("ab<c>ñx&"));
}

TEST_F(CGoXMLNode, writeReplacesTextOfFirstMatchOnly)
{
    // The value is text and not markup, so "<&>" and the quotes must come back exactly as given
    // and must not turn into nodes.
    EXPECT_TRUE(doc.WriteNode(QStringLiteral("/Catalogo/Vehiculo[1]/Marca"), QStringLiteral("Kía <&> \"1\"")));
    EXPECT_EQ(doc.ReadNode(QStringLiteral("/Catalogo/Vehiculo[1]/Marca")), QStringLiteral("Kía <&> \"1\""));
    EXPECT_EQ(doc.ReadNode(QStringLiteral("/Catalogo/Vehiculo[1]/Marca[1]")), QStringLiteral("Segunda"));

    // An element with children loses them all; an empty value leaves no child at all.
    EXPECT_TRUE(doc.WriteNode(QStringLiteral("/Catalogo/Vehiculo[0]"), QStringLiteral("x")));
    EXPECT_EQ(doc.ReadNodeXML(QStringLiteral("/Catalogo/Vehiculo[0]")), QStringLiteral("<Vehiculo>x</Vehiculo>"));
    EXPECT_TRUE(doc.WriteNode(QStringLiteral("/Catalogo/Vehiculo[0]"), QString()));
    EXPECT_EQ(doc.ReadNodeXML(QStringLiteral("/Catalogo/Vehiculo[0]")), QStringLiteral("<Vehiculo/>"));
}

TEST_F(CGoXMLNode, write_error)
{
    // The whole document is kept as text so that one comparison at the end covers all the refused
    // writes.
    const QString before = doc.XML();
    // Nothing is created for a path that selects nothing, and no text that XML cannot hold is stored.
    EXPECT_FALSE(doc.WriteNode(QStringLiteral("/Catalogo/Vehiculo[3]/Codigo"), QStringLiteral("x")));
    // The record exists but has no Precio, and writing does not add one; that takes InsertNode.
    EXPECT_FALSE(doc.WriteNode(QStringLiteral("/Catalogo/Vehiculo[0]/Precio"), QStringLiteral("x")));
    EXPECT_FALSE(doc.WriteNode(QStringLiteral("/Catalogo/Vehiculo[0]/Codigo"), QStringLiteral("a\u0001b")));
    // Half of a surrogate pair is not a character by itself, and U+FFFF on the next line is
    // outside what XML allows.
    EXPECT_FALSE(doc.WriteNode(QStringLiteral("/Catalogo/Vehiculo[0]/Codigo"), QString(QChar(0xD800))));
    EXPECT_FALSE(doc.WriteNode(QStringLiteral("/Catalogo/Vehiculo[0]/Codigo"), QString(QChar(0xFFFF))));
    EXPECT_FALSE(doc.WriteNode(QStringLiteral("/Catalogo/Vehiculo[0]/Codigo"), QString(10'000'001, QLatin1Char('x'))));
    // In UTF-8 each of these characters takes two bytes, so 5'000'001 of them make 10'000'002
    // bytes. That is over ten million, like the line before, with only half as many characters.
    EXPECT_FALSE(doc.WriteNode(QStringLiteral("/Catalogo/Vehiculo[0]/Codigo"), QString(5'000'001, QChar(0xF1))));
    EXPECT_EQ(doc.XML(), before);
    // Tab, carriage return and line feed are the control characters XML does allow, and a complete
    // surrogate pair is one valid character.
    EXPECT_TRUE(doc.WriteNode(QStringLiteral("/Catalogo/Vehiculo[0]/Codigo"), QStringLiteral("\U0001F697\t\r\n")));
}

TEST_F(CGoXMLNode, deleteRemovesFirstMatchAndLaterIndexesMoveUp)
{
    // Removing B2 moves C3 from index 2 to index 1. Code that deletes several records by index has
    // to go from the last to the first or work out the indexes again.
    EXPECT_TRUE(doc.DeleteNode(QStringLiteral("/Catalogo/Vehiculo[1]")));
    EXPECT_EQ(doc.NodeCount(QStringLiteral("/Catalogo/Vehiculo")), 2);
    EXPECT_EQ(doc.ReadNode(QStringLiteral("/Catalogo/Vehiculo[1]/Codigo")), QStringLiteral("C3"));
    EXPECT_EQ(doc.ReadNode(QStringLiteral("/Catalogo/Nota")), QStringLiteral("aparte"));
    // Index 2 was valid before the deletion; with two records left it selects nothing, so the
    // result is false.
    EXPECT_FALSE(doc.DeleteNode(QStringLiteral("/Catalogo/Vehiculo[2]")));
    // The path matches a Marca in more than one record, but only the first match goes, the one in
    // record 0.
    EXPECT_TRUE(doc.DeleteNode(QStringLiteral("/Catalogo/Vehiculo/Marca")));
    EXPECT_EQ(doc.ReadNodeXML(QStringLiteral("/Catalogo/Vehiculo[0]")),
              QStringLiteral("<Vehiculo><Codigo>A1</Codigo></Vehiculo>"));
}

TEST_F(CGoXMLNode, appendsRecordWithFieldsInOrder)
{
    const char* fields[] = {"Codigo", "Fecha", "Marca", "Vendido"};
    // The record is first appended empty, without text or attribute, and its fields are added one
    // by one below.
    ASSERT_TRUE(doc.InsertNode(
        QStringLiteral("/Catalogo"), QStringLiteral("Vehiculo"), std::nullopt, QString(), std::nullopt, 1));
    // InsertNode reports only success, so the new record's index is worked out from the count:
    // four records now, and the last one is 3. This holds because a new element goes after the
    // existing ones.
    const int i = doc.NodeCount(QStringLiteral("/Catalogo/Vehiculo")) - 1;
    ASSERT_EQ(i, 3);
    const QString record = QStringLiteral("/Catalogo/Vehiculo[%1]").arg(i);
    for (const char* f : fields) {
        EXPECT_TRUE(doc.InsertNode(record, QString::fromUtf8(f), QStringLiteral("v"), QString(), std::nullopt, 1));
    }
    // The fields stand in the order of the calls, since each one is appended after the children
    // already there.
    EXPECT_EQ(doc.ReadNodeXML(record),
              QStringLiteral("<Vehiculo><Codigo>v</Codigo><Fecha>v</Fecha><Marca>v</Marca>"
                             "<Vendido>v</Vendido></Vehiculo>"));
    // An empty value gives an empty element; placement 0 appends beside the match.
    EXPECT_TRUE(doc.InsertNode(
        QStringLiteral("/Catalogo/Nota"), QStringLiteral("Fin"), QStringLiteral(""), QString(), std::nullopt, 0));
    // The match was Nota, but Fin is found directly under Catalogo, which shows that it became a
    // sibling and not a child.
    EXPECT_EQ(doc.ReadNodeXML(QStringLiteral("/Catalogo/Fin")), QStringLiteral("<Fin/>"));
    EXPECT_EQ(doc.ReadNode(QStringLiteral("/Catalogo/Vehiculo[3]/Marca")), QStringLiteral("v"));
}

TEST_F(CGoXMLNode, insertSetsAttributeOnlyWhenItsValueIsGiven)
{
    EXPECT_TRUE(doc.InsertNode(QStringLiteral("/Catalogo/Nota"),
                               QStringLiteral("A"),
                               std::nullopt,
                               QStringLiteral("k"),
                               QStringLiteral("1"),
                               1));
    EXPECT_EQ(doc.ReadAttribute(QStringLiteral("/Catalogo/Nota/A"), QStringLiteral("k")), QStringLiteral("1"));
    // An attribute name without a value asks for no attribute, and the call still succeeds.
    EXPECT_TRUE(doc.InsertNode(
        QStringLiteral("/Catalogo/Nota"), QStringLiteral("B"), std::nullopt, QStringLiteral("k"), std::nullopt, 1));
    EXPECT_EQ(doc.ReadNodeXML(QStringLiteral("/Catalogo/Nota/B")), QStringLiteral("<B/>"));
    // A value without a valid name fails, but the element stays appended.
    EXPECT_FALSE(doc.InsertNode(
        QStringLiteral("/Catalogo/Nota"), QStringLiteral("C"), std::nullopt, QString(), QStringLiteral("1"), 1));
    // So a false result from InsertNode does not always mean an unchanged document: the element is
    // appended before its attribute is set.
    EXPECT_EQ(doc.NodeCount(QStringLiteral("/Catalogo/Nota/C")), 1);
}

TEST_F(CGoXMLNode, insert_error)
{
    const QString before = doc.XML();
    struct Case
    {
        const char* path;
        const char* name;
        int placement;
    };
    // The cases cover a second root, a placement other than 0 or 1, names that XML does not allow
    // and a path that selects nothing.
    const Case cases[] = {
        {"/Catalogo", "Vehiculo", 0}, // a second root element
        {"/Catalogo", "Vehiculo", 2},
        {"/Catalogo", "", 1},
        {"/Catalogo", "1x", 1},
        {"/Catalogo", "a b", 1},
        {"/Catalogo", "<x>", 1},
        {"/Catalogo/Vehiculo[7]", "Marca", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.name);
        EXPECT_FALSE(doc.InsertNode(QString::fromUtf8(c.path),
                                    QString::fromUtf8(c.name),
                                    QStringLiteral("v"),
                                    QString(),
                                    std::nullopt,
                                    c.placement));
    }
    // Text that XML cannot hold is refused before the element is appended, unlike the attribute
    // failure in the test above. The comparison that follows would otherwise find an X.
    EXPECT_FALSE(doc.InsertNode(
        QStringLiteral("/Catalogo"), QStringLiteral("X"), QStringLiteral("\u0002"), QString(), std::nullopt, 1));
    EXPECT_EQ(doc.XML(), before);
}

TEST_F(CGoXMLNode, insertNestsNoDeeperThanADocumentMayOpen)
{
    // The document has 256 elements nested in each other, and the path names the innermost one.
    const int deepest = 256;
    ASSERT_TRUE(
        doc.OpenFromString(QStringLiteral("<a>").repeated(deepest) + QStringLiteral("</a>").repeated(deepest), false));
    const QString path = QStringLiteral("/a").repeated(deepest);
    // A child would sit at level 257 and is refused. With placement 0 on the next line the new
    // element is a sibling at level 256, which is accepted.
    EXPECT_FALSE(doc.InsertNode(path, QStringLiteral("b"), std::nullopt, QString(), std::nullopt, 1));
    EXPECT_TRUE(doc.InsertNode(path, QStringLiteral("b"), std::nullopt, QString(), std::nullopt, 0));
    // The depth would be fine here, as the parent is the root; it is the name of 50'001 characters
    // that is refused.
    EXPECT_FALSE(doc.InsertNode(
        QStringLiteral("/a"), QString(50'001, QLatin1Char('n')), std::nullopt, QString(), std::nullopt, 1));
    // The document has to be readable again from its own markup after the accepted insert, which
    // is why the insert keeps to the depth limit in the first place.
    EXPECT_TRUE(doc.Reparse());
}

TEST_F(CGoXMLNode, attributes)
{
    const QString v3 = QStringLiteral("/Catalogo/Vehiculo[2]");
    EXPECT_EQ(doc.ReadAttribute(v3, QStringLiteral("id")), QStringLiteral("v3"));
    EXPECT_EQ(doc.ReadAttribute(v3, QStringLiteral("otro")), std::nullopt);
    // Quote, "<", "&" and line feed all have a special role in attribute markup, and the read
    // below must still give the same value.
    EXPECT_TRUE(doc.WriteAttribute(v3, QStringLiteral("id"), QStringLiteral("a\"b<&\n")));
    EXPECT_TRUE(doc.WriteAttribute(v3, QStringLiteral("nuevo"), QStringLiteral("")));
    EXPECT_EQ(doc.ReadAttribute(v3, QStringLiteral("id")), QStringLiteral("a\"b<&\n"));
    // An attribute with an empty value reads as empty text, while a missing one reads as Null.
    EXPECT_EQ(doc.ReadAttribute(v3, QStringLiteral("nuevo")), QStringLiteral(""));
    EXPECT_TRUE(doc.DeleteAttribute(v3, QStringLiteral("id")));
    EXPECT_TRUE(doc.DeleteAttribute(v3, QStringLiteral("id"))); // absent: still True
    EXPECT_EQ(doc.ReadAttribute(v3, QStringLiteral("id")), std::nullopt);

    EXPECT_FALSE(doc.WriteAttribute(v3, QStringLiteral(""), QStringLiteral("x")));
    EXPECT_FALSE(doc.WriteAttribute(v3, QStringLiteral("a b"), QStringLiteral("x")));
    EXPECT_FALSE(doc.WriteAttribute(v3, QStringLiteral("k"), QStringLiteral("\u0007")));
    EXPECT_FALSE(doc.WriteAttribute(QStringLiteral("/Catalogo/Vehiculo[9]"), QStringLiteral("k"), QStringLiteral("x")));
    // Deleting a missing attribute counts as done, but a path that selects no element is a
    // failure.
    EXPECT_FALSE(doc.DeleteAttribute(QStringLiteral("/Catalogo/Vehiculo[9]"), QStringLiteral("k")));
    // Neither the value with the control character nor the write to a missing record may leave a
    // "k" behind.
    EXPECT_EQ(doc.ReadAttribute(v3, QStringLiteral("k")), std::nullopt);
}

TEST_F(CGoXMLNode, cdataSections)
{
    struct Case
    {
        const char* before;
        bool result;
        const char* after;
    };
    // Text alone, an older section, no content or a single child element all give way to the new
    // section. Text followed by an element is refused, and the content stays as it was.
    const Case cases[] = {
        {"<r>texto</r>", true, "<r><![CDATA[a]]>b]]></r>"},
        {"<r><![CDATA[viejo]]></r>", true, "<r><![CDATA[a]]>b]]></r>"},
        {"<r/>", true, "<r><![CDATA[a]]>b]]></r>"},
        {"<r><x/></r>", true, "<r><![CDATA[a]]>b]]></r>"},
        {"<r>t<x/></r>", false, "<r>t<x/></r>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        ASSERT_TRUE(doc.OpenFromString(QString::fromUtf8(c.before), false));
        EXPECT_EQ(doc.WriteCDataSection(QStringLiteral("/r"), QStringLiteral("a]]>b")), c.result);
        // libxml2 splits a "]]>" inside a section so that the markup stays well-formed.
        const QString markup = doc.ReadNodeXML(QStringLiteral("/r"));
        if (c.result) {
            // The value "a]]>b" is cut inside the end mark: the first section holds "a]]" and the
            // second ">b". Read together they give the original text again.
            EXPECT_EQ(markup, QStringLiteral("<r><![CDATA[a]]]]><![CDATA[>b]]></r>"));
            EXPECT_EQ(doc.ReadNode(QStringLiteral("/r")), QStringLiteral("a]]>b"));
            // Parsing its own markup again shows that the split sections are well-formed.
            EXPECT_TRUE(doc.Reparse());
        } else {
            EXPECT_EQ(markup, QString::fromUtf8(c.after));
        }
    }
}

TEST_F(CGoXMLNode, malformedPathGivesEveryFailureValue)
{
    const QString before = doc.XML();
    const QString paths[] = {
        QStringLiteral(""),
        QStringLiteral("/Catalogo/Vehiculo["),
        QStringLiteral("Vehiculo[x]"),
        QStringLiteral("/Catalogo/Vehiculo[99999999999999999999]"),
        QStringLiteral("//Vehiculo"),
        QStringLiteral("/Catalogo/*"),
        QStringLiteral("/Catalogo/") + QString(100 * 1024, QLatin1Char('V')),
    };
    for (const QString& p : paths) {
        // Only the first 50 characters go into the trace, or the longest path would flood the
        // output.
        SCOPED_TRACE(p.left(50).toStdString());
        expectEveryPathOperationFails(doc, p);
    }
    // Since the document is unchanged, the failing writes, inserts and deletes did not touch even
    // a part of it.
    EXPECT_EQ(doc.XML(), before);
}

TEST(CGoXMLNoDocument, everyOperationFails)
{
    CGoXML doc;
    doc.Initialize(99);
    // The element is never closed, so the parse fails and the object is left without a document.
    EXPECT_FALSE(doc.OpenFromString(QStringLiteral("<a>"), false));
    const QString p = QStringLiteral("/a");
    expectEveryPathOperationFails(doc, p);
    EXPECT_FALSE(doc.Reparse());
    EXPECT_EQ(doc.XMLDocumentInfo(0), std::nullopt);
    // XML() has no failure value to give, so unlike the calls above it raises an error when there
    // is no document.
    EXPECT_THROW(doc.XML(), RaisedError);
}

TEST(CGoXMLNoDocument, deletedRootLeavesNothingToAddress)
{
    CGoXML doc;
    doc.Initialize(99);
    ASSERT_TRUE(doc.OpenFromString(QStringLiteral("<a><b/></a>"), false));
    EXPECT_TRUE(doc.DeleteNode(QStringLiteral("/a")));
    // With the root element gone there is nothing to start a path from, so the count is -1 and not
    // 0. InsertNode needs a match too and so cannot put a new root in place.
    EXPECT_EQ(doc.NodeCount(QStringLiteral("/a")), -1);
    EXPECT_FALSE(doc.InsertNode(QStringLiteral("/a"), QStringLiteral("b"), std::nullopt, QString(), std::nullopt, 1));
    EXPECT_FALSE(doc.Reparse());
}

} // namespace

namespace {

TEST(CGoXMLForeignChildren, unlistedChildrenGoOverToAnotherDocumentWhole)
{
    CGoXML from;
    ASSERT_EQ(from.Initialize(99), 3);
    ASSERT_TRUE(from.OpenFromString(
        QStringLiteral("<C><V><A>1</A><Extra tipo=\"a &amp; b\">x &lt; y<Sub>&#13;z</Sub></Extra><B>2</B></V>"
                       "<V><B>3</B><A>4</A></V><V><A/><Otro/><Otro>2</Otro></V></C>"),
        false));
    // The listed names are the known children, and what comes back is the markup of the others,
    // paired with the index of their record. Record 0 has Extra, record 1 holds only known names
    // in another order and is left out, and record 2 has two Otro elements. So two pairs are
    // expected, with the indexes 0 and 2.
    const auto foreign = from.ForeignChildrenXML(QStringLiteral("/C/V"), {QStringLiteral("A"), QStringLiteral("B")});
    ASSERT_EQ(foreign.size(), 2u);
    EXPECT_EQ(foreign[0].first, 0u);
    EXPECT_EQ(foreign[1].first, 2u);
    ASSERT_EQ(foreign[1].second.size(), 2);

    CGoXML to;
    ASSERT_EQ(to.Initialize(99), 3);
    ASSERT_TRUE(to.OpenFromString(QStringLiteral("<C><V><A>1</A></V></C>"), false));
    // Only the markup text passes between the two objects, so the element is parsed anew in the
    // target and shares nothing with the source.
    ASSERT_TRUE(to.AppendElementXML(QStringLiteral("/C/V"), foreign[0].second[0]));
    EXPECT_EQ(to.ReadNodeXML(QStringLiteral("/C/V/Extra")), from.ReadNodeXML(QStringLiteral("/C/V/Extra")));
    EXPECT_EQ(to.ReadAttribute(QStringLiteral("/C/V/Extra"), QStringLiteral("tipo")), QStringLiteral("a & b"));
    // The carriage return survives only if the markup carries it as a character reference, because
    // an XML parser turns a literal one into a line feed.
    EXPECT_EQ(to.ReadNode(QStringLiteral("/C/V/Extra/Sub")), QStringLiteral("\rz"));
    // Indexed like any other child afterwards.
    EXPECT_EQ(to.NodeCount(QStringLiteral("/C/V[0]/Extra")), 1);

    const QString before = to.ReadNodeXML(QStringLiteral("/C"));
    // Loose text, crossed tags, two elements side by side and a document type are all refused: the
    // markup must be exactly one well-formed element.
    for (const QString& bad : {QStringLiteral("texto suelto"), QStringLiteral("<a><b></a>"), QStringLiteral("<a/><b/>"),
                               QStringLiteral("<!DOCTYPE a SYSTEM \"http://ejemplo/x.dtd\"><a>&x;</a>")}) {
        EXPECT_FALSE(to.AppendElementXML(QStringLiteral("/C/V"), bad)) << bad.toStdString();
    }
    // The markup is the piece accepted above; this time the path selects no element to append to.
    EXPECT_FALSE(to.AppendElementXML(QStringLiteral("/C/Nada"), foreign[0].second[0]));
    EXPECT_EQ(to.ReadNodeXML(QStringLiteral("/C")), before) << "a refused append adds nothing";
}

} // namespace
