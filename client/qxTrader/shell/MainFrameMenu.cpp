/*
 * Turns the rows of g_MainMenu into Qt menus in table order. A map from path to popup, local to
 * one build, lets rows with the same path share a menu. Enabled items all end in one callback that
 * gets the command's id.
 */
#include "shell/MainFrameMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>

#include "ui/UiThread.h"

namespace {

// The length is passed because a string_view need not be terminated.
QString ToQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

}  // namespace

const TMenuRow* FindMenuRow(int id) {
    // Id 0 is shared by the separators, so it never matches.
    for (const TMenuRow& row : g_MainMenu)
        if (row.id == id && id != 0) return &row;
    return nullptr;
}

QHash<int, QAction*> BuildMainMenu(QMenuBar* bar, QMenu* panes, const std::function<void(int)>& onCommand) {
    AssertOnUiThread("BuildMainMenu");
    QHash<QString, QMenu*> popups;
    // The popup of a path, made with its parents on first use.
    auto popupOf = [&](const QString& path) {
        QMenu* parent = nullptr;
        QString sofar;
        for (const QString& part : path.split(QLatin1Char('/'))) {
            sofar = sofar.isEmpty() ? part : sofar + QLatin1Char('/') + part;
            QMenu*& menu = popups[sofar];
            // `menu` refers into the hash, so this assignment stores the popup; the next lookup
            // may move it, hence the copy in `parent`.
            if (menu == nullptr) menu = parent != nullptr ? parent->addMenu(part) : bar->addMenu(part);
            parent = menu;
        }
        return parent;
    };
    QHash<int, QAction*> actions;
    // The group is exclusive by default: checking one look unchecks the others.
    auto* looks = new QActionGroup(bar);
    for (const TMenuRow& row : g_MainMenu) {
        const QString path = ToQString(row.path);
        if (row.action == MENU_PANES) {
            // The pane list stands in for the placeholder, behind a separator.
            QMenu* holder = popupOf(path.section(QLatin1Char('/'), 0, -2));
            const QString title = path.section(QLatin1Char('/'), -1);
            panes->setTitle(title);
            panes->addSeparator();
            holder->addMenu(panes);
            popups[path] = panes;
            continue;
        }
        QMenu* menu = popupOf(path);
        if (row.action == MENU_SEPARATOR) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(ToQString(row.text));
        action->setData(row.id);
        actions.insert(row.id, action);
        if (row.action == MENU_DISABLED) {
            action->setEnabled(false);
            continue;
        }
        if (row.action == MENU_LOOK) {
            action->setCheckable(true);
            looks->addAction(action);
        }
        const int id = row.id;
        // The lambda copies `onCommand`, as the reference may be gone when the item is triggered;
        // with `bar` as context the connection ends with the bar.
        QObject::connect(action, &QAction::triggered, bar, [onCommand, id] { onCommand(id); });
    }
    return actions;
}
