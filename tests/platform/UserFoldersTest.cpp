/*
 * Tests folders::localAppData and folders::desktop against a private home. The fixture saves HOME
 * and the two XDG variables, points HOME and XDG_CONFIG_HOME into a temporary folder, unsets
 * XDG_DATA_HOME, and restores each variable afterwards. The tests then create folders and a
 * user-dirs.dirs file step by step and check the path each call reports after each change.
 */
#include "platform/UserFolders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

using namespace qev;
using namespace Qt::StringLiterals;

namespace {

// Points HOME and the XDG folders into a temporary folder, and puts them back.
class UserFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        // Each variable is saved together with whether it was set, so TearDown can unset one that
        // was absent instead of setting it to an empty value.
        for (const char* name : kNames)
            saved_.push_back({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        home = root_.filePath(u"home"_s);
        ASSERT_TRUE(QDir().mkpath(home));
        qputenv("HOME", home.toUtf8());
        // Left unset, localAppData falls back to .local/share under HOME, which is the first
        // expectation below.
        qunsetenv("XDG_DATA_HOME");
        qputenv("XDG_CONFIG_HOME", root_.filePath(u"config"_s).toUtf8());
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    QString path(const QString& relative) const { return root_.filePath(relative); }

    QString home;

private:
    static constexpr const char* kNames[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
    QTemporaryDir root_;
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

} // namespace

TEST_F(UserFolders, LocalAppDataFollowsXdgDataHome)
{
    EXPECT_EQ(folders::localAppData(), home + u"/.local/share"_s);

    qputenv("XDG_DATA_HOME", (path(u"data"_s) + u"/"_s).toUtf8());
    // The slash added to the end of the variable must not appear in the result.
    EXPECT_EQ(folders::localAppData(), path(u"data"_s)) << "no trailing separator";
}

TEST_F(UserFolders, DesktopIsFoundOnlyOnceItsFolderExists)
{
    // Without a user-dirs file the desktop is ~/Desktop.
    EXPECT_EQ(folders::desktop(), QString());
    ASSERT_TRUE(QDir(home).mkdir(u"Desktop"_s));
    EXPECT_EQ(folders::desktop(), home + u"/Desktop"_s);

    // The user's own choice of desktop folder wins.
    ASSERT_TRUE(QDir().mkpath(path(u"config"_s)));
    QFile dirs(path(u"config/user-dirs.dirs"_s));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DESKTOP_DIR=\"$HOME/Work Desk\"\n");
    dirs.close();
    // The file names a folder that does not exist yet, so desktop reports an empty string even
    // though ~/Desktop exists.
    EXPECT_EQ(folders::desktop(), QString());
    ASSERT_TRUE(QDir(home).mkdir(u"Work Desk"_s));
    EXPECT_EQ(folders::desktop(), home + u"/Work Desk"_s);

    // A plain file of that name is no desktop.
    ASSERT_TRUE(QDir(home + u"/Work Desk"_s).removeRecursively());
    QFile notAFolder(home + u"/Work Desk"_s);
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    EXPECT_EQ(folders::desktop(), QString());
}
