/*
 * The Qt window of the agenda program. TformMain builds four list pages, the two text boxes of the
 * editor, a speaker side panel, two template pop-ups and a column of command buttons. It hands
 * each command to TAgendaProgram, copying the lists' current rows into the model first and calling
 * ShowState afterwards to refresh the lists, status bar, caption and "Локально". Keys, focus and
 * clicks of the child widgets pass through one event filter into ListKey, EditorKey, TemplateKey,
 * SearchKey and FormKey; window-wide shortcuts act on key release. TItemDelegate draws every item,
 * TformChar and TformList are the small dialogs, and OpenAgenda reads the settings and starts
 * everything.
 */
#include "tools/agenda/app/agenda_forms.h"
#include "runtime/log_clock.h"

#include "controls/forms/unit_dbl.h"
#include "displays/kit/display_colors.h"
#include "runtime/datetime_format.h"
#include "runtime/os/keyboard_layout.h"
#include "runtime/forms/form_kit.h"
#include "runtime/hirestimer.h"
#include "runtime/myfuncs.h"
#include "runtime/myinifiles.h"
#include "runtime/numbers.h"
#include "runtime/program.h"
#include "runtime/secret_store.h"
#include "runtime/questions.h"
#include "runtime/vocabulary.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QHeaderView>
#include <QVBoxLayout>

#include <algorithm>

namespace rudivi::agenda {

namespace {

// Background of the editor box that is not being typed in.
const QColor kTemplateColour(236, 231, 225);
// The sign that separates an item's text from its speakers; ShownText cuts the text there.
const QChar kSpeakersSign(0x00A7);

// The small face drawn beside an item that has speakers.
const QImage& Smile()
{
    // The face is drawn once on first use and kept for every later paint.
    static const QImage image = [] {
        QImage img(24, 24, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(QColor(255, 220, 0));
        p.drawEllipse(QRectF(1.5, 1.5, 21, 21));
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(7, 7, 3, 4));
        p.drawEllipse(QRectF(14, 7, 3, 4));
        p.setBrush(Qt::NoBrush);
        // Qt arc angles are in sixteenths of a degree: the mouth starts at 200° and spans 140°.
        p.drawArc(QRectF(6, 8, 12, 10), 200 * 16, 140 * 16);
        return img;
    }();
    return image;
}

// The face stands 52 scaled pixels from the text's left, but in a list whose
// items start with a TAB never over the item's number: then it ends 2 pixels
// before the text the TAB leads to (at the row's left at the least).
int SmileLeft(const QWidget* list, int textLeft, bool tabbed)
{
    const int designed = list ? forms::ScalePPI(list, 52) : 52;
    if (!tabbed)
        return designed;
    // For example, with textLeft 60 and the face 24 pixels wide the face starts at min(52,
    // 60-24-2) = 34. With textLeft 20 the result would be -6, which is clamped to 0.
    return std::max(0, std::min(designed, textLeft - Smile().width() - 2));
}

QString ShownText(const QString& line)
{
    // Only the text before the first TAB is shown, and only the part of that before the speakers
    // sign, e.g. "abc§d\te" shows "abc".
    const qsizetype tab = line.indexOf(u'\t');
    QString head = tab < 0 ? line : line.left(tab);
    const qsizetype sign = head.indexOf(kSpeakersSign);
    return sign < 0 ? head : head.left(sign);
}

// The lines of the disabled key-help list; the lower-case single words are its section headings.
const char* const kKeyHelp[] = {
    "повестка дня",          "Строку вверх        Ctrl+Up", "Строку вниз         Ctrl+Down",
    "Удалить строку      Ctrl+Delete", "Копировать          Ctrl+C", "Вставить            Ctrl+V",
    "Редактировать       Enter",  "Новая строка        символ", "Показать шаблон     правая кнопка",
    "Шаблоны             F1",     "Послать             Ctrl+Home", "файлы",
    "Новая               Ctrl+N", "Из архива...        Ctrl+O", "В архив             Ctrl+S",
    "редактор",              "Готово              Enter", "Отмена              Esc",
    "Выбор языка         Tab",    "Спецсимвол          Ctrl+D", "По вопросу          F6",
    "Предпросмотр        F11",    "Перенос строк       F12",
};

} // namespace

// ---- TformChar

const QString& TformChar::Characters()
{
    // The characters are built once from fixed code points: 4 + 6 + 10 + 5 = 25, one for each cell
    // of the 5×5 grid, which indexes them directly.
    static const QString chars = [] {
        QString s;
        s += QChar(0x2070);
        s += QChar(0x00B9);
        s += QChar(0x00B2);
        s += QChar(0x00B3);
        for (char16_t c = 0x2074; c <= 0x2079; ++c)
            s += QChar(c);
        for (char16_t c = 0x2080; c <= 0x2089; ++c)
            s += QChar(c);
        for (char16_t c : {0x00BC, 0x00BD, 0x00BE, 0x00B0, 0x00A4})
            s += QChar(c);
        return s;
    }();
    return chars;
}

TformChar::TformChar(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(u"Специальный символ"_qs);
    auto* grid = new QTableWidget(5, 5, this);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setFont(QFont(u"Verdana"_qs, 18));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int i = 0; i < 5; ++i) {
        grid->setColumnWidth(i, 60);
        grid->setRowHeight(i, 56);
    }
    for (int i = 0; i < 25; ++i) {
        auto* cell = new QTableWidgetItem(QString(Characters()[i]));
        cell->setTextAlignment(Qt::AlignCenter);
        grid->setItem(i / 5, i % 5, cell);
    }
    // A double click takes the cell's character and closes the dialog; the caller reads SelChar
    // after exec.
    connect(grid, &QTableWidget::itemDoubleClicked, this, [this](QTableWidgetItem* cell) {
        SelChar = cell->text();
        accept();
    });
    (new QVBoxLayout(this))->addWidget(grid);
    resize(5 * 60 + 24, 5 * 56 + 24);
}

// ---- TformList

TformList::TformList(const QStringList& list, bool writable, QWidget* parent)
    : QDialog(parent), ListView(new QListWidget(this)), Edit1(new QLineEdit(this)),
      OpenButton(new QPushButton(writable ? u"Сохранить"_qs : u"Открыть"_qs, this)), FCaptions(ListCaptions(list))
{
    setWindowTitle(u"Список файлов на FTP"_qs);
    setMinimumSize(608, 400);
    setMaximumSize(1400, 1050);
    // The list shows captions without extensions, and Confirm compares the typed name against
    // those same captions.
    ListView->setViewMode(QListView::ListMode);
    ListView->addItems(FCaptions);
    // In open mode the box is read-only, so a name can only come from clicking a listed caption.
    Edit1->setReadOnly(!writable);
    OpenButton->setDefault(true);
    auto* cancel = new QPushButton(u"Отмена"_qs, this);
    // A single click only copies the caption. A double click accepts it as an existing name
    // without going through Confirm.
    connect(ListView, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { Edit1->setText(item->text()); });
    connect(ListView, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        Edit1->setText(item->text());
        newValue = false;
        accept();
    });
    connect(OpenButton, &QPushButton::clicked, this, &TformList::Confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Edit1, 1);
    buttons->addWidget(OpenButton);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListView, 1);
    layout->addLayout(buttons);
}

void TformList::Confirm()
{
    const QString name = Edit1->text();
    // A rejected name leaves the dialog open with no message.
    if (!ListNameAcceptable(name))
        return;
    // The comparison is case-sensitive, so "Name" typed next to a listed "name" counts as a new
    // name.
    newValue = !FCaptions.contains(name);
    accept();
}

void TformList::keyPressEvent(QKeyEvent* event)
{
    // Esc is swallowed while the name box has the focus, so a half-typed name is not lost. Enter
    // anywhere goes through Confirm rather than the default button.
    if (event->key() == Qt::Key_Escape && Edit1->hasFocus())
        return;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        Confirm();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- TItemDelegate

TItemDelegate::TItemDelegate(TAgendaModel& model, int list, bool tabbed, QObject* parent)
    : QStyledItemDelegate(parent), FModel(model), FList(list), FTabbed(tabbed)
{
}

void TItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString line = index.data().toString();
    TLangString item;
    LineToLangString(item, line);
    // Both languages filled give light yellow, Velmor alone light green, and anything else pale
    // red. Even rows are lightened, and a selected row is blended with the palette highlight.
    QColor back = !item.sVelmor.isEmpty() && !item.sRussian.isEmpty() ? QColor(255, 255, 224)
                  : !item.sVelmor.isEmpty()                          ? QColor(224, 255, 224)
                                                                     : QColor(255, 240, 240);
    if (index.row() % 2 == 0)
        back = displays::HighlightColor(back, 6);
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) {
        const QColor caption = option.palette.color(QPalette::Highlight);
        back = ColorFromBGR(BlendColors(ColorToBGR(caption), ColorToBGR(back), 0.6f));
    }
    const QRect r = option.rect;
    painter->save();
    painter->fillRect(r, back);
    // The edit and insert marks appear only on the model's current page, and only for the three
    // lists from alMain to alInit. The speech list is not in that range, and delegates built with
    // -1 never match.
    if (FList >= alMain && FList <= alInit && FList == FModel.Page) {
        if (index.row() == FModel.EditIndex) {
            QLinearGradient g(r.left(), 0, r.left() + 60, 0);
            g.setColorAt(0, Qt::red);
            g.setColorAt(1, back);
            painter->fillRect(QRect(r.left(), r.top(), 60, r.height()), g);
        }
        if (index.row() == FModel.InsertIndex) {
            QLinearGradient g(0, r.bottom() - 20, 0, r.bottom());
            g.setColorAt(0, back);
            g.setColorAt(1, QColor(0, 255, 0));
            painter->fillRect(QRect(r.left(), r.bottom() - 20, r.width(), 20), g);
        }
    }
    painter->setPen(Qt::lightGray);
    painter->drawLine(r.topLeft(), r.topRight());
    painter->setPen(selected ? option.palette.color(QPalette::HighlightedText) : Qt::black);
    // Tabbed lists get a leading TAB, and the bottom 20 pixels stay free for the small numbers.
    const QString text = (FTabbed ? u"\t"_qs : QString()) + ShownText(line);
    painter->drawText(r.adjusted(4, 2, 0, -20), Qt::TextWordWrap | Qt::TextExpandTabs, text);
    // Where the item's text (its number) starts after the leading TAB.
    const QFontMetrics textMetrics(painter->font());
    // The width of "\tx" minus that of "x" gives where the text after the TAB begins. The large
    // rectangle keeps the measure from wrapping.
    const int textLeft =
        4 + (FTabbed ? textMetrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 10), Qt::TextExpandTabs, u"\tx"_qs).width() -
                           textMetrics.horizontalAdvance(u'x')
                     : 0);
    QFont small = painter->font();
    small.setPointSize(8);
    painter->setFont(small);
    const int speakers = GetAuxCount(item);
    // Items with speakers get the face and their count in red at the top right; the bottom right
    // always shows the GetLangMaxLength value in grey.
    if (speakers > 0) {
        painter->drawImage(r.left() + SmileLeft(option.widget, textLeft, FTabbed), r.top() + 2, Smile());
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText) : Qt::red);
        painter->drawText(r.adjusted(0, 2, -4, 0), Qt::AlignRight | Qt::AlignTop, QString::number(speakers));
    }
    painter->setPen(selected ? option.palette.color(QPalette::HighlightedText) : Qt::gray);
    painter->drawText(r.adjusted(0, 0, -4, -2), Qt::AlignRight | Qt::AlignBottom,
                      QString::number(GetLangMaxLength(item)));
    painter->restore();
}

QSize TItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Without a widget the width falls back to 400. Without wrapping an item is one text line plus
    // 28 pixels.
    const int width = option.widget ? option.widget->width() : 400;
    if (!Wrap)
        return QSize(width, QFontMetrics(option.font).height() + 28);
    // The measure puts the TAB in front and keeps the room for the small
    // texts at the bottom.
    return QSize(width, forms::ListItemHeight(option.font, width, ShownText(index.data().toString())) + 20);
}

// ---- TformMain

TformMain::TformMain(std::unique_ptr<TAgendaProgram> program, QWidget* parent)
    : QMainWindow(parent), FProgram(std::move(program))
{
    setWindowTitle(CaptionWithVersion(FProgram->Caption));
    BuildControls();
    // The chooser is set only after BuildControls. It returns the name box's text, which after a
    // double click is the clicked caption, and nothing when the dialog is cancelled.
    FProgram->ChooseRemoteName = [this](const QStringList& names, bool writable) -> std::optional<TListChoice> {
        TformList dialog(names, writable, this);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return TListChoice{dialog.Edit1->text(), dialog.newValue};
    };
    // Every change to the clipboard is passed through NormaliseClipboardText.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TformMain::NormaliseClipboardText);
    connect(qApp, &QApplication::focusChanged, this, &TformMain::FocusMoved);
    FClock = std::make_unique<THiResTimer>();
    FClock->SetInterval(1000);
    // Once a second the clock writes the local date and time into the first status label.
    FClock->SetBeforeTimer(
        [this](THiResTimer*) { Status[0]->setText(FormatDateTime(u"hh:nn:ss, dd.mm.yy"_qs, LocalTimeNow())); });
    FClock->SetEnabled(true);
    // HideControls, ShowState and ChoosePage need the controls built above, so they come last.
    HideControls();
    ShowState();
    ChoosePage(alMain);
}

TformMain::~TformMain()
{
    if (FClock)
        FClock->SetEnabled(false);
    // The window leaves the clipboard chain and stops following the focus
    // before its controls go.
    disconnect(QApplication::clipboard(), nullptr, this, nullptr);
    disconnect(qApp, nullptr, this, nullptr);
}

void TformMain::BuildControls()
{
    PageControl1 = new QTabWidget(this);
    const char* const pages[] = {" Основные ", " Дополнительные ", " Инициативы ", " Выступающие "};
    for (int i = 0; i < kListCount; ++i) {
        auto* list = new QListWidget;
        // Every list except the speech list is drawn with a leading TAB. The list's index tells
        // the delegate which page it belongs to.
        list->setItemDelegate(new TItemDelegate(FProgram->Model, i, i != alSpeech, list));
        list->setWordWrap(true);
        list->installEventFilter(this);
        // The clicks go to the viewport: the right button is taken there.
        list->viewport()->installEventFilter(this);
        list->setContextMenuPolicy(Qt::NoContextMenu);
        forms::InstallListHoverHint(list);
        FLists[static_cast<std::size_t>(i)] = list;
        QWidget* page = list;
        // The speech page gets a search box above its list; typing selects the first name that
        // starts with the text.
        if (i == alSpeech) {
            page = new QWidget;
            Edit1 = new QLineEdit(page);
            Edit1->installEventFilter(this);
            auto* l = new QVBoxLayout(page);
            l->setContentsMargins(0, 0, 0, 0);
            l->addWidget(Edit1);
            l->addWidget(list);
            connect(Edit1, &QLineEdit::textEdited, this, [this](const QString& text) {
                const int found = FindByPrefix(FProgram->Model.Lists[alSpeech], text);
                if (found >= 0)
                    List(alSpeech)->setCurrentRow(found);
            });
        }
        PageControl1->addTab(page, QString::fromUtf8(pages[i]));
        // The current rows are read first, so the model edits the row that was double-clicked.
        connect(list, &QListWidget::itemDoubleClicked, this, [this] {
            ReadSelections();
            if (const auto line = FProgram->Model.EditSelected())
                SetTopic(*line), memoRus->setFocus();
        });
    }
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int page) {
        // ChoosePage sets the tab itself, which emits currentChanged again; after the model has
        // taken the page, the check stops a second call.
        if (page != FProgram->Model.Page)
            ChoosePage(page);
    });

    memoRus = new QPlainTextEdit;
    memoVel = new QPlainTextEdit;
    for (QPlainTextEdit* box : {memoRus, memoVel}) {
        // Tab is not inserted into the text; EditorKey takes it and moves to the other box.
        box->setTabChangesFocus(false);
        box->installEventFilter(this);
        box->setMaximumHeight(90);
    }
    listSpeaker = new QListWidget;
    // Drawn as every list; its height does not follow "Перенос строк (F12)".
    auto* speakerItems = new TItemDelegate(FProgram->Model, -1, false, listSpeaker);
    speakerItems->Wrap = false;
    listSpeaker->setItemDelegate(speakerItems);
    listSpeaker->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listSpeaker->installEventFilter(this);
    forms::InstallListHoverHint(listSpeaker);
    Panel5 = new QWidget;
    auto* side = new QHBoxLayout(Panel5);
    side->setContentsMargins(0, 0, 0, 0);
    auto* fold = new QPushButton(u"«"_qs);
    fold->setMaximumWidth(24);
    connect(fold, &QPushButton::clicked, this, &TformMain::FoldSpeakers);
    side->addWidget(fold);
    side->addWidget(listSpeaker);

    // Both template pop-ups are children of the tab widget, so ShowTemplates sizes and places them
    // inside its area.
    ListPattern = new QListWidget(PageControl1);
    ListPattern->setItemDelegate(new TItemDelegate(FProgram->Model, -1, true, ListPattern));
    ListPattern->installEventFilter(this);
    forms::InstallListHoverHint(ListPattern);
    connect(ListPattern, &QListWidget::itemDoubleClicked, this, [this] { TakeTemplate(); });
    PanelPatternS = new QWidget(PageControl1);
    ListPatternS = new QListWidget(PanelPatternS);
    ListPatternS->setItemDelegate(new TItemDelegate(FProgram->Model, -1, false, ListPatternS));
    ListPatternS->setWordWrap(true);
    ListPatternS->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListPatternS->installEventFilter(this);
    forms::InstallListHoverHint(ListPatternS);
    connect(ListPatternS, &QListWidget::itemDoubleClicked, this, [this] { TakeTemplate(); });
    Edit2 = new QLineEdit(PanelPatternS);
    Edit2->installEventFilter(this);
    connect(Edit2, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int found = FindByPrefix(FProgram->Model.SpeakerTemplates, text);
        ListPatternS->clearSelection();
        if (found >= 0)
            ListPatternS->setCurrentRow(found);
    });
    auto* pl = new QVBoxLayout(PanelPatternS);
    pl->addWidget(Edit2);
    pl->addWidget(ListPatternS);

    CheckBox1 = new QCheckBox(u"Перенос строк (F12)"_qs);
    CheckBox1->setChecked(true);
    connect(CheckBox1, &QCheckBox::toggled, this, &TformMain::SetWrap);
    SpinEdit1 = new QSpinBox;
    // The preview's font size is twice this value (Preview), so the range gives 40 to 80.
    SpinEdit1->setRange(20, 40);
    SpinEdit1->setValue(30);
    BitBtn1 = new QPushButton(u"По алфавиту"_qs);
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        FProgram->Model.SortSpeechPage();
        ShowState();
    });

    auto* editor = new QVBoxLayout;
    editor->addWidget(memoRus);
    editor->addWidget(memoVel);
    auto* editorRow = new QHBoxLayout;
    editorRow->addLayout(editor, 1);
    editorRow->addWidget(Panel5);
    FEditorRow = editorRow;
    auto* options = new QHBoxLayout;
    options->addWidget(CheckBox1);
    options->addWidget(SpinEdit1);
    options->addWidget(BitBtn1);
    options->addStretch();
    auto* leftSide = new QVBoxLayout;
    leftSide->addWidget(PageControl1, 1);
    leftSide->addLayout(options);
    leftSide->addLayout(editorRow);
    auto* central = new QWidget;
    auto* all = new QHBoxLayout(central);
    all->addLayout(leftSide, 1);
    all->addWidget(BuildButtons());
    setCentralWidget(central);

    // Label 0 shows the clock, label 1 the Server address and label 2, which takes the rest of the
    // width, Status2.
    for (int i = 0; i < 3; ++i) {
        Status[i] = new QLabel;
        statusBar()->addWidget(Status[i], i == 2 ? 1 : 0);
    }
    QFont bold(u"Verdana"_qs, 10, QFont::Bold);
    Status[0]->setFont(bold);
    Status[1]->setFont(bold);
    Status[0]->setAutoFillBackground(true);
    QPalette clock = Status[0]->palette();
    clock.setColor(QPalette::Window, QColor(160, 255, 160));
    Status[0]->setPalette(clock);
    Status[1]->setText(FProgram->Server.address);
    resize(1200, 800);
}

QWidget* TformMain::BuildButtons()
{
    auto* panel = new QWidget;
    auto* l = new QVBoxLayout(panel);
    // Each button is created, given its hint and connected in one step; "Локально" keeps its
    // pointer so ShowState can enable it.
    auto add = [&](const QString& text, const QString& hint, auto slot) {
        auto* b = new QPushButton(text, panel);
        b->setToolTip(hint);
        connect(b, &QPushButton::clicked, this, slot);
        l->addWidget(b);
        return b;
    };
    add(u"Новая"_qs, u"Новая повестка дня"_qs, [this] { NewAgenda(); });
    add(u"Из архива..."_qs, u"Загрузить повестку дня из архива"_qs, [this] { OpenArchive(); });
    add(u"В архив"_qs, u"Сохранить повестку дня в архиве"_qs, [this] { Run(&TAgendaProgram::Store); });
    add(u"В архив как..."_qs, u"Сохранить повестку дня в архиве под новым именем"_qs,
        [this] { Run(&TAgendaProgram::StoreAs); });
    btnLocal = add(u"Локально"_qs, u"Работать с локальным архивом"_qs, [this] {
        FProgram->SwitchLocal(QDate::currentDate());
        ShowState();
    });
    l->addSpacing(12);
    add(u"Считать"_qs, u"Повестка дня будет считана с сервера"_qs, [this] { Run(&TAgendaProgram::Fetch); });
    add(u"Послать"_qs, u"Вся повестка дня будет отправлены на сервер"_qs, [this] { Run(&TAgendaProgram::Send); });
    add(u"Посл.дополн."_qs, u"Дополнительные вопросы будут отправлены на сервер"_qs,
        [this] { Run(&TAgendaProgram::SendAux); });
    add(u"Счт. шаблоны"_qs, u"Шаблоны будут считаны с сервера"_qs, [this] { Run(&TAgendaProgram::FetchTemplates); });
    add(u"Посл. шаблоны"_qs, u"Шаблоны будут отправлены на сервер"_qs, [this] { Run(&TAgendaProgram::SendTemplates); });
    add(u"Сохр. в DBFS"_qs, u"Название заседания будет отправлено на сервер"_qs, [this] {
        FProgram->SaveTitle(memoRus->toPlainText(), memoVel->toPlainText());
    });
    ListBox1 = new QListWidget(panel);
    for (const char* line : kKeyHelp)
        ListBox1->addItem(QString::fromUtf8(line));
    ListBox1->setEnabled(false);
    ListBox1->setMinimumWidth(260);
    l->addWidget(ListBox1, 1);
    return panel;
}

void TformMain::Run(void (TAgendaProgram::*command)())
{
    // Pop-ups close and the current rows reach the model before the command, and the window is
    // refreshed after it.
    HideControls();
    ReadSelections();
    ((*FProgram).*command)();
    ShowState();
}

// An agenda opened from the local archive is shown with the focus in its
// list and both text boxes in the templates' colour.
void TformMain::OpenArchive()
{
    HideControls();
    ReadSelections();
    const bool opened = FProgram->OpenArchive();
    ShowState();
    // An FTP open, or one that was cancelled, leaves the focus where it was.
    if (!opened || FProgram->UseFtp)
        return;
    ActiveList()->setFocus();
    ColourBoxes(nullptr);
}

void TformMain::FillList(QListWidget* list, const QStringList& items, int selected)
{
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown << list->item(i)->text();
    // The list is rebuilt only when its texts differ, so an unchanged list keeps its items; the
    // row is set either way, and -1 clears it.
    if (shown != items) {
        list->clear();
        list->addItems(items);
    }
    list->setCurrentRow(selected);
    list->viewport()->update();
}

void TformMain::ShowState()
{
    TAgendaModel& m = FProgram->Model;
    for (int i = 0; i < kListCount; ++i)
        FillList(List(i), m.Lists[static_cast<std::size_t>(i)], m.Selected[static_cast<std::size_t>(i)]);
    // The model keeps no selection for the template lists, so they keep their own current row.
    FillList(ListPattern, m.Patterns, ListPattern->currentRow());
    FillList(ListPatternS, m.SpeakerTemplates, ListPatternS->currentRow());
    Status[2]->setText(FProgram->Status2);
    btnLocal->setEnabled(FProgram->LocalEnabled);
    setWindowTitle(CaptionWithVersion(FProgram->Caption));
}

void TformMain::ReadSelections()
{
    for (int i = 0; i < kListCount; ++i)
        FProgram->Model.Selected[static_cast<std::size_t>(i)] = List(i)->currentRow();
}

void TformMain::ChoosePage(int page)
{
    // The rows of the page being left are saved before the model switches pages and the editor is
    // cleared.
    ReadSelections();
    FProgram->Model.ChoosePage(page);
    ClearEditor();
    PageControl1->setCurrentIndex(page);
    BitBtn1->setVisible(page == alSpeech);
    ActiveList()->setFocus();
    ShowState();
}

void TformMain::SetTopic(const QString& buffer)
{
    const TEditorTexts texts = agenda::SetTopic(buffer);
    memoRus->setPlainText(texts.russian);
    memoVel->setPlainText(texts.velmor);
    listSpeaker->clear();
    listSpeaker->addItems(texts.speakers);
}

void TformMain::HideControls()
{
    ListPattern->hide();
    PanelPatternS->hide();
    // Hiding the pop-ups also unfolds the speaker panel to full width.
    SetSidePanel(600);
}

void TformMain::NewAgenda()
{
    HideControls();
    // The editor is cleared only when the user agreed to lose the agenda.
    if (FProgram->New(QDate::currentDate()))
        ClearEditor();
    ShowState();
}

void TformMain::ClearEditor()
{
    memoRus->clear();
    memoVel->clear();
    listSpeaker->clear();
}

// The box being typed in has the window's colour, the other the templates'.
void TformMain::ColourBoxes(QPlainTextEdit* active)
{
    for (QPlainTextEdit* box : {memoRus, memoVel}) {
        QPalette colours = box->palette();
        colours.setColor(QPalette::Base, box == active ? palette().color(QPalette::Base) : kTemplateColour);
        box->setPalette(colours);
    }
}

// A list taken by a click, a key or the program empties the editor; the
// window coming back from a dialog or a pop-up does not.
void TformMain::EnterList(Qt::FocusReason reason)
{
    LeaveEditor();
    // Focus returning from a dialog or pop-up keeps the editor's text; any other way into a list
    // empties it.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    ClearEditor();
    ColourBoxes(nullptr);
}

// Focus moving inside the window: out of the editor the edit and insert
// signs go (unless a template pop-up took it); out of the speaker templates
// and their search box the pop-up hides.
void TformMain::FocusMoved(QWidget* from, QWidget* to)
{
    // Focus moves into other windows are ignored.
    if (!to || to->window() != this)
        return;
    const auto inEditor = [this](QWidget* w) { return w == memoRus || w == memoVel || w == listSpeaker; };
    const auto inSpeakerTemplates = [this](QWidget* w) { return w == ListPatternS || w == Edit2; };
    if (inSpeakerTemplates(from) && !inSpeakerTemplates(to))
        PanelPatternS->hide();
    // Leaving the editor for an open template pop-up keeps the edit and insert marks.
    if (FInEditor && inEditor(from) && !inEditor(to) && !ListPattern->isVisible() && !PanelPatternS->isVisible())
        LeaveEditor();
}

int TformMain::Scaled(int pixels) const
{
    return forms::ScalePPI(this, pixels);
}

// The boxes end 4 pixels before the side panel; a folded panel shows only "«".
void TformMain::SetSidePanel(int pixels)
{
    FSidePanel = pixels;
    Panel5->setFixedWidth(Scaled(pixels));
    FEditorRow->setSpacing(Scaled(4));
    // The speakers box is visible only at 300 scaled pixels or more; 30 leaves just the fold
    // button.
    listSpeaker->setVisible(pixels >= 300);
}

void TformMain::FoldSpeakers()
{
    // F6 and the fold button switch between 30 and 600; unfolding also puts the focus in the
    // speakers box.
    if (FSidePanel >= 300) {
        SetSidePanel(30);
        return;
    }
    SetSidePanel(600);
    listSpeaker->setFocus();
}

void TformMain::Preview()
{
    const auto [russian, velmor] = PreviewTexts(memoRus->toPlainText(), memoVel->toPlainText());
    controls::TAgendaDbl preview(TLangString::Create(russian, velmor), SpinEdit1->value() * 2);
    // Tag 1 is used when the Velmor box has the focus, 0 otherwise.
    preview.SetTag(memoVel->hasFocus() ? 1 : 0);
    forms::ShowModally(preview);
}

void TformMain::showEvent(QShowEvent* event)
{
    // The Russian keyboard layout is chosen before the main page takes the focus.
    os::SelectRussianKeyboardLayout();
    HideControls();
    ChoosePage(alMain);
    QMainWindow::showEvent(event);
}

// Variable-height items change height with the width.
void TformMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    ActiveList()->doItemsLayout();
    ActiveList()->viewport()->update();
}

QStringList TformMain::SpeakerLines() const
{
    QStringList lines;
    for (int i = 0; i < listSpeaker->count(); ++i)
        lines << listSpeaker->item(i)->text();
    return lines;
}

bool TformMain::Done()
{
    ReadSelections();
    // A refused item leaves the editor as it is; an accepted one goes through Cancel, which moves
    // the selection on and returns the focus to the list.
    if (!FProgram->Done(memoRus->toPlainText(), memoVel->toPlainText(), SpeakerLines()))
        return false;
    Cancel();
    return true;
}

void TformMain::Cancel()
{
    HideControls();
    FProgram->Model.SelectNext();
    LeaveEditor();
    ShowState();
    ActiveList()->setFocus();
}

void TformMain::EnterEditor()
{
    // The guard makes sure the model is told only once per stay in the editor, even when the focus
    // moves between the editor's boxes.
    if (FInEditor)
        return;
    FInEditor = true;
    ReadSelections();
    FProgram->Model.EnterEditor(memoRus->toPlainText().isEmpty() && memoVel->toPlainText().isEmpty());
    ActiveList()->viewport()->update();
}

void TformMain::LeaveEditor()
{
    FInEditor = false;
    FProgram->Model.LeaveEditor();
    ActiveList()->viewport()->update();
}

void TformMain::ShowTemplates(bool centred)
{
    // The speaker pop-up is used on the speech page or from the speakers box. Otherwise the
    // pattern pop-up is used, and its placeholder is stamped with the current time first.
    const bool speakers = FProgram->Model.Page == alSpeech || listSpeaker->hasFocus();
    QWidget* popup = speakers ? PanelPatternS : static_cast<QWidget*>(ListPattern);
    if (speakers) {
        Edit2->clear();
        ListPatternS->clearSelection();
    } else {
        FProgram->Model.StampPlaceholder(QDateTime::currentDateTime());
        ShowState();
    }
    const QSize area = PageControl1->size();
    // The pop-up is two thirds of the tab area wide and half as high, centred across. For a
    // 900×600 area it is 600×300 at x 150, and y is 150 when centred or 300 at the bottom.
    popup->resize(area.width() * 2 / 3, area.height() / 2);
    const int x = (area.width() - popup->width()) / 2;
    const int y = centred && !speakers ? (area.height() - popup->height()) / 2 : area.height() - popup->height();
    popup->move(x, y);
    popup->show();
    popup->raise();
    (speakers ? static_cast<QWidget*>(ListPatternS) : ListPattern)->setFocus();
}

void TformMain::TakeTemplate()
{
    TAgendaModel& m = FProgram->Model;
    // A visible pattern list with a current row wins: its pattern fills the editor.
    if (ListPattern->isVisible() && ListPattern->currentRow() >= 0) {
        SetTopic(m.Patterns.value(ListPattern->currentRow()));
        HideControls();
        memoRus->setFocus();
        return;
    }
    QStringList chosen;
    // Speaker templates are taken from the selected rows, or from the current row when none is
    // selected.
    for (QListWidgetItem* item : ListPatternS->selectedItems())
        chosen << item->text();
    if (chosen.isEmpty() && ListPatternS->currentItem())
        chosen << ListPatternS->currentItem()->text();
    HideControls();
    // On the speech page the first chosen template becomes the topic; elsewhere the chosen names
    // are merged into the item's speakers.
    if (m.Page == alSpeech) {
        if (!chosen.isEmpty())
            SetTopic(chosen.first());
        memoRus->setFocus();
        return;
    }
    const QStringList merged = MergeSpeakers(SpeakerLines(), chosen);
    listSpeaker->clear();
    listSpeaker->addItems(merged);
    listSpeaker->setFocus();
}

bool TformMain::ListKey(QKeyEvent* event)
{
    TAgendaModel& m = FProgram->Model;
    ReadSelections();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    bool changed = false;
    // Only moves and deletes that changed something mark the agenda as edited. A paste marks it on
    // its own, and a copy never does.
    if (ctrl && event->key() == Qt::Key_Down)
        changed = m.MoveDown();
    else if (ctrl && event->key() == Qt::Key_Up)
        changed = m.MoveUp();
    else if (ctrl && event->key() == Qt::Key_Delete)
        changed = m.DeleteItem();
    else if (ctrl && event->key() == Qt::Key_C)
        m.CopyItem();
    else if (ctrl && event->key() == Qt::Key_V) {
        if (const auto line = m.Paste()) {
            FProgram->MarkEdited();
            SetTopic(*line);
            memoRus->setFocus();
        }
    } else if (!ctrl && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (const auto line = m.EditSelected()) {
            SetTopic(*line);
            memoRus->setFocus();
        }
    } else if (event->key() == Qt::Key_F1) {
        ShowTemplates(false);
    } else if (!ctrl && !event->text().isEmpty() && event->text()[0].isPrint()) {
        StartItemWith(event->text()[0]);
    } else {
        // Unhandled keys return false, so the filter lets the list handle them.
        return false;
    }
    if (changed)
        FProgram->MarkEdited();
    ShowState();
    return true;
}

// "Новая строка": a character other than a blank becomes the whole Russian
// text of a new item.
void TformMain::StartItemWith(QChar c)
{
    FProgram->Model.StartNewItem();
    // A blank starts an empty item; any other character becomes the Russian text, with the cursor
    // after it.
    memoRus->setPlainText(c == u' ' ? QString() : QString(c));
    memoVel->clear();
    listSpeaker->clear();
    memoRus->setFocus();
    memoRus->moveCursor(QTextCursor::End);
}

// A character that no control of the window took (a command button or the
// wrap box has the focus) starts a new item too.
void TformMain::keyPressEvent(QKeyEvent* event)
{
    // Without Ctrl or Alt, a printable character starts a new item here too.
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !event->text().isEmpty() &&
        event->text()[0].isPrint()) {
        StartItemWith(event->text()[0]);
        ShowState();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool TformMain::EditorKey(QObject* box, QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    auto* text = qobject_cast<QPlainTextEdit*>(box);
    // "Готово" from both text boxes and the speakers box.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Done();
        return true; // swallowed either way
    }
    if (event->key() == Qt::Key_Escape) {
        Cancel();
        return true;
    }
    // Up on the first line or Down on the last line moves to the other box. In a two-line box,
    // Down on block 1 with blockCount 2 moves.
    const bool upOnFirst = event->key() == Qt::Key_Up && text && text->textCursor().blockNumber() == 0;
    const bool downOnLast =
        event->key() == Qt::Key_Down && text && text->textCursor().blockNumber() == text->document()->blockCount() - 1;
    if (text && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab || upOnFirst || downOnLast)) {
        (text == memoRus ? memoVel : memoRus)->setFocus();
        return true;
    }
    if (text && ctrl && event->key() == Qt::Key_A) {
        text->selectAll();
        return true;
    }
    if (ctrl && event->key() == Qt::Key_D) {
        // Ctrl+D inserts into the Russian box only when it has the focus; from the speakers box
        // the character goes into the Velmor box.
        QPlainTextEdit* target = memoRus->hasFocus() ? memoRus : memoVel;
        TformChar dialog(this);
        if (dialog.exec() == QDialog::Accepted)
            target->insertPlainText(dialog.SelChar);
        return true;
    }
    if (box == listSpeaker && ctrl && event->key() == Qt::Key_Delete) {
        // Deleting the selected items also removes them from the speakers box.
        qDeleteAll(listSpeaker->selectedItems());
        return true;
    }
    if (box == listSpeaker && event->key() == Qt::Key_F1) {
        ShowTemplates(false);
        return true;
    }
    return false;
}

bool TformMain::TemplateKey(QObject* watched, QKeyEvent* event)
{
    // Search keys from the speaker template box come first, so Enter there searches rather than
    // taking a template.
    if (watched == Edit2 && SearchKey(Edit2, event))
        return true;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        TakeTemplate();
        return true;
    }
    // Esc does nothing in a template list; from the search box it returns to
    // the Russian box (and the pop-up hides, as the focus left it).
    if (event->key() == Qt::Key_Escape) {
        if (watched == Edit2)
            memoRus->setFocus();
        return true;
    }
    auto* list = qobject_cast<QListWidget*>(watched);
    if (list && !event->text().isEmpty() && event->text()[0].isPrint() &&
        !(event->modifiers() & Qt::ControlModifier)) {
        const QStringList& templates = list == ListPattern ? FProgram->Model.Patterns : FProgram->Model.SpeakerTemplates;
        // A printable character moves to the next template chosen by NextTemplateByChar from the
        // current row. The key is swallowed even when none is found.
        const int next = NextTemplateByChar(templates, list->currentRow(), event->text()[0]);
        if (next >= 0) {
            list->clearSelection();
            list->setCurrentRow(next);
        }
        return true;
    }
    return false;
}

// Enter or Down in a search box selects the next name that begins with the
// typed text, after the selected one.
bool TformMain::SearchKey(QLineEdit* box, QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter && event->key() != Qt::Key_Down)
        return false;
    QListWidget* list = box == Edit2 ? ListPatternS : List(alSpeech);
    const QStringList& names = box == Edit2 ? FProgram->Model.SpeakerTemplates : FProgram->Model.Lists[alSpeech];
    // The search starts after the current row, e.g. from row 4 when row 3 is selected. These keys
    // are swallowed even when nothing is found.
    const int next = FindByPrefix(names, box->text(), list->currentRow() + 1);
    if (next >= 0) {
        list->clearSelection();
        list->setCurrentRow(next);
    }
    return true;
}

bool TformMain::FormKey(QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int key = event->key();
    if (ctrl && key == Qt::Key_Home)
        Run(&TAgendaProgram::Send);
    else if (ctrl && key == Qt::Key_N)
        NewAgenda();
    else if (ctrl && key == Qt::Key_O)
        OpenArchive();
    else if (ctrl && key == Qt::Key_S)
        Run(&TAgendaProgram::Store);
    else if (key >= Qt::Key_F2 && key <= Qt::Key_F5)
        ChoosePage(key - Qt::Key_F2);
    else if (key == Qt::Key_F6)
        FoldSpeakers();
    else if (key == Qt::Key_F11)
        Preview();
    else if (key == Qt::Key_F12)
        CheckBox1->toggle();
    else
        return false;
    return true;
}

void TformMain::keyReleaseEvent(QKeyEvent* event)
{
    // Window shortcuts act on key release, so the key's press has already reached the focused
    // control.
    if (!FormKey(event))
        QMainWindow::keyReleaseEvent(event);
}

bool TformMain::eventFilter(QObject* watched, QEvent* event)
{
    // Key presses are tried in order: template pop-ups, the speech search box, page lists, then
    // the editor. Only lists and the editor pass key releases on to FormKey.
    const bool isList = std::find(FLists.begin(), FLists.end(), watched) != FLists.end();
    const bool isEditor = watched == memoRus || watched == memoVel || watched == listSpeaker;
    const bool isTemplate = watched == ListPattern || watched == ListPatternS || watched == Edit2;
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isTemplate && TemplateKey(watched, key))
            return true;
        if (watched == Edit1 && SearchKey(Edit1, key))
            return true;
        if (isList && ListKey(key))
            return true;
        if (isEditor && EditorKey(watched, key))
            return true;
    } else if (event->type() == QEvent::KeyRelease && (isList || isEditor)) {
        if (FormKey(static_cast<QKeyEvent*>(event)))
            return true;
    } else if (event->type() == QEvent::FocusIn && isEditor) {
        EnterEditor();
        if (auto* text = qobject_cast<QPlainTextEdit*>(watched))
            ColourBoxes(text);
    } else if (event->type() == QEvent::FocusIn && isList) {
        EnterList(static_cast<QFocusEvent*>(event)->reason());
    } else if (event->type() == QEvent::FocusOut && watched == ListPattern) {
        // The pattern pop-up hides as soon as it loses the focus; the speaker pop-up hides in
        // FocusMoved.
        ListPattern->hide();
    } else if (event->type() == QEvent::MouseButtonPress && IsListViewport(watched) &&
               static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        ShowTemplates(true);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TformMain::IsListViewport(QObject* watched) const
{
    return std::any_of(FLists.begin(), FLists.end(), [watched](QListWidget* list) { return list->viewport() == watched; });
}

void TformMain::NormaliseClipboardText()
{
    QClipboard* clipboard = QApplication::clipboard();
    // The text is replaced only when NormaliseClipboard returns a value and the clipboard holds
    // text. setText raises dataChanged again, so this runs once more on the new text.
    if (const auto text = NormaliseClipboard(clipboard->text()); text && !clipboard->text().isEmpty())
        clipboard->setText(*text);
}

void TformMain::SetWrap(bool on)
{
    // The speakers box is left out, so its delegate keeps Wrap off; doItemsLayout makes each list
    // measure its heights again.
    for (QListWidget* list : {FLists[0], FLists[1], FLists[2], FLists[3], ListPattern, ListPatternS}) {
        if (auto* d = qobject_cast<TItemDelegate*>(list->itemDelegate()))
            d->Wrap = on;
        list->doItemsLayout();
    }
}

void TformMain::closeEvent(QCloseEvent* event)
{
    // CanClose asks its questions, and the close is refused when the user cancels one.
    if (FProgram->CanClose())
        event->accept();
    else
        event->ignore();
}

// ---- the start

namespace {

// [Main] DataPath: an FTP address holds a password, so it is kept protected;
// a value written by hand in clear is protected on the first start.
QString ReadDataPath(TMyIniFile& ini)
{
    const QString section = QStringLiteral("Main"), key = QStringLiteral("DataPath");
    const QString stored = ini.ReadString(section, key, QString::fromLatin1(kDefaultDataPath));
    TSecretStore secrets;
    // A value that cannot be revealed becomes empty and falls back to the default path.
    const QString value = secrets.Reveal(stored).value_or(QString());
    // Only an FTP address stored in clear is rewritten in protected form; a local path stays in
    // clear.
    if (value.startsWith(QStringLiteral("ftp://")) && !TSecretStore::IsProtected(stored)) {
        if (const auto protectedValue = secrets.Protect(value)) {
            ini.WriteString(section, key, *protectedValue);
            ini.FlushIni();
        }
    }
    return value.isEmpty() ? QString::fromLatin1(kDefaultDataPath) : value;
}

} // namespace

std::unique_ptr<TformMain> OpenAgenda(const QString& programDir, const QDate& today, TAgendaStartOptions start)
{
    StartProgram(TProgram::Agenda, programDir);
    QString dataPath;
    {
        TMyIniFile ini(SettingsFileName(TProgram::Agenda));
        dataPath = ReadDataPath(ini);
        start.ntpServer = ini.ReadString(QStringLiteral("NTP"), QStringLiteral("Server"), QString());
    }
    auto form = std::make_unique<TformMain>(StartAgenda(programDir, dataPath, today, std::move(start)));
    // The saved window bounds are applied after the window is built.
    forms::LoadMainBounds(form.get(), TProgram::Agenda);
    return form;
}

} // namespace rudivi::agenda
