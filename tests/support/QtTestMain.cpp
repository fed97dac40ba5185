#include "platform/LargeBuffers.h"

#include <gtest/gtest.h>

#include <QApplication>

// Every test program runs its cases inside one QApplication, so timers,
// sockets, nested waits, widgets and large buffers behave as they do in the
// programs.
int main(int argc, char* argv[])
{
    qev::useOwnPagesForLargeBuffers();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
