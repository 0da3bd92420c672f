/*
 * Builds AcknowledgementsView from three components and a ResourceBundle whose licence folder is a
 * temporary folder holding only A's and B's licence files. It then checks the sidebar and the
 * detail page: which component opens first, what choosing another row replaces, the fallback for a
 * missing licence file, the empty list and what a screen reader is given. It also checks that
 * closing AcknowledgementsWindow only hides it and keeps its view and choice, and it writes
 * screenshots of a view built with no arguments.
 */
#include "app/shell/acknowledgements/AcknowledgementsView.hpp"

#include "app/shell/acknowledgements/AcknowledgementsWindow.hpp"
#include "tests/support/TestSupport.hpp"
#include "tests/support/qt/Screenshots.hpp"

#include <QAccessible>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <fstream>
#include <gtest/gtest.h>

namespace stowlark {
namespace {

QString pageText(const AcknowledgementsView& view, const char* objectName) {
    const auto* label = view.detail()->widget()->findChild<QLabel*>(QLatin1String(objectName));
    return label != nullptr ? label->text() : QStringLiteral("<none>");
}

class AcknowledgementsViewTest : public ::testing::Test {
protected:
    // The licence files must exist before any view reads them, so they are written here. C's file
    // is never written.
    AcknowledgementsViewTest() {
        std::ofstream(folder / "A-LICENSE.txt") << "Permission is hereby granted, free of charge.";
        std::ofstream(folder / "B-LICENSE.txt") << "Redistribution and use in source forms.";
        bundle.licenseFolders = {folder.path()};
    }

    test::TemporaryFolder folder;
    ResourceBundle bundle;
    std::vector<Acknowledgements::Component> components{
        {"A", "1.2", "MIT", "https://example.org/a", "Does a.", "A-LICENSE.txt"},
        {"B", "3.0", "BSD 2-Clause", "not an address", "Does b.", "B-LICENSE.txt"},
        {"C", "0.1", "Zlib", "https://example.org/c", "Does c.", "C-LICENSE.txt"},
    };
};

TEST_F(AcknowledgementsViewTest, OpensOnTheFirstComponentsPage) {
    AcknowledgementsView view(components, bundle);
    EXPECT_EQ(view.selected(), "A");
    EXPECT_EQ(view.sidebar()->currentRow(), 0);
    EXPECT_EQ(pageText(view, "componentName"), "A");
    EXPECT_EQ(pageText(view, "licenseText"), "Permission is hereby granted, free of charge.");
    EXPECT_TRUE(pageText(view, "componentLink").contains("href=\"https://example.org/a\""));
}

TEST_F(AcknowledgementsViewTest, ChoosingAnotherRowReplacesThePage) {
    AcknowledgementsView view(components, bundle);
    view.sidebar()->setCurrentRow(1);
    EXPECT_EQ(view.selected(), "B");
    EXPECT_EQ(pageText(view, "componentName"), "B");
    EXPECT_EQ(pageText(view, "licenseText"), "Redistribution and use in source forms.");
    // B's address is not a valid one, so the link points to the file system root while still
    // showing the address text as given.
    EXPECT_TRUE(pageText(view, "componentLink").contains("href=\"file:///\""));
    EXPECT_TRUE(pageText(view, "componentLink").contains(">not an address<"));
}

TEST_F(AcknowledgementsViewTest, AMissingLicenseFileShowsTheFallbackSentence) {
    AcknowledgementsView view(components, bundle);
    view.sidebar()->setCurrentRow(2);
    // C's licence file is missing, so the page must show exactly what
    // Acknowledgements::licenseText returns for it.
    EXPECT_EQ(pageText(view, "licenseText").toStdString(),
              Acknowledgements::licenseText(components[2], bundle));
    EXPECT_TRUE(pageText(view, "licenseText").contains("could not be loaded"));
}

TEST_F(AcknowledgementsViewTest, AnEmptyListAsksForAComponent) {
    // With no components nothing is selected, and the detail area holds a single placeholder label
    // instead of a page.
    AcknowledgementsView view({}, bundle);
    EXPECT_EQ(view.sidebar()->count(), 0);
    EXPECT_EQ(view.selected(), "");
    const auto* placeholder = qobject_cast<QLabel*>(view.detail()->widget());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->text(), "Select a component");
}

TEST_F(AcknowledgementsViewTest, AScreenReaderReadsRowsAndTheLicenseText) {
    AcknowledgementsView view(components, bundle);
    view.show();
    EXPECT_EQ(view.sidebar()->item(0)->data(Qt::AccessibleTextRole).toString(),
              "A, version 1.2, MIT license");
    const auto* license =
        view.detail()->widget()->findChild<QLabel*>(QStringLiteral("licenseText"));
    ASSERT_NE(license, nullptr);
    QAccessibleInterface* accessible =
        QAccessible::queryAccessibleInterface(const_cast<QLabel*>(license));
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), "MIT license text for A");
    // The component's name heads its page, so a screen reader can jump to it.
    auto* name = view.detail()->widget()->findChild<QLabel*>(QStringLiteral("componentName"));
    ASSERT_NE(name, nullptr);
    QAccessibleInterface* heading = QAccessible::queryAccessibleInterface(name);
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->role(), QAccessible::Heading);
    EXPECT_EQ(heading->text(QAccessible::Name), "A");
}

TEST_F(AcknowledgementsViewTest, ClosingTheWindowKeepsItAndItsChoiceForTheNextShowing) {
    // The window opens at 720 × 560 without a minimise button.
    AcknowledgementsWindow window(new AcknowledgementsView(components, bundle));
    EXPECT_EQ(window.windowTitle(), "Acknowledgements");
    EXPECT_EQ(window.size(), QSize(720, 560));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);

    window.bringForward();
    EXPECT_TRUE(window.isVisible());
    window.view()->sidebar()->setCurrentRow(1);
    // Closing only hides the window: bringForward shows the same view again, with B still chosen.
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());

    window.bringForward();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.view()->selected(), "B");
}

TEST_F(AcknowledgementsViewTest, ScreenshotsOfTheInstalledComponents) {
    EXPECT_TRUE(test::writeScreenshots("acknowledgements", [] {
        auto* window = new AcknowledgementsWindow(new AcknowledgementsView);
        window->bringForward();
        return window;
    }));
}

} // namespace
} // namespace stowlark
