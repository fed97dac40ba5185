#include "platform/FolderClaim.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

using namespace qev;
using namespace Qt::StringLiterals;

namespace {

TEST(FolderClaim, OneHolderPerFolderUntilItLetsGo)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString work = root.filePath(u"Qevarin"_s);
    const QString other = root.filePath(u"Other"_s);
    ASSERT_TRUE(QDir().mkpath(work) && QDir().mkpath(other));

    FolderClaim first;
    ASSERT_TRUE(first.take(work));
    bool failed = true;
    FolderClaim second;
    EXPECT_FALSE(second.take(work, &failed));
    EXPECT_FALSE(failed) << "held by another is no failure of the system";
    EXPECT_FALSE(second.held());
    // The same folder by another spelling is the same folder.
    EXPECT_FALSE(second.take(root.path() + u"/./Qevarin/"_s));
    EXPECT_TRUE(second.take(other));

    // A folder that is not there cannot be held at all.
    FolderClaim missing;
    EXPECT_FALSE(missing.take(root.filePath(u"gone"_s), &failed));
    EXPECT_TRUE(failed);

    // Moving to another folder gives the first one up; so does going.
    ASSERT_TRUE(second.take(root.path()));
    FolderClaim third;
    EXPECT_TRUE(third.take(other));
    first.release();
    {
        FolderClaim gone;
        EXPECT_TRUE(gone.take(work));
    }
    EXPECT_TRUE(third.take(work)) << "a holder that went gave its claim up";
}

// A program the client starts (the stream player) may outlive it; it must not
// keep the next run from starting.
TEST(FolderClaim, AStartedProgramDoesNotInheritTheClaim)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    auto claim = std::make_unique<FolderClaim>();
    ASSERT_TRUE(claim->take(root.path()));
    QProcess child;
    child.start(u"sleep"_s, {u"30"_s});
    ASSERT_TRUE(child.waitForStarted(5000));

    claim.reset();
    FolderClaim next;
    EXPECT_TRUE(next.take(root.path()));

    child.kill();
    child.waitForFinished(5000);
}

} // namespace
