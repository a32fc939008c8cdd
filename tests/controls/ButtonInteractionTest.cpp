/*
 * Drives a real TovrinButton with hand-made Qt mouse, key and focus events and checks what it
 * reports, plays and opens. The button's signals, its sounds and its URL requests all land in one
 * list, services.log, so comparing the list also checks their order. Leaving the button is noticed
 * by a timed hover check that reads a virtual pointer, so a test moves that pointer and then waits
 * for MouseOut. A table test at the end covers the parsing of access keys without a button.
 */
#include "PropertyBag.h"
#include "TestServices.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const QString kOver = QStringLiteral("sound:./resources/over.wav");
const QString kClick = QStringLiteral("sound:./resources/click.wav");

// An icon of one opaque colour, so that a single pixel tells which picture is on the face.
ButtonPicture Solid(QRgb color)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(color);
    return ButtonPicture::Icon(image);
}

} // namespace

// A style 0 button "&Cerrar" of 81 x 25 on a shown window, with recording services and a virtual
// pointer. Events are sent as Qt delivers them to a widget.
class ButtonInteraction : public ::testing::Test
{
protected:
    // The log is connected before the window is shown and emptied after the first MouseOut, so
    // each test starts with an empty list and can compare it whole. If the wait fails, the fatal
    // assertion keeps the test body from running.
    void SetUp() override
    {
        window.resize(200, 100);
        button = new TovrinButton(QStringLiteral("cmdCerrar"), &window, services.Services());
        button->setGeometry(10, 10, 81, 25);
        button->ReadProperties(PropertyBag(QVariantMap{{"Caption", QStringLiteral("&Cerrar")}, {"ButtonStyle", 0}}));
        LogEvents(*button, services.log);
        window.show();
        // The hover check runs from creation; the pointer is elsewhere, so its first tick raises
        // one MouseOut and stops.
        ASSERT_TRUE(WaitFor(QStringLiteral("MouseOut(0)")));
        services.log.clear();
    }

    // Runs the event loop, so timers fire, until the entry is in the log or 5 seconds pass. The
    // whole log is searched: an equal entry left from an earlier step ends the wait at once, so
    // clear the log first when waiting for a repeat.
    bool WaitFor(const QString& entry)
    {
        return QTest::qWaitFor([&] { return services.log.contains(entry); }, 5000);
    }

    // The position is in button coordinates, and held is the button state after the event: a press
    // includes its own button, a release does not. The virtual pointer stays where it was; MoveTo
    // is what moves it.
    void Mouse(QEvent::Type type,
               Qt::MouseButton which,
               QPointF at,
               Qt::MouseButtons held,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, at, button->mapToGlobal(at), which, held, modifiers);
        // sendEvent delivers synchronously, so whatever the handler logs is there when this
        // returns.
        QApplication::sendEvent(button, &event);
    }
    void Press(QPointF at, Qt::MouseButton which = Qt::LeftButton)
    {
        Mouse(QEvent::MouseButtonPress, which, at, which);
    }
    void Release(QPointF at, Qt::MouseButton which = Qt::LeftButton)
    {
        Mouse(QEvent::MouseButtonRelease, which, at, Qt::NoButton);
    }
    // Moves the pointer; the virtual pointer follows, over the button or over the window.
    void MoveTo(QPointF at, Qt::MouseButtons held = Qt::NoButton)
    {
        const bool inside = QRectF(button->rect()).contains(at);
        // Set before the move is sent, so the button already finds the pointer in its new place
        // while it handles the event.
        services.cursor->over = inside ? static_cast<QWidget*>(button) : &window;
        if (inside || held != Qt::NoButton) { // outside, only a held button brings the moves here
            Mouse(QEvent::MouseMove, Qt::NoButton, at, held);
        }
    }
    // Only the space bar carries text, as the tests need no other character.
    void Key(QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false)
    {
        const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
        QKeyEvent event(type, key, modifiers, text, autoRepeat);
        QApplication::sendEvent(button, &event);
    }

    // The face's top-left pixel: 3D highlight when raised, button shadow when pressed.
    bool LooksPressed() const
    {
        return PixelAt(button->Face(), 0, 0) == Rgb(services.colors->Plain(SysColor::ButtonShadow));
    }

    // Declared before the window, hence destroyed after it: the window deletes its child button,
    // which may use the services until then.
    TestServices services;
    QWidget window;
    TovrinButton* button = nullptr;
};

TEST_F(ButtonInteraction, FirstHoverCheckRaisesNoFurtherMouseOut)
{
    // Runs the event loop for 60 ms, so a hover check that had not stopped could log a second
    // MouseOut.
    QTest::qWait(60);
    EXPECT_TRUE(services.log.isEmpty()) << services.log.join(' ').toStdString();
}

TEST_F(ButtonInteraction, PressDraggedOutAndReleasedOutsideDoesNotClick)
{
    MoveTo({10, 10});
    Press({10, 10});
    EXPECT_TRUE(LooksPressed());
    // (100, 10) is outside the 81 pixel width, but the held button makes MoveTo send the event
    // anyway.
    MoveTo({100, 10}, Qt::LeftButton);
    // The move itself does not raise MouseOut, the hover check does, so the look can be tested
    // only after this wait.
    ASSERT_TRUE(WaitFor(QStringLiteral("MouseOut(0)")));
    EXPECT_FALSE(LooksPressed());  // the released look while the pointer is away
    EXPECT_TRUE(button->IsDown()); // the press goes on
    Release({100, 10});

    // Mouse entries hold the button, the shift state and the position. The release still gives
    // MouseUp, but neither the click sound nor Click comes before it.
    EXPECT_EQ(services.log,
              QStringList({"MouseIn(0)",
                           kOver,
                           "MouseMove(0,0,10,10)",
                           "MouseDown(1,0,10,10)",
                           "MouseMove(1,0,100,10)",
                           "MouseOut(0)",
                           "MouseUp(1,0,100,10)"}));
}

TEST_F(ButtonInteraction, PressDraggedOutAndBackClicks)
{
    MoveTo({10, 10});
    Press({10, 10}, Qt::LeftButton);
    MoveTo({100, 10}, Qt::LeftButton);
    ASSERT_TRUE(WaitFor(QStringLiteral("MouseOut(0)")));
    services.log.clear();

    // Coming back with the button held counts as a new entry: MouseIn and the hover sound are
    // raised again and the pressed look returns, with no second MouseDown. The release then
    // clicks, as it falls inside.
    MoveTo({20, 12}, Qt::LeftButton);
    EXPECT_TRUE(LooksPressed());
    Release({20, 12});
    EXPECT_EQ(services.log,
              QStringList({"MouseIn(0)", kOver, "MouseMove(1,0,20,12)", kClick, "Click", "MouseUp(1,0,20,12)"}));
}

TEST_F(ButtonInteraction, RightButtonNeitherPressesNorClicks)
{
    Press({10, 10}, Qt::RightButton);
    EXPECT_FALSE(LooksPressed());
    EXPECT_FALSE(button->IsDown());
    Release({10, 10}, Qt::RightButton);
    // The right button is reported as 2. There is no MouseIn either, because Press and Release
    // leave the virtual pointer alone.
    EXPECT_EQ(services.log, QStringList({"MouseDown(2,0,10,10)", "MouseUp(2,0,10,10)"}));
}

TEST_F(ButtonInteraction, HeldSpaceBarPressesOnceAndClicksOnRelease)
{
    Key(QEvent::KeyPress, Qt::Key_Space);
    EXPECT_TRUE(LooksPressed());
    // The space bar also sets the over state, yet no MouseIn is logged for it.
    EXPECT_TRUE(button->IsOver());
    // Auto-repeat: some desktops send a release before each repeated press.
    for (int repeat = 0; repeat < 2; ++repeat) {
        // A release marked as auto-repeat must not count as one: it would click on every repeat
        // and drop the pressed look.
        Key(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, true);
        Key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, true);
        EXPECT_TRUE(LooksPressed());
    }
    Key(QEvent::KeyRelease, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_FALSE(LooksPressed());
    EXPECT_FALSE(button->IsOver());
    // One real press and two repeats give three KeyDown and KeyPress pairs, but a single click.
    // The final release raises the click first, then a MouseUp for the left button at (0, 0), then
    // KeyUp; both carry the 1 of the Shift key held at that moment.
    EXPECT_EQ(services.log,
              QStringList({"KeyDown(32,0)",
                           "KeyPress(32)",
                           "KeyDown(32,0)",
                           "KeyPress(32)",
                           "KeyDown(32,0)",
                           "KeyPress(32)",
                           kClick,
                           "Click",
                           "MouseUp(1,1,0,0)",
                           "KeyUp(32,1)"}));
}

TEST_F(ButtonInteraction, OtherKeysArePassedOnInTheEventsOnly)
{
    Key(QEvent::KeyPress, Qt::Key_Return);
    EXPECT_FALSE(button->IsDown());
    Key(QEvent::KeyRelease, Qt::Key_Return);
    // Return is logged as 13 and, having no text, gives no KeyPress.
    EXPECT_EQ(services.log, QStringList({"KeyDown(13,0)", "KeyUp(13,0)"}));
}

TEST_F(ButtonInteraction, DoubleClickClicksTwice)
{
    // Qt reports a double click as press, release, double click, release.
    Press({5, 6});
    Release({5, 6});
    Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, {7, 8}, Qt::LeftButton);
    EXPECT_TRUE(LooksPressed());
    Release({7, 8});
    // The second MouseDown repeats the position of the first press, (5, 6), though the double
    // click happened at (7, 8). The MouseUp after it gives its own position.
    EXPECT_EQ(services.log,
              QStringList({"MouseDown(1,0,5,6)",
                           kClick,
                           "Click",
                           "MouseUp(1,0,5,6)",
                           "MouseDown(1,0,5,6)",
                           kClick,
                           "Click",
                           "MouseUp(1,0,7,8)"}));
}

TEST_F(ButtonInteraction, AccessKeyClicksWithoutSoundOrPressedLook)
{
    // Qt matches shortcuts for the active window, so Alt+C would go nowhere without this.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    // Starts as true so that the check below also fails if Click never comes. The handler takes
    // the look during the click, since afterwards a short press would leave no trace.
    bool pressedAtClick = true;
    QObject::connect(button, &TovrinButton::Click, [&] { pressedAtClick = LooksPressed() || button->IsDown(); });

    QTest::keyClick(&window, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(services.log.count(QStringLiteral("Click")), 1) << services.log.join(' ').toStdString();
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(pressedAtClick);
    EXPECT_FALSE(services.log.join(' ').contains(QStringLiteral("sound:")));

    services.log.clear();
    button->setEnabled(false);
    QTest::keyClick(&window, Qt::Key_C, Qt::AltModifier);
    EXPECT_FALSE(services.log.contains(QStringLiteral("Click")));

    // Enabled again first, so that the caption alone explains why Alt+C no longer clicks: "&&" is
    // a literal ampersand and marks no key.
    button->setEnabled(true);
    button->SetCaption(QStringLiteral("&&Cerrar"));
    QTest::keyClick(&window, Qt::Key_C, Qt::AltModifier);
    EXPECT_FALSE(services.log.contains(QStringLiteral("Click")));
}

TEST_F(ButtonInteraction, MouseCrossingRaisesOneMouseInAndOneMouseOut)
{
    const ButtonPicture normal = Solid(qRgb(0, 0, 200));
    const ButtonPicture hover = Solid(qRgb(200, 0, 0));
    button->SetPicture(normal);
    button->SetPictureHover(hover);
    button->SetPictureSize(0);
    const auto pictureColour = [this] {
        const QPoint centre = button->PictureRect().center();
        return PixelAt(button->Face(), centre.x(), centre.y());
    };
    EXPECT_EQ(pictureColour(), Rgb(ColorRGB(0, 0, 200)));

    // Seven moves, at x 2, 15, 28 and so on to 80, the last pixel column; together they must raise
    // one MouseIn.
    for (int x = 2; x < 81; x += 13) {
        MoveTo({double(x), 12});
    }
    EXPECT_EQ(button->Picture()->image(), hover.image());
    EXPECT_EQ(pictureColour(), Rgb(ColorRGB(200, 0, 0)));
    // No button is held, so no event is sent here: the button has to find out from the virtual
    // pointer that it was left.
    MoveTo({150, 12});
    ASSERT_TRUE(WaitFor(QStringLiteral("MouseOut(0)")));
    // Time for a surplus MouseOut to show up before the counts are taken.
    QTest::qWait(50);

    EXPECT_EQ(services.log.count(QStringLiteral("MouseIn(0)")), 1);
    EXPECT_EQ(services.log.count(QStringLiteral("MouseOut(0)")), 1);
    EXPECT_EQ(services.log.count(kOver), 1);
    EXPECT_EQ(services.log.first(), QStringLiteral("MouseIn(0)"));
    EXPECT_EQ(services.log.last(), QStringLiteral("MouseOut(0)"));
    EXPECT_EQ(button->Picture()->image(), normal.image());
    EXPECT_EQ(pictureColour(), Rgb(ColorRGB(0, 0, 200)));
}

// Control is held for the press alone. MouseIn then reports 0, but MouseOut still reports 2:
// neither the release nor the moves without a modifier reset the state kept from the press.
TEST_F(ButtonInteraction, MouseOutCarriesTheShiftStateOfTheLastPress)
{
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, {10, 10}, Qt::LeftButton, Qt::ControlModifier);
    Release({10, 10});
    MoveTo({10, 10});
    MoveTo({150, 12});
    ASSERT_TRUE(WaitFor(QStringLiteral("MouseOut(2)")));
    EXPECT_TRUE(services.log.contains(QStringLiteral("MouseIn(0)")));
}

TEST_F(ButtonInteraction, ClickOpensTheURLByItsScheme)
{
    struct Case
    {
        const char* url;
        const char* opened; // what the opener is asked, or null
    };
    // The prefix is compared with its case, so the upper-case MAILTO goes to the browser, and the
    // opener gets the whole URL, scheme included. The request comes after Click and before
    // MouseUp; an empty URL makes none.
    const Case cases[] = {
        {"mailto:ventas@example.com", "mail:mailto:ventas@example.com"},
        {"http://www.example.com/", "browser:http://www.example.com/"},
        {"MAILTO:ventas@example.com", "browser:MAILTO:ventas@example.com"},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        services.log.clear();
        button->SetURL(QString::fromLatin1(c.url));
        Press({10, 10});
        Release({10, 10});
        QStringList expected = {"MouseDown(1,0,10,10)", kClick, "Click"};
        if (c.opened != nullptr) {
            expected << QString::fromLatin1(c.opened);
        }
        expected << "MouseUp(1,0,10,10)";
        EXPECT_EQ(services.log, expected);
    }
}

TEST_F(ButtonInteraction, FocusShowsTheFrameAndLosingItReleasesThePress)
{
    const std::string shadow = Rgb(services.colors->Plain(SysColor::ButtonShadow));
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(button, &in);
    EXPECT_TRUE(button->HasFocus());
    // Columns run from 0 to 80, so 79 is one pixel in from the right edge, where the focus frame
    // shows in button shadow.
    EXPECT_EQ(PixelAt(button->Face(), 79, 12), shadow);

    Press({10, 10});
    // No mouse release is sent: losing the focus must end the press by itself.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(button, &out);
    EXPECT_FALSE(button->HasFocus());
    EXPECT_FALSE(button->IsDown());
    EXPECT_FALSE(LooksPressed());
    EXPECT_NE(PixelAt(button->Face(), 79, 12), shadow);
}

TEST_F(ButtonInteraction, ClickedAndClickComeTogether)
{
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    Press({10, 10});
    Release({10, 10});
    button->click(); // from code or accessibility
    EXPECT_EQ(clicked.count(), 2);
    EXPECT_EQ(services.log.count(QStringLiteral("Click")), 2);
}

TEST_F(ButtonInteraction, DisabledButtonGetsNoMouseInput)
{
    button->setEnabled(false);
    MoveTo({10, 10});
    Press({10, 10});
    Release({10, 10});
    EXPECT_TRUE(services.log.isEmpty()) << services.log.join(' ').toStdString();
}

// A doubled ampersand is text and is passed over: in "x&&y&Z" the pair is skipped and the single
// one gives Z, returned in lower case. An ampersand at the end marks nothing. After two pairs,
// "&&a&&b&c" is expected to give no key.
TEST(ButtonAccessKey, CaptionGivesTheCharacterAfterTheFirstSingleAmpersand)
{
    struct Case
    {
        const char* caption;
        char key; // 0: none
    };
    // clang-format off
    const Case cases[] = {
        {"&Aceptar", 'a'},  {"Iniciar transferencia", 0}, {"Fo&o", 'o'},   {"&", 0},      {"a&", 0},
        {"a&&b", 0},        {"&&", 0},                    {"x&&y&Z", 'z'}, {"&&&&x", 0},  {"&&a&&b&c", 0},
        {"&&a&", 0},        {"A", 0},                     {"", 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        const QChar key = TovrinButton::AccessKeyOf(QString::fromLatin1(c.caption));
        EXPECT_EQ(key, c.key == 0 ? QChar() : QChar::fromLatin1(c.key));
    }
}
