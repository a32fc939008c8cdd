#include "frmSplash.h"

#include <QGuiApplication>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace {

template <typename T> using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// The names of the states on an X window's _NET_WM_STATE.
QStringList windowStates(xcb_connection_t* connection, xcb_window_t window)
{
    const char name[] = "_NET_WM_STATE";
    const XcbReply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr), &std::free);
    if (!atom) {
        return {};
    }
    const XcbReply<xcb_get_property_reply_t> property(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, atom->atom, XCB_ATOM_ATOM, 0, 64), nullptr),
        &std::free);
    QStringList states;
    if (!property || property->format != 32) {
        return states;
    }
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(property.get()));
    for (int i = 0; i < xcb_get_property_value_length(property.get()) / 4; ++i) {
        const XcbReply<xcb_get_atom_name_reply_t> atomName(
            xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atoms[i]), nullptr), &std::free);
        if (atomName) {
            states.append(QString::fromLatin1(xcb_get_atom_name_name(atomName.get()),
                                              xcb_get_atom_name_name_length(atomName.get())));
        }
    }
    return states;
}

// Runs on an X server only (ctest starts it under xvfb-run); on the offscreen platform there are no window lists.
TEST(SplashOnX11Test, StaysOutOfTheTaskBarAndTheWindowLists)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != "xcb" || x11 == nullptr) {
        GTEST_SKIP() << "needs an X server";
    }
    frmSplash splash({}, 60000);
    splash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    const QStringList states = windowStates(x11->connection(), static_cast<xcb_window_t>(splash.winId()));
    EXPECT_TRUE(states.contains("_NET_WM_STATE_SKIP_TASKBAR")) << states.join(' ').toStdString();
    EXPECT_TRUE(states.contains("_NET_WM_STATE_SKIP_PAGER")) << states.join(' ').toStdString();
}

} // namespace
