#pragma once

// What the onboarding tests share: a folder chooser that answers from a list, and finding
// the texts and accessible labels of the sheet's widgets.
#include "app/screens/onboarding/FolderChooser.hpp"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QWidget>
#include <deque>
#include <string>
#include <vector>

namespace stowlark::test {

/// AnsweringChooser answers each chooser with the next list of folders (cancelled when none
/// is left) and keeps the options it was asked with.
class AnsweringChooser final : public FolderChooser {
public:
    std::deque<std::vector<std::string>> answers;
    std::vector<Options> asked;

    std::vector<std::string> chooseFolders(QWidget*, const Options& options) override {
        asked.push_back(options);
        if (answers.empty()) {
            return {};
        }
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

inline QString accessibleName(QWidget* widget) {
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(widget);
    return interface ? interface->text(QAccessible::Name) : QString();
}

/// accessibleNames are the labels of the widget's descendants with the object name.
inline QStringList accessibleNames(QWidget* root, const QString& objectName) {
    QStringList names;
    for (QWidget* widget : root->findChildren<QWidget*>(objectName)) {
        names << accessibleName(widget);
    }
    return names;
}

} // namespace stowlark::test
