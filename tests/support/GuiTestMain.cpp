#include <QApplication>

#include <gtest/gtest.h>

// GUI tests run headless: default to the offscreen platform unless the caller
// chose another (xvfb, say). Test listing runs this main too, so the default
// has to be set here rather than only in CTest's environment.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
