/*
 * Wires the program together, then hands control to the event loop. The dialog host, menu
 * handlers, component editors and both factories are set before app.Run(), so they are in place
 * when the queued app.Start() runs on the loop's first turns.
 */
#include "app/App.h"
#include "core/ClassDB.h"
#include "dialogs/NewVersion.h"
#include "editors/ComponentEditors.h"
#include "exchange/ClassHTTP.h"
#include "mainwindow/MainWindow.h"
#include "app/QtDialogHost.h"
#include "tools/ToolsMenu.h"

#include <QTimer>

int main(int argc, char** argv)
{
    App app(argc, argv);
    QtDialogHost host;
    SetDialogHost(&host);
    ToolsMenu::AddMenuHandlers(app);
    ComponentEditors::Register();
    app.SetUpdateClientFactory([] {
        auto client = std::make_shared<ClassHTTP>();
        client->newVersionNotice = [] { NewVersion::Notice(); };
        return client;
    });
    app.SetMainWindowFactory([](std::shared_ptr<ClassDB> db) { return new MainWindow(std::move(db)); });
    // The start-up runs inside the event loop, so that it may end the program.
    QTimer::singleShot(0, &app, [&app] { app.Start(app.arguments()); });
    return app.Run();
}
