/*
 * Follows the unsaved mark that UnsavedChanges keeps for a CatalogSession. The fixture opens a
 * one-record catalog, each test changes, saves or reopens it through the session, and
 * documentChanged() is compared with what was done. The documentChangedTo signal is recorded as a
 * list, so repeated or missing announcements show up as well.
 */
#include "UnsavedChanges.h"

#include "CatalogSession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

class UnsavedChangesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile file(dir.path() + QDir::separator() + "tesmar.xml");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<Catalogo><Vehiculo><Codigo>A-1</Codigo><Precio>1</Precio></Vehiculo></Catalogo>");
        file.close();
        ASSERT_TRUE(session.open());
        // Connected after open(), so the list starts empty whatever the first load announces.
        QObject::connect(
            &unsaved, &UnsavedChanges::documentChangedTo, [this](bool changed) { announced.push_back(changed); });
    }
    static VehicleRecord priced(const QString& price)
    {
        VehicleRecord record;
        record[VehicleField::Precio] = price;
        return record;
    }

    // Members are built in this order: the session needs the folder's path and unsaved needs the
    // session.
    QTemporaryDir dir;
    CatalogSession session{dir.path()};
    UnsavedChanges unsaved{session};
    std::vector<bool> announced;
};

TEST_F(UnsavedChangesTest, EveryChangeMarksTheDocumentAndSavingOrReopeningClearsIt)
{
    const struct
    {
        const char* what;
        std::function<void(CatalogSession&)> change;
    } changes[] = {
        {"write-back with a new text", [](CatalogSession& s) { s.writeBack(0, priced("2")); }},
        {"append", [](CatalogSession& s) { s.append(priced("3")); }},
        {"remove", [](CatalogSession& s) { s.remove(0); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(unsaved.documentChanged());
        c.change(session);
        EXPECT_TRUE(unsaved.documentChanged());
        ASSERT_EQ(session.save(), CatalogSession::SaveStatus::Saved);
        EXPECT_FALSE(unsaved.documentChanged());
    }
    // The loop has left only the appended record, now at index 0; append created its Precio
    // element, so this write-back has something to change.
    session.writeBack(0, priced("4"));
    ASSERT_TRUE(session.open()); // reopening drops the change
    EXPECT_FALSE(unsaved.documentChanged());
    EXPECT_EQ(announced, std::vector<bool>({true, false, true, false, true, false, true, false}));
}

TEST_F(UnsavedChangesTest, WhatChangesNothingMarksNothing)
{
    session.writeBack(0, priced("1")); // the text it already has
    session.remove(7);                 // no such record
    session.writeBack(9, priced("5")); // nor this one
    EXPECT_FALSE(unsaved.documentChanged());

    // A save that fails leaves the mark.
    session.writeBack(0, priced("2"));
    ASSERT_TRUE(QDir(dir.path()).removeRecursively());
    EXPECT_NE(session.save(), CatalogSession::SaveStatus::Saved);
    EXPECT_TRUE(unsaved.documentChanged());
    // The failed save announces no false, so the single true of the edit remains.
    EXPECT_EQ(announced, std::vector<bool>({true}));
}

} // namespace
