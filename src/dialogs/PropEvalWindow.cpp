#include "dialogs/PropEvalWindow.h"
#include "core/ShownText.h"

#include "app/App.h"
#include "core/ChangeNotices.h"
#include "core/ClassDB.h"
#include "core/DialogHost.h"
#include "core/Globals.h"
#include "app/ElidedTips.h"
#include "app/GlobalsGui.h"
#include "app/LayoutFont.h"
#include "core/Places.h"
#include "core/Prefs.h"
#include "app/ProgressDialog.h"
#include "core/RowStream.h"
#include "app/WindowMenuItem.h"
#include "dialogs/PropSynWindow.h"
#include "dialogs/TextRowsModel.h"
#include "exchange/ClassHTTP.h"
#include "exchange/ThrustReaders.h"
#include "net/HttpGet.h"

#include <QApplication>
#include <QComboBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>
#include <optional>

namespace {

using ThrustData::Cells;

// The columns: heading, width. The entry fields take every key typed: Add refuses what
// is no number, or no whole number where the collection keeps whole ones, by name.
struct ListColumn {
    const char* heading;
    int width;
};
const ListColumn Columns[8] = {
    {"Type", 100}, {"Dia", 50}, {"Pitch", 50}, {"Hub", 50}, {"rpm", 75}, {"Thrust", 75}, {"Alt", 40}, {"Temp", 40},
};

// A question with the question icon and two buttons.
DialogHost::Answer Question(const QString& message, const QString& explanation, const QString& defaultButton,
                            const QString& cancelButton)
{
    DialogHost::ButtonDialog d;
    d.icon = DialogHost::Icon::Question;
    d.message = message;
    d.explanation = explanation;
    d.defaultButton = defaultButton;
    d.cancelButton = cancelButton;
    return Dialogs().Ask(d);
}

} // namespace

PropEvalWindow::PropEvalWindow(QWidget* main, std::shared_ptr<ClassDB> document, const QString& altitude,
                               const QString& temperature)
    : QWidget(main, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                        | Qt::MSWindowsFixedSizeDialogHint),
      db(std::move(document))
{
    setAttribute(Qt::WA_DeleteOnClose);
    const QString failed = ThrustData::EnsureEvalTables(*db);
    if (!failed.isEmpty()) {
        Dialogs().Message(failed + QLatin1Char('.'));
        return;
    }
    Build();
    EditF[6]->setText(altitude);
    EditF[7]->setText(temperature);
    DB2PopupProps();
    PopupProps->setCurrentIndex(0);
    PopupProps_Change();
    Src2Combo();
    Combo->setCurrentIndex(0);
    Combo_Change(0);
    built_ = true;
    // The propellers and their points as stored now.
    ChangeNotices::Follow(this, db.get(), {Schema::TableId::Props, Schema::TableId::PData},
                          [this] { FollowPropellers(); });
    AddMenuHandlers();
    if (App* app = App::Instance()) {
        // "File Evaluation" and "Tolva .csv File Eval." are this window's: its own bar offers them.
        app->AttachWindowMenuBar(this);
        mItem = app->AddWindowItem(this);
    }
}

PropEvalWindow::~PropEvalWindow() = default;

void PropEvalWindow::Build()
{
    setWindowTitle(QStringLiteral("Website Evaluation"));
    // The controls stand on a page of fixed size under the window's own menu bar.
    Body = new QWidget(this);
    Body->setFixedSize(520, 540);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->setSizeConstraint(QLayout::SetFixedSize);
    frame->addWidget(Body);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    const auto button = [this](const QString& caption, QRect at, bool bevel, auto handler) {
        auto* b = new QPushButton(caption, Body);
        b->setGeometry(at);
        b->setAutoDefault(false);
        if (bevel)
            ApplyLayoutFont(b, {});
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    const auto label = [this](const QString& text, QRect at, Qt::Alignment align = Qt::AlignLeft) {
        auto* l = new QLabel(text, Body);
        l->setGeometry(at);
        l->setAlignment(align | Qt::AlignVCenter);
        ApplyLayoutFont(l, {});
        return l;
    };

    EditField1 = new QLineEdit(Body);
    EditField1->setGeometry(52, 14, 340, 22);
    ApplyLayoutFont(EditField1, {});
    PushCollect = button(QStringLiteral("Collect"), {420, 15, 80, 20}, false, [this] { PushCollect_Action(); });

    PopupProps = new QComboBox(Body);
    PopupProps->setGeometry(20, 54, 200, 20);
    ApplyLayoutFont(PopupProps, {});
    // Showing a propeller's stored points takes the list's place: a collected one asks first.
    connect(PopupProps, &QComboBox::activated, this, [this](int index) {
        const int id = Globals::TagOf(PopupProps, index);
        if (id > 0 && !MayDropCollected(false)) {
            PopupProps->setCurrentIndex(propIndex_);
            return;
        }
        // A Store from the question fills the chooser again.
        Globals::SetComboToTag(PopupProps, id);
        PopupProps_Change();
    });

    Combo = new QComboBox(Body);
    Combo->setEditable(true);
    Combo->setInsertPolicy(QComboBox::NoInsert);
    Combo->setGeometry(300, 54, 200, 20);
    ApplyLayoutFont(Combo, {});
    // Its list shows the sources' names as windows show names; its field and what Store
    // writes keep the name as stored or typed.
    ShowNamesInChooser(Combo);
    connect(Combo, &QComboBox::activated, this, [this](int index) { Combo_Change(index); });
    connect(Combo, &QComboBox::editTextChanged, this, [this](const QString& text) { Combo_TextChanged(text); });

    // The rows come from a model that holds them packed: a file of a million lines
    // takes about what its texts take.
    QStringList headings;
    for (int c = 0; c < 8; ++c)
        headings << QString::fromLatin1(Columns[c].heading);
    ListModel = new TextRowsModel(headings, {}, this);
    ListBox1 = new QTableView(Body);
    ListBox1->setModel(ListModel);
    // A cell typed over is the user's until stored.
    connect(ListModel, &QAbstractItemModel::dataChanged, this, [this] {
        if (!browsing_)
            collected_ = true;
    });
    ListBox1->setGeometry(20, 79, 480, 320);
    ApplyLayoutFont(ListBox1, {});
    ShowElidedTextsAsTooltips(ListBox1);
    ListBox1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are edited in place; a double click opens the synonyms window.
    ListBox1->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                              | QAbstractItemView::AnyKeyPressed);
    ListBox1->verticalHeader()->hide();
    // Rows of one height: the view needs no row's text to place the others.
    ListBox1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int c = 0; c < 8; ++c)
        ListBox1->setColumnWidth(c, Columns[c].width);
    connect(ListBox1, &QTableView::pressed, this, [this](const QModelIndex& index) { ListBox1_MouseDown(index.row()); });
    ListBox1->viewport()->installEventFilter(this);

    // Each entry field under its column, column and field as wide as the numbers of
    // their kind need; the list, the page and what stands at its right edge widen with them.
    const std::optional<NumberRoom> rooms[8] = {std::nullopt,
                                                Plausible::Inches,
                                                Plausible::Inches,
                                                Plausible::Length,
                                                WholeRoom(0, 99999),
                                                WholeRoom(0, 99999),
                                                WholeRoom(-1000, 16948),
                                                Plausible::Temperature};
    int left = 20;
    for (int i = 0; i < 8; ++i) {
        auto* field = new QLineEdit(Body);
        field->setGeometry(left, 420, Columns[i].width, 20);
        ApplyLayoutFont(field, {});
        if (rooms[i])
            FitNumberField(field, *rooms[i]);
        ListBox1->setColumnWidth(i, field->width());
        connect(field, &QLineEdit::textChanged, this, [this, i] { EditF_TextChange(i); });
        EditF.push_back(field);
        left += field->width();
    }
    const int wider = std::max(0, left - 20 - ListBox1->width());
    ListBox1->resize(ListBox1->width() + wider, ListBox1->height());
    Body->setFixedSize(Body->width() + wider, Body->height());
    EditField1->resize(EditField1->width() + wider, EditField1->height());
    PushAdd = button(QStringLiteral("Add"), {419, 459, 80, 20}, false, [this] { PushAdd_Action(); });
    PushAdd->setEnabled(false);
    BevelDelete = button(QStringLiteral("Delete Entry"), {20, 460, 80, 18}, true, [this] { BevelDelete_Action(); });
    BevelClear = button(QStringLiteral("Clear List"), {128, 460, 80, 18}, true, [this] { BevelClear_Action(); });
    BevelDrop = button(QStringLiteral("Drop Tables"), {265, 460, 80, 18}, true, [this] { BevelDrop_Action(); });
    PushSave = button(QStringLiteral("Store"), {265, 500, 80, 20}, false, [this] { PushSave_Action(); });
    PushEval = button(QStringLiteral("Evaluate"), {419, 500, 80, 20}, false, [this] { PushEval_Action(); });
    PushEval->setEnabled(false);
    StaticText1 = label(QStringLiteral("URL:"), {14, 14, 36, 20}, Qt::AlignRight);
    // Room for the count of a file of a million rows.
    StaticText2 = label(QStringLiteral("0"), {20, 400, 160, 18});
    StaticText3 = label(QStringLiteral("0"), {440, 400, 60, 18}, Qt::AlignRight);
    StaticText4 = label(QStringLiteral("Source:"), {232, 54, 64, 20}, Qt::AlignRight);
    for (QWidget* atRight : {static_cast<QWidget*>(PushCollect), static_cast<QWidget*>(Combo),
                             static_cast<QWidget*>(StaticText4), static_cast<QWidget*>(StaticText3),
                             static_cast<QWidget*>(PushAdd), static_cast<QWidget*>(PushEval)})
        atRight->move(atRight->x() + wider, atRight->y());
}

void PropEvalWindow::AddMenuHandlers()
{
    App* app = App::Instance();
    if (!app)
        return;
    app->AddMenuHandler(this, QStringLiteral("FileFileEval"), [this] { return _FileFileEval_Action(); });
    app->AddMenuHandler(this, QStringLiteral("FileTolvaEval"), [this] { return _FileTolvaEval_Action(); });
    app->AddMenuHandler(this, QStringLiteral("FileCloseWindow"), [this] {
        close();
        return true;
    });
}

void PropEvalWindow::closeEvent(QCloseEvent* event)
{
    // A close while a Store or reading runs is the progress window's: the run ends at its
    // Stop, and the window closes once the handler has told what it did. Names typed in
    // the synonyms window, then the collected list, are asked about first.
    if ((synwin && !synwin->close()) || !MayDropCollected(true)) {
        event->ignore();
        return;
    }
    delete mItem.data();
    emit Closed();
    QWidget::closeEvent(event);
}

bool PropEvalWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (ListBox1 && watched == ListBox1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        ListBox1_DoubleClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- The list ----

Cells PropEvalWindow::Row(int row) const
{
    Cells cells;
    ListModel->Read(row, cells);
    return cells;
}

std::vector<Cells> PropEvalWindow::Rows() const
{
    std::vector<Cells> rows(size_t(ListModel->Count()));
    for (int r = 0; r < ListModel->Count(); ++r)
        ListModel->Read(r, rows[size_t(r)]);
    return rows;
}

int PropEvalWindow::TagOf(int row, int column) const
{
    const TextRowsModel::Tags tags = ListModel->TagsOf(row);
    return column == ThrustData::Type ? tags.first : column == ThrustData::Rpm ? tags.second : 0;
}

void PropEvalWindow::AppendRow(const Cells& cells, int tag0, int tag4) { ListModel->Append(cells, {tag0, tag4}); }

void PropEvalWindow::AppendRows(const std::vector<Cells>& rows)
{
    ListModel->HoldAppends(true);
    for (const Cells& row : rows)
        AppendRow(row);
    ListModel->HoldAppends(false);
}

void PropEvalWindow::ShowCount() { StaticText2->setText(QString::number(ListModel->rowCount())); }

void PropEvalWindow::ShowMessages(const QStringList& messages)
{
    if (!messages.isEmpty())
        Dialogs().Message(messages.join(QLatin1Char('\n')));
}

// ---- Collect ----

void PropEvalWindow::PushCollect_Action()
{
    const QString address = EditField1->text();
    if (address.isEmpty())
        return;
    PopupProps->setCurrentIndex(0);
    PopupProps_Change();
    Net::Request request(address);
    request.timeoutSeconds = fetchTimeoutSeconds;
    request.proxy = Prefs::Proxy();
    // The page comes on a thread of its own, under a progress window from the click on:
    // its bar follows the bytes received, and Stop (or closing this window, which closes
    // once the fetch has ended) gives it up.
    PushCollect->setEnabled(false);
    Net::Response response;
    {
        QPointer<PropEvalWindow> alive(this);
        ProgressDialog progress(this, db.get());
        running_ = &progress;
        response = ClassHTTP::Download(request, progress, QStringLiteral("Fetching the page ..."), address);
        progress.close();
        if (!alive)
            return;
        running_ = nullptr;
    }
    PushCollect->setEnabled(true);
    if (!response.ok) {
        Dialogs().Message(response.error);
        return;
    }
    const ThrustReaders::Result read =
        ThrustReaders::ReadWebTable(response.body, address, EditF[6]->text(), EditF[7]->text());
    AppendRows(read.rows);
    if (!read.rows.empty())
        collected_ = true;
    ShowCount();
    ShowMessages(read.messages);
}

// ---- File commands ----

bool PropEvalWindow::_FileFileEval_Action()
{
    ReadFile(QStringLiteral("Textdatei für Import auswählen"), QStringLiteral("text"), true);
    return true;
}

bool PropEvalWindow::_FileTolvaEval_Action()
{
    ReadFile(QStringLiteral("csv-Datei für Import auswählen"), QStringLiteral("csv"), false);
    return true;
}

void PropEvalWindow::ReadFile(const QString& title, const QString& filter, bool report)
{
    if (running_)
        return;
    const QString path = Dialogs().OpenFile(title, filter, Places::AppDir());
    if (path.isEmpty())
        return;
    const QString name = QFileInfo(path).fileName();
    ThrustReaders::FileResult result;
    const int before = ListModel->rowCount();
    // Line by line, each row kept as it is read and shown once the reading ends; Stop
    // keeps the rows read. A run of the document: closing this window or the document's
    // stops it, and they close once what was read has been told.
    std::optional<ProgressDialog> progress;
    if (QFileInfo(path).isFile()) {
        progress.emplace(this, db.get());
        running_ = &*progress;
        ListModel->HoldAppends(true);
        result = ThrustReaders::ReadFile(report ? ThrustReaders::FileKind::Report : ThrustReaders::FileKind::TolvaCsv,
                                         path, name, EditF[6]->text(), EditF[7]->text(),
                                         [this](const Cells& row) { AppendRow(row); }, *progress);
        running_ = nullptr;
        progress->close();
        // A file with binary data gives no row.
        if (result.binary)
            ListModel->Truncate(before);
        ListModel->HoldAppends(false);
        if (ListModel->rowCount() > before)
            collected_ = true;
    }
    if (!result.opened) {
        Dialogs().Message(QStringLiteral("The file \"%1\" could not be read.").arg(name));
        return;
    }
    if (result.stopped)
        result.messages << QStringLiteral("\"%1\" was read in part: the rows read before Stop are listed.").arg(name);
    ShowCount();
    ShowMessages(result.messages);
}

// ---- The entry row ----

bool PropEvalWindow::CheckAdd() const
{
    for (int i = 0; i < 8; ++i)
        if (i != ThrustData::Hub && EditF[i]->text().isEmpty())
            return false;
    return true;
}

void PropEvalWindow::EditF_TextChange(int) { PushAdd->setEnabled(CheckAdd()); }

bool PropEvalWindow::Add2List()
{
    Cells row;
    for (int i = 0; i < 8; ++i)
        row[i] = EditF[i]->text();
    const QString where = QStringLiteral("The entry row");
    if (const QString refusal = ThrustData::RowRefusal(row, where, {}, true); !refusal.isEmpty()) {
        Dialogs().Message(refusal);
        return false;
    }
    // Speeds, thrusts and altitudes are collected in whole numbers.
    for (int c : {ThrustData::Rpm, ThrustData::Thrust, ThrustData::Alt}) {
        const QString& cell = row[static_cast<size_t>(c)];
        const std::optional<double> value = Globals::ValTyped(cell);
        if (value && *value != std::trunc(*value)) {
            Dialogs().Message(where + QStringLiteral(", \"") + ThrustData::ColumnName(c) + QStringLiteral("\": \"")
                              + cell.trimmed() + QStringLiteral("\" is not a whole number."));
            return false;
        }
    }
    // The numbers as read, in the desktop's form: in the list and in the fields that stay.
    for (int c = ThrustData::Dia; c <= ThrustData::Temp; ++c) {
        row[static_cast<size_t>(c)] = Globals::ShownAsRead(row[static_cast<size_t>(c)]);
        Globals::ShowAsRead(EditF[c]);
    }
    AppendRow(row);
    collected_ = true;
    for (int i = 0; i < 6; ++i)
        EditF[i]->clear();
    EditF[0]->setFocus();
    return true;
}

void PropEvalWindow::PushAdd_Action()
{
    if (Add2List())
        PushAdd->setEnabled(false);
}

void PropEvalWindow::BevelDelete_Action()
{
    Globals::RemoveSelectedRows(ListBox1);
    ShowCount();
}

void PropEvalWindow::BevelClear_Action()
{
    ListModel->Clear();
    collected_ = false;
    ShowCount();
}

void PropEvalWindow::ListBox1_DoubleClick()
{
    synwin = new PropSynWindow(this);
}

// ---- Drop Tables ----

bool PropEvalWindow::DeleteConfirm()
{
    return Question(QStringLiteral("Delete prop evaluation tables?"), QStringLiteral("This action cannot be undone."),
                    QStringLiteral("Don't delete"), QStringLiteral("Delete"))
        == DialogHost::Answer::Cancel;
}

void PropEvalWindow::BevelDrop_Action()
{
    if (!DeleteConfirm())
        return;
    ListModel->Clear();
    collected_ = false;
    ShowCount();
    if (synwin)
        synwin->close();
    if (ThrustData::DropEvalTables(*db))
        emit ChangeNotices::Instance().TableChanged(db.get(), Schema::TableId::PData);
    DB2PopupProps();
    PopupProps->setCurrentIndex(0);
    PopupProps_Change();
    Src2Combo();
}

// ---- Store and Evaluate ----

int PropEvalWindow::AskNoSource()
{
    return Question(QStringLiteral("Source not specified"), QStringLiteral("Save data without source declaration?"),
                    QStringLiteral("Save"), QStringLiteral("Cancel"))
            == DialogHost::Answer::Default
        ? 0
        : 1;
}

QString PropEvalWindow::StoreRefusal() const
{
    for (int i = 0, count = ListModel->rowCount(); i < count; ++i)
        if (QString refusal = ThrustData::RowRefusal(Row(i), QStringLiteral("Row %1").arg(i + 1)); !refusal.isEmpty())
            return refusal;
    return {};
}

bool PropEvalWindow::EntryTyped() const
{
    // Altitude and temperature stay after Add: they are the row's settings, not an entry.
    for (int i = 0; i < 6 && i < int(EditF.size()); ++i)
        if (!EditF[size_t(i)]->text().trimmed().isEmpty())
            return true;
    return false;
}

bool PropEvalWindow::MayDropCollected(bool withEntry)
{
    const int count = ListModel ? ListModel->rowCount() : 0;
    const bool listed = collected_ && count > 0;
    const bool entry = withEntry && EntryTyped();
    if (!listed && !entry)
        return true;
    if (isVisible()) {
        raise();
        activateWindow();
    }
    QString about;
    if (listed)
        about = count == 1
            ? QStringLiteral("The point collected in the \"%1\" window is not stored yet.").arg(windowTitle())
            : QStringLiteral("The %1 points collected in the \"%2\" window are not stored yet.").arg(count).arg(windowTitle());
    else
        about = QStringLiteral("The values typed in the entry row of the \"%1\" window are not in the list yet.")
                    .arg(windowTitle());
    const QString why = entry ? QStringLiteral("The entry row holds values not added to the list: Add takes them in.")
                              : StoreRefusal();
    if (why.isEmpty())
        about += srcname.isEmpty()
            ? QStringLiteral(" Store keeps those whose propeller is known, without a source.")
            : QStringLiteral(" Store keeps those whose propeller is known, under the source \"%1\".")
                  .arg(ShownText::Isolated(srcname));
    const Globals::SaveWords words{QStringLiteral("Store Points?"), QStringLiteral("Store"), QStringLiteral("Don't store")};
    switch (Globals::AskLeaving(about, why, this, words)) {
    case Globals::Leaving::Keep: return PushSave_Action(true);
    case Globals::Leaving::Stay: return false;
    case Globals::Leaving::GiveUp: break;
    }
    collected_ = false;
    return true;
}

bool PropEvalWindow::PushSave_Action(bool leaving)
{
    const QString failed = ThrustData::EnsureEvalTables(*db);
    if (!failed.isEmpty()) {
        Dialogs().Message(failed + QStringLiteral(". No point was stored, and the list is as it was."));
        return false;
    }
    // Leaving, the question said the points go without a source.
    if (running_ || (srcname.isEmpty() && !leaving && AskNoSource() == 1))
        return false;
    // The rows are read one at a time, from the list itself.
    const int count = ListModel->rowCount();
    const auto row = [this](size_t i) { return Row(int(i)); };
    // One transaction, with progress and Stop; closing this window or the document's
    // stops it too, and they close once its outcome has been told. A cell edited into a
    // text that is no number stops it, naming it.
    ProgressDialog progress(this, db.get());
    running_ = &progress;
    const ThrustData::StoreResult result = ThrustData::StoreRows(*db, size_t(count), row, srcname, progress);
    running_ = nullptr;
    // A Stop pressed while the points were being stored came too late for them.
    const bool stoppedLate = result.ok && StoppedByTheEnd(progress);
    progress.close();
    if (!result.ok) {
        Dialogs().Message(result.stopped            ? QStringLiteral("Store was stopped: no point was stored, and the list is as it was.")
                          : !result.refused.isEmpty() ? result.refused + QStringLiteral(" Nothing was stored.")
                                                      : result.error + QStringLiteral(". No point was stored, and the list is as it was."));
        return false;
    }
    // The rows whose propeller was found leave the list.
    if (result.notFound.size() < size_t(count)) {
        ListModel->KeepOnly(result.notFound);
        ShowCount();
        StaticText3->setText(QString::number(result.stored));
    }
    if (stoppedLate)
        Dialogs().Message(QStringLiteral("Stop came after the last point: %1 of the %2 points were stored.")
                              .arg(result.stored)
                              .arg(count));
    if (result.stored > 0)
        emit ChangeNotices::Instance().TableChanged(db.get(), Schema::TableId::PData);
    DB2PopupProps();
    PopupProps->setCurrentIndex(0);
    PopupProps_Change();
    Src2Combo();
    Globals::SetComboToTag(Combo, result.sourceId);
    Combo_Change(Combo->currentIndex());
    // The rows left are those whose propeller is not known: still not stored.
    const int left = ListModel->rowCount();
    collected_ = collected_ && left > 0;
    if (collected_ && leaving)
        Dialogs().Message(left == 1 ? QStringLiteral("1 of the %1 points was not stored: no propeller of its name and "
                                                     "size is known (a synonym can give its name one). It stays in the list.")
                                          .arg(count)
                                    : QStringLiteral("%1 of the %2 points were not stored: no propeller of their name and "
                                                     "size is known (a synonym can give their name one). They stay in the list.")
                                          .arg(left)
                                          .arg(count));
    return !collected_;
}

void PropEvalWindow::PushEval_Action()
{
    const int propId = Globals::TagOf(PopupProps, PopupProps->currentIndex());
    if (propId > 0)
        emit EvaluateRequested(propId, Rows());
}

// ---- The stored-data browser ----

void PropEvalWindow::DB2PopupProps()
{
    PopupProps->clear();
    PopupProps->addItem(QStringLiteral("none selected"), 0);
    for (const ThrustData::Propeller& p : ThrustData::PropellersWithPoints(*db))
        PopupProps->addItem(ShownText::Isolated(p.label), p.id);
}

void PropEvalWindow::FollowPropellers()
{
    // A Store or a file read that runs fills the chooser itself once it has ended.
    if (db->Busy() || running_)
        return;
    const int shown = Globals::TagOf(PopupProps, PopupProps->currentIndex());
    DB2PopupProps();
    const int row = static_cast<int>(PopupProps->findData(shown));
    PopupProps->setCurrentIndex(std::max(0, row));
    propIndex_ = PopupProps->currentIndex();
    // The stored points of a propeller, with nothing collected over them, show as stored
    // now: none where the propeller or its points are gone.
    if (shown <= 0 || collected_)
        return;
    if (row > 0) {
        PopupProps_Change();
        return;
    }
    ListModel->Clear();
    ShowCount();
    PushEval->setEnabled(false);
}

void PropEvalWindow::PopupProps_Change()
{
    propIndex_ = PopupProps->currentIndex();
    const int id = Globals::TagOf(PopupProps, propIndex_);
    if (id <= 0) {
        PushEval->setEnabled(false);
        if (ListModel->rowCount() > 0)
            PushSave->setEnabled(true);
        return;
    }
    RowStream prop(*db, QStringLiteral("select Name, Dia, Pitch, Folder, Hub from ") + Schema::NameOf(Schema::TableId::Props)
                            + QStringLiteral(" where myid=?"),
                   {id});
    if (!prop.Next())
        return;
    Cells fixed;
    fixed[ThrustData::Type] = prop.Text(0);
    fixed[ThrustData::Dia] = ThrustData::NumberText(prop.Double(1));
    fixed[ThrustData::Pitch] = ThrustData::NumberText(prop.Double(2));
    if (prop.Int(3) != 0)
        fixed[ThrustData::Hub] = ThrustData::NumberText(prop.Double(4));
    const std::vector<ThrustData::Point> points = ThrustData::PointsOf(*db, id);
    const QScopedValueRollback browsing(browsing_, true);
    collected_ = false;
    ListModel->Clear();
    ListModel->HoldAppends(true);
    for (const ThrustData::Point& p : points) {
        Cells row = fixed;
        row[ThrustData::Rpm] = QString::number(p.n);
        row[ThrustData::Thrust] = QString::number(p.thr);
        row[ThrustData::Alt] = QString::number(p.alt);
        row[ThrustData::Temp] = ThrustData::NumberText(p.temp);
        AppendRow(row, id, p.srcId);
    }
    ListModel->HoldAppends(false);
    ShowCount();
    PushEval->setEnabled(true);
}

void PropEvalWindow::Src2Combo()
{
    const QSignalBlocker quiet(Combo);
    Combo->clear();
    Combo->addItem(QString(), 0);
    for (const ThrustData::Source& s : ThrustData::Sources(*db))
        Combo->addItem(s.name, s.id);
}

void PropEvalWindow::Combo_Change(int index)
{
    if (Combo->count() == 0)
        return;
    if (index < 0)
        index = ComboIndex;
    if (Combo->currentIndex() != index) {
        const QSignalBlocker quiet(Combo);
        Combo->setCurrentIndex(index);
    }
    if (Combo->currentText() != Combo->itemText(index)) {
        const QSignalBlocker quiet(Combo);
        Combo->setEditText(Combo->itemText(index));
    }
    ComboIndex = index;
    srcname = Combo->currentText();
}

void PropEvalWindow::Combo_TextChanged(const QString& text)
{
    if (Combo->currentIndex() == ComboIndex && text.compare(srcname, Qt::CaseInsensitive) != 0)
        srcname = text;
}

void PropEvalWindow::ListBox1_MouseDown(int row)
{
    if (row < 0 || row >= ListModel->rowCount() || !PushEval->isEnabled())
        return;
    Globals::SetComboToTag(Combo, TagOf(row, 4));
    Combo_Change(Combo->currentIndex());
}
