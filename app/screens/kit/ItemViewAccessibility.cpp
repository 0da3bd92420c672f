#include "app/screens/kit/ItemViewAccessibility.hpp"

#include "app/screens/kit/GuardedTable.hpp"

#include <QAbstractItemView>
#include <QAccessible>
#include <QEvent>
#include <mutex>

namespace stowlark {

namespace {

constexpr const char* guardedProperty = "stowlarkGuardedCells";

constexpr const char* oneCellProperty = "stowlarkRowAsOneCell";

bool makingOwn = false;

QAccessibleInterface* guardedFactory(const QString&, QObject* object) {
    if (makingOwn || object == nullptr || !object->property(guardedProperty).toBool()) {
        return nullptr;
    }
    auto* view = qobject_cast<QAbstractItemView*>(object);
    if (view == nullptr) {
        return nullptr;
    }
    // Qt offers its own interface of a view only through its cache: the one made here stays
    // registered there under its id, owned by the guard, while the view answers with the guard.
    makingOwn = true;
    QAccessibleInterface* own = QAccessible::queryAccessibleInterface(view);
    makingOwn = false;
    // Qt makes a table interface for every item view; anything else is left as Qt made it.
    if (own == nullptr || own->tableInterface() == nullptr) {
        return nullptr;
    }
    return new GuardedTable(view, own);
}

} // namespace

bool rowAsOneCell(const QAbstractItemView* view) {
    return view != nullptr && view->property(oneCellProperty).toBool();
}

void tellCurrentRowOnFocus(QAbstractItemView* view) {
    /// Teller tells the view's current row once the view's own focus is told.
    class Teller final : public QObject {
    public:
        explicit Teller(QAbstractItemView* view) : QObject(view), view_(view) {}

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (watched == view_ && event->type() == QEvent::FocusIn) {
                // The view tells its current row from within the focus event, and the focus of
                // the view itself follows it and supersedes it: the row is told after that.
                QMetaObject::invokeMethod(
                    this, [this] { tell(); }, Qt::QueuedConnection);
            }
            return false;
        }

    private:
        void tell() const {
            if (!QAccessible::isActive() || !view_->hasFocus()) {
                return;
            }
            QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(view_);
            if (QAccessibleInterface* row = shown ? shown->focusChild() : nullptr) {
                QAccessibleEvent focus(row, QAccessible::Focus);
                QAccessible::updateAccessibility(&focus);
            }
        }

        QAbstractItemView* view_;
    };
    view->installEventFilter(new Teller(view));
}

void tellRowsAsOneCell(QAbstractItemView* view) {
    view->setProperty(oneCellProperty, true);
}

void guardCellQueries(QAbstractItemView* view) {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(guardedFactory); });
    view->setProperty(guardedProperty, true);
    // An interface Qt made before (a name set announces itself) is dropped, so that the next
    // query comes to the factory.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(view);
        made && dynamic_cast<GuardedTable*>(made) == nullptr) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

} // namespace stowlark
