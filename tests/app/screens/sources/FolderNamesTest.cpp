/*
 * Checks, against a home folder of /home/ann, the name and the shortened path FolderNames gives
 * each folder: the home folder and folders under it are worded from ~, keeping a trailing slash,
 * while folders elsewhere keep their full path.
 */
#include "app/screens/sources/FolderNames.hpp"

#include <gtest/gtest.h>

namespace stowlark {
namespace {

TEST(FolderNamesTest, NamesAndPathsAreWordedFromTheHomeFolder) {
    const QString home = QStringLiteral("/home/ann");
    struct Case {
        QString path;
        QString name;
        QString shown;
    };
    // /home/anna begins with the home folder's characters but is a different folder, so it keeps
    // its full path and is not worded from ~.
    const Case cases[] = {
        {"/home/ann", "Home folder", "~"},
        {"/home/ann/", "Home folder", "~/"},
        {"/home/ann/Documents", "Documents", "~/Documents"},
        {"/home/ann/Documents/", "Documents", "~/Documents/"},
        {"/home/anna/Music", "Music", "/home/anna/Music"},
        {"/srv/photos", "photos", "/srv/photos"},
        {"/", "/", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(FolderNames::displayName(c.path, home), c.name);
        EXPECT_EQ(FolderNames::abbreviated(c.path, home), c.shown);
    }
}

} // namespace
} // namespace stowlark
