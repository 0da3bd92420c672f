#include "app/screens/restore/SnapshotsView.hpp"

#include "tests/app/model/ModelFixture.hpp"

#include <QAccessible>
#include <QTreeView>
#include <gmock/gmock.h>

namespace stowlark::test {
namespace {

class SnapshotsViewAncestorsTest : public ModelFixture {};

/// rolesUpTo are the roles from the interface up to the screen's, the screen's last.
std::vector<QAccessible::Role> rolesUpTo(QAccessibleInterface* from, const QWidget* screen) {
    std::vector<QAccessible::Role> roles;
    for (QAccessibleInterface* at = from ? from->parent() : nullptr; at != nullptr;
         at = at->parent()) {
        roles.push_back(at->role());
        if (at->object() == screen) {
            return roles;
        }
    }
    ADD_FAILURE() << "the screen is no ancestor of the file list";
    return roles;
}

/// reaches is whether the interface's children lead down to the object.
bool reaches(QAccessibleInterface* from, const QObject* object) {
    for (int index = 0; from != nullptr && index < from->childCount(); ++index) {
        QAccessibleInterface* child = from->child(index);
        if (child != nullptr && (child->object() == object || reaches(child, object))) {
            return true;
        }
    }
    return false;
}

// Every widget between the file list and the window is one more ancestor a screen reader reads
// through at each row it tells: a plain one (a filler) costs Orca a label's two round trips
// each time, a section none. The screen's own widgets above the list are sections, and the list
// is still reached from the screen down, as a reader reviewing the screen reaches it.
TEST_F(SnapshotsViewAncestorsTest, NoFillerStandsBetweenTheFileListAndTheScreen) {
    auto model = makeModel();
    SnapshotsView view(*model);
    view.resize(900, 640);
    view.show();
    auto* list = view.findChild<QTreeView*>(QStringLiteral("snapshots.list"));
    ASSERT_NE(list, nullptr);
    EXPECT_THAT(rolesUpTo(QAccessible::queryAccessibleInterface(list), &view),
                testing::Each(QAccessible::Section));
    EXPECT_TRUE(reaches(QAccessible::queryAccessibleInterface(&view), list));
}

} // namespace
} // namespace stowlark::test
