// Operations on the drive shown that the frame calls: what the drive needs of its
// window, the canvas's picture and the automatic update check. The drive composition,
// the read-out and the online update give them their work; until then they keep
// the window consistent and change nothing stored.

#include "mainwindow/MainWindow.h"

#include "core/ClassDB.h"
#include "core/Globals.h"
#include "app/GlobalsGui.h"
#include "app/ProgressDialog.h"
#include "dialogs/UpdateWindow.h"
#include "exchange/ClassHTTP.h"

#include "model/DriveSet.h"
#include "diagrams/Graphics.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>

double MainWindow::HeldBatteryVoltage() const
{
    return batU;
}

bool MainWindow::PropFilterTicked(int index) const
{
    return index >= 0 && index < static_cast<int>(CheckPFilter.size()) && CheckPFilter[index]->isChecked();
}

void MainWindow::Canv_Paint(Graphics& g)
{
    if (!pict.isNull())
        g.DrawPicture(pict, 0, 0);
}

void MainWindow::AutoUpdateCheck()
{
    ClassHTTP* client = Globals::chttp;
    if (!client || !db || !db->IsOpen())
        return;
    // The window's events run while the server is asked; the progress window shows
    // only once files are downloaded, and its Stop ends a download. The document is
    // held here, should the window close meanwhile.
    const std::shared_ptr<ClassDB> document = db;
    QPointer<MainWindow> alive(this);
    QString answer;
    QStringList refused;
    {
        ProgressDialog progress(this);
        const QString list = client->GetFileList(progress);
        if (list.isEmpty() || !alive || !document->IsOpen())
            return;
        answer = client->CheckFilelist(*document, list, progress, nullptr, &refused);
    }
    if (!alive || answer.isEmpty() || answer == ClassHTTP::Cancelled)
        return;
    ApplyDownloadedUpdates(answer, refused);
}

void MainWindow::ApplyDownloadedUpdates(const QString& downloadList, const QStringList& protocol)
{
    // A window of its own, kept like one the command opens, so that it closes with
    // this window and its document.
    auto* window = new UpdateWindow(this, db);
    UpdWindow = window;
    for (const QString& line : protocol)
        window->ProtoText(line);
    window->UpdateFromList(downloadList);
}

